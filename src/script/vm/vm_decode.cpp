// cVMachine::Decode: a file's instructions in the fast forms of the run loop (vm_fast_path.h).
#include "quorblet/script_vm.h"

#include "script/instruction_set.h"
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
    case Code(SCR_GROUP_SYS, SYS_PUSH_CLASS):
    case Code(SCR_GROUP_SYS, SYS_PUSH_CONST):
        return PUSH;
    case Code(SCR_GROUP_SYS, SYS_JMP):
    case Code(SCR_GROUP_SYS, SYS_JMP_ALT):
    case Code(SCR_GROUP_SYS, SYS_JMP_GLOBAL):
    case Code(SCR_GROUP_SYS, SYS_JMP_FALSE):
    case Code(SCR_GROUP_SYS, SYS_JMP_TRUE):
    {
        const uint32_t target = instruction.operand;
        if (ScrIpFile(target) != file || ScrIpIndex(target) >= count) return SLOW;
        return instruction.op == SYS_JMP_FALSE ? JMP_FALSE : instruction.op == SYS_JMP_TRUE ? JMP_TRUE : JMP;
    }
    case Code(SCR_GROUP_SYS, SYS_MOVE_RESULTS):
        return instruction.operand == 0 ? MOVE_RESULTS : SLOW;
    case Code(SCR_GROUP_SYS, SYS_RETURN):
        return RETURN;
    case Code(SCR_GROUP_SYS, SYS_PUSH_OBJECT_POS):
        return PUSH_OBJECT_POS;
    case Code(SCR_GROUP_SYS, SYS_POP_OBJECT_POS):
        return POP_OBJECT_POS;
    case Code(SCR_GROUP_SYS, SYS_OBJECT_FROM_LOCAL):
        return OBJECT_FROM_LOCAL;
    case Code(SCR_GROUP_SYS, SYS_CALL_VIRTUAL):
        return CALL_VIRTUAL;
    case Code(SCR_GROUP_SYS, SYS_ENTER_SCOPE_SAVE_FRAME):
        return ENTER_SCOPE_SAVE_FRAME;
    case Code(SCR_GROUP_SYS, SYS_LEAVE_SCOPE_RESTORE_FRAME):
        return LEAVE_SCOPE_RESTORE_FRAME;
    case Code(SCR_GROUP_SYS, SYS_ENTER_SCOPE):
        return ENTER_SCOPE;
    case Code(SCR_GROUP_SYS, SYS_LEAVE_SCOPE):
        return LEAVE_SCOPE;
    case Code(SCR_GROUP_MAT, MAT_ADD):
        return ADD;
    case Code(SCR_GROUP_MAT, MAT_SUB):
        return SUB;
    case Code(SCR_GROUP_MAT, MAT_MUL):
        return MUL;
    case Code(SCR_GROUP_BIN, BIN_EQ):
    case Code(SCR_GROUP_BIN, BIN_SIMILAR):
        return EQ;
    case Code(SCR_GROUP_BIN, BIN_NE):
        return NE;
    case Code(SCR_GROUP_BIN, BIN_GE):
        return GE;
    case Code(SCR_GROUP_BIN, BIN_LE):
        return LE;
    case Code(SCR_GROUP_BIN, BIN_LT):
        return LT;
    case Code(SCR_GROUP_BIN, BIN_GT):
        return GT;
    case Code(SCR_GROUP_ASS, ASS_SET):
    case Code(SCR_GROUP_ASS, ASS_SET + SCR_VAR_FLOAT):
        return ASSIGN;
    case Code(SCR_GROUP_ASS, ASS_ADD):
        sub = ADD;
        return ASSIGN;
    case Code(SCR_GROUP_ASS, ASS_SUB):
        sub = SUB;
        return ASSIGN;
    case Code(SCR_GROUP_ASS, ASS_MUL):
        sub = MUL;
        return ASSIGN;
    case Code(SCR_GROUP_SLT, SLT_ADDR_LOCAL):
        return ADDR_LOCAL;
    case Code(SCR_GROUP_SLT, SLT_ADDR_MEMBER):
        return ADDR_MEMBER;
    case Code(SCR_GROUP_SLT, SLT_LOCAL_WORD):
    case Code(SCR_GROUP_SLT, SLT_LOCAL):
    case Code(SCR_GROUP_SLT, SLT_LOCAL + SCR_VAR_FLOAT):
    case Code(SCR_GROUP_SLT, SLT_LOCAL + SCR_VAR_STR):
    case Code(SCR_GROUP_SLT, SLT_LOCAL_2):
    case Code(SCR_GROUP_SLT, SLT_LOCAL_2 + SCR_VAR_FLOAT):
    case Code(SCR_GROUP_SLT, SLT_LOCAL_2 + SCR_VAR_STR):
        return LOCAL_WORD;
    case Code(SCR_GROUP_SLT, SLT_MEMBER_WORD):
    case Code(SCR_GROUP_SLT, SLT_MEMBER):
    case Code(SCR_GROUP_SLT, SLT_MEMBER + SCR_VAR_FLOAT):
    case Code(SCR_GROUP_SLT, SLT_MEMBER + SCR_VAR_STR):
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
    const auto isSys = [&](int at, int op) { return IsScrInstruction(code[at], SCR_GROUP_SYS, op); };
    if (i + 2 >= static_cast<int>(code.size()) || !isSys(i, SYS_ENTER_FRAME) ||
        !isSys(i + 1, SYS_PUSH_RETURN) || fast[i + 2].single != JMP)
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
