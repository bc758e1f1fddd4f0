// cScrRunLoop: what cVMachine::RunInFile keeps while it runs the fast forms of one file, and one
// handler per fast form. Every member is forced inline: the loop keeps these words in registers
// only as long as nothing it holds is seen from outside.
//
// A handler runs the form at pc and says where the loop goes on:
//   NEXT_DISPATCH   the form at pc (the budget pays for it first);
//   NEXT_SLOW       the instruction at pc through its group handler (nothing was done);
//   NEXT_ONLY_FIRST a fused form that cannot run whole: its first instruction alone;
//   NEXT_STORE      a store whose slot the loop cannot reach: the checked path stores.
#pragma once

#include "quorblet/class_manager.h"
#include "quorblet/script_vm.h"
#include "script/vm/vm_call_arguments.h"
#include "script/vm/vm_fast_path.h"
#include "script/vm/vm_float_program.h"
#include "script/vm/vm_switch_words.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace vm_fast
{
enum eLoopNext : int
{
    NEXT_DISPATCH = -1,
    NEXT_SLOW = -2,
    NEXT_ONLY_FIRST = -3,
    NEXT_STORE = -4, // a store of its own instruction whose slot the checked path resolves
};
} // namespace vm_fast

template <bool Counted, bool Flat> class cScrRunLoop
{
public:
    using tTop = std::conditional_t<Flat, vm_fast::tFlatTop, vm_fast::tTopCache>;
    using tFrame = std::conditional_t<Flat, vm_fast::tFlatFrame, vm_fast::tWindow>;

    // The words the handlers change besides pc and the pending count: one object in memory (its
    // pending calls are an array indexed at run time), read and written where a handler needs
    // them. Only those two are plain values of the loop, kept in registers across the dispatch;
    // with all of these as values too, the compiler shuffles dozens of them between registers and
    // the stack at every handler's entry.
    struct tWords
    {
        tTop top, call;
        tFrame frame;
        vm_fast::tWindow object;
        vm_fast::tOwnStack own;
        // Only handlers add scope entries.
        int scopes = 0;
        // A call leaves the machine's object position to be taken from the context; it and the
        // frame are stored only when the loop hands over to a handler or returns.
        bool called = false;
        int movedObject = -1;
        vm_fast::tPendingCalls pending;
    };

    VM_HOT_INLINE cScrRunLoop(cVMachine& vm, uint32_t ip, int64_t& steps, tWords& words)
        : m_vm(vm), base(vm.m_files[ScrIpFile(ip)].fast.data()),
          count(static_cast<uint32_t>(vm.m_files[ScrIpFile(ip)].code.size())),
          fileBits(ip & ~kScrIpIndexMask), state(vm.m_current), pc(base + ScrIpIndex(ip)), steps(steps),
          top(words.top), call(words.call), frame(words.frame), object(words.object), own(words.own),
          scopes(words.scopes), called(words.called), movedObject(words.movedObject), pending(words.pending)
    {
        // Flat forms find out here whether both stacks are one array (a resume does not look first).
        ready = top.Load(state->m_data) && call.Load(state->m_call);
        if (ready) LoadPositions();
    }

    // --- the loop's words ---
    cVMachine& m_vm;
    // Handlers may run other code (constructors) but never change the loaded files.
    tScrFastOp* const base;
    const uint32_t count;
    const uint32_t fileBits;
    cState* const state;
    // Whether the stacks have the forms the loop takes: when not, nothing else is loaded.
    bool ready;
    tScrFastOp* pc;
    // Calls entered and not yet written (their entries in pending): a value like pc, so that a
    // return finds its entry without waiting for a load.
    int pendingCount = 0;
    int64_t& steps;
    tTop &top, &call;
    tFrame& frame;
    vm_fast::tWindow& object;
    vm_fast::tOwnStack& own;
    int& scopes;
    bool& called;
    int& movedObject;
    vm_fast::tPendingCalls& pending;

    // --- shared steps ---
    // Return addresses the loop takes in place: this file's, before its last instruction.
    VM_HOT_INLINE bool ReturnsHere(uint32_t back) const { return (back ^ fileBits) < count - 1; }
    // The frame, object and scope count as the context holds them (at the start and after a
    // handler).
    VM_HOT_INLINE void LoadPositions()
    {
        top.Window(frame, state->m_framePos, state->m_addressRange);
        own.Load(state, top.capacity);
        LoadObject(state->m_objectPos);
        scopes = state->m_scope->Count();
    }
    // The context when the object is the one it belongs to (a record's context at rest on its
    // object: the words from the data stack's first on); null when that is not known here.
    VM_HOT_INLINE cState* OwnObject() const
    {
        if constexpr (Flat)
            return object.words == top.words && state->m_tag == kScrRecordTag ? state : nullptr;
        return nullptr;
    }
    // The object's window: on flat stacks, one on the context's own data stack (mostly the object
    // itself) is taken as the loop takes the objects it moves to.
    VM_HOT_INLINE void LoadObject(const cVMStackAcc& position)
    {
        if constexpr (Flat)
        {
            const int at = position.stack == state->m_data ? top.IndexOf(position) : -1;
            if (at >= 0 && at < top.capacity)
            {
                top.Window(object, at, state->m_addressRange);
                return;
            }
        }
        object.Load(position);
    }
    VM_HOT_INLINE void MoveFrame(int first) { top.Window(frame, first, state->m_addressRange); }
    // The attached word of the context's own data stack an address word names; null for any other
    // (the checked path then decides).
    VM_HOT_INLINE uint32_t* OwnWord(tScrAddress address) const
    {
        const int at = own.Index(address);
        return at >= 0 ? top.WordAt(at) : nullptr;
    }
    // Writes the pending calls' words (room for them was made when each was entered).
    VM_HOT_INLINE void Flush()
    {
        for (int i = 0; i < pendingCount; ++i)
        {
            const vm_fast::tPendingCall& entered = pending.calls[i];
            call.Push(own.base + static_cast<uint32_t>(entered.callerFrame));
            if (!entered.resume && entered.landing) [[unlikely]]
                continue; // an object mark: that word alone
            call.Push(static_cast<uint32_t>(scopes));
            call.Push(static_cast<uint32_t>(entered.callerTop));
            if (!entered.resume) continue; // a scope mark alone
            call.Push(fileBits | static_cast<uint32_t>(entered.resume - 1 - base));
            if (!entered.scoped) continue;
            call.Push(static_cast<uint32_t>(scopes));
            call.Push(static_cast<uint32_t>(entered.calleeTop));
        }
        pendingCount = 0;
    }
    VM_HOT_INLINE void Store()
    {
        Flush();
        if (movedObject >= 0)
        {
            state->m_objectPos = vm_fast::PositionOf(state->m_data, movedObject);
            m_vm.m_objectPos = state->m_objectPos;
            movedObject = -1;
        }
        top.Store();
        call.Store();
        if (frame.Moved())
        {
            const int frameIndex = frame.Index();
            state->m_framePos =
                frameIndex >= 0 ? vm_fast::PositionOf(state->m_data, frameIndex) : cVMStackAcc{};
        }
        if (called) m_vm.m_objectPos = state->m_objectPos;
        called = false;
    }
    // The object position at attached word `at` of the context's own data stack, kept as its word
    // index until the loop stores it (and the machine's copy follows, as the handlers keep it).
    VM_HOT_INLINE void MoveObject(int at)
    {
        top.Window(object, at, state->m_addressRange);
        movedObject = at;
    }
    // Scope instructions, fast when there is nothing to release and the frame words are plain;
    // false (nothing done) otherwise.
    VM_HOT_INLINE bool EnterScope(int kind)
    {
        Flush();
        const bool saveFrame = kind == vm_fast::ENTER_SCOPE_SAVE_FRAME;
        if (!call.CanPush(saveFrame ? 3 : 2) || (saveFrame && !frame.CanSave())) return false;
        if (saveFrame) call.Push(frame.Address());
        call.Push(static_cast<uint32_t>(scopes));
        call.Push(static_cast<uint32_t>(top.Top()));
        return true;
    }
    VM_HOT_INLINE bool LeaveScope(int kind)
    {
        const bool restoreFrame = kind == vm_fast::LEAVE_SCOPE_RESTORE_FRAME;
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
    }
    // A wait's parameters, from the stack's top into the call buffer its op names; false (nothing
    // taken) for parameters the buffer cannot take or that the stack does not hold.
    VM_HOT_INLINE bool TakeWaitParameters()
    {
        if (pc->keyGeneration != cClassManager::m_importsGeneration) [[unlikely]]
            cVMachine::FindWaitKey(*pc);
        const int words = pc->engineWords;
        if (words < 0 || !top.CanPop(words)) return false;
        uint32_t* buffer = m_vm.CallBuffer(pc->sub);
        // Mostly one word (a pause's length, a target): taken without the copy loop's set-up.
        if (words == 1) [[likely]]
            buffer[1] = top.Pop();
        else
        {
            for (int i = words; i >= 1; --i)
                buffer[i] = top.Pop();
        }
        return true;
    }
    // Whether a call op holds the function the table word at `table` names (a virtual call's
    // object alternating between classes finds its function again here).
    VM_HOT_INLINE bool HoldsCallee(tScrFastOp& op, const uint32_t* table)
    {
        if (op.kind == vm_fast::CALL_STATIC) return true;
        if (!table) [[unlikely]]
            return false;
        if (op.body && op.b == *table) [[likely]]
            return true;
        if (!op.otherBody || op.otherTable != *table) return m_vm.CacheCallee(op, table, fileBits, count);
        std::swap(op.b, op.otherTable);
        std::swap(op.body, op.otherBody);
        std::swap(op.sub, op.otherSub);
        std::swap(op.calleeFrameWords, op.otherFrameWords);
        return true;
    }
    // The word index of the object a fused call is made on (one at a frame word, or a member
    // object of the current one) when it lies among the context's own words and its table names
    // the call's function; -1 otherwise.
    VM_HOT_INLINE int64_t CalledObject(const tScrFastOp& fused, tScrFastOp& callOp)
    {
        const uint32_t k = fused.objectWord;
        int64_t at = -1;
        const uint32_t* table = nullptr;
        if (fused.objectFrom == vm_fast::OBJECT_FROM_LOCAL)
        {
            if (frame.Addressable()) at = int64_t{frame.First()} + k, table = frame.At(k + 1);
        }
        else if (object.Addressable())
        {
            const int first = own.Index(object.Address());
            if (first >= 0) at = int64_t{first} + k, table = object.At(k + 1);
        }
        return at >= 0 && at < top.capacity && HoldsCallee(callOp, table) ? at : -1;
    }
    // Whether the call op's function can be entered here with its frame above word frameBase
    // (>= -1).
    VM_HOT_INLINE bool CanEnter(const tScrFastOp& callOp, int64_t frameBase) const
    {
        return frameBase + callOp.calleeFrameWords + 1 < top.capacity;
    }
    // Leaves the caller's scope around a call in place when that is the op at pc and it is fast.
    VM_HOT_INLINE void TakeLeaveScope()
    {
        if (pc->kind != vm_fast::LEAVE_SCOPE_RESTORE_FRAME || !LeaveScope(vm_fast::LEAVE_SCOPE_RESTORE_FRAME))
            return;
        if constexpr (Counted) ++steps;
        pc = pc->next;
    }
    // The return of the pending call on top with results whose last word would be resultsTop;
    // false (nothing done) when it cannot be taken here. The caller's scope around the call mostly
    // ends right after it and is left with it.
    template <typename tMoveResults>
    VM_HOT_INLINE bool ReturnPending(int resultsTop, tMoveResults&& moveResults)
    {
        if (!pendingCount) return false;
        const vm_fast::tPendingCall& entered = pending.calls[pendingCount - 1];
        const int results = resultsTop - entered.calleeTop;
        if (!entered.scoped || results < 1 || results > 3 || !entered.landing) return false;
        // Results move down: the caller's top is at most the callee's.
        moveResults(entered.callerTop, results);
        top.MoveTo(entered.callerTop + results);
        MoveFrame(entered.callerFrame);
        --pendingCount;
        pc = entered.landing;
        TakePopObjectPos();
        return true;
    }
    // A call on another object takes back the object it was made from right after it: taken here
    // when that is the op at pc and its word names one of the context's own.
    VM_HOT_INLINE void TakePopObjectPos()
    {
        if (pc->kind != vm_fast::POP_OBJECT_POS || pendingCount) return;
        const uint8_t cost = pc->cost;
        if (!PopObject()) return;
        if constexpr (Counted) steps += cost;
        pc = pc->next;
    }
    // The object position popped from the call stack when it names one of the context's own words;
    // false (nothing done) otherwise.
    VM_HOT_INLINE bool PopObject()
    {
        const int at = call.CanPop(1) ? own.Index(call.Word(0)) : -1;
        if (at < 0 || at >= top.capacity) return false;
        MoveObject(at);
        call.Drop(1);
        return true;
    }
    // Enters the function of a call op: its frame above word frameBase, the call's return address.
    VM_HOT_INLINE void Enter(int frameBase, const tScrFastOp& callOp)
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
    }

    // --- operands ---
    // Ops that pop nothing leave the top alone: it is not touched (it may live in memory, and a
    // write there would make every op wait for the one before).
    VM_HOT_INLINE bool CanPopOperands(int pops) const { return pops == 0 || top.CanPop(pops); }
    VM_HOT_INLINE void DropPopped(int pops)
    {
        if (pops) top.Drop(pops);
    }
    // The slot of a frame or object word; null when it cannot be reached here.
    VM_HOT_INLINE uint32_t* Slot(int kind, uint32_t k) const
    {
        return kind == vm_fast::IN_FRAME ? frame.At(k) : object.At(k);
    }
    template <int Kind> VM_HOT_INLINE uint32_t* SlotOf(uint32_t k) const
    {
        if constexpr (Kind == vm_fast::IN_FRAME)
            return frame.At(k);
        else
            return object.At(k);
    }
    template <int Kind> VM_HOT_INLINE bool FetchOf(uint32_t k, uint32_t& value) const
    {
        if constexpr (Kind == vm_fast::CONSTANT)
        {
            value = k;
            return true;
        }
        else
        {
            const uint32_t* word = SlotOf<Kind>(k);
            if (!word) [[unlikely]]
                return false;
            value = *word;
            return true;
        }
    }
    // The value of an operand that is not on the stack; false when its slot cannot be reached.
    VM_HOT_INLINE bool Fetch(int kind, uint32_t k, uint32_t& value) const
    {
        if (kind == vm_fast::CONSTANT)
        {
            value = k;
            return true;
        }
        const uint32_t* word = Slot(kind, k);
        if (!word) [[unlikely]]
            return false;
        value = *word;
        return true;
    }
    // The value of an op's inner arithmetic; false when an operand cannot be had or the division
    // is one the group handler reports.
    VM_HOT_INLINE bool Inner(const tScrInnerOp& inner, uint32_t& value) const
    {
        uint32_t x, y;
        if (!Fetch(inner.kx, inner.x, x) || !Fetch(inner.ky, inner.y, y)) [[unlikely]]
            return false;
        return InnerResult(inner.floating, inner.sub, x, y, value);
    }
    // x (an inner operation) y; false for a division the group handler reports. A float inner is
    // mostly a product (the terms of dot and cross products): tested first, a branch the keyed
    // handler that holds it predicts, instead of selecting among every result.
    VM_HOT_INLINE static bool InnerResult(bool floating, int sub, uint32_t x, uint32_t y, uint32_t& value)
    {
        if (!floating) return vm_fast::IntArithmetic(sub, x, y, value);
        if (sub == vm_fast::OP_MUL) [[likely]]
            value = std::bit_cast<uint32_t>(std::bit_cast<float>(x) * std::bit_cast<float>(y));
        else
            value = vm_fast::FloatArithmetic(sub, x, y);
        return true;
    }
    // An operand that is not on the stack: a slot, a constant, the inner arithmetic or the call
    // stack's top (the calls that pend are written first).
    VM_HOT_INLINE bool Operand(const tScrFastOp& op, int kind, uint32_t k, uint32_t& value)
    {
        // Tested as a range first: the slot kinds stay two predictable branches, not a jump table.
        if (kind <= vm_fast::CONSTANT) [[likely]]
            return Fetch(kind, k, value);
        if (vm_fast::IsInner(static_cast<uint8_t>(kind)))
            return Inner(op.inner[kind - vm_fast::INNER], value);
        Flush();
        if (!call.CanPop(1)) [[unlikely]]
            return false;
        value = call.Word(0);
        return true;
    }
    // Both operands of op, those on the stack read in place (b on top); false when any cannot be
    // had here. The caller drops the popped ones once nothing can fail any more.
    VM_HOT_INLINE bool Operands(const tScrFastOp& op, uint32_t& a, uint32_t& b)
    {
        if (!CanPopOperands(op.pops)) [[unlikely]]
            return false;
        int below = 0;
        if (op.kb == vm_fast::ON_STACK)
            b = top.Word(below++);
        else if (!Operand(op, op.kb, op.b, b))
            return false;
        if (op.ka == vm_fast::ON_STACK) return (a = top.Word(below), true);
        return Operand(op, op.ka, op.a, a);
    }
    // The operation (relation) of a keyed kind is a template argument; kFromOp: the op's own.
    static constexpr int kFromOp = -1;
    template <int Operation> VM_HOT_INLINE static int OperationOf(const tScrFastOp& op)
    {
        return Operation == kFromOp ? int{op.sub} : Operation;
    }
    // a (the operation) b as an int or a float op computes it; false for a division the group
    // handler reports. A known operation leaves one computation and no selection.
    template <bool Floating, int Operation = kFromOp>
    VM_HOT_INLINE static bool ComputeAs(const tScrFastOp& op, uint32_t a, uint32_t b, uint32_t& result)
    {
        if constexpr (Floating)
        {
            result = vm_fast::FloatArithmetic(OperationOf<Operation>(op), a, b);
            return true;
        }
        else
            return vm_fast::IntArithmetic(OperationOf<Operation>(op), a, b, result);
    }
    VM_HOT_INLINE static bool Compute(const tScrFastOp& op, bool floating, uint32_t a, uint32_t b,
                                      uint32_t& result)
    {
        return floating ? ComputeAs<true>(op, a, b, result) : ComputeAs<false>(op, a, b, result);
    }
    // Where a form that could not run goes: a fused one runs its first instruction alone, a single
    // one its instruction through the group handler.
    VM_HOT_INLINE int CannotRun() const
    {
        return pc->alone ? int{vm_fast::NEXT_ONLY_FIRST} : int{vm_fast::NEXT_SLOW};
    }
    // Pushes a value that replaces the op's popped operands (room for one was checked when nothing
    // is popped).
    VM_HOT_INLINE void PushResult(int pops, uint32_t value)
    {
        if (pops == 0)
            top.Push(value);
        else
        {
            top.Drop(pops - 1);
            top.Word(0) = value;
        }
    }
    // A value returned at once goes straight to the caller when its call is pending (the budget
    // counts each instruction: only uncounted runs take the shortcut).
    VM_HOT_INLINE bool ReturnValue(int pops, uint32_t value)
    {
        if constexpr (Counted) return false;
        return pc->next->kind == vm_fast::MOVE_RESULTS &&
               ReturnPending(top.Top() + 1 - pops,
                             [&](int callerTop, int) { *top.WordAt(callerTop + 1) = value; });
    }

    // Goes on at the branch's destination or after it (the budget pays for the jumps skipped).
    VM_HOT_INLINE void TakeBranch(bool jumps)
    {
        if constexpr (Counted) steps += jumps ? pc->jumpExtra : pc->nextExtra;
        // A real branch, not a select: the next form's address would otherwise wait for the
        // comparison, and no dispatch could be predicted past it.
        if (jumps)
        {
            pc = pc->jump;
            asm("" : "+r"(pc));
        }
        else
            pc = pc->next;
    }

    // --- one handler per form ---
    VM_HOT_INLINE int Nop()
    {
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int Push()
    {
        uint32_t value;
        if (!top.CanPush(1) || !Fetch(pc->ka, pc->a, value)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        if (ReturnValue(0, value)) return vm_fast::NEXT_DISPATCH;
        top.Push(value);
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int Jump()
    {
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int JumpIf(int kind)
    {
        if (!top.CanPop(1)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        TakeBranch((top.Pop() == 0) == (kind == vm_fast::JMP_FALSE));
        return vm_fast::NEXT_DISPATCH;
    }
    // An arithmetic pushing its result.
    template <bool Floating, int Operation = kFromOp> VM_HOT_INLINE int Arithmetic()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b, value;
        if (!Operands(op, a, b) || (op.pops == 0 && !top.CanPush(1)) ||
            !ComputeAs<Floating, Operation>(op, a, b, value)) [[unlikely]]
            return CannotRun();
        if (ReturnValue(op.pops, value)) return vm_fast::NEXT_DISPATCH;
        PushResult(op.pops, value);
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    template <bool Floating, int Relation = kFromOp>
    VM_HOT_INLINE static bool Holds(const tScrFastOp& op, uint32_t a, uint32_t b)
    {
        if constexpr (Floating)
            return vm_fast::FloatRelation(OperationOf<Relation>(op), a, b);
        else
            return vm_fast::IntRelation(OperationOf<Relation>(op), a, b);
    }
    // A comparison pushing 1 or 0.
    template <bool Floating> VM_HOT_INLINE int Compare()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b;
        if (!Operands(op, a, b) || (op.pops == 0 && !top.CanPush(1))) [[unlikely]]
            return CannotRun();
        PushResult(op.pops, Holds<Floating>(op, a, b));
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    // A comparison and the jump on its outcome.
    template <bool Floating, int Relation = kFromOp> VM_HOT_INLINE int Branch()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b;
        if (!Operands(op, a, b)) [[unlikely]]
            return CannotRun();
        DropPopped(op.pops);
        TakeBranch(Holds<Floating, Relation>(op, a, b) == static_cast<bool>(op.kd));
        return vm_fast::NEXT_DISPATCH;
    }
    // A compare-and-branch on operands of a known shape (see ShapedKind).
    // Inner: reached from a store, which has taken the step already (no further op in place).
    template <int KA, int KB, bool Inner = false> VM_HOT_INLINE int BranchShaped()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b;
        if (!FetchOf<KA>(op.a, a) || !FetchOf<KB>(op.b, b)) [[unlikely]]
            return CannotRun();
        TakeBranch(vm_fast::IntRelation(op.sub, a, b) == static_cast<bool>(op.kd));
        // A loop's body mostly opens with a store: taken here, without a dispatch (a run with a
        // budget pays for each op at the loop's head).
        if constexpr (!Counted && !Inner)
        {
            if (pc->kind == vm_fast::STORE_FRAME_FRAME)
                return StoreShaped<vm_fast::IN_FRAME, vm_fast::IN_FRAME, true>();
            if (pc->kind == vm_fast::STORE_FRAME_CONST)
                return StoreShaped<vm_fast::IN_FRAME, vm_fast::CONSTANT, true>();
            if (pc->kind == vm_fast::SUM_FRAME_FRAME)
                return FrameSum<vm_fast::IN_FRAME, vm_fast::CONSTANT, vm_fast::kUntested>();
            if (pc->kind == vm_fast::SUM_FRAME_CONST)
                return FrameSum<vm_fast::CONSTANT, vm_fast::CONSTANT, vm_fast::kUntested>();
        }
        return vm_fast::NEXT_DISPATCH;
    }
    // Frame word d := frame word a + b (a constant or frame word), the op's frame words checked once
    // for all; a step then goes on at its loop's test, which jumps when Relation holds (a run with a
    // budget pays for the test at the loop's head: the test's own op runs).
    template <int KB, int TestKB, int Relation> VM_HOT_INLINE int FrameSum()
    {
        const tScrFastOp& op = *pc;
        if (!frame.Reaches(op.reach)) [[unlikely]]
            return op.alone ? int{vm_fast::NEXT_ONLY_FIRST} : int{vm_fast::NEXT_STORE};
        uint32_t* const words = frame.words;
        // The test's operands read from the op before the store, which could otherwise change them.
        const uint32_t testA = op.testA, testB = op.testB;
        words[op.d] = words[op.a] + (KB == vm_fast::CONSTANT ? op.b : words[op.b]);
        if constexpr (Relation == vm_fast::kUntested || Counted)
            pc = op.next;
        else
        {
            const uint32_t b = TestKB == vm_fast::CONSTANT ? testB : words[testB];
            if (vm_fast::IntRelation(Relation, words[testA], b))
            {
                pc = op.testJump;
                asm("" : "+r"(pc)); // a real branch, as in TakeBranch
            }
            else
                pc = op.testNext;
        }
        return vm_fast::NEXT_DISPATCH;
    }
    // An int store of a known shape: slot d := a (sub) b.
    // Inner: reached from a branch (no further op in place but the test it carries).
    template <int KD, int KB, bool Inner = false> VM_HOT_INLINE int StoreShaped()
    {
        const tScrFastOp& op = *pc;
        uint32_t* slot = SlotOf<KD>(op.d);
        uint32_t a, b, value;
        if (!slot || !FetchOf<KD>(op.a, a) || !FetchOf<KB>(op.b, b) ||
            !vm_fast::IntArithmetic(op.sub, a, b, value)) [[unlikely]]
            return op.alone ? int{vm_fast::NEXT_ONLY_FIRST} : int{vm_fast::NEXT_STORE};
        *slot = value;
        // A loop's step mostly goes on at its test: run from the op's copy of it, without loading
        // the test's op first (from a branch too: the copy chains no further).
        if constexpr (!Counted)
        {
            if (op.testKind == vm_fast::BRANCH_FRAME_CONST) return TestAfterStore<vm_fast::CONSTANT>(op);
            if (op.testKind == vm_fast::BRANCH_FRAME_FRAME) return TestAfterStore<vm_fast::IN_FRAME>(op);
        }
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    // The compare-and-branch a store goes on to, from the store's copy: frame word testA against
    // testB; the test's own op runs when an operand cannot be had here.
    template <int KB> VM_HOT_INLINE int TestAfterStore(const tScrFastOp& op)
    {
        uint32_t a, b;
        if (!FetchOf<vm_fast::IN_FRAME>(op.testA, a) || !FetchOf<KB>(op.testB, b)) [[unlikely]]
        {
            pc = op.next;
            return vm_fast::NEXT_DISPATCH;
        }
        if (vm_fast::IntRelation(op.testRelation, a, b) == static_cast<bool>(op.testOutcome))
        {
            pc = op.testJump;
            asm("" : "+r"(pc)); // a real branch, as in TakeBranch
        }
        else
            pc = op.testNext;
        return vm_fast::NEXT_DISPATCH;
    }
    // A slot computed from its operands. A store of its own instruction has no instruction to fall
    // back on (its address was never pushed): its slot is then resolved the checked way.
    template <bool Floating, int Operation = kFromOp> VM_HOT_INLINE int Store()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b, value;
        uint32_t* slot = Slot(op.kd, op.d);
        if (!slot || !Operands(op, a, b) || !ComputeAs<Floating, Operation>(op, a, b, value)) [[unlikely]]
            return op.alone ? int{vm_fast::NEXT_ONLY_FIRST} : int{vm_fast::NEXT_STORE};
        DropPopped(op.pops);
        *slot = value;
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    // --- keyed ops of a known operand shape (eShape): no operand's position tested ---
    // A frame word (within the op's reach) or the constant k itself: one load either way.
    VM_HOT_INLINE uint32_t PlainOperand(uint8_t kind, const uint32_t& k) const
    {
        return *(kind == vm_fast::CONSTANT ? &k : frame.words + k);
    }
    // An inner arithmetic of plain operands, of the op's own type; false for a division the group
    // handler reports.
    template <bool Floating> VM_HOT_INLINE bool PlainInner(const tScrInnerOp& inner, uint32_t& value) const
    {
        return InnerResult(Floating, inner.sub, PlainOperand(inner.kx, inner.x),
                           PlainOperand(inner.ky, inner.y), value);
    }
    template <bool Floating, int Class>
    VM_HOT_INLINE bool ShapedOperand(const tScrFastOp& op, uint8_t kind, const uint32_t& k, int below,
                                     uint32_t& value)
    {
        if constexpr (Class == vm_fast::CLASS_PLAIN)
            value = PlainOperand(kind, k);
        else if constexpr (Class == vm_fast::CLASS_STACK)
            value = top.Word(below);
        else
            return PlainInner<Floating>(op.inner[Class == vm_fast::CLASS_INNER_SECOND], value);
        return true;
    }
    // Both operands of an op of a shaped kind; false when its frame words or stack operands are
    // not all there, or an inner division is one the group handler reports.
    template <bool Floating, int Shape>
    VM_HOT_INLINE bool ShapedOperands(const tScrFastOp& op, uint32_t& a, uint32_t& b)
    {
        constexpr int kA = vm_fast::ClassOfA(Shape), kB = vm_fast::ClassOfB(Shape);
        if (!frame.Reaches(op.reach)) [[unlikely]]
            return false;
        if constexpr (vm_fast::PopsOf(Shape) > 0)
        {
            if (!top.CanPop(vm_fast::PopsOf(Shape))) [[unlikely]]
                return false;
        }
        return ShapedOperand<Floating, kB>(op, op.kb, op.b, 0, b) &&
               ShapedOperand<Floating, kA>(op, op.ka, op.a, kB == vm_fast::CLASS_STACK, a);
    }
    template <bool Floating, int Operation, int Shape> VM_HOT_INLINE int ArithmeticResolved()
    {
        const tScrFastOp& op = *pc;
        constexpr int pops = vm_fast::PopsOf(Shape);
        uint32_t a, b, value;
        if (!ShapedOperands<Floating, Shape>(op, a, b) || (pops == 0 && !top.CanPush(1)) ||
            !ComputeAs<Floating, Operation>(op, a, b, value)) [[unlikely]]
            return CannotRun();
        if constexpr (Floating && !Counted) AddNextTerm(value);
        if (ReturnValue(pops, value)) return vm_fast::NEXT_DISPATCH;
        PushResult(pops, value);
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    // A sum of products (a dot product's terms) goes on with its next term, when the op after the
    // current one adds that to its result: added here, as that op computes it, without a round trip
    // through the stack and a dispatch (it becomes the current op; a run with a budget pays for
    // each op on its own).
    VM_HOT_INLINE void AddNextTerm(uint32_t& value)
    {
        tScrFastOp& next = *pc->next;
        if (next.kind != vm_fast::ARITH_FLOAT_ADD_SI || !frame.Reaches(next.reach)) return;
        uint32_t term;
        PlainInner<true>(next.inner[0], term);
        value = vm_fast::FloatArithmetic(vm_fast::OP_ADD, value, term);
        pc = &next;
    }
    template <bool Floating, int Operation, int Shape> VM_HOT_INLINE int StoreResolved()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b, value;
        if (!ShapedOperands<Floating, Shape>(op, a, b) || !ComputeAs<Floating, Operation>(op, a, b, value))
            [[unlikely]]
            return op.alone ? int{vm_fast::NEXT_ONLY_FIRST} : int{vm_fast::NEXT_STORE};
        DropPopped(vm_fast::PopsOf(Shape));
        frame.words[op.d] = value;
        pc = op.next;
        if constexpr (!Counted && Operation == vm_fast::OP_MOV && Shape == vm_fast::SHAPE_PP)
            return CopyRun();
        return vm_fast::NEXT_DISPATCH;
    }
    // Copies of frame words and constants one after the other (locals rotated, counters reset):
    // taken here, without a dispatch each (a run with a budget pays for each op on its own).
    VM_HOT_INLINE int CopyRun()
    {
        while ((pc->kind == vm_fast::STORE_INT_MOV_PP || pc->kind == vm_fast::STORE_FLOAT_MOV_PP) &&
               frame.Reaches(pc->reach))
        {
            frame.words[pc->d] = PlainOperand(pc->ka, pc->a);
            pc = pc->next;
        }
        return vm_fast::NEXT_DISPATCH;
    }
    template <bool Floating, int Relation, int Shape> VM_HOT_INLINE int BranchResolved()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b;
        if (!ShapedOperands<Floating, Shape>(op, a, b)) [[unlikely]]
            return CannotRun();
        DropPopped(vm_fast::PopsOf(Shape));
        TakeBranch(Holds<Floating, Relation>(op, a, b) == static_cast<bool>(op.kd));
        return vm_fast::NEXT_DISPATCH;
    }
    // A float assignment run as its program, out of line: the loop's other handlers keep their
    // code and registers. Without the frame words or the stack room its instructions need, they
    // run one by one.
    VM_HOT_INLINE int FloatProgram()
    {
        const tScrFastOp& op = *pc;
        const tScrFloatProgram& program = *op.floatProgram;
        if (!frame.Reaches(program.reach) || !top.CanPush(static_cast<int>(program.depth))) [[unlikely]]
            return vm_fast::NEXT_ONLY_FIRST;
        vm_fast::RunFloatProgram(program, frame.words);
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    // A string slot assigned or appended to (the string table keeps the texts).
    VM_HOT_INLINE int StoreString()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b;
        uint32_t* slot = Slot(op.kd, op.d);
        if (!slot || !Operands(op, a, b)) [[unlikely]]
            return op.alone ? int{vm_fast::NEXT_ONLY_FIRST} : int{vm_fast::NEXT_STORE};
        DropPopped(op.pops);
        *slot = vm_fast::StringStore(op.sub, *slot, op.sub == vm_fast::OP_MOV ? a : b);
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int Assign()
    {
        if (!top.CanPop(2)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        const tScrAddress address = top.Word(1);
        uint32_t* word = OwnWord(address);
        if (!word && !(word = object.WordOf(address))) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        // A plain assignment stores the value; a compound one combines it with the word.
        const bool plain = pc->sub == vm_fast::OP_MOV;
        uint32_t value;
        vm_fast::IntArithmetic(pc->sub, plain ? top.Word(0) : *word, top.Word(0), value);
        *word = value;
        top.Drop(2);
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    // An array element's word (or address) when its array lies in the running context's own data
    // stack; the group handler reports an index out of range.
    VM_HOT_INLINE int Element(bool address)
    {
        const tScrFastOp& op = *pc;
        // The index below the array's address, or an operand.
        uint32_t index;
        if (op.kb == vm_fast::ON_STACK)
        {
            if (!CanPopOperands(op.pops)) [[unlikely]]
                return CannotRun();
            index = top.Word(op.pops - 1);
        }
        else if (!top.CanPush(1) || !Operand(op, op.kb, op.b, index)) [[unlikely]]
            return CannotRun();
        if (index >= op.d) [[unlikely]]
            return CannotRun();
        uint32_t* word = nullptr;
        tScrAddress named = kNullAddress;
        if (op.ka == vm_fast::ON_STACK)
        {
            const tScrAddress array = top.Word(0);
            // The words of the own stack are named by consecutive address words.
            if (own.Index(array) >= 0) named = array + index;
            word = named ? OwnWord(named) : nullptr;
        }
        else
        {
            word = Slot(op.ka, op.a + index);
            named =
                op.ka == vm_fast::IN_FRAME ? frame.AddressOf(op.a + index) : object.AddressOf(op.a + index);
        }
        if (!word || (address && !named)) [[unlikely]]
            return CannotRun();
        PushResult(op.pops, address ? named : *word);
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    // The word of an element of a frame array at a frame word plus a constant, within the op's
    // reach; null when the index is out of range (the group handler reports it).
    VM_HOT_INLINE uint32_t* ElementAt(const tScrElementAt& element) const
    {
        uint32_t* const words = frame.words;
        const uint32_t index = words[element.index] + element.offset;
        return index < element.count ? words + element.first + index : nullptr;
    }
    // An operand of an element op: such an element, a frame word or a constant.
    VM_HOT_INLINE bool ElementOperand(uint8_t kind, const uint32_t& k, const tScrElementAt& element,
                                      uint32_t& value) const
    {
        if (kind != vm_fast::ELEMENT_AT)
        {
            value = PlainOperand(kind, k);
            return true;
        }
        const uint32_t* const word = ElementAt(element);
        if (!word) [[unlikely]]
            return false;
        value = *word;
        return true;
    }
    // Both operands of an element op; false when its frame words are not all there or an index is
    // out of range.
    VM_HOT_INLINE bool ElementOperands(const tScrFastOp& op, uint32_t& a, uint32_t& b) const
    {
        return frame.Reaches(op.reach) && ElementOperand(op.ka, op.a, op.elements[0], a) &&
               ElementOperand(op.kb, op.b, op.elements[1], b);
    }
    // A value of frame words, constants and elements of frame arrays pushed, or combined with the
    // stack's top in its place (a sum of elements: one op each).
    VM_HOT_INLINE int ArithmeticElementAt()
    {
        const tScrFastOp& op = *pc;
        const bool stacked = op.ka == vm_fast::ON_STACK;
        uint32_t a, b, value;
        if ((stacked ? !top.CanPop(1) : !top.CanPush(1)) || !frame.Reaches(op.reach) ||
            !ElementOperand(op.kb, op.b, op.elements[1], b)) [[unlikely]]
            return CannotRun();
        if (stacked)
            a = top.Word(0);
        else if (!ElementOperand(op.ka, op.a, op.elements[0], a)) [[unlikely]]
            return CannotRun();
        if (!Compute(op, op.floating, a, b, value)) [[unlikely]]
            return CannotRun();
        if (stacked)
            top.Word(0) = value;
        else
            top.Push(value);
        pc = op.next;
        if constexpr (!Counted) return ElementTermRun();
        return vm_fast::NEXT_DISPATCH;
    }
    // A sum of elements (a cell's neighbours) goes on with its next term in place: taken here,
    // without a dispatch each (a run with a budget pays for each op on its own). A term that
    // cannot run is left to its own dispatch, which reports it.
    VM_HOT_INLINE int ElementTermRun()
    {
        while (pc->kind == vm_fast::ARITH_ELEMENT_AT && pc->ka == vm_fast::ON_STACK &&
               frame.Reaches(pc->reach))
        {
            const tScrFastOp& op = *pc;
            uint32_t b, value;
            if (!ElementOperand(op.kb, op.b, op.elements[1], b) ||
                !Compute(op, op.floating, top.Word(0), b, value)) [[unlikely]]
                break;
            top.Word(0) = value;
            pc = op.next;
        }
        return vm_fast::NEXT_DISPATCH;
    }
    // An element of a frame array assigned a value of frame words, constants and elements (an
    // element copied onto another: one op, both indices checked).
    VM_HOT_INLINE int StoreElementAt()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b, value;
        if (!ElementOperands(op, a, b)) [[unlikely]]
            return CannotRun();
        uint32_t* const target = ElementAt(op.elements[2]);
        if (!target || !Compute(op, op.floating, a, b, value)) [[unlikely]]
            return CannotRun();
        *target = value;
        pc = op.next;
        // A shift mostly goes on to its counter's step: taken here, without a dispatch (a run with a
        // budget pays for each op on its own).
        if constexpr (!Counted)
        {
            if (pc->kind == vm_fast::SUM_FRAME_CONST)
                return FrameSum<vm_fast::CONSTANT, vm_fast::CONSTANT, vm_fast::kUntested>();
        }
        return vm_fast::NEXT_DISPATCH;
    }
    // A compare-and-branch on elements of frame arrays (and frame words or constants).
    VM_HOT_INLINE int BranchElementAt()
    {
        const tScrFastOp& op = *pc;
        uint32_t a, b;
        if (!ElementOperands(op, a, b)) [[unlikely]]
            return CannotRun();
        const bool holds =
            op.floating ? vm_fast::FloatRelation(op.sub, a, b) : vm_fast::IntRelation(op.sub, a, b);
        TakeBranch(holds == static_cast<bool>(op.kd));
        // Mostly an element store follows one way (an insertion's shift, a reset): taken here too.
        if constexpr (!Counted)
        {
            if (pc->kind == vm_fast::STORE_ELEMENT_AT) return StoreElementAt();
        }
        return vm_fast::NEXT_DISPATCH;
    }
    // An element of a frame array at a computed index assigned a value computed in place (a grid
    // filled row by row: one op for the index, the value and the store); the instructions one by
    // one report an index out of range or a division by zero.
    VM_HOT_INLINE int StoreElementComputed()
    {
        const tScrFastOp& op = *pc;
        const tScrElementAt& target = op.elements[2];
        uint32_t inner, index, value;
        if (!frame.Reaches(op.reach) || !PlainInner<false>(op.inner[0], inner) ||
            !vm_fast::IntArithmetic(op.indexSub, inner, PlainOperand(op.ka, op.a), index) ||
            index >= target.count) [[unlikely]]
            return CannotRun();
        if (op.floating)
        {
            PlainInner<true>(op.inner[1], inner);
            value = vm_fast::FloatArithmetic(op.sub, inner, PlainOperand(op.kb, op.b));
        }
        else if (!PlainInner<false>(op.inner[1], inner) ||
                 !vm_fast::IntArithmetic(op.sub, inner, PlainOperand(op.kb, op.b), value)) [[unlikely]]
            return CannotRun();
        frame.words[target.first + index] = value;
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    // An element of an array in the frame or the object assigned a value computed in place; the
    // group handlers report an index out of range.
    VM_HOT_INLINE int StoreElement(bool floating)
    {
        const tScrFastOp& op = *pc;
        uint32_t index, a, b, value;
        if (!Operand(op, op.kIndex, op.elementIndex, index) || index >= op.elementCount) [[unlikely]]
            return CannotRun();
        uint32_t* slot = Slot(op.kd, op.d + index);
        if (!slot || !Operands(op, a, b) || !Compute(op, floating, a, b, value)) [[unlikely]]
            return CannotRun();
        *slot = value;
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    // The call-stack words of a switch's selector and of a loop left early: the calls that pend
    // are written first.
    VM_HOT_INLINE int CopyToCall()
    {
        if (pc->sub == vm_fast::kSelectorInPlace) return SwitchInPlace();
        Flush();
        uint32_t value;
        if (pc->ka != vm_fast::ON_STACK)
        {
            if (!top.CanPush(1) || !call.CanPush(1) || !Fetch(pc->ka, pc->a, value)) [[unlikely]]
                return CannotRun();
            top.Push(value);
        }
        else if (!top.CanPop(1) || !call.CanPush(1)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        else
            value = top.Word(0);
        call.Push(value);
        pc = CaseOf(*pc, value);
        return vm_fast::NEXT_DISPATCH;
    }
    // A switch that keeps no words: straight to the case its selector's slot selects, with a
    // budget as well (its case tests read a copy that is not there).
    VM_HOT_INLINE int SwitchInPlace()
    {
        uint32_t value;
        if (!Fetch(pc->ka, pc->a, value)) [[unlikely]]
            return CannotRun();
        const uint32_t k = value - pc->caseFirst;
        pc = k < pc->caseCount ? pc->cases[k] : pc->caseDefault;
        return vm_fast::NEXT_DISPATCH;
    }
    // Where a switch goes on from its selector copy: straight to the case its value selects when
    // its tests have a table (a run with a budget pays for each test, so it runs them).
    VM_HOT_INLINE tScrFastOp* CaseOf(const tScrFastOp& copy, uint32_t value) const
    {
        if constexpr (!Counted)
        {
            if (copy.cases)
            {
                const uint32_t k = value - copy.caseFirst;
                return k < copy.caseCount ? copy.cases[k] : copy.caseDefault;
            }
        }
        return copy.next;
    }
    VM_HOT_INLINE int CopyFromCall()
    {
        Flush();
        if (!call.CanPop(1) || !top.CanPush(1)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        top.Push(call.Word(0));
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int DropCall()
    {
        Flush();
        if (!call.CanPop(1)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        call.Drop(1);
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int Break()
    {
        const tScrFastOp& op = *pc;
        constexpr uint32_t kMostWords = 64; // more: the group handler checks
        if (!CanPopOperands(op.pops)) [[unlikely]]
            return CannotRun();
        const uint32_t words = op.ka == vm_fast::ON_STACK ? top.Word(0) : op.a;
        Flush();
        if (words > kMostWords || !call.CanPop(static_cast<int>(words))) [[unlikely]]
            return CannotRun();
        DropPopped(op.pops);
        call.Drop(static_cast<int>(words));
        pc = op.next;
        // A break mostly lands where the scopes it leaves are closed: taken here, without a
        // dispatch (a run with a budget pays for each op at the loop's head).
        if constexpr (!Counted)
        {
            if (pc->kind == vm_fast::LEAVE_SCOPE) return CloseScopes();
        }
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int PushAddress(int kind)
    {
        const tScrAddress address =
            kind == vm_fast::ADDR_LOCAL ? frame.AddressOf(pc->a) : object.AddressOf(pc->a);
        if (!address || !top.CanPush(1)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        top.Push(address);
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int OpenScope(int kind)
    {
        if (kind == vm_fast::ENTER_SCOPE_SAVE_FRAME)
        {
            if (PendScope()) [[likely]]
            {
                pc = pc->next;
                return vm_fast::NEXT_DISPATCH;
            }
            if (PendingShortOfRoom()) return vm_fast::NEXT_SLOW;
        }
        if (!EnterScope(kind)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    // Plain scopes opened one after the other: each mark holds the same scope count and top.
    VM_HOT_INLINE int OpenScopes()
    {
        Flush();
        const int marks = static_cast<int>(pc->a);
        if (!call.CanPush(2 * marks)) [[unlikely]]
            return CannotRun();
        for (int m = 0; m < marks; ++m)
        {
            call.Push(static_cast<uint32_t>(scopes));
            call.Push(static_cast<uint32_t>(top.Top()));
        }
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    // Plain scopes left one after the other (after the dropped words): fast when none has
    // anything to release; the outermost mark's top is the one that stays.
    VM_HOT_INLINE int CloseScopes()
    {
        Flush();
        const tScrFastOp& op = *pc;
        const int dropped = static_cast<int>(op.b);
        const int words = dropped + 2 * static_cast<int>(op.a);
        if (!call.CanPop(words)) [[unlikely]]
            return CannotRun();
        for (int at = dropped; at < words; at += 2)
        {
            const int savedTop = static_cast<int>(call.Word(at));
            if (savedTop < 0 || savedTop + 1 >= top.capacity || static_cast<int>(call.Word(at + 1)) < scopes)
                [[unlikely]]
                return CannotRun();
        }
        top.MoveTo(static_cast<int>(call.Word(words - 2)));
        call.Drop(words);
        pc = op.next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int CloseScope(int kind)
    {
        if (!LeaveScope(kind)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int CallFunction()
    {
        if (EnterPending()) [[likely]]
            return vm_fast::NEXT_DISPATCH;
        Flush();
        // A static call that cannot be taken here runs its first instruction alone.
        const int64_t frameBase = call.CanPop(1) ? static_cast<int>(call.Word(0)) : -2;
        if (!HoldsCallee(*pc, object.At(1)) || !call.CanPush(3) || frameBase < -1 ||
            !CanEnter(*pc, frameBase)) [[unlikely]]
            return pc->kind == vm_fast::CALL_STATIC ? int{vm_fast::NEXT_ONLY_FIRST} : int{vm_fast::NEXT_SLOW};
        Enter(static_cast<int>(frameBase), *pc);
        return vm_fast::NEXT_DISPATCH;
    }
    // A call whose scope was opened by an op of its own (its arguments were computed apart, calls
    // among them): when nothing pends and the scope's words are as the loop would write them, they
    // leave the call stack and wait with the call's as a fused call's do; false (nothing done)
    // otherwise.
    VM_HOT_INLINE bool EnterPending()
    {
        tScrFastOp& callOp = *pc;
        if (pendingCount && !pending.calls[pendingCount - 1].resume) return EnterPendingScope(callOp);
        if (pendingCount || !call.CanPop(3) || !HoldsCallee(callOp, object.At(1))) return false;
        const int64_t frameBase = static_cast<int>(call.Word(0));
        const int callerFrame = own.Index(call.Word(2));
        const int room = (call.capacity + 2 - call.Top()) / vm_fast::tPendingCalls::kMostWordsEach;
        if (frameBase < -1 || callerFrame < 0 || static_cast<int>(call.Word(1)) != scopes || room < 1 ||
            !CanEnter(callOp, frameBase))
            return false;
        call.Drop(3);
        pending.limit = std::min(vm_fast::tPendingCalls::kCapacity, room);
        EnterCallee(callOp, pending.calls[pendingCount++], callerFrame, static_cast<int>(frameBase));
        return true;
    }
    // Writes a call's pending entry into `entry` and goes into the callee's body, its frame above
    // frameBase.
    VM_HOT_INLINE void EnterCallee(tScrFastOp& callOp, vm_fast::tPendingCall& entry, int callerFrame,
                                   int frameBase)
    {
        EnterCallee(callOp, {callOp.body, callOp.calleeFrameWords, callOp.sub}, entry, callerFrame,
                    frameBase);
    }
    // A function a call op names: its body, frame words and instruction count.
    struct tCallee
    {
        tScrFastOp* body;
        uint32_t frameWords;
        uint8_t sub;
    };
    // The same for `callee`, one of the functions the op has cached.
    VM_HOT_INLINE void EnterCallee(tScrFastOp& callOp, const tCallee& callee, vm_fast::tPendingCall& entry,
                                   int callerFrame, int frameBase)
    {
        const int frameTop = frameBase + static_cast<int>(callee.frameWords);
        entry = vm_fast::tPendingCall{
            &callOp + callOp.length, callOp.landing, callerFrame, frameBase, frameTop, callee.sub != 0};
        MoveFrame(frameBase + 1);
        called = true;
        top.MoveTo(frameTop);
        pc = callee.body;
        if constexpr (Counted) steps += callee.sub;
    }
    // Whether one more call or scope mark may pend (the first sets how many fit the call stack).
    VM_HOT_INLINE bool CanPend()
    {
        if (!pendingCount)
            pending.limit =
                std::min(vm_fast::tPendingCalls::kCapacity,
                         (call.capacity - 1 - call.Top()) / vm_fast::tPendingCalls::kMostWordsEach);
        return pendingCount < pending.limit;
    }
    // Whether the call stack's attached room, not the pending table, stopped one more from pending:
    // the checked path then grows the stack, so that calls as deep pend next time.
    VM_HOT_INLINE bool PendingShortOfRoom() const
    {
        return pendingCount >= pending.limit && pending.limit < vm_fast::tPendingCalls::kCapacity;
    }
    // A scope opened around a call's arguments (calls among them): its words (the caller's frame,
    // scope count and top) wait as a pending scope mark, so that the calls that compute the
    // arguments pend above it and nothing is written; false (nothing done) for a frame that
    // cannot be named.
    VM_HOT_INLINE bool PendScope()
    {
        if (!frame.Addressable() || !CanPend()) return false;
        pending.calls[pendingCount++] =
            vm_fast::tPendingCall{nullptr, nullptr, static_cast<int>(frame.First()), top.Top(), 0, false};
        return true;
    }
    // The call of the pending scope mark on top: the mark becomes the call's entry (its frame starts
    // above the mark's top); false (nothing done) when it cannot be entered here.
    VM_HOT_INLINE bool EnterPendingScope(tScrFastOp& callOp)
    {
        vm_fast::tPendingCall& mark = pending.calls[pendingCount - 1];
        const int frameBase = mark.callerTop;
        if (!HoldsCallee(callOp, object.At(1)) || !CanEnter(callOp, frameBase)) return false;
        EnterCallee(callOp, mark, mark.callerFrame, frameBase);
        return true;
    }
    // The value a fused call's argument op pushes (it pops nothing); false when it cannot be had.
    VM_HOT_INLINE bool Argument(const tScrFastOp& op, uint32_t& value) const
    {
        if (op.kind == vm_fast::PUSH) return Fetch(op.ka, op.a, value);
        uint32_t a, b;
        return Fetch(op.ka, op.a, a) && Fetch(op.kb, op.b, b) &&
               Compute(op, vm_fast::IsFloatKind(op.kind), a, b, value);
    }
    // The argument values of a fused call; false when one cannot be had here. Plain ones are read
    // from their records, with one test of the frame's reach for all (a frame split over blocks
    // takes the generic way).
    VM_HOT_INLINE bool CallArguments(const tScrFastOp& callOp, int count, uint32_t* values) const
    {
        const tScrCallArgument* plain = callOp.plainArguments;
        if (plain && frame.Reaches(callOp.reach)) [[likely]]
        {
            for (int n = 0; n < count; ++n)
                values[n] = vm_fast::PlainArgumentValue(plain[n], frame.words);
            return true;
        }
        const tScrFastOp* argument = callOp.argument;
        for (int n = 0; n < count; argument += argument->length, ++n)
            if (!Argument(*argument, values[n])) return false;
        return true;
    }
    // Whether a fused call's arguments go from their word forms straight into the callee's frame
    // (above savedTop): only over one array, and only when the caller's words they read lie below.
    VM_HOT_INLINE bool WordArgumentsFit(const tScrFastOp& fused, int savedTop) const
    {
        if constexpr (Flat)
            return fused.wordArguments && frame.Reaches(fused.reach) &&
                   int64_t{frame.First()} + fused.reach <= int64_t{savedTop} + 1;
        else
            return false;
    }
    // Pushes a fused call's arguments: read in place when they fit, else the values read before.
    VM_HOT_INLINE void PushArguments(const tScrFastOp& fused, bool inPlace, int count, const uint32_t* values)
    {
        if (!inPlace)
        {
            for (int n = 0; n < count; ++n)
                top.Push(values[n]);
            return;
        }
        const tScrCallArgument* word = fused.plainArguments;
        uint32_t* to = top.WordAt(top.Top() + 1);
        for (int n = 0; n < count; ++n)
            to[n] = vm_fast::WordArgumentValue(word[n], frame.words);
        top.MoveTo(top.Top() + count);
    }
    // A call with its opening scope and a few arguments.
    VM_HOT_INLINE int ScopedCall()
    {
        tScrFastOp& callOp = pc[pc->target];
        uint32_t arguments[vm_fast::kMostCallArguments];
        const int argumentCount = std::min<int>(pc->arguments, vm_fast::kMostCallArguments);
        // The frame starts at the first argument.
        const int savedTop = top.Top();
        const bool inPlace = WordArgumentsFit(*pc, savedTop);
        if (!inPlace && !CallArguments(*pc, argumentCount, arguments)) [[unlikely]]
            return vm_fast::NEXT_ONLY_FIRST;
        // A call on another object: that object's table must name the cached function.
        int64_t objectAt = 0;
        if (pc->objectFrom)
        {
            objectAt = CalledObject(*pc, callOp);
            if (objectAt < 0) [[unlikely]]
                return vm_fast::NEXT_ONLY_FIRST;
        }
        // The transient words the argument's instructions push must fit as well.
        else if (!HoldsCallee(callOp, object.At(1))) [[unlikely]]
            return vm_fast::NEXT_ONLY_FIRST;
        if (!top.CanPush(argumentCount + 1) || !CanEnter(callOp, savedTop)) [[unlikely]]
            return vm_fast::NEXT_ONLY_FIRST;
        if (pc->savesObject)
        {
            // Nothing may fail after the push: the room for an unpended call is made sure of here.
            Flush();
            if (!object.Addressable() || !call.CanPush(1 + vm_fast::tPendingCalls::kMostWordsEach) ||
                !frame.CanSave()) [[unlikely]]
                return vm_fast::NEXT_ONLY_FIRST;
            call.Push(object.Address());
        }
        // A caller whose frame can be named: the call's words wait until something needs them
        // (mostly its return, which then takes them without a check). The call stack changes only
        // while no call pends.
        if (frame.Addressable() && CanPend()) [[likely]]
        {
            const int frameTop = savedTop + static_cast<int>(callOp.calleeFrameWords);
            pending.calls[pendingCount++] = vm_fast::tPendingCall{
                &callOp + callOp.length, callOp.landing, static_cast<int>(frame.First()), savedTop, frameTop,
                callOp.sub != 0};
            // Enter without its call-stack words (Enter with a flag for this measured slower).
            PushArguments(*pc, inPlace, argumentCount, arguments);
            if (pc->objectFrom) MoveObject(static_cast<int>(objectAt));
            MoveFrame(savedTop + 1);
            called = true;
            top.MoveTo(frameTop);
            pc = callOp.body;
            if constexpr (Counted) steps += callOp.sub;
        }
        else
        {
            if (!frame.CanSave() ||
                !call.CanPush(vm_fast::tPendingCalls::kMostWordsEach * (pendingCount + 1)) ||
                PendingShortOfRoom()) [[unlikely]]
                return vm_fast::NEXT_ONLY_FIRST;
            Flush();
            call.Push(frame.Address());
            call.Push(static_cast<uint32_t>(scopes));
            call.Push(static_cast<uint32_t>(savedTop));
            PushArguments(*pc, inPlace, argumentCount, arguments);
            if (pc->objectFrom) MoveObject(static_cast<int>(objectAt));
            Enter(savedTop, callOp);
        }
        return vm_fast::NEXT_DISPATCH;
    }
    // The function a call names for the class whose table word is at `table`: the op's own or its
    // other cached one as they stand (a site whose object alternates between two classes swaps
    // nothing); body null when it cannot be had here.
    VM_HOT_INLINE tCallee CalleeOf(tScrFastOp& callOp, const uint32_t* table)
    {
        if (table && callOp.kind == vm_fast::CALL_VIRTUAL && !(callOp.body && callOp.b == *table) &&
            callOp.otherBody && callOp.otherTable == *table)
            return {callOp.otherBody, callOp.otherFrameWords, callOp.otherSub};
        if (!HoldsCallee(callOp, table)) return {nullptr, 0, 0};
        return {callOp.body, callOp.calleeFrameWords, callOp.sub};
    }
    // A call on this from a method while calls pend (a fused call that saves the object position
    // and lands on the op that takes it back): the position waits as an object mark below the
    // call's entry, so that the calls pending below are not written. False (nothing done) when it
    // cannot pend here: the common fused call then runs.
    VM_HOT_INLINE bool PendCallOnThis()
    {
        tScrFastOp& callOp = pc[pc->target];
        const int at = object.Addressable() ? own.Index(object.Address()) : -1;
        if (!pendingCount || at < 0 || at >= top.capacity || !frame.Addressable()) return false;
        uint32_t arguments[vm_fast::kMostCallArguments];
        const int argumentCount = std::min<int>(pc->arguments, vm_fast::kMostCallArguments);
        const int savedTop = top.Top();
        const bool inPlace = WordArgumentsFit(*pc, savedTop);
        if (!inPlace && !CallArguments(*pc, argumentCount, arguments)) return false;
        const tCallee callee = CalleeOf(callOp, object.At(1));
        const int64_t frameTop = int64_t{savedTop} + callee.frameWords;
        if (!callee.body || !top.CanPush(argumentCount + 1) || frameTop + 1 >= top.capacity ||
            pendingCount + 2 > pending.limit)
            return false;
        pending.calls[pendingCount++] = vm_fast::tPendingCall{nullptr, callOp.landing, at, 0, 0, false};
        PushArguments(*pc, inPlace, argumentCount, arguments);
        EnterCallee(callOp, callee, pending.calls[pendingCount++], static_cast<int>(frame.First()), savedTop);
        return true;
    }
    // The object mark of the call on this that just returned to this op: the object it saved is
    // taken back (mostly still in place); false (nothing done) when no mark of this op is on top.
    VM_HOT_INLINE bool TakeObjectMark()
    {
        const vm_fast::tPendingCall& mark = pending.calls[pendingCount - 1];
        if (mark.resume || mark.landing != pc) return false;
        --pendingCount;
        if (object.Address() != own.base + static_cast<uint32_t>(mark.callerFrame))
            MoveObject(mark.callerFrame);
        pc = pc->next;
        return true;
    }
    VM_HOT_INLINE int PushObjectPos()
    {
        Flush();
        if (!object.Addressable() || !call.CanPush(1)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        call.Push(object.Address());
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    // Fast for an object among the context's own data words.
    VM_HOT_INLINE int PopObjectPos()
    {
        if (pendingCount && TakeObjectMark()) return vm_fast::NEXT_DISPATCH;
        Flush();
        if (!PopObject()) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    VM_HOT_INLINE int ObjectFromLocal()
    {
        const int64_t at = int64_t{frame.First()} + pc->a;
        if (!frame.Addressable() || !frame.At(pc->a) || at >= top.capacity) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        MoveObject(static_cast<int>(at));
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    // A member object of the current object: a fixed offset from it, taken here when the current
    // object lies among the context's own words (a member of another context's object goes the
    // checked way).
    VM_HOT_INLINE int ObjectFromMember()
    {
        const int first = object.Addressable() ? own.Index(object.Address()) : -1;
        const int64_t at = int64_t{first} + pc->a;
        if (first < 0 || !object.At(pc->a) || at >= top.capacity) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        MoveObject(static_cast<int>(at));
        pc = pc->next;
        return vm_fast::NEXT_DISPATCH;
    }
    // Fast when the return address lies in this file.
    VM_HOT_INLINE int Return()
    {
        if (ReturnPendingUnscoped()) [[likely]]
            return vm_fast::NEXT_DISPATCH;
        Flush();
        if (!call.CanPop(1)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        const uint32_t back = call.Word(0);
        if (!ReturnsHere(back)) return vm_fast::NEXT_SLOW;
        call.Drop(1);
        pc = base + ScrIpIndex(back) + 1;
        // The caller's scope around the call ends right after it, and a call on another object
        // then takes back the object it was made from.
        TakeLeaveScope();
        TakePopObjectPos();
        return vm_fast::NEXT_DISPATCH;
    }
    // The return of the pending call on top when its callee opened no scope: the return address
    // and the caller's scope around the call are its only words; false (nothing done) when the
    // caller does not leave that scope right after the call.
    VM_HOT_INLINE bool ReturnPendingUnscoped()
    {
        if (!pendingCount) return false;
        const vm_fast::tPendingCall& entered = pending.calls[pendingCount - 1];
        if (entered.scoped || !entered.landing) return false;
        if constexpr (Counted) ++steps;
        top.MoveTo(entered.callerTop);
        MoveFrame(entered.callerFrame);
        --pendingCount;
        pc = entered.landing;
        TakePopObjectPos();
        return true;
    }
    VM_HOT_INLINE int MoveResults()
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
            return vm_fast::NEXT_DISPATCH;
        }
        Flush();
        // Fast for up to three result words over an attached frame, returning into this file.
        if (!call.CanPop(4)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        const int64_t saved = static_cast<int>(call.Word(0));
        const int64_t results = top.Top() - saved;
        const uint32_t back = call.Word(2);
        const int64_t callerTop = static_cast<int>(call.Word(3));
        if (results < 1 || results > 3 || saved < -1 || callerTop < -1 ||
            callerTop + results + 4 >= top.capacity || !ReturnsHere(back)) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        // Strings of the callee's scope the results overwrite: the handler sorts them out.
        if (static_cast<int>(call.Word(1)) < scopes) [[unlikely]]
            return vm_fast::NEXT_SLOW;
        for (int64_t i = 1; i <= results; ++i)
            *top.WordAt(static_cast<int>(callerTop + i)) = top.Word(static_cast<int>(results - i));
        pc = base + ScrIpIndex(back) + 1;
        // The caller's scope around the call mostly ends right after it: its words lie just
        // below, so both are left at once (the budget pays for the second instruction).
        const int frameIndex = call.CanPop(6) ? own.Index(call.Word(5)) : -1;
        if (pc->kind == vm_fast::LEAVE_SCOPE_RESTORE_FRAME && frameIndex >= 0 &&
            static_cast<int>(call.Word(4)) >= scopes)
        {
            if constexpr (Counted) ++steps;
            top.MoveTo(static_cast<int>(callerTop + results));
            MoveFrame(frameIndex);
            call.Drop(6);
            pc = pc->next;
        }
        else
        {
            call.Drop(4);
            call.Push(static_cast<uint32_t>(callerTop + results));
        }
        return vm_fast::NEXT_DISPATCH;
    }
};
