// cVMachine::Decode: a file's instructions in the fast forms of the run loop (vm_fast_path.h).
#include "quorblet/script_vm.h"

#include "script/vm/vm_fast_path.h"

namespace
{
using namespace vm_fast;

constexpr int Code(int group, int op)
{
    return group << 8 | op;
}

bool IsRelation(int kind)
{
    return kind >= EQ && kind <= GT;
}

bool IsArithmetic(int kind)
{
    return kind == ADD || kind == SUB || kind == MUL;
}

// The fast form of one instruction alone; SLOW when it has none. Jumps get theirs only when the
// target lies in the same file (count instructions, file index `file`).
uint8_t SingleForm(const tScrInstruction& instruction, int file, int count, uint8_t& sub)
{
    sub = 0;
    switch (Code(instruction.group, instruction.op))
    {
    case Code(SCR_GROUP_SYS, 6):
    case Code(SCR_GROUP_SYS, 7):
        return PUSH;
    case Code(SCR_GROUP_SYS, 1):
    case Code(SCR_GROUP_SYS, 33):
    case Code(SCR_GROUP_SYS, 34):
    case Code(SCR_GROUP_SYS, 2):
    case Code(SCR_GROUP_SYS, 3):
    {
        const uint32_t target = instruction.operand;
        if (ScrIpFile(target) != file || ScrIpIndex(target) >= count) return SLOW;
        return instruction.op == 2 ? JMP_FALSE : instruction.op == 3 ? JMP_TRUE : JMP;
    }
    case Code(SCR_GROUP_SYS, 4):
        return instruction.operand == 0 ? MOVE_RESULTS : SLOW;
    case Code(SCR_GROUP_SYS, 59):
        return RETURN;
    case Code(SCR_GROUP_SYS, 60):
        return PUSH_OBJECT_POS;
    case Code(SCR_GROUP_SYS, 61):
        return POP_OBJECT_POS;
    case Code(SCR_GROUP_SYS, 62):
        return OBJECT_FROM_LOCAL;
    case Code(SCR_GROUP_SYS, 36):
        return CALL_VIRTUAL;
    case Code(SCR_GROUP_SYS, 51):
        return ENTER_SCOPE_SAVE_FRAME;
    case Code(SCR_GROUP_SYS, 52):
        return LEAVE_SCOPE_RESTORE_FRAME;
    case Code(SCR_GROUP_SYS, 53):
        return ENTER_SCOPE;
    case Code(SCR_GROUP_SYS, 54):
        return LEAVE_SCOPE;
    case Code(SCR_GROUP_MAT, 7):
        return ADD;
    case Code(SCR_GROUP_MAT, 16):
        return SUB;
    case Code(SCR_GROUP_MAT, 25):
        return MUL;
    case Code(SCR_GROUP_BIN, 0):
    case Code(SCR_GROUP_BIN, 9):
        return EQ;
    case Code(SCR_GROUP_BIN, 18):
        return NE;
    case Code(SCR_GROUP_BIN, 27):
        return GE;
    case Code(SCR_GROUP_BIN, 36):
        return LE;
    case Code(SCR_GROUP_BIN, 45):
        return LT;
    case Code(SCR_GROUP_BIN, 54):
        return GT;
    case Code(SCR_GROUP_ASS, 0):
    case Code(SCR_GROUP_ASS, 1):
        return ASSIGN;
    case Code(SCR_GROUP_ASS, 10):
        sub = ADD;
        return ASSIGN;
    case Code(SCR_GROUP_ASS, 19):
        sub = SUB;
        return ASSIGN;
    case Code(SCR_GROUP_ASS, 28):
        sub = MUL;
        return ASSIGN;
    case Code(SCR_GROUP_SLT, 1):
        return ADDR_LOCAL;
    case Code(SCR_GROUP_SLT, 2):
        return ADDR_MEMBER;
    case Code(SCR_GROUP_SLT, 8):
    case Code(SCR_GROUP_SLT, 30):
    case Code(SCR_GROUP_SLT, 31):
    case Code(SCR_GROUP_SLT, 34):
    case Code(SCR_GROUP_SLT, 39):
    case Code(SCR_GROUP_SLT, 40):
    case Code(SCR_GROUP_SLT, 43):
        return LOCAL_WORD;
    case Code(SCR_GROUP_SLT, 9):
    case Code(SCR_GROUP_SLT, 21):
    case Code(SCR_GROUP_SLT, 22):
    case Code(SCR_GROUP_SLT, 25):
        return MEMBER_WORD;
    default:
        return SLOW;
    }
}

// Turns op into the fused form of the run starting at it, when the instructions after it match
// one; next[i] are the single forms of the following instructions (null beyond the file).
void Fuse(tScrFastOp& op, const tScrFastOp* const next[3])
{
    auto is = [&](int i, int kind) { return next[i] && next[i]->single == kind; };
    if (op.single == LOCAL_WORD && is(0, PUSH) && next[1] && IsRelation(next[1]->single) && is(2, JMP_FALSE))
        op = {LOCAL_CMP_CONST_JMP_FALSE, op.single, next[1]->single, 4, op.a, next[0]->a,
              next[2]->target,           nullptr};
    else if (op.single == LOCAL_WORD && is(0, PUSH) && next[1] && IsArithmetic(next[1]->single))
        op = {LOCAL_ARITH_CONST, op.single, next[1]->single, 3, op.a, next[0]->a, 0, nullptr};
    else if (op.single == ADDR_LOCAL && is(0, PUSH) && is(1, ASSIGN) && is(2, JMP))
        op = {LOCAL_ASSIGN_CONST_JMP, op.single, next[1]->sub, 4, op.a, next[0]->a, next[2]->target, nullptr};
    else if (op.single == ADDR_LOCAL && is(0, PUSH) && is(1, ASSIGN))
        op = {LOCAL_ASSIGN_CONST, op.single, next[1]->sub, 3, op.a, next[0]->a, 0, nullptr};
    else if (op.single == ADDR_MEMBER && is(0, LOCAL_WORD) && is(1, ASSIGN))
        op = {MEMBER_ASSIGN_LOCAL, op.single, next[1]->sub, 3, op.a, next[0]->a, 0, nullptr};
    // Wrapping subtraction of a constant is addition of its negation (the run loop tries ADD first).
    if (op.kind >= LOCAL_ARITH_CONST && op.kind <= LOCAL_ASSIGN_CONST_JMP && op.sub == SUB)
    {
        op.sub = ADD;
        op.b = 0u - op.b;
    }
}

// A global function's call in the same file: its frame (operand: frame words), the return address
// and the jump to the function's entry become one op at the first of them, which returns after
// the jump. The function's body is found once every op has its fused form.
void FuseStaticCall(const std::vector<tScrInstruction>& code, std::vector<tScrFastOp>& fast, int i)
{
    constexpr int kEnterFrame = 57;
    constexpr int kPushReturn = 58;
    const auto isSys = [&](int at, int op) { return code[at].group == SCR_GROUP_SYS && code[at].op == op; };
    if (i + 2 >= static_cast<int>(code.size()) || !isSys(i, kEnterFrame) || !isSys(i + 1, kPushReturn) ||
        fast[i + 2].single != JMP)
        return;
    tScrFastOp& op = fast[i];
    op.kind = CALL_STATIC;
    op.length = 3;
    op.calleeFrameWords = code[i].operand;
    op.b = fast[i + 2].target; // the entry
    op.target = static_cast<uint32_t>(i + 2);
}

// A call's opening scope, at most one argument and a call become one op. `fast` holds the file's
// fused forms and the end op after them.
void FuseScopedCall(std::vector<tScrFastOp>& fast, int i)
{
    tScrFastOp& op = fast[i];
    if (op.kind != ENTER_SCOPE_SAVE_FRAME) return;
    const tScrFastOp& argument = fast[i + 1];
    const int argumentLength = argument.kind == LOCAL_ARITH_CONST                     ? 3
                               : argument.kind == PUSH || argument.kind == LOCAL_WORD ? 1
                                                                                      : 0;
    size_t call = static_cast<size_t>(i + 1 + argumentLength);
    // A virtual call on an object of the frame: the object is taken right before the call.
    const bool onFrameObject =
        call + 1 < fast.size() && fast[call].kind == OBJECT_FROM_LOCAL && fast[call + 1].kind == CALL_VIRTUAL;
    if (onFrameObject)
    {
        op.onFrameObject = 1;
        op.testLocal = fast[call].a;
        ++call;
    }
    if (call >= fast.size() || (fast[call].kind != CALL_VIRTUAL && fast[call].kind != CALL_STATIC)) return;
    op.kind = SCOPED_CALL;
    op.target = static_cast<uint32_t>(call - static_cast<size_t>(i));
    op.length = static_cast<uint8_t>(op.target + fast[call].length);
    // Every argument as local a (sub) constant b: a constant is b alone, a local plus 0.
    op.argument = argumentLength ? (argument.kind == PUSH ? PUSH : LOCAL_ARITH_CONST) : 0;
    op.a = argument.a;
    op.sub = argument.kind == LOCAL_ARITH_CONST ? argument.sub : static_cast<uint8_t>(ADD);
    op.b = argument.kind == LOCAL_ARITH_CONST ? argument.b : argument.kind == PUSH ? argument.a : 0;
}
} // namespace

void cVMachine::Decode(int file)
{
    tFile& decoded = m_files[file];
    const std::vector<tScrInstruction>& code = decoded.code;
    const int count = static_cast<int>(code.size());
    std::vector<tScrFastOp> fast(code.size());
    for (int i = 0; i < count; ++i)
    {
        tScrFastOp& op = fast[i];
        op.single = op.kind = SingleForm(code[i], file, count, op.sub);
        op.length = 1;
        op.a = code[i].operand;
        op.b = 0;
        // A call's target is its own index: the return address it pushes.
        op.target = static_cast<uint32_t>(op.kind == CALL_VIRTUAL ? i : ScrIpIndex(code[i].operand));
        op.body = nullptr;
    }
    // Fused forms read the single forms of the instructions after them, which stay as they are.
    for (int i = 0; i < count; ++i)
    {
        const tScrFastOp* next[3] = {};
        for (int k = 0; k < 3 && i + 1 + k < count; ++k)
            next[k] = &fast[i + 1 + k];
        Fuse(fast[i], next);
    }
    fast.push_back(tScrFastOp{END, END, 0, 1, 0, 0, 0, nullptr});
    // A fused jump's target lies in the file (its single form checked it).
    for (tScrFastOp& op : fast)
    {
        if (op.kind != LOCAL_ASSIGN_CONST_JMP || fast[op.target].kind != LOCAL_CMP_CONST_JMP_FALSE) continue;
        const tScrFastOp& test = fast[op.target];
        op.kind = LOCAL_STEP_TEST;
        op.testSub = test.sub;
        op.testLocal = test.a;
        op.testConst = test.b;
        op.testExit = test.target;
    }
    for (int i = 0; i < count; ++i)
        FuseStaticCall(code, fast, i);
    for (int i = 0; i < count; ++i)
        FuseScopedCall(fast, i);
    decoded.fast = std::move(fast);
    for (tScrFastOp& op : decoded.fast)
    {
        // The body after a fused test (4 instructions) is at most the end op.
        if (op.kind == LOCAL_STEP_TEST) op.body = &decoded.fast[op.target + 4];
        // A function that opens with its scope: the call takes it along.
        if (op.kind != CALL_STATIC) continue;
        tScrFastOp* const entry = &decoded.fast[op.b];
        op.sub = entry->kind == ENTER_SCOPE;
        op.body = entry + op.sub;
    }
}
