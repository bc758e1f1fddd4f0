// Script stacks: chains of fixed-size blocks of 32-bit words taken from two shared block pools,
// so that a stack grows without moving the words already on it.
#pragma once

#include "quorblet/mem_pool.h"

#include <cstdint>
#include <vector>

class cState;

// One block of a stack: linked both ways while it belongs to a stack; a free block sits on its
// pool's singly linked free list (prev cleared).
struct _tSMPool
{
    _tSMPool* next;
    _tSMPool* prev;
    uint32_t* data;
    int number; // position in the chain of the stack that holds it
};

// Block pool settings, read when the pools are created. The redim values are kept for games that
// read them; the stacks do not.
extern int g_poolBlockSize;  // words per data-stack block (16)
extern int g_poolNrBlocks;   // blocks per data chunk (2048)
extern int g_poolIBlockSize; // words per call-stack block (8)
extern int g_poolNrIBlocks;  // blocks per call chunk (256)
extern int g_poolRedim;
extern int g_poolIRedim;

// Creates the block pools; must run before the first script context exists.
void CreateStackMemoryPool();
// Frees every chunk; no stack may outlive this. The pools are empty again afterwards.
void DestroyStackMemoryPool();

// Most words one stack may hold; a frame or top beyond it comes from a broken script.
constexpr int kVMStackMaxWords = 1 << 22;

// A stack of 32-bit words of one script context: a data stack (intern 0, blocks of
// g_poolBlockSize words) or a call stack (intern 1, blocks of g_poolIBlockSize words).
// Growth attaches blocks; lowering the top keeps them. Blocks go back to the pool only when the
// stack is destroyed, so word addresses stay valid for the stack's life.
class cVMStack
{
    QB_POOLED_CLASS()

    static cVMStack* Create(int intern, int size, cState* owner);
    static void Destroy(cVMStack*& stack);
    ~cVMStack();
    cVMStack(const cVMStack&) = delete;
    cVMStack& operator=(const cVMStack&) = delete;

    // Inline: the machine pushes and pops for nearly every instruction.
    void Push(uint32_t word)
    {
        if (m_top + 1 >= m_capacity && !Reserve(int64_t{m_top} + 1)) return;
        ++m_top;
        if (++m_index == m_blockSize)
        {
            m_index = 0;
            m_current = m_current->next;
        }
        m_current->data[m_index] = word;
    }
    // The top word; on an empty stack reports an underflow and returns 0.
    uint32_t Pop()
    {
        if (m_top < 0) return PopEmpty();
        const uint32_t word = m_current->data[m_index];
        --m_top;
        if (--m_index < 0 && m_current->prev)
        {
            m_index = m_blockSize - 1;
            m_current = m_current->prev;
        }
        return word;
    }
    // The top word; 0 on an empty stack.
    uint32_t Top() const { return m_top >= 0 ? m_current->data[m_index] : 0; }
    int IsEmpty() const { return m_top < 0; }
    int GetTop() const { return m_top; }
    void Empty();
    // Moves the top to t (-1: empty), attaching blocks when needed; t < -1 is an underflow.
    void SetTop(int t);
    // Address of word i, attaching blocks when needed; null (and an underflow) for i < 0.
    uint32_t* GetBase(int i);
    // Makes room for word n (an overflow beyond kVMStackMaxWords is reported and refused).
    void SetClassDim(int n);

    // The top as {block, index in block}, for a run loop that keeps it in registers meanwhile; the
    // cursor given back must name an attached word (or index -1 of the first block: empty).
    _tSMPool* GetTopBlock() const { return m_current; }
    int GetTopIndex() const { return m_index; }
    void SetTopCursor(_tSMPool* block, int index)
    {
        m_current = block;
        m_index = index;
        m_top = block->number * m_blockSize + index;
    }
    // The top moved to word t (-1: empty) of the attached words, which a run loop that held it
    // knows by index (no block is attached, nothing is reported).
    void SetTopAttached(int t)
    {
        const tPlace place = t >= 0 ? PlaceOf(t) : tPlace{0, -1};
        m_current = m_blocks[static_cast<size_t>(place.block)];
        m_index = place.index;
        m_top = t;
    }
    // The words of every attached block as one array, when each block follows the one before it
    // in memory (as blocks taken in a row from a fresh chunk do); null otherwise.
    uint32_t* GetFlatWords() const { return m_flatWords; }
    int GetBlockSize() const { return m_blockSize; }
    int GetCapacity() const { return m_capacity; }
    cState* GetOwner() const { return m_owner; }
    _tSMPool* GetFirstBlock() const { return m_first; }
    // Block number n of the chain (O(1)); null beyond the attached blocks.
    [[gnu::always_inline]] _tSMPool* BlockAt(int blockNumber) const
    {
        return blockNumber >= 0 && blockNumber < static_cast<int>(m_blocks.size()) ? m_blocks[blockNumber]
                                                                                   : nullptr;
    }
    // Block number and index in that block of word i (>= 0): a shift and a mask for the usual
    // power-of-two block sizes, which a resume and every engine call look up.
    struct tPlace
    {
        int block;
        int index;
    };
    tPlace PlaceOf(int i) const
    {
        if (m_blockShift >= 0) return {i >> m_blockShift, i & (m_blockSize - 1)};
        return {i / m_blockSize, i % m_blockSize};
    }
    // Address of word i when it lies in an attached block; null otherwise (nothing is attached).
    uint32_t* WordIfAttached(int i) const
    {
        if (i < 0) return nullptr;
        const tPlace place = PlaceOf(i);
        _tSMPool* block = BlockAt(place.block);
        return block ? &block->data[place.index] : nullptr;
    }

    // Every live stack, in no particular order (for the sweeps that read all script memory).
    static cVMStack* FirstLive() { return m_firstLive; }
    cVMStack* NextLive() const { return m_nextLive; }
    // Calls visit(word) for every attached word.
    template <class Visit> void VisitWords(Visit&& visit) const
    {
        for (const _tSMPool* block : m_blocks)
            for (int i = 0; i < m_blockSize; ++i)
                visit(block->data[i]);
    }

    static void ResetErrors();
    static int m_stackUnf; // set by every underflow
    static int m_stackOvf; // set by every request beyond kVMStackMaxWords

protected:
    _tSMPool* GetFreeBlock(_tSMPool* last);

private:
    cVMStack(int intern, cState* owner);
    static void ReportUnderflow();
    // The underflow of a pop from an empty stack: reported, 0.
    static uint32_t PopEmpty();
    static void ReportOverflow();
    // Room for word n; false (reported) beyond the limit. Wide, so that index + 1 never wraps.
    bool Reserve(int64_t n);

    _tSMPool* m_first = nullptr;
    _tSMPool* m_current = nullptr;
    int m_capacity = 0;
    int m_top = -1;
    int m_index = -1;
    cState* m_owner;
    int m_blockSize;
    int m_blockShift; // log2 of the block size; -1 when it is no power of two
    int m_intern;
    uint32_t* m_flatWords = nullptr; // the first block's words while each block follows the one before
    std::vector<_tSMPool*> m_blocks; // the chain by block number
    cVMStack* m_nextLive = nullptr;
    cVMStack* m_prevLive = nullptr;
    static cVMStack* m_firstLive;
};

// A position in a stack: one word named by its block and index, valid while the stack grows.
// The null position has a null block.
struct cVMStackAcc
{
    _tSMPool* block = nullptr;
    int index = 0;
    cVMStack* stack = nullptr;

    // The position of word i of the stack (room is made for it); null for i < 0 and for an index
    // the stack refuses (beyond kVMStackMaxWords, reported as an overflow).
    static cVMStackAcc AtIndex(cVMStack* stack, int i);
    // Points the position at the word at address (null address: the null position). An address
    // that lies in none of the stack's blocks leaves the position unchanged.
    void SetFromAddress(cVMStack* owner, const uint32_t* address);

    bool IsNull() const { return block == nullptr; }
    uint32_t* Address() const { return block ? &block->data[index] : nullptr; }
    // Address of the word k places after the position; null when the chain does not reach it.
    uint32_t* WordAt(int k) const { return Advanced(k).Address(); }
    cVMStackAcc Advanced(int k) const;
    // Word index from the first word of the stack, plus k (-1 for the null position).
    int AbsoluteIndex(int k = 0) const
    {
        if (!block) return -1;
        // Offsets come from script operands: beyond the int range is beyond any stack.
        const int64_t absolute = int64_t{block->number} * stack->GetBlockSize() + index + k;
        return absolute < -1 ? -1 : absolute > INT32_MAX ? INT32_MAX : static_cast<int>(absolute);
    }
    // The word the position names, when it is one of its stack's attached words; null otherwise.
    uint32_t* AttachedWord() const
    {
        if (!block) return nullptr;
        // Mostly the position's own block: a position keeps it while the stack lives.
        if (index >= 0 && index < stack->GetBlockSize() && stack->BlockAt(block->number) == block)
            return &block->data[index];
        return stack->WordIfAttached(AbsoluteIndex());
    }
};
