// What the register chain's handlers see (vm_tail_run.cpp): the words a handler gets as its
// arguments and the reads the loop's own handlers make through their windows, made here on those
// arguments alone. The frame and the object lie in the running context's own data stack, whose
// words form one array ending at `end`: a word k after either is reachable when it lies before the
// end, as the loop's flat windows reach it.
#pragma once

#include "script/vm/vm_fast_path.h"
#include "script/vm/vm_tail_run.h"

#include <cstdint>

namespace vm_tail
{
// What the chain shares in memory: the loop it runs for (call stack, scope count, pending calls)
// and the data stack's first word. Read only by the rarer forms.
struct tTailContext
{
    tFlatLoop& loop;
    uint32_t* const words;
};

// Every handler has these arguments and goes on with the next form's handler, or leaves the chain.
#define VM_TAIL_PARAMS                                                                                       \
    tScrFastOp *pc, uint32_t *frame, uint32_t *object, uint32_t *sp, uint32_t *const end,                    \
        tTailContext *const context
using tHandler = void (*)(VM_TAIL_PARAMS);

#define VM_TAIL_CALL(handler) [[clang::musttail]] return handler(pc, frame, object, sp, end, context)
// Goes on with the handler of the form at pc (the table kHandlers of the handlers' file).
#define VM_TAIL_NEXT() VM_TAIL_CALL(kHandlers[pc->kind])
// Leaves the form at pc to the loop's own handler (Leave, of the handlers' file).
#define VM_TAIL_LEAVE() VM_TAIL_CALL(Leave)

// The frame, the object and the data stack as the handler's arguments hold them.
struct tView
{
    uint32_t* frame;
    uint32_t* object;
    uint32_t*& sp;
    uint32_t* end;
    tTailContext* context;

    VM_HOT_INLINE uint32_t* FrameAt(uint32_t k) const
    {
        return k < static_cast<uintptr_t>(end - frame) ? frame + k : nullptr;
    }
    VM_HOT_INLINE uint32_t* ObjectAt(uint32_t k) const
    {
        return k < static_cast<uintptr_t>(end - object) ? object + k : nullptr;
    }
    VM_HOT_INLINE uint32_t* Slot(int kind, uint32_t k) const
    {
        return kind == vm_fast::IN_FRAME ? FrameAt(k) : ObjectAt(k);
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
            const uint32_t* word = Kind == vm_fast::IN_FRAME ? FrameAt(k) : ObjectAt(k);
            if (!word) [[unlikely]]
                return false;
            value = *word;
            return true;
        }
    }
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
    VM_HOT_INLINE bool Inner(const tScrInnerOp& inner, uint32_t& value) const
    {
        uint32_t x, y;
        if (!Fetch(inner.kx, inner.x, x) || !Fetch(inner.ky, inner.y, y)) [[unlikely]]
            return false;
        if (inner.floating)
        {
            value = vm_fast::FloatArithmetic(inner.sub, x, y);
            return true;
        }
        return vm_fast::IntArithmetic(inner.sub, x, y, value);
    }
    // An operand that is not on the stack: a slot, a constant, the inner arithmetic or the call
    // stack's top (only while no call pends: the loop writes pending calls first).
    VM_HOT_INLINE bool Operand(const tScrFastOp& op, int kind, uint32_t k, uint32_t& value) const
    {
        if (kind <= vm_fast::CONSTANT) [[likely]]
            return Fetch(kind, k, value);
        if (vm_fast::IsInner(static_cast<uint8_t>(kind))) return Inner(op.inner[kind - vm_fast::INNER], value);
        tFlatLoop& loop = context->loop;
        if (loop.pending.count || !loop.call.CanPop(1)) [[unlikely]]
            return false;
        value = loop.call.Word(0);
        return true;
    }

    // --- the data stack ---
    VM_HOT_INLINE int Top() const { return static_cast<int>(sp - context->words); }
    VM_HOT_INLINE int Capacity() const { return static_cast<int>(end - context->words); }
    VM_HOT_INLINE bool CanPush(int n) const { return n < end - sp; }
    VM_HOT_INLINE bool CanPop(int n) const { return Top() >= n - 1; }
    VM_HOT_INLINE bool CanPopOperands(int pops) const { return pops == 0 || CanPop(pops); }
    VM_HOT_INLINE uint32_t& Word(int below) const { return sp[-below]; }
    VM_HOT_INLINE void Push(uint32_t word) const { *++sp = word; }
    VM_HOT_INLINE void Drop(int n) const { sp -= n; }
    VM_HOT_INLINE void PushResult(int pops, uint32_t value) const
    {
        if (pops == 0)
            Push(value);
        else
        {
            Drop(pops - 1);
            *sp = value;
        }
    }
    // Both operands of op, those on the stack read in place (b on top); the caller drops them.
    VM_HOT_INLINE bool Operands(const tScrFastOp& op, uint32_t& a, uint32_t& b) const
    {
        if (!CanPopOperands(op.pops)) [[unlikely]]
            return false;
        int below = 0;
        if (op.kb == vm_fast::ON_STACK)
            b = Word(below++);
        else if (!Operand(op, op.kb, op.b, b))
            return false;
        if (op.ka == vm_fast::ON_STACK) return (a = Word(below), true);
        return Operand(op, op.ka, op.a, a);
    }
};

#define VM_TAIL_VIEW() tView view{frame, object, sp, end, context}
} // namespace vm_tail
