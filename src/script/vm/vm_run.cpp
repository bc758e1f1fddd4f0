// cVMachine: the run loop, calls on behalf of engine code, context switches and suspension.
#include "quorblet/script_vm.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/script_inline.h"
#include "script/vm/vm_fast_path.h"

#include <algorithm>
#include <bit>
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

void cVMachine::RegisterScope(uint32_t word, int index, int kind)
{
    // More values to release than a stack has words: a script that never leaves its scope.
    if (m_current->m_scope->Count() >= kVMStackMaxWords)
    {
        Fault("Scope list overflow\n");
        return;
    }
    m_current->m_scope->Add(tScopeEntry{word, index, kind});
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

void cVMachine::Suspend(cState* state)
{
    state->m_savedObjectPos = state->m_objectPos;
    state->m_savedFramePos = state->m_framePos;
    state->m_resume = state->m_ip + 1;
    state->m_objectPos = state->FirstDataWord();
    state->m_ip = kScrStopIp;
}

bool cVMachine::SetFrame(cState* state, int64_t base, int64_t frameWords)
{
    if (base < -1 || frameWords < 0 || base + frameWords >= kVMStackMaxWords)
    {
        Fault("Bad frame: base %lld, %lld words\n", static_cast<long long>(base),
              static_cast<long long>(frameWords));
        return false;
    }
    state->m_framePos = cVMStackAcc::AtIndex(state->m_data, static_cast<int>(base + 1));
    state->m_data->SetTop(static_cast<int>(base + frameWords));
    return true;
}

void cVMachine::EnterFunction(cState* state, int frameWords, uint32_t returnIp)
{
    const int base = static_cast<int>(state->m_call->Pop());
    SetFrame(state, base, frameWords);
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
    // A stack that refused to grow (runaway recursion) ends the run.
    if (cVMStack::m_stackOvf)
    {
        cVMStack::m_stackOvf = 0;
        Fault("Script stack overflow\n");
    }
    ++m_current->m_ip;
    return true;
}

bool cVMachine::CacheCallee(tScrFastOp& call, uint32_t fileBits, uint32_t count)
{
    const uint32_t* table = call.kind == vm_fast::CALL_VIRTUAL ? m_current->m_objectPos.WordAt(1) : nullptr;
    if (!table || (call.body && call.b == *table)) return false;
    const tScrEntry* entry = FunctionEntry(*table, call.a);
    // Only functions of the same file with a sound frame size: the loop checks no more than the
    // room for the frame.
    const uint32_t start = entry ? static_cast<uint32_t>(entry->start) : 0;
    if (!entry || (start & ~kScrIpIndexMask) != fileBits ||
        static_cast<uint32_t>(ScrIpIndex(start)) >= count || entry->frameWords < 0)
        return false;
    call.b = *table;
    // Whether the function opens with its scope: the call then takes it along.
    tScrFastOp* const first = &m_files[ScrIpFile(start)].fast[ScrIpIndex(start)];
    call.sub = first->kind == vm_fast::ENTER_SCOPE;
    call.body = first + call.sub;
    call.calleeFrameWords = static_cast<uint32_t>(entry->frameWords);
    return true;
}

template <bool Counted, bool Flat> bool cVMachine::RunInFile(uint32_t ip, int64_t& steps)
{
    using namespace vm_fast;
    const int fileIndex = ScrIpFile(ip);
    if (m_files[fileIndex].fast.size() != m_files[fileIndex].code.size() + 1) Decode(fileIndex);
    // Handlers may run other code (constructors) but never change the loaded files.
    tScrFastOp* const base = m_files[fileIndex].fast.data();
    const tScrInstruction* const code = m_files[fileIndex].code.data();
    const uint32_t count = static_cast<uint32_t>(m_files[fileIndex].code.size());
    const uint32_t fileBits = ip & ~kScrIpIndexMask;
    cState* const state = m_current;
    tScrFastOp* pc = base + ScrIpIndex(ip);
    // The caller picks the flat forms only for stacks that have them.
    std::conditional_t<Flat, tFlatTop, tTopCache> top, call;
    top.Load(state->m_data);
    call.Load(state->m_call);
    std::conditional_t<Flat, tFlatFrame, tWindow> frame;
    tWindow object;
    tOwnStack own;
    // Return addresses the loop takes in place: this file's, before its last instruction.
    const auto ReturnsHere = [&](uint32_t back) QB_SCRIPT_INLINE { return (back ^ fileBits) < count - 1; };
    // Only handlers add scope entries.
    int scopes = 0;
    // The frame, object and scope count as the context holds them (at the start and after a
    // handler).
    const auto LoadPositions = [&]() QB_SCRIPT_INLINE
    {
        top.Window(frame, state->m_framePos, state->m_addressRange);
        own.Load(state, top.capacity);
        object.Load(state->m_objectPos);
        scopes = state->m_scope->Count();
    };
    LoadPositions();
    // A call leaves the machine's object position to be taken from the context; it and the frame
    // are stored only when the loop hands over to a handler or returns.
    bool called = false;
    int movedObject = -1;
    const auto MoveFrame = [&](int first) QB_SCRIPT_INLINE
    { top.Window(frame, first, state->m_addressRange); };
    tPendingCalls pending;
    // Writes the pending calls' words (room for them was made when each was entered).
    const auto Flush = [&]() QB_SCRIPT_INLINE
    {
        for (int i = 0; i < pending.count; ++i)
        {
            const tPendingCall& entered = pending.calls[i];
            call.Push(own.base + static_cast<uint32_t>(entered.callerFrame));
            call.Push(static_cast<uint32_t>(scopes));
            call.Push(static_cast<uint32_t>(entered.callerTop));
            call.Push(fileBits | static_cast<uint32_t>(entered.resume - 1 - base));
            call.Push(static_cast<uint32_t>(scopes));
            call.Push(static_cast<uint32_t>(entered.calleeTop));
        }
        pending.count = 0;
    };
    const auto Store = [&]() QB_SCRIPT_INLINE
    {
        Flush();
        if (movedObject >= 0)
        {
            state->m_objectPos = PositionOf(state->m_data, movedObject);
            m_objectPos = state->m_objectPos;
            movedObject = -1;
        }
        top.Store();
        call.Store();
        const int frameIndex = frame.Index();
        state->m_framePos = frameIndex >= 0 ? PositionOf(state->m_data, frameIndex) : cVMStackAcc{};
        if (called) m_objectPos = state->m_objectPos;
        called = false;
    };
    // The object position at attached word `at` of the context's own data stack, kept as its word
    // index until the loop stores it (and the machine's copy follows, as the handlers keep it).
    const auto MoveObject = [&](int at) QB_SCRIPT_INLINE
    {
        top.Window(object, at, state->m_addressRange);
        movedObject = at;
    };
    // Scope instructions, fast when there is nothing to release and the frame words are plain;
    // false (nothing done) otherwise.
    const auto EnterScope = [&](int kind) QB_SCRIPT_INLINE
    {
        Flush();
        const bool saveFrame = kind == ENTER_SCOPE_SAVE_FRAME;
        if (!call.CanPush(saveFrame ? 3 : 2) || (saveFrame && !frame.CanSave())) return false;
        if (saveFrame) call.Push(frame.Address());
        call.Push(static_cast<uint32_t>(scopes));
        call.Push(static_cast<uint32_t>(top.Top()));
        return true;
    };
    const auto LeaveScope = [&](int kind) QB_SCRIPT_INLINE
    {
        const bool restoreFrame = kind == LEAVE_SCOPE_RESTORE_FRAME;
        const int words = restoreFrame ? 3 : 2;
        Flush();
        if (!call.CanPop(words)) return false;
        const int savedTop = static_cast<int>(call.Word(0));
        const int frameIndex = restoreFrame ? own.Index(call.Word(2)) : 0;
        if (savedTop < 0 || savedTop + 1 >= top.capacity || static_cast<int>(call.Word(1)) < scopes ||
            frameIndex < 0)
            return false;
        top.MoveTo(savedTop);
        if (restoreFrame) MoveFrame(frameIndex);
        call.Drop(words);
        return true;
    };
    // Whether a virtual call op holds the function the object's table names (the slow path finds
    // it otherwise: see CacheCallee).
    const auto HoldsCallee = [&](const tScrFastOp& op) QB_SCRIPT_INLINE
    {
        if (op.kind == CALL_STATIC) return true;
        const uint32_t* table = object.At(1);
        return table && op.body && op.b == *table;
    };
    // Whether the call op's function can be entered here with its frame above word frameBase
    // (>= -1).
    const auto CanEnter = [&](const tScrFastOp& callOp, int64_t frameBase) QB_SCRIPT_INLINE
    { return frameBase + callOp.calleeFrameWords + 1 < top.capacity; };
    // Leaves the caller's scope around a call in place when that is the op at pc and it is fast.
    const auto TakeLeaveScope = [&]() QB_SCRIPT_INLINE
    {
        if (pc->kind != LEAVE_SCOPE_RESTORE_FRAME || !LeaveScope(LEAVE_SCOPE_RESTORE_FRAME)) return;
        if constexpr (Counted) ++steps;
        ++pc;
    };
    // The return of the pending call on top with results whose last word would be resultsTop;
    // false (nothing done) when it cannot be taken here. The caller's scope around the call mostly
    // ends right after it and is left with it.
    const auto ReturnPending = [&](int resultsTop, auto&& moveResults) QB_SCRIPT_INLINE
    {
        if (!pending.count) return false;
        const tPendingCall& entered = pending.calls[pending.count - 1];
        const int results = resultsTop - entered.calleeTop;
        tScrFastOp* const next = entered.resume;
        if (results < 1 || results > 3 || next->kind != LEAVE_SCOPE_RESTORE_FRAME) return false;
        // Results move down: the caller's top is at most the callee's.
        moveResults(entered.callerTop, results);
        top.MoveTo(entered.callerTop + results);
        MoveFrame(entered.callerFrame);
        --pending.count;
        pc = next + 1;
        return true;
    };
    // Enters the function of a call op: its frame above word frameBase, the call's return address.
    const auto Enter = [&](int frameBase, const tScrFastOp& callOp) QB_SCRIPT_INLINE
    {
        MoveFrame(frameBase + 1);
        called = true;
        const int frameTop = frameBase + static_cast<int>(callOp.calleeFrameWords);
        top.MoveTo(frameTop);
        call.Push(fileBits | callOp.target);
        pc = callOp.body;
        // A function's body mostly opens with its scope: taken here (the caller made room for
        // its words), without a dispatch.
        if (callOp.sub)
        {
            call.Push(static_cast<uint32_t>(scopes));
            call.Push(static_cast<uint32_t>(frameTop));
            if constexpr (Counted) ++steps;
        }
    };

// The handler of the next instruction entered directly when it is of a kind that often follows:
// a branch of its own instead of the shared dispatch (the budget pays for it as for a dispatch).
#define QB_VM_CHAIN(next, label)                                                                             \
    if (pc->kind == (next) && (!Counted || (steps += pc->length) <= m_stepLimit))                            \
    {                                                                                                        \
        kind = (next);                                                                                       \
        goto label;                                                                                          \
    }
// A fused form that cannot run whole runs its first instruction alone; the budget, which paid for
// the whole run, pays only for that one (the rest pay as they are dispatched).
#define QB_VM_ONLY_FIRST()                                                                                   \
    if constexpr (Counted) steps -= pc->length - 1;                                                          \
    kind = pc->single;                                                                                       \
    goto dispatch
    for (;;)
    {
        if constexpr (Counted)
        {
            if ((steps += pc->length) > m_stepLimit)
            {
                Store();
                state->m_ip = fileBits | static_cast<uint32_t>(pc - base);
                Fault("Instruction budget spent\n");
                return true;
            }
        }
        int kind = pc->kind;
    dispatch:
        switch (kind)
        {
        case END:
            Store();
            state->m_ip = fileBits | count;
            Fault("Instruction pointer outside the program: 0x%08X\n", fileBits | count);
            return true;
        case PUSH:
        push:
            if (!top.CanPush(1)) [[unlikely]]
                break;
            top.Push(pc->a);
            ++pc;
            QB_VM_CHAIN(CALL_VIRTUAL, call_virtual);
            continue;
        case JMP:
            pc = base + pc->target;
            continue;
        case JMP_FALSE:
        case JMP_TRUE:
            if (!top.CanPop(1)) [[unlikely]]
                break;
            pc = (top.Pop() == 0) == (kind == JMP_FALSE) ? base + pc->target : pc + 1;
            continue;
        case ADD:
        case SUB:
        case MUL:
        arithmetic:
        {
            if (!top.CanPop(2)) [[unlikely]]
                break;
            const uint32_t value = Arithmetic(kind, top.Word(1), top.Word(0));
            if constexpr (!Counted)
                if (pc[1].kind == MOVE_RESULTS && ReturnPending(top.Top() - 1, [&](int callerTop, int)
                                                                { *top.WordAt(callerTop + 1) = value; }))
                    goto returned;
            top.Drop(1);
            top.Word(0) = value;
            ++pc;
            QB_VM_CHAIN(MOVE_RESULTS, move_results);
            continue;
        }
        case EQ:
        case NE:
        case GE:
        case LE:
        case LT:
        case GT:
        {
            if (!top.CanPop(2)) [[unlikely]]
                break;
            const int b = static_cast<int>(top.Pop());
            top.Word(0) = Relation(kind, static_cast<int>(top.Word(0)), b);
            ++pc;
            continue;
        }
        case ASSIGN:
        {
            if (!top.CanPop(2)) [[unlikely]]
                break;
            const tScrAddress address = top.Word(1);
            uint32_t* word = OwnStackWord(state, address);
            if (!word && !(word = object.WordOf(address))) [[unlikely]]
                break;
            *word = Arithmetic(pc->sub, *word, top.Word(0));
            top.Drop(2);
            ++pc;
            continue;
        }
        case ADDR_LOCAL:
        case ADDR_MEMBER:
        {
            const tScrAddress address = kind == ADDR_LOCAL ? frame.AddressOf(pc->a) : object.AddressOf(pc->a);
            if (!address || !top.CanPush(1)) [[unlikely]]
                break;
            top.Push(address);
            ++pc;
            continue;
        }
        case LOCAL_WORD:
        case MEMBER_WORD:
        push_word:
        {
            const uint32_t* word = kind == LOCAL_WORD ? frame.At(pc->a) : object.At(pc->a);
            if (!word || !top.CanPush(1)) [[unlikely]]
                break;
            // A value returned at once goes straight to the caller (the budget counts each
            // instruction: only uncounted runs take the shortcut).
            if constexpr (!Counted)
                if (pc[1].kind == MOVE_RESULTS && ReturnPending(top.Top() + 1, [&](int callerTop, int)
                                                                { *top.WordAt(callerTop + 1) = *word; }))
                    goto returned;
            top.Push(*word);
            ++pc;
            QB_VM_CHAIN(MOVE_RESULTS, move_results);
            continue;
        }
        case LOCAL_CMP_CONST_JMP_FALSE:
        compare_and_jump:
        {
            const uint32_t* word = frame.At(pc->a);
            if (!word || !top.CanPush(2)) [[unlikely]]
            {
                QB_VM_ONLY_FIRST();
            }
            pc = Relation(pc->sub, static_cast<int>(*word), static_cast<int>(pc->b)) ? pc + 4
                                                                                     : base + pc->target;
            // A loop's body or a branch often opens with a call, a step or a value (to return).
            QB_VM_CHAIN(SCOPED_CALL, scoped_call);
            QB_VM_CHAIN(LOCAL_STEP_TEST, local_assign);
            QB_VM_CHAIN(LOCAL_ASSIGN_CONST_JMP, local_assign);
            QB_VM_CHAIN(LOCAL_WORD, push_word);
            continue;
        }
        case LOCAL_ARITH_CONST:
        local_arithmetic:
        {
            const uint32_t* word = frame.At(pc->a);
            if (!word || !top.CanPush(2)) [[unlikely]]
            {
                QB_VM_ONLY_FIRST();
            }
            top.Push(Arithmetic(pc->sub, *word, pc->b));
            pc += 3;
            QB_VM_CHAIN(CALL_VIRTUAL, call_virtual);
            continue;
        }
        case LOCAL_ASSIGN_CONST:
        case LOCAL_ASSIGN_CONST_JMP:
        case LOCAL_STEP_TEST:
        local_assign:
        {
            uint32_t* word = frame.At(pc->a);
            // The address the first instruction pushes must be one it can make.
            if (!word || !frame.Addressable() || !top.CanPush(2)) [[unlikely]]
            {
                QB_VM_ONLY_FIRST();
            }
            const uint32_t value = Arithmetic(pc->sub, *word, pc->b);
            *word = value;
            if (kind == LOCAL_ASSIGN_CONST)
            {
                pc += 3;
                continue;
            }
            if (kind == LOCAL_STEP_TEST)
            {
                // The test at the target, from the copy; when it cannot run fast, its own op does.
                // It mostly tests the word just stepped: its value is at hand.
                const tScrFastOp& step = *pc;
                const uint32_t* tested = step.testLocal == step.a ? &value : frame.At(step.testLocal);
                if (!tested || (Counted && (steps += 4) > m_stepLimit)) [[unlikely]]
                {
                    pc = base + step.target;
                    continue;
                }
                pc = Relation(step.testSub, static_cast<int>(*tested), static_cast<int>(step.testConst))
                         ? step.body
                         : base + step.testExit;
                QB_VM_CHAIN(LOCAL_STEP_TEST, local_assign);
                QB_VM_CHAIN(SCOPED_CALL, scoped_call);
                QB_VM_CHAIN(PUSH_OBJECT_POS, push_object_pos);
                continue;
            }
            pc = base + pc->target;
            // A loop's step jumps back to its test: taken without a dispatch (the budget still
            // pays for it; once spent, the next dispatch reports it).
            if (pc->kind == LOCAL_CMP_CONST_JMP_FALSE && (!Counted || (steps += pc->length) <= m_stepLimit))
                goto compare_and_jump;
            continue;
        }
        case MEMBER_ASSIGN_LOCAL:
        member_assign:
        {
            uint32_t* member = object.At(pc->a);
            const uint32_t* local = frame.At(pc->b);
            if (!member || !local || !object.addressable || !top.CanPush(2)) [[unlikely]]
            {
                QB_VM_ONLY_FIRST();
            }
            *member = Arithmetic(pc->sub, *member, *local);
            pc += 3;
            // A method that only sets its member returns next.
            QB_VM_CHAIN(RETURN, return_to_caller);
            continue;
        }
        case ENTER_SCOPE:
        case ENTER_SCOPE_SAVE_FRAME:
        enter_scope:
            if (!EnterScope(kind)) [[unlikely]]
                break;
            ++pc;
            QB_VM_CHAIN(LOCAL_ARITH_CONST, local_arithmetic);
            QB_VM_CHAIN(PUSH, push);
            continue;
        case LEAVE_SCOPE:
        case LEAVE_SCOPE_RESTORE_FRAME:
            if (!LeaveScope(kind)) [[unlikely]]
                break;
            ++pc;
            continue;
        case CALL_VIRTUAL:
        case CALL_STATIC:
        call_virtual:
        {
            Flush();
            // A static call that cannot be taken here runs its first instruction alone.
            const int64_t frameBase = call.CanPop(1) ? static_cast<int>(call.Word(0)) : -2;
            if (!HoldsCallee(*pc) || !call.CanPush(3) || frameBase < -1 || !CanEnter(*pc, frameBase))
                [[unlikely]]
            {
                if (pc->kind == CALL_STATIC)
                {
                    QB_VM_ONLY_FIRST();
                }
                break;
            }
            Enter(static_cast<int>(frameBase), *pc);
            QB_VM_CHAIN(LOCAL_CMP_CONST_JMP_FALSE, compare_and_jump);
            QB_VM_CHAIN(MEMBER_ASSIGN_LOCAL, member_assign);
            continue;
        }
        case SCOPED_CALL:
        scoped_call:
        {
            tScrFastOp& callOp = pc[pc->target];
            uint32_t argument = pc->b;
            if (pc->argument == LOCAL_ARITH_CONST)
            {
                const uint32_t* local = frame.At(pc->a);
                if (!local) [[unlikely]]
                {
                    QB_VM_ONLY_FIRST();
                }
                argument = Arithmetic(pc->sub, *local, pc->b);
            }
            // The frame starts at the argument.
            const int savedTop = top.Top();
            // A call on an object of the frame: that object's table must name the cached function.
            int64_t objectAt = 0;
            if (pc->onFrameObject)
            {
                objectAt = int64_t{frame.First()} + pc->testLocal;
                const uint32_t* table = frame.At(pc->testLocal + 1);
                if (!frame.Addressable() || !table || objectAt >= top.capacity || !callOp.body ||
                    callOp.b != *table) [[unlikely]]
                {
                    QB_VM_ONLY_FIRST();
                }
            }
            // The transient words the argument's instructions push must fit as well.
            else if (!HoldsCallee(callOp)) [[unlikely]]
            {
                QB_VM_ONLY_FIRST();
            }
            if (!top.CanPush(2) || !CanEnter(callOp, savedTop)) [[unlikely]]
            {
                QB_VM_ONLY_FIRST();
            }
            // The call stack changes only while no call pends: the first sets how many fit.
            if (!pending.count)
                pending.limit = std::min(tPendingCalls::kCapacity, (call.capacity - 1 - call.Top()) / 6);
            // A callee that opens with its scope and a caller whose frame can be named: the call's
            // words wait until something needs them (mostly its return, which then takes them
            // without a check).
            if (callOp.sub && frame.Addressable() && pending.count < pending.limit) [[likely]]
            {
                const int frameTop = savedTop + static_cast<int>(callOp.calleeFrameWords);
                pending.calls[pending.count++] = tPendingCall{
                    &callOp + callOp.length, static_cast<int>(frame.First()), savedTop, frameTop};
                // Enter without its call-stack words (Enter with a flag for this measured slower).
                if (pc->argument) top.Push(argument);
                if (pc->onFrameObject) MoveObject(static_cast<int>(objectAt));
                MoveFrame(savedTop + 1);
                called = true;
                top.MoveTo(frameTop);
                pc = callOp.body;
                if constexpr (Counted) ++steps;
            }
            else
            {
                if (!frame.CanSave() || !call.CanPush(6 * pending.count + 6)) [[unlikely]]
                {
                    QB_VM_ONLY_FIRST();
                }
                Flush();
                call.Push(frame.Address());
                call.Push(static_cast<uint32_t>(scopes));
                call.Push(static_cast<uint32_t>(savedTop));
                if (pc->argument) top.Push(argument);
                if (pc->onFrameObject) MoveObject(static_cast<int>(objectAt));
                Enter(savedTop, callOp);
            }
            QB_VM_CHAIN(LOCAL_CMP_CONST_JMP_FALSE, compare_and_jump);
            QB_VM_CHAIN(MEMBER_ASSIGN_LOCAL, member_assign);
            continue;
        }
        case PUSH_OBJECT_POS:
        push_object_pos:
            Flush();
            if (!object.Addressable() || !call.CanPush(1)) [[unlikely]]
                break;
            call.Push(object.Address());
            ++pc;
            QB_VM_CHAIN(SCOPED_CALL, scoped_call);
            QB_VM_CHAIN(ENTER_SCOPE_SAVE_FRAME, enter_scope);
            continue;
        case POP_OBJECT_POS:
        pop_object_pos:
        {
            // Fast for an object among the context's own data words.
            Flush();
            const int at = call.CanPop(1) ? own.Index(call.Word(0)) : -1;
            if (at < 0 || at >= top.capacity) [[unlikely]]
                break;
            MoveObject(at);
            call.Drop(1);
            ++pc;
            // The caller's loop mostly steps on.
            QB_VM_CHAIN(LOCAL_STEP_TEST, local_assign);
            continue;
        }
        case OBJECT_FROM_LOCAL:
        {
            const int64_t at = int64_t{frame.First()} + pc->a;
            if (!frame.Addressable() || !frame.At(pc->a) || at >= top.capacity) [[unlikely]]
                break;
            MoveObject(static_cast<int>(at));
            ++pc;
            QB_VM_CHAIN(CALL_VIRTUAL, call_virtual);
            continue;
        }
        case RETURN:
        return_to_caller:
        {
            // Fast when the return address lies in this file.
            Flush();
            if (!call.CanPop(1)) [[unlikely]]
                break;
            const uint32_t back = call.Word(0);
            if (!ReturnsHere(back)) break;
            call.Drop(1);
            pc = base + ScrIpIndex(back) + 1;
            // The caller's scope around the call ends right after it, and a call on another object
            // then takes back the object it was made from.
            TakeLeaveScope();
            QB_VM_CHAIN(POP_OBJECT_POS, pop_object_pos);
            QB_VM_CHAIN(SCOPED_CALL, scoped_call);
            QB_VM_CHAIN(ADD, arithmetic);
            QB_VM_CHAIN(LOCAL_ASSIGN_CONST_JMP, local_assign);
            continue;
        }
        case MOVE_RESULTS:
        move_results:
        {
            // The return of a pending call: its words are sound.
            if (ReturnPending(top.Top(),
                              [&](int callerTop, int results)
                              {
                                  for (int i = 1; i <= results; ++i)
                                      *top.WordAt(callerTop + i) = top.Word(results - i);
                              })) [[likely]]
            {
                if constexpr (Counted) ++steps;
                goto returned;
            }
            Flush();
            // Fast for up to three result words over an attached frame, returning into this file.
            if (!call.CanPop(4)) [[unlikely]]
                break;
            const int64_t saved = static_cast<int>(call.Word(0));
            const int64_t results = top.Top() - saved;
            const uint32_t back = call.Word(2);
            const int64_t callerTop = static_cast<int>(call.Word(3));
            if (results < 1 || results > 3 || saved < -1 || callerTop < -1 ||
                callerTop + results + 4 >= top.capacity || !ReturnsHere(back)) [[unlikely]]
                break;
            // Strings of the callee's scope the results overwrite: the handler sorts them out.
            if (static_cast<int>(call.Word(1)) < scopes) [[unlikely]]
                break;
            for (int64_t i = 1; i <= results; ++i)
                *top.WordAt(static_cast<int>(callerTop + i)) = top.Word(static_cast<int>(results - i));
            pc = base + ScrIpIndex(back) + 1;
            // The caller's scope around the call mostly ends right after it: its words lie just
            // below, so both are left at once (the budget pays for the second instruction).
            const int frameIndex = call.CanPop(6) ? own.Index(call.Word(5)) : -1;
            if (pc->kind == LEAVE_SCOPE_RESTORE_FRAME && frameIndex >= 0 &&
                static_cast<int>(call.Word(4)) >= scopes)
            {
                if constexpr (Counted) ++steps;
                top.MoveTo(static_cast<int>(callerTop + results));
                MoveFrame(frameIndex);
                call.Drop(6);
                ++pc;
            }
            else
            {
                call.Drop(4);
                call.Push(static_cast<uint32_t>(callerTop + results));
            }
            // The same chains as after a held-back call's return, as branches of their own: each
            // set predicts better on its own than both through one (measured).
            QB_VM_CHAIN(SCOPED_CALL, scoped_call);
            QB_VM_CHAIN(ADD, arithmetic);
            QB_VM_CHAIN(LOCAL_ASSIGN_CONST_JMP, local_assign);
            continue;
        }
        returned:
            // After a return the caller mostly goes on with another call, a sum or a step.
            QB_VM_CHAIN(SCOPED_CALL, scoped_call);
            QB_VM_CHAIN(ADD, arithmetic);
            QB_VM_CHAIN(LOCAL_ASSIGN_CONST_JMP, local_assign);
            continue;
        default:
            break;
        }
        // Through the group handler, with the stacks' own tops. Calls out of the loop happen only
        // here, where it holds nothing it does not load again after them.
        Store();
        if (CacheCallee(*pc, fileBits, count))
        {
            // A virtual call whose object's table changed runs again, now with its function.
            if constexpr (Counted) steps -= pc->length;
        }
        else
        {
            const uint32_t index = static_cast<uint32_t>(pc - base);
            state->m_ip = fileBits | index;
            if (!Step(code[index])) return false;
            const uint32_t next = m_current->m_ip;
            if (m_current != state || (next & ~kScrIpIndexMask) != fileBits ||
                static_cast<uint32_t>(ScrIpIndex(next)) >= count)
                return true;
            pc = base + ScrIpIndex(next);
        }
        // Stacks that grew out of one array go on in the loop that steps blocks.
        if (!top.Load(state->m_data) || !call.Load(state->m_call)) return true;
        LoadPositions();
    }
#undef QB_VM_CHAIN
#undef QB_VM_ONLY_FIRST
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
    struct cNesting
    {
        int& runs;
        explicit cNesting(int& count) : runs(++count) {}
        ~cNesting() { --runs; }
    } nesting(m_nestedRuns);
    m_leave = false;
    m_suspendedRun = false;
    m_current->m_ip = ip;
    cVMStack::m_stackOvf = 0;
    do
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
    } while (m_current->m_ip < kScrStopIp);
    if (m_leave) m_current->m_ip = m_leaveIp;
    return 1;
}

int cVMachine::ExecuteDirect(int ip, int frameWords, cState* state, int resume, int)
{
    if (!state || !state->m_data || !state->m_call) return 1;
    const size_t depth = m_suspended.size();
    const int callTop = state->m_call->GetTop();
    SwitchTo(state);
    if (!resume) EnterFunction(state, frameWords, 0);
    if (!ExecuteFrom(static_cast<uint32_t>(ip)))
    {
        SwitchBack();
        return 0;
    }
    // A run that ended in a run-time error did not switch back by itself.
    while (m_suspended.size() > depth)
        SwitchBack();
    // A fresh call knows where its frame words lie even after a run-time error.
    if (!resume && state->m_call->GetTop() != callTop) state->m_call->SetTop(callTop);
    LeaveFunction(state);
    return 1;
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
    state->m_call->Push(state->GetFramePosWord());
    state->m_call->Push(static_cast<uint32_t>(state->m_scope->Count()));
    state->m_call->Push(static_cast<uint32_t>(state->m_data->GetTop()));
    for (int i = 0; i < called.paramCount; ++i)
        state->m_data->Push(args[i]);
    EnterFunction(state, 1 + (called.frameBytes >> 2), kScrStopIp);
    const size_t depth = m_suspended.size();
    // A call made from inside a run keeps that run's fault apart from its own.
    const bool outerFaulted = std::exchange(m_faulted, false);
    const bool stopped = ExecuteFrom(called.entry) != 0;
    const bool faulted = std::exchange(m_faulted, outerFaulted);
    while (m_suspended.size() > depth)
        SwitchBack();
    if (state->m_call->GetTop() != callTop + 3) state->m_call->SetTop(callTop + 3);
    LeaveFunction(state);
    if (!stopped || faulted)
    {
        // No result was moved into place: the words below are the caller's.
        cDebugSystem::SendToLog(kScriptChannel, "Script function %s %s\n", called.name ? called.name : "?",
                                faulted ? "ended in a run-time error" : "suspended: it has no result");
        return 0;
    }
    PopResults(state, called.returnType);
    return 1;
}

int cVMachine::Execute(const char* name, const uint32_t* args, int count)
{
    const int function = GetFunctionIndex(name);
    return function >= 0 ? CallScriptGlobal(function, args, count) : 0;
}
