// The register chain's handlers (see vm_tail_run.h): one per form it takes, each doing what the run
// loop's own handler of the form does (vm_run_loop.h) and leaving the form to it whenever that one
// would take a slower way (an operand out of reach, a division it reports, a value returned to a
// pending call).
#include "script/vm/vm_tail_run.h"

#include "script/vm/vm_tail_view.h"

namespace vm_tail
{
using namespace vm_fast;

namespace
{
// Goes on at the branch's destination or after it: a real branch, not a select (the next form's
// address would otherwise wait for the comparison).
VM_HOT_INLINE tScrFastOp* Branched(const tScrFastOp& op, bool jumps)
{
    tScrFastOp* next = op.next;
    if (jumps)
    {
        next = op.jump;
        asm("" : "+r"(next));
    }
    return next;
}

// A value about to be returned to a call that may pend: the loop's handler hands it over in place.
VM_HOT_INLINE bool Returns(const tScrFastOp& op)
{
    return op.next->kind == MOVE_RESULTS;
}

VM_HOT_INLINE bool Holds(const tScrFastOp& op, bool floating, uint32_t a, uint32_t b)
{
    return floating ? FloatRelation(op.sub, a, b) : IntRelation(op.sub, a, b);
}

VM_HOT_INLINE bool Compute(const tScrFastOp& op, bool floating, uint32_t a, uint32_t b, uint32_t& result)
{
    if (floating)
    {
        result = FloatArithmetic(op.sub, a, b);
        return true;
    }
    return IntArithmetic(op.sub, a, b, result);
}

extern const tHandler kHandlers[KIND_COUNT];

void Leave(VM_TAIL_PARAMS)
{
    (void)frame, (void)object, (void)end;
    context->loop.pc = pc;
    context->loop.top.top = static_cast<int>(sp - context->words);
}

// --- jumps and values ---
void Next(VM_TAIL_PARAMS)
{
    pc = pc->next;
    VM_TAIL_NEXT();
}

void Push(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    uint32_t value;
    if (!view.CanPush(1) || !view.Fetch(pc->ka, pc->a, value)) [[unlikely]]
        VM_TAIL_LEAVE();
    if (Returns(*pc)) VM_TAIL_LEAVE();
    view.Push(value);
    pc = pc->next;
    VM_TAIL_NEXT();
}

template <bool OnFalse> void JumpIf(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    if (!view.CanPop(1)) [[unlikely]]
        VM_TAIL_LEAVE();
    const uint32_t word = *sp--;
    pc = Branched(*pc, (word == 0) == OnFalse);
    VM_TAIL_NEXT();
}

template <bool Floating> void Arithmetic(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    const tScrFastOp& op = *pc;
    uint32_t a, b, value;
    if (!view.Operands(op, a, b) || (op.pops == 0 && !view.CanPush(1)) || !Compute(op, Floating, a, b, value))
        [[unlikely]]
        VM_TAIL_LEAVE();
    if (Returns(op)) VM_TAIL_LEAVE();
    view.PushResult(op.pops, value);
    pc = op.next;
    VM_TAIL_NEXT();
}

template <bool Floating> void Compare(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    const tScrFastOp& op = *pc;
    uint32_t a, b;
    if (!view.Operands(op, a, b) || (op.pops == 0 && !view.CanPush(1))) [[unlikely]]
        VM_TAIL_LEAVE();
    view.PushResult(op.pops, Holds(op, Floating, a, b));
    pc = op.next;
    VM_TAIL_NEXT();
}

template <bool Floating> void Branch(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    const tScrFastOp& op = *pc;
    uint32_t a, b;
    if (!view.Operands(op, a, b)) [[unlikely]]
        VM_TAIL_LEAVE();
    if (op.pops) view.Drop(op.pops);
    pc = Branched(op, Holds(op, Floating, a, b) == static_cast<bool>(op.kd));
    VM_TAIL_NEXT();
}

// --- shaped stores and branches: a loop's test and step ---
template <int KD, int KB> void StoreShaped(VM_TAIL_PARAMS);

// A compare-and-branch on operands of a known shape (see ShapedKind). A loop's body mostly opens
// with a store: its handler is jumped to directly.
template <int KA, int KB> void BranchShaped(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    const tScrFastOp& op = *pc;
    uint32_t a, b;
    if (!view.FetchOf<KA>(op.a, a) || !view.FetchOf<KB>(op.b, b)) [[unlikely]]
        VM_TAIL_LEAVE();
    pc = Branched(op, IntRelation(op.sub, a, b) == static_cast<bool>(op.kd));
    if (pc->kind == STORE_FRAME_FRAME) VM_TAIL_CALL((StoreShaped<IN_FRAME, IN_FRAME>));
    if (pc->kind == STORE_FRAME_CONST) VM_TAIL_CALL((StoreShaped<IN_FRAME, CONSTANT>));
    VM_TAIL_NEXT();
}

// The compare-and-branch a store goes on to, from the store's copy of it (frame word testA against
// testB); the test's own op runs when an operand cannot be had here.
template <int KB> VM_HOT_INLINE tScrFastOp* TestAfterStore(const tView& view, const tScrFastOp& op)
{
    uint32_t a, b;
    if (!view.FetchOf<IN_FRAME>(op.testA, a) || !view.FetchOf<KB>(op.testB, b)) [[unlikely]]
        return op.next;
    if (IntRelation(op.testRelation, a, b) != static_cast<bool>(op.testOutcome)) return op.testNext;
    tScrFastOp* next = op.testJump;
    asm("" : "+r"(next)); // a real branch, as in Branched
    return next;
}

// An int store of a known shape: slot d := a (sub) b, then mostly the loop's test.
template <int KD, int KB> void StoreShaped(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    const tScrFastOp& op = *pc;
    uint32_t* slot = KD == IN_FRAME ? view.FrameAt(op.d) : view.ObjectAt(op.d);
    uint32_t a, b, value;
    if (!slot || !view.FetchOf<KD>(op.a, a) || !view.FetchOf<KB>(op.b, b) || !IntArithmetic(op.sub, a, b, value))
        [[unlikely]]
        VM_TAIL_LEAVE();
    *slot = value;
    if (op.testKind == BRANCH_FRAME_CONST)
        pc = TestAfterStore<CONSTANT>(view, op);
    else if (op.testKind == BRANCH_FRAME_FRAME)
        pc = TestAfterStore<IN_FRAME>(view, op);
    else
        pc = op.next;
    VM_TAIL_NEXT();
}

// --- general stores and array elements ---
template <bool Floating> void Store(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    const tScrFastOp& op = *pc;
    uint32_t a, b, value;
    uint32_t* slot = view.Slot(op.kd, op.d);
    if (!slot || !view.Operands(op, a, b) || !Compute(op, Floating, a, b, value)) [[unlikely]]
        VM_TAIL_LEAVE();
    if (op.pops) view.Drop(op.pops);
    *slot = value;
    pc = op.next;
    VM_TAIL_NEXT();
}

// An element of an array in the frame or the object, read with its index (an operand, or the word
// below); an array named by an address word is left to the loop.
void Element(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    const tScrFastOp& op = *pc;
    uint32_t index;
    if (op.kb == ON_STACK)
    {
        if (!view.CanPopOperands(op.pops)) [[unlikely]]
            VM_TAIL_LEAVE();
        index = view.Word(op.pops - 1);
    }
    else if (!view.CanPush(1) || !view.Operand(op, op.kb, op.b, index)) [[unlikely]]
        VM_TAIL_LEAVE();
    const uint32_t* word = op.ka == ON_STACK || index >= op.d ? nullptr : view.Slot(op.ka, op.a + index);
    if (!word) [[unlikely]]
        VM_TAIL_LEAVE();
    view.PushResult(op.pops, *word);
    pc = op.next;
    VM_TAIL_NEXT();
}

template <bool Floating> void StoreElement(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    const tScrFastOp& op = *pc;
    uint32_t index, a, b, value;
    if (!view.Operand(op, op.kIndex, op.elementIndex, index) || index >= op.elementCount) [[unlikely]]
        VM_TAIL_LEAVE();
    uint32_t* slot = view.Slot(op.kd, op.d + index);
    if (!slot || !view.Operands(op, a, b) || !Compute(op, Floating, a, b, value)) [[unlikely]]
        VM_TAIL_LEAVE();
    *slot = value;
    pc = op.next;
    VM_TAIL_NEXT();
}

// --- call-stack words of switches, breaks and scopes (only while no call pends) ---
void CopyToCall(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    tFlatTop& call = context->loop.call;
    uint32_t value;
    if (context->loop.pending.count || !call.CanPush(1)) [[unlikely]]
        VM_TAIL_LEAVE();
    if (pc->ka != ON_STACK)
    {
        if (!view.CanPush(1) || !view.Fetch(pc->ka, pc->a, value)) [[unlikely]]
            VM_TAIL_LEAVE();
        view.Push(value);
    }
    else if (!view.CanPop(1)) [[unlikely]]
        VM_TAIL_LEAVE();
    else
        value = view.Word(0);
    call.Push(value);
    pc = pc->next;
    VM_TAIL_NEXT();
}

void CopyFromCall(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    tFlatTop& call = context->loop.call;
    if (context->loop.pending.count || !call.CanPop(1) || !view.CanPush(1)) [[unlikely]]
        VM_TAIL_LEAVE();
    view.Push(call.Word(0));
    pc = pc->next;
    VM_TAIL_NEXT();
}

void DropCall(VM_TAIL_PARAMS)
{
    tFlatTop& call = context->loop.call;
    if (context->loop.pending.count || !call.CanPop(1)) [[unlikely]]
        VM_TAIL_LEAVE();
    call.Drop(1);
    pc = pc->next;
    VM_TAIL_NEXT();
}

// Plain scopes opened one after the other: each mark holds the same scope count and top.
void OpenScopes(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    tFlatLoop& loop = context->loop;
    const int marks = static_cast<int>(pc->a);
    if (loop.pending.count || !loop.call.CanPush(2 * marks)) [[unlikely]]
        VM_TAIL_LEAVE();
    for (int m = 0; m < marks; ++m)
    {
        loop.call.Push(static_cast<uint32_t>(loop.scopes));
        loop.call.Push(static_cast<uint32_t>(view.Top()));
    }
    pc = pc->next;
    VM_TAIL_NEXT();
}

// Plain scopes left one after the other (after the dropped words) when none has anything to
// release; the outermost mark's top is the one that stays.
void CloseScopes(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    tFlatLoop& loop = context->loop;
    const tScrFastOp& op = *pc;
    const int dropped = static_cast<int>(op.b);
    const int words = dropped + 2 * static_cast<int>(op.a);
    if (loop.pending.count || !loop.call.CanPop(words)) [[unlikely]]
        VM_TAIL_LEAVE();
    for (int at = dropped; at < words; at += 2)
    {
        const int savedTop = static_cast<int>(loop.call.Word(at));
        if (savedTop < 0 || savedTop + 1 >= view.Capacity() || static_cast<int>(loop.call.Word(at + 1)) < loop.scopes)
            [[unlikely]]
            VM_TAIL_LEAVE();
    }
    sp = context->words + static_cast<int>(loop.call.Word(words - 2));
    loop.call.Drop(words);
    pc = op.next;
    VM_TAIL_NEXT();
}

// Drops call-stack words (a switch's selector, a loop's marks), then jumps; a break mostly lands
// where the scopes it leaves are closed.
void Break(VM_TAIL_PARAMS)
{
    VM_TAIL_VIEW();
    tFlatLoop& loop = context->loop;
    const tScrFastOp& op = *pc;
    constexpr uint32_t kMostWords = 64; // more: the group handler checks
    if (loop.pending.count || !view.CanPopOperands(op.pops)) [[unlikely]]
        VM_TAIL_LEAVE();
    const uint32_t words = op.ka == ON_STACK ? view.Word(0) : op.a;
    if (words > kMostWords || !loop.call.CanPop(static_cast<int>(words))) [[unlikely]]
        VM_TAIL_LEAVE();
    if (op.pops) view.Drop(op.pops);
    loop.call.Drop(static_cast<int>(words));
    pc = op.next;
    VM_TAIL_NEXT();
}

// clang-format off
const tHandler kHandlers[KIND_COUNT] = {
    Leave, Leave, Next, Push, Next, JumpIf<true>, JumpIf<false>,
    Arithmetic<false>, Arithmetic<true>, Compare<false>, Compare<true>,
    Branch<false>, Branch<true>, BranchShaped<IN_FRAME, CONSTANT>, BranchShaped<IN_FRAME, IN_FRAME>,
    BranchShaped<IN_OBJECT, CONSTANT>,
    Store<false>, Store<true>, StoreShaped<IN_FRAME, CONSTANT>, StoreShaped<IN_FRAME, IN_FRAME>,
    StoreShaped<IN_OBJECT, CONSTANT>, StoreShaped<IN_OBJECT, IN_FRAME>, Leave,
    Leave, Element, Leave, StoreElement<false>, StoreElement<true>, CopyToCall, CopyFromCall, DropCall, Break,
    Leave, Leave,
    Leave, OpenScopes, Leave, CloseScopes, Leave,
    Leave, Leave, Leave, Leave,
    Leave, Leave, Leave};
// clang-format on
} // namespace

bool Takes(int kind)
{
    return kind >= 0 && kind < KIND_COUNT && kHandlers[kind] != Leave;
}

void Run(tFlatLoop& loop)
{
    uint32_t* const words = loop.top.words;
    uint32_t* const end = words + loop.top.capacity;
    // An object elsewhere than in the context's own stack is left to the loop (none is reached).
    uint32_t* object = loop.object.words;
    if (!object || object < words || object >= end) object = end;
    tTailContext context{loop, words};
    tScrFastOp* const pc = loop.pc;
    kHandlers[pc->kind](pc, loop.frame.words, object, words + loop.top.top, end, &context);
}
} // namespace vm_tail
