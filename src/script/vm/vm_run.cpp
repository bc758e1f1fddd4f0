// cVMachine: the run loop, calls on behalf of engine code, context switches and suspension.
#include "quorblet/script_vm.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/vm/vm_engine_call.h"
#include "script/vm/vm_fast_path.h"
#include "script/vm/vm_run_loop.h"
#include "script/vm/vm_values.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <type_traits>
#include <utility>

float cVMachine::PopFloat()
{
    return std::bit_cast<float>(Pop());
}

void cVMachine::PushFloat(float value)
{
    Push(std::bit_cast<uint32_t>(value));
}

void cVMachine::PopWords(uint32_t* words, int count)
{
    for (int i = count - 1; i >= 0; --i)
        words[i] = Pop();
}

void cVMachine::PushWords(const uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i)
        Push(words[i]);
}

uint32_t cVMachine::AddressAt(const cVMStackAcc& position, int k)
{
    const tScrAddress address = position.IsNull()
                                    ? kNullAddress
                                    : ScrStackAddress(position.stack->GetOwner(), position.AbsoluteIndex(k));
    if (address == kNullAddress) Fault("Stack word out of range: %i\n", k);
    return address;
}

uint32_t* cVMachine::WordAt(const cVMStackAcc& position, int k)
{
    uint32_t* word = position.IsNull() ? nullptr : position.stack->WordIfAttached(position.AbsoluteIndex(k));
    if (!word) Fault("Stack word out of range: %i\n", k);
    return word;
}

bool cVMachine::Read(uint32_t address, uint32_t* words, int count)
{
    const eScrAddressFault fault = ScrAddressRead(address, words, count * 4);
    if (fault == SCR_ADDR_OK) return true;
    Fault("Invalid script address 0x%08X: %s\n", address, ScrAddressFaultText(fault));
    return false;
}

bool cVMachine::Write(uint32_t address, const uint32_t* words, int count)
{
    const eScrAddressFault fault = ScrAddressWrite(address, words, count * 4);
    if (fault == SCR_ADDR_OK) return true;
    Fault("Invalid script address 0x%08X: %s\n", address, ScrAddressFaultText(fault));
    return false;
}

bool cVMachine::RegisterScope(uint32_t word, int index, int kind)
{
    // More values to release than a stack has words: a script that never leaves its scope.
    if (m_current->m_scope->Count() >= kVMStackMaxWords)
    {
        Fault("Scope list overflow\n");
        return false;
    }
    m_current->m_scope->Add(tScopeEntry{word, index, kind});
    return true;
}

uint32_t cVMachine::NewStringResult(const char* text)
{
    const uint32_t handle = cScrStrings::Store(text);
    // Freed with the scope that receives it.
    RegisterScope(handle, DataStack()->GetTop() + 1, SCOPE_STRING);
    Push(handle);
    return handle;
}

void cVMachine::SwitchTo(cState* state)
{
    m_suspended.push_back(m_current);
    m_current = state;
    m_objectPos = state->m_objectPos;
}

bool cVMachine::SwitchBack()
{
    if (m_suspended.empty())
    {
        Warn("No context to switch back to\n");
        return false;
    }
    m_current = m_suspended.back();
    m_suspended.pop_back();
    m_objectPos = m_current->m_objectPos;
    return true;
}

bool cVMachine::SetFrame(cState* state, int64_t base, int64_t frameWords)
{
    if (base < -1 || frameWords < 0)
    {
        Fault("Bad frame: base %lld, %lld words\n", static_cast<long long>(base),
              static_cast<long long>(frameWords));
        return false;
    }
    // A sound frame that does not fit is runaway recursion, as when the call stack runs out.
    if (base + frameWords >= kVMStackMaxWords)
    {
        Fault("Script stack overflow: a frame of %lld words at word %lld\n",
              static_cast<long long>(frameWords), static_cast<long long>(base + 1));
        return false;
    }
    state->m_framePos = cVMStackAcc::AtIndex(state->m_data, static_cast<int>(base + 1));
    state->m_data->SetTop(static_cast<int>(base + frameWords));
    return true;
}

void cVMachine::EnterFunction(cState* state, int frameWords, uint32_t returnIp)
{
    const int base = static_cast<int>(state->m_call->Pop());
    const int arguments = std::max(state->m_data->GetTop(), base);
    // The locals of a call the engine starts (one that may wait) start as zero words: they lie
    // where the object's earlier calls left theirs.
    if (SetFrame(state, base, frameWords))
        for (int i = arguments + 1; i <= base + frameWords; ++i)
            *state->m_data->GetBase(i) = 0;
    state->m_call->Push(static_cast<uint32_t>(base));
    state->m_call->Push(returnIp);
}

void cVMachine::LeaveFunction(cState* state)
{
    state->m_data->SetTop(static_cast<int>(state->m_call->Pop()));
    state->ReleaseScope(static_cast<int>(state->m_call->Pop()));
    state->SetFramePosWord(state->m_call->Pop());
}

void cVMachine::PopResults(cState* state, int type)
{
    m_lastReturnType = type;
    const int words = ScrTypeWords(type);
    for (int i = words - 1; i >= 0; --i)
        m_return[i] = state->m_data->Pop();
}

void cVMachine::KeepResultStrings(cState& state, int mark)
{
    std::vector<uint32_t> kept;
    cList<tScopeEntry>& scope = *state.m_scope;
    for (int i = scope.Count() - 1; i >= std::max(mark, 0); --i)
    {
        if (scope[i].kind != SCOPE_STRING) continue;
        kept.push_back(scope[i].word);
        scope.Remove(i);
    }
    // Nothing else lies there; were anything, it would go as its scope's end would let it.
    state.ReleaseScope(mark);
    // A string held before may come back among the new ones (through code that came to own it).
    for (uint32_t held : m_resultStrings)
        if (std::find(kept.begin(), kept.end(), held) == kept.end()) cScrStrings::Release(held);
    m_resultStrings = std::move(kept);
}

bool cVMachine::Step(const tScrInstruction& instruction)
{
    m_opcode = instruction;
    m_operand = m_opcode.operand;
    switch (m_opcode.group)
    {
    case SCR_GROUP_SYS:
        SysMain();
        break;
    case SCR_GROUP_MAT:
        MatMain();
        break;
    case SCR_GROUP_BIN:
        BinMain();
        break;
    case SCR_GROUP_ASS:
        AssMain();
        break;
    case SCR_GROUP_SLT:
        SltMain();
        break;
    case SCR_GROUP_FNC:
        FncMain();
        break;
    case SCR_GROUP_EXT:
        ExtCall();
        if (m_suspendedRun) return false;
        break;
    default:
        m_current->m_ip = kScrStopIp;
        break;
    }
    FinishStep();
    return true;
}

void cVMachine::FinishStep()
{
    // A stack that refused to grow (runaway recursion) ends the run.
    if (cVMStack::m_stackOvf)
    {
        cVMStack::m_stackOvf = 0;
        Fault("Script stack overflow\n");
    }
    ++m_current->m_ip;
}

bool cVMachine::CacheCallee(tScrFastOp& call, const uint32_t* table, uint32_t fileBits, uint32_t count)
{
    if (call.kind != vm_fast::CALL_VIRTUAL || !table || (call.body && call.b == *table)) return false;
    const tScrEntry* entry = FunctionEntry(*table, call.a);
    // Only functions of the same file with a sound frame size: the loop checks no more than the
    // room for the frame.
    const uint32_t start = entry ? static_cast<uint32_t>(entry->start) : 0;
    if (!entry || (start & ~kScrIpIndexMask) != fileBits ||
        static_cast<uint32_t>(ScrIpIndex(start)) >= count || entry->frameWords < 0)
        return false;
    call.otherTable = call.b;
    call.otherBody = call.body;
    call.otherSub = call.sub;
    call.otherFrameWords = call.calleeFrameWords;
    call.b = *table;
    // Whether the function opens with its scope: the call then takes it along.
    tScrFastOp* const first = &m_files[ScrIpFile(start)].fast[ScrIpIndex(start)];
    call.sub = first->kind == vm_fast::ENTER_SCOPE;
    call.body = first + call.sub;
    call.calleeFrameWords = static_cast<uint32_t>(entry->frameWords);
    return true;
}

// The run loop lets calls pend only as deep as the call stack's attached room can take their words
// (it never attaches any): a call's scope that comes here grows the stack to room for as many as
// may pend, at most doubling it. Never up to the stack's limit, which would report an overflow.
namespace
{
void MakeCallRoom(cVMStack& stack)
{
    constexpr int64_t kPendingWords =
        int64_t{vm_fast::tPendingCalls::kMostWordsEach} * vm_fast::tPendingCalls::kCapacity;
    const int64_t capacity = stack.GetCapacity();
    const int64_t wanted = std::min(int64_t{stack.GetTop()} + 1 + kPendingWords, 2 * capacity);
    if (wanted > capacity && wanted < kVMStackMaxWords) stack.SetClassDim(static_cast<int>(wanted));
}
} // namespace

// The loop runs the fast forms of one file (vm_fast_path.h) through their handlers (vm_run_loop.h).
// Its jumps:
// - each handler goes on to the handler of the next form itself (one jump site per handler); a run
//   with a budget goes through the loop's head, which pays for the form first;
// - a fused form that cannot run whole runs the form of its first instruction alone (only_first),
//   which then pays for itself;
// - a store whose slot the loop cannot reach stores through the checked path (store_checked);
// - everything else, and every call out of the loop, goes through the group handlers (slow),
//   where the loop holds nothing it does not load again after them.
template <bool Counted, bool Flat> bool cVMachine::RunInFile(uint32_t ip, int64_t& steps)
{
    using namespace vm_fast;
    const int fileIndex = ScrIpFile(ip);
    // A file's fast forms exist once it has run.
    if (m_files[fileIndex].fast.empty()) Decode(fileIndex);
    const tScrInstruction* const code = m_files[fileIndex].code.data();
    typename cScrRunLoop<Counted, Flat>::tWords words;
    cScrRunLoop<Counted, Flat> loop(*this, ip, steps, words);
    // Stacks in pieces: the loop that steps blocks goes on from ip, where the context stands.
    if (!loop.ready) return true;
    tScrFastOp*& pc = loop.pc;
    tScrFastOp* const base = loop.base;
    const uint32_t fileBits = loop.fileBits;
    const uint32_t count = loop.count;
    cState* const state = loop.state;

    // The handler of each form, in the order of the kinds: every handler dispatches to the next
    // form itself (a jump site of its own predicts better than one shared switch); a run that
    // pays a budget goes through the check at the loop's head instead.
    // clang-format off
    void* const kHandlers[] = {
        &&slow, &&end, &&nop, &&push, &&jump, &&jump_false, &&jump_true,
        &&arith_int, &&arith_float, &&compare_int, &&compare_float,
        &&branch_int, &&branch_float, &&branch_frame_const, &&branch_frame_frame, &&branch_object_const,
        &&store_int, &&store_float, &&store_frame_const, &&store_frame_frame, &&store_object_const,
        &&store_object_frame, &&store_string,
        &&assign, &&element, &&addr_element, &&store_element_int, &&store_element_float, &&copy_to_call, &&copy_from_call, &&drop_call, &&break_out,
        &&addr_local, &&addr_member,
        &&scoped_call, &&enter_scope, &&enter_scope_save_frame, &&leave_scope, &&leave_scope_restore_frame,
        &&call_function, &&call_function, &&move_results, &&return_to_caller,
        &&push_object_pos, &&pop_object_pos, &&object_from_local, &&object_from_member, &&wait_call,
#define QB_VM_SUM_LABEL(kind, kb, testKb, relation) &&sum_##kind,
        QB_VM_FRAME_SUMS(QB_VM_SUM_LABEL)
#undef QB_VM_SUM_LABEL
        &&arith_element_at, &&store_element_at, &&branch_element_at, &&store_element_computed,
#define QB_VM_KEYED_LABEL(form, name) &&keyed_##form##_##name,
        QB_VM_KEYED_FORMS(QB_VM_KEYED_LABEL)
#undef QB_VM_KEYED_LABEL
#define QB_VM_SHAPED_LABEL(form, name, shape) &&shaped_##form##_##name##_##shape,
        QB_VM_SHAPED_INT_FORMS(QB_VM_SHAPED_LABEL)
        QB_VM_SHAPED_FLOAT_FORMS(QB_VM_SHAPED_LABEL)
#undef QB_VM_SHAPED_LABEL
    };
    // clang-format on
    static_assert(std::size(kHandlers) == KIND_COUNT);
#define QB_VM_RUN(handler)                                                                                   \
    switch (handler)                                                                                         \
    {                                                                                                        \
    case NEXT_DISPATCH:                                                                                      \
        if constexpr (Counted)                                                                               \
            continue;                                                                                        \
        else                                                                                                 \
            goto* kHandlers[pc->kind];                                                                       \
    case NEXT_ONLY_FIRST:                                                                                    \
        goto only_first;                                                                                     \
    case NEXT_STORE:                                                                                         \
        goto store_checked;                                                                                  \
    default:                                                                                                 \
        goto slow;                                                                                           \
    }
    for (;;)
    {
        if constexpr (Counted)
        {
            if ((steps += pc->cost) > m_stepLimit)
            {
                loop.Store();
                state->m_ip = fileBits | pc->index;
                Fault("Instruction budget spent\n");
                return true;
            }
        }
        goto* kHandlers[pc->kind];
    end:
        loop.Store();
        state->m_ip = fileBits | count;
        Fault("Instruction pointer outside the program: 0x%08X\n", fileBits | count);
        return true;
    nop:
        QB_VM_RUN(loop.Nop());
    push:
        QB_VM_RUN(loop.Push());
    jump:
        QB_VM_RUN(loop.Jump());
    jump_false:
        QB_VM_RUN(loop.JumpIf(JMP_FALSE));
    jump_true:
        QB_VM_RUN(loop.JumpIf(JMP_TRUE));
    arith_int:
        QB_VM_RUN((loop.template Arithmetic<false>()));
    arith_float:
        QB_VM_RUN((loop.template Arithmetic<true>()));
    compare_int:
        QB_VM_RUN((loop.template Compare<false>()));
    compare_float:
        QB_VM_RUN((loop.template Compare<true>()));
    branch_int:
        QB_VM_RUN((loop.template Branch<false>()));
    branch_float:
        QB_VM_RUN((loop.template Branch<true>()));
        // One handler per keyed kind: the generic one with its operation (relation) a constant.
#define QB_VM_KEYED_ARITH_INT(name) loop.template Arithmetic<false, OP_##name>()
#define QB_VM_KEYED_ARITH_FLOAT(name) loop.template Arithmetic<true, OP_##name>()
#define QB_VM_KEYED_STORE_INT(name) loop.template Store<false, OP_##name>()
#define QB_VM_KEYED_STORE_FLOAT(name) loop.template Store<true, OP_##name>()
#define QB_VM_KEYED_BRANCH_INT(name) loop.template Branch<false, REL_##name>()
#define QB_VM_KEYED_BRANCH_FLOAT(name) loop.template Branch<true, REL_##name>()
#define QB_VM_KEYED_HANDLER(form, name) keyed_##form##_##name : QB_VM_RUN((QB_VM_KEYED_##form(name)));
        QB_VM_KEYED_FORMS(QB_VM_KEYED_HANDLER)
#undef QB_VM_KEYED_HANDLER
        // One handler per shaped kind: the keyed one with its operands' places constants too.
#define QB_VM_SHAPED_ARITH_INT(name, shape)                                                                  \
    loop.template ArithmeticResolved<false, OP_##name, SHAPE_##shape>()
#define QB_VM_SHAPED_ARITH_FLOAT(name, shape)                                                                \
    loop.template ArithmeticResolved<true, OP_##name, SHAPE_##shape>()
#define QB_VM_SHAPED_STORE_INT(name, shape) loop.template StoreResolved<false, OP_##name, SHAPE_##shape>()
#define QB_VM_SHAPED_STORE_FLOAT(name, shape) loop.template StoreResolved<true, OP_##name, SHAPE_##shape>()
#define QB_VM_SHAPED_BRANCH_INT(name, shape) loop.template BranchResolved<false, REL_##name, SHAPE_##shape>()
#define QB_VM_SHAPED_BRANCH_FLOAT(name, shape) loop.template BranchResolved<true, REL_##name, SHAPE_##shape>()
#define QB_VM_SHAPED_HANDLER(form, name, shape)                                                              \
    shaped_##form##_##name##_##shape : QB_VM_RUN((QB_VM_SHAPED_##form(name, shape)));
        QB_VM_SHAPED_FORMS(QB_VM_SHAPED_HANDLER)
#undef QB_VM_SHAPED_HANDLER
#undef QB_VM_SHAPED_ARITH_INT
#undef QB_VM_SHAPED_ARITH_FLOAT
#undef QB_VM_SHAPED_STORE_INT
#undef QB_VM_SHAPED_STORE_FLOAT
#undef QB_VM_SHAPED_BRANCH_INT
#undef QB_VM_SHAPED_BRANCH_FLOAT
#define QB_VM_SUM_HANDLER(kind, kb, testKb, relation)                                                        \
    sum_##kind : QB_VM_RUN((loop.template FrameSum<kb, testKb, relation>()));
        QB_VM_FRAME_SUMS(QB_VM_SUM_HANDLER)
#undef QB_VM_SUM_HANDLER
    branch_frame_const:
        QB_VM_RUN((loop.template BranchShaped<IN_FRAME, CONSTANT>()));
    branch_frame_frame:
        QB_VM_RUN((loop.template BranchShaped<IN_FRAME, IN_FRAME>()));
    branch_object_const:
        QB_VM_RUN((loop.template BranchShaped<IN_OBJECT, CONSTANT>()));
    store_frame_const:
        QB_VM_RUN((loop.template StoreShaped<IN_FRAME, CONSTANT>()));
    store_frame_frame:
        QB_VM_RUN((loop.template StoreShaped<IN_FRAME, IN_FRAME>()));
    store_object_const:
        QB_VM_RUN((loop.template StoreShaped<IN_OBJECT, CONSTANT>()));
    store_object_frame:
        QB_VM_RUN((loop.template StoreShaped<IN_OBJECT, IN_FRAME>()));
    store_string:
        QB_VM_RUN(loop.StoreString());
    store_int:
        QB_VM_RUN((loop.template Store<false>()));
    store_float:
        if (pc->sub == kFloatProgramSub) QB_VM_RUN(loop.FloatProgram());
        QB_VM_RUN((loop.template Store<true>()));
    assign:
        QB_VM_RUN(loop.Assign());
    element:
        QB_VM_RUN(loop.Element(false));
    arith_element_at:
        QB_VM_RUN(loop.ArithmeticElementAt());
    store_element_at:
        QB_VM_RUN(loop.StoreElementAt());
    branch_element_at:
        QB_VM_RUN(loop.BranchElementAt());
    store_element_computed:
        QB_VM_RUN(loop.StoreElementComputed());
    addr_element:
        QB_VM_RUN(loop.Element(true));
    store_element_int:
        QB_VM_RUN(loop.StoreElement(false));
    store_element_float:
        QB_VM_RUN(loop.StoreElement(true));
    copy_to_call:
        QB_VM_RUN(loop.CopyToCall());
    copy_from_call:
        QB_VM_RUN(loop.CopyFromCall());
    drop_call:
        QB_VM_RUN(loop.DropCall());
    break_out:
        QB_VM_RUN(loop.Break());
    addr_local:
        QB_VM_RUN(loop.PushAddress(ADDR_LOCAL));
    addr_member:
        QB_VM_RUN(loop.PushAddress(ADDR_MEMBER));
    enter_scope:
        QB_VM_RUN(loop.OpenScopes());
    enter_scope_save_frame:
        QB_VM_RUN(loop.OpenScope(ENTER_SCOPE_SAVE_FRAME));
    leave_scope:
        QB_VM_RUN(loop.CloseScopes());
    leave_scope_restore_frame:
        QB_VM_RUN(loop.CloseScope(LEAVE_SCOPE_RESTORE_FRAME));
    call_function:
        QB_VM_RUN(loop.CallFunction());
    scoped_call:
        QB_VM_RUN(loop.ScopedCall());
    push_object_pos:
        // A call on this from a method, fused with the save of the object position.
        if (pc->savesObject)
        {
            if (!loop.PendCallOnThis()) goto scoped_call;
            QB_VM_RUN(NEXT_DISPATCH);
        }
        QB_VM_RUN(loop.PushObjectPos());
    pop_object_pos:
        QB_VM_RUN(loop.PopObjectPos());
    object_from_local:
        QB_VM_RUN(loop.ObjectFromLocal());
    object_from_member:
        QB_VM_RUN(loop.ObjectFromMember());
    return_to_caller:
        QB_VM_RUN(loop.Return());
    move_results:
        QB_VM_RUN(loop.MoveResults());
    only_first:
        // The budget, which paid for the whole fused run, pays only for its first instruction (the
        // rest pay as they are dispatched).
        if constexpr (Counted) steps -= pc->cost - pc->alone->cost;
        pc = pc->alone;
        goto* kHandlers[pc->kind];
    store_checked:
        // A store whose slot lies beyond the loop's view: resolved the checked way (a fault ends
        // the run).
        loop.Store();
        if (!StoreChecked(*pc)) return true;
        pc = pc->next;
        goto reload;
    slow:
        // Through the group handler, with the stacks' own tops.
        loop.Store();
        // Only a virtual call looks up its object's table word (every engine call comes here too).
        if (pc->kind == vm_fast::CALL_VIRTUAL &&
            CacheCallee(*pc, m_current->m_objectPos.WordAt(1), fileBits, count))
        {
            // A virtual call whose object's table changed runs again, now with its function.
            if constexpr (Counted) steps -= pc->cost;
            goto reload;
        }
        if (pc->kind == vm_fast::ENTER_SCOPE_SAVE_FRAME) MakeCallRoom(*state->m_call);
        state->m_ip = fileBits | pc->index;
        if (!Step(code[pc->index])) return false;
        goto stepped;
    wait_call:
        // Straight to the engine: the wait's key is kept in the op, its parameters taken here. A
        // wait it began suspends the run; otherwise the instruction ends as a step does.
        if (!loop.TakeWaitParameters()) goto only_first;
        loop.Store();
        state->m_ip = fileBits | (pc->index + pc->length - 1);
        CallOnSelf(pc->engineKey, loop.object.At(0), true, CallBuffer(pc->sub), loop.OwnObject());
        if (m_suspendedRun) return false;
        FinishStep();
    stepped:
    {
        const uint32_t next = m_current->m_ip;
        if (m_current != state || (next & ~kScrIpIndexMask) != fileBits ||
            static_cast<uint32_t>(ScrIpIndex(next)) >= count)
            return true;
        pc = base + ScrIpIndex(next);
    }
    reload:
        // Stacks that grew out of one array go on in the loop that steps blocks.
        if (!loop.top.Load(state->m_data) || !loop.call.Load(state->m_call)) return true;
        loop.LoadPositions();
    }
#undef QB_VM_KEYED_ARITH_INT
#undef QB_VM_KEYED_ARITH_FLOAT
#undef QB_VM_KEYED_STORE_INT
#undef QB_VM_KEYED_STORE_FLOAT
#undef QB_VM_KEYED_BRANCH_INT
#undef QB_VM_KEYED_BRANCH_FLOAT
#undef QB_VM_RUN
}

// The common run's loop, which a resume (vm_resume.cpp) enters directly.
template bool cVMachine::RunInFile<false, true>(uint32_t ip, int64_t& steps);

// A store whose slot the run loop could not reach: the slot through its stack position (a fault
// when there is none), its value popped as the assignment would.
bool cVMachine::StoreChecked(const tScrFastOp& op)
{
    const uint32_t value = op.pops ? Pop() : op.b;
    const cVMStackAcc& position = op.kd == vm_fast::IN_FRAME ? m_current->m_framePos : m_current->m_objectPos;
    uint32_t* slot = WordAt(position, OperandOffset(op.d));
    if (!slot) return false;
    const bool plain = op.ka == vm_fast::ON_STACK;
    const uint32_t a = plain ? value : *slot, b = plain ? 0 : value;
    if (op.kind == vm_fast::STORE_STRING)
        *slot = vm_fast::StringStore(op.sub, *slot, value);
    else if (vm_fast::IsFloatKind(op.kind))
        *slot = vm_fast::FloatArithmetic(op.sub, a, b);
    else
        vm_fast::IntArithmetic(op.sub, a, b, *slot);
    return true;
}

int cVMachine::ExecuteFrom(uint32_t ip)
{
    if (!FetchValid(ip)) return 1;
    if (m_nestedRuns >= kMaxNestedRuns)
    {
        Fault("Script runs nested too deep\n");
        return 1;
    }
    // Nested runs share the budget, so that code which keeps creating objects ends too.
    if (m_nestedRuns == 0) m_steps = 0;
    const tRunNesting nesting(m_nestedRuns);
    StartRun(ip);
    return RunOn();
}

void cVMachine::StartRun(uint32_t ip)
{
    m_leave = false;
    m_suspendedRun = false;
    m_current->m_ip = ip;
    cVMStack::m_stackOvf = 0;
}

int cVMachine::RunOn()
{
    while (m_current->m_ip < kScrStopIp)
    {
        // The current context may have changed during the previous instruction.
        const uint32_t at = m_current->m_ip;
        if (!FetchValid(at))
        {
            Fault("Instruction pointer outside the program: 0x%08X\n", at);
            break;
        }
        const bool flat = m_current->m_data->GetFlatWords() && m_current->m_call->GetFlatWords();
        const bool run =
            m_stepLimit ? (flat ? RunInFile<true, true>(at, m_steps) : RunInFile<true, false>(at, m_steps))
                        : (flat ? RunInFile<false, true>(at, m_steps) : RunInFile<false, false>(at, m_steps));
        if (!run) return 0;
    }
    if (m_leave) m_current->m_ip = m_leaveIp;
    return 1;
}

bool cVMachine::SwitchBackAfter(bool stopped, size_t depth)
{
    if (!stopped)
    {
        SwitchBack();
        return false;
    }
    // A run that ended in a run-time error did not switch back by itself.
    while (m_suspended.size() > depth)
        SwitchBack();
    return true;
}

int cVMachine::ExecuteDirect(int ip, int frameWords, cState* state, int resume, int)
{
    return RunDirect(ip, frameWords, state, resume, nullptr);
}

int cVMachine::RunDirect(int ip, int frameWords, cState* state, int resume, const char* waitRefusal)
{
    if (!state || !state->m_data || !state->m_call) return 1;
    if (resume)
    {
        const uint32_t at = static_cast<uint32_t>(ip);
        return RunResumed(state, at, waitRefusal, FetchValid(at) && CanResumeInLoop());
    }
    const size_t depth = m_suspended.size();
    const int callTop = state->m_call->GetTop();
    const int callerTop = callTop < 0 ? 0 : static_cast<int>(*state->m_call->GetBase(callTop));
    // A run-time error skips the steps that give the object back its own position: the context's
    // next call must not start on the object the failed one was calling.
    const cVMStackAcc objectPos = state->m_objectPos;
    SwitchTo(state);
    EnterFunction(state, frameWords, 0);
    // A call made from inside a run keeps that run's fault apart from its own.
    bool faulted = false;
    const bool stopped =
        RunApart(waitRefusal, faulted, [&] { return ExecuteFrom(static_cast<uint32_t>(ip)); });
    if (!SwitchBackAfter(stopped, depth)) return 0;
    // The call knows where its frame words lie even after a run-time error.
    if (state->m_call->GetTop() != callTop) state->m_call->SetTop(callTop);
    if (!faulted) KeepCallResultStrings(*state, callTop, callerTop);
    LeaveFunction(state);
    if (!faulted) return 1;
    state->m_objectPos = objectPos;
    return kScrRunFaulted;
}

int cVMachine::ConstructClass(int ip, cState* state)
{
    if (!state || !state->m_data || !state->m_call) return 0;
    const size_t depth = m_suspended.size();
    const uint32_t stateIp = state->m_ip;
    const cVMStackAcc objectPos = m_objectPos;
    SwitchTo(state);
    if (!ExecuteFrom(static_cast<uint32_t>(ip)))
    {
        SwitchBack();
        return 0;
    }
    while (m_suspended.size() > depth)
        SwitchBack();
    state->m_ip = stateIp;
    m_objectPos = objectPos;
    return 1;
}

int cVMachine::CallScriptGlobal(int function, const uint32_t* args, int count)
{
    if (function < 0 || function >= static_cast<int>(m_functions.size())) return 0;
    const tScrGlobalFunction& called = m_functions[function];
    if (called.paramCount > 10 || count < called.paramCount) return 0;
    cState* state = m_current;
    const int callTop = state->m_call->GetTop();
    const int mark = state->m_scope->Count(), callerTop = state->m_data->GetTop();
    state->m_call->Push(state->GetFramePosWord());
    state->m_call->Push(static_cast<uint32_t>(mark));
    state->m_call->Push(static_cast<uint32_t>(callerTop));
    for (int i = 0; i < called.paramCount; ++i)
        state->m_data->Push(args[i]);
    EnterFunction(state, 1 + (called.frameBytes >> 2), kScrStopIp);
    const size_t depth = m_suspended.size();
    // A call made from inside a run keeps that run's fault apart from its own.
    bool faulted = false;
    const bool stopped = RunApart("A global function called by the engine", faulted,
                                  [&] { return ExecuteFrom(called.entry); });
    while (m_suspended.size() > depth)
        SwitchBack();
    if (state->m_call->GetTop() != callTop + 3) state->m_call->SetTop(callTop + 3);
    if (stopped && !faulted) KeepCallResultStrings(*state, callTop + 3, callerTop);
    LeaveFunction(state);
    if (!stopped || faulted)
    {
        // No result was moved into place: the words below are the caller's.
        cDebugSystem::SendToLog(kScriptChannel, "Script function %s %s\n", called.name ? called.name : "?",
                                faulted ? "ended in a run-time error" : "suspended: it has no result");
        return 0;
    }
    PopResults(state, called.returnType);
    if (state->m_scope->Count() > mark) KeepResultStrings(*state, mark);
    return 1;
}

int cVMachine::Execute(const char* name, const uint32_t* args, int count)
{
    const int function = GetFunctionIndex(name);
    return function >= 0 ? CallScriptGlobal(function, args, count) : 0;
}
