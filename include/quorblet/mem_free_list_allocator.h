// cMemFreeListAllocator: a named pool of equal cells for the instances of one class, drawn in
// blocks from the tracked heap. Pooled classes declare theirs with the helpers of mem_pool.h.
#pragma once

#include "quorblet/mem_allocator.h"
#include "quorblet/mem_block_map.h"

#include <bit>
#include <cstdint>
#include <cstring>

// Header at the start of every block of a free-list pool; the cells follow it, the header being
// padded to the pool's alignment. A free cell's first pointer-sized word links to the next free one.
struct tBlockAllocator
{
    unsigned int cellSize;  // element size rounded up to the alignment
    unsigned int cellCount; // cells per block
    char* firstCell;
    void* freeHead; // first free cell, null when none
    unsigned int freeCount;
    tBlockAllocator* prev;
    tBlockAllocator* next;
};

// Pool of cells of one size. A request larger than a cell fails (logged, null); a cell must go
// back to the pool it came from (checked by an assertion). With flag value 1 (set by the
// constructor) a block returns to the heap as soon as all its cells are free; otherwise it stays
// until Purge. The destructor does not give blocks back: pools live until the library unloads.
// Not thread-safe: pools belong to the game's thread.
class cMemFreeListAllocator final : public cMemAllocator
{
public:
    enum
    {
        FLAG_RELEASE_EMPTY_BLOCKS = 1,
    };

    // The alignment is raised to at least the pointer size: every free cell holds a link.
    cMemFreeListAllocator(const char* name, unsigned int elementSize, unsigned int elementsPerBlock,
                          unsigned int alignment);
    ~cMemFreeListAllocator();
    cMemFreeListAllocator(const cMemFreeListAllocator&) = delete;
    cMemFreeListAllocator& operator=(const cMemFreeListAllocator&) = delete;

    void* Alloc(std::size_t size, std::size_t alignment) override;
    void* Alloc(std::size_t size) override
    {
        tBlockAllocator* block = m_pCurrentBlock;
        if (!block || !block->freeCount || size > block->cellSize) return AllocSlow(size);
        void* cell = block->freeHead;
        std::memcpy(&block->freeHead, cell, sizeof(void*));
        --block->freeCount;
        m_nUsedSize += m_nElementSize;
        return cell;
    }
    void Free(void* cell) override
    {
        // The common case inline: a cell of the current block that does not leave it empty.
        tBlockAllocator* block = m_pCurrentBlock;
        if (!block || !IsCellOf(block, cell) || block->freeCount + 1 >= block->cellCount)
            return FreeSlow(cell);
        std::memcpy(cell, &block->freeHead, sizeof(void*));
        block->freeHead = cell;
        ++block->freeCount;
        m_nUsedSize -= m_nElementSize;
    }

    int IsHeapPtr(const void* pointer);
    void Purge();
    static void PurgeAll();
    static void DumpStats();

    unsigned int GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned int flags) { m_nFlags |= flags; }
    void ClearFlags(unsigned int flags) { m_nFlags &= ~flags; }

    unsigned int GetElementSize() const { return m_nElementSize; }
    unsigned int GetAlignment() const { return m_nAlignment; }
    unsigned int GetUsedSize() const { return m_nUsedSize; }
    unsigned int GetHeapSize() const { return m_nHeapSize; }
    unsigned int GetHeapBlocks() const { return m_nHeapBlocks; }
    const char* GetHeapName() const { return m_szHeapName; }
    unsigned int GetHeapAllocations() const { return m_nUsedSize / m_nElementSize; }
    unsigned int GetHeapElements() const { return m_nHeapBlocks * m_nElementsPerBlock; }
    unsigned int GetRealMemory() const;
    unsigned int GetCellSize() const;

    static cSLinkedList<cMemFreeListAllocator> m_FreeListAllocatorList;

private:
    friend class cSLinkedList<cMemFreeListAllocator>;

    unsigned int GetHeaderSize() const;
    void* AllocSlow(std::size_t size);
    void FreeSlow(void* cell);

    // Whether the pointer is the start of one of the block's cells.
    bool IsCellOf(const tBlockAllocator* block, const void* pointer) const
    {
        const std::uintptr_t offset = OffsetInBlock(block, pointer);
        return offset < std::uintptr_t{block->cellCount} * block->cellSize && StartsCell(offset);
    }
    static std::uintptr_t OffsetInBlock(const tBlockAllocator* block, const void* pointer)
    {
        return reinterpret_cast<std::uintptr_t>(pointer) - reinterpret_cast<std::uintptr_t>(block->firstCell);
    }
    // Whether an offset within a block's cells is a multiple of the cell size: a multiplication by
    // its inverse instead of a division (exact for 32-bit offsets).
    bool StartsCell(std::uintptr_t offset) const
    {
        return std::rotr(static_cast<std::uint32_t>(offset) * m_nCellInverse, m_nCellShift) <= m_nCellLimit;
    }
    tBlockAllocator* AddNewBlockAlocator();
    void RemoveBlockAlocator(tBlockAllocator* block);
    tBlockAllocator* FirstBlockWithFreeCell() const;
    void ReportOversizedRequest(std::size_t size) const;

    unsigned int m_nElementSize;
    unsigned int m_nElementsPerBlock;
    unsigned int m_nAlignment;
    unsigned int m_nFlags;
    unsigned int m_nHeapBlocks = 0;
    unsigned int m_nHeapSize = 0;
    unsigned int m_nUsedSize = 0;
    const char* m_szHeapName;
    tBlockAllocator* m_pFirstBlock = nullptr;
    tBlockAllocator* m_pLastBlock = nullptr;
    tBlockAllocator* m_pCurrentBlock = nullptr;
    cMemFreeListAllocator* m_pNextInList = nullptr;
    cMemBlockMap m_blockMap; // the block that holds a pointer, without walking the list
    // Cell size = odd factor << m_nCellShift; m_nCellInverse is the odd factor's inverse modulo
    // 2^32 and m_nCellLimit the largest 32-bit quotient by the cell size.
    std::uint32_t m_nCellInverse;
    int m_nCellShift;
    std::uint32_t m_nCellLimit;
};
