// Free-list pools: cells handed out from blocks of the tracked heap, one free chain per block.
#include "quorblet/mem_free_list_allocator.h"

#include "core/memory/mem_report.h"
#include "quorblet/debug_system.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

// Serves requests from fixed-size cells, with a chain of free cells threaded through the cells of
// each block. Allocation works on the current block and, when that is full, moves to another block
// with a free cell or adds a new one. Freeing looks up the owning block in the block map, puts the
// cell at the head of that block's chain and may give an empty block back to the heap. This shared
// list holds each pool from construction to destruction, for PurgeAll and DumpStats.
cSLinkedList<cMemFreeListAllocator> cMemFreeListAllocator::m_FreeListAllocatorList;

namespace
{
unsigned int RoundUp(unsigned int value, unsigned int alignment)
{
    // The alignment must be a power of two for the mask to work: 20 rounded to 8 is 27 & ~7 = 24.
    return (value + alignment - 1) & ~(alignment - 1);
}

unsigned int PowerOfTwoAtLeast(unsigned int value)
{
    // 12 gives 16; 0 and 1 both give 1.
    unsigned int power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

void LinkFreeCell(void* cell, void* next)
{
    // The link occupies the first bytes of a free cell and overwrites what the user left there.
    // Cells are at least pointer-sized because the pool's alignment is.
    std::memcpy(cell, &next, sizeof next);
}

// Inverse of an odd number modulo 2^32, by Newton's iteration (each step doubles the correct bits).
std::uint32_t OddInverse(std::uint32_t odd)
{
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits; the steps give
    // 6, 12, 24 and 48, more than the 32 needed. For 3 the result is 0xAAAAAAAB.
    std::uint32_t inverse = odd;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}
} // namespace

// Zero sizes become 1 and the alignment is raised to at least that of a pointer. The block map's
// arguments are computed from the element size, count and alignment, so those members have to be
// initialised before it.
cMemFreeListAllocator::cMemFreeListAllocator(const char* name, unsigned int elementSize,
                                             unsigned int elementsPerBlock, unsigned int alignment)
    : m_nElementSize(elementSize ? elementSize : 1),
      m_nElementsPerBlock(elementsPerBlock ? elementsPerBlock : 1),
      m_nAlignment(PowerOfTwoAtLeast(alignment < sizeof(void*) ? sizeof(void*) : alignment)),
      m_nFlags(FLAG_RELEASE_EMPTY_BLOCKS), m_szHeapName(name),
      m_blockMap(GetHeaderSize(), m_nElementsPerBlock * GetCellSize())
{
    QB_ASSERT(elementSize > 0 && elementsPerBlock > 0);
    QB_ASSERT((alignment & (alignment - 1)) == 0);
    // Computed in 64 bits so that a large product cannot wrap before the comparison.
    QB_ASSERT(std::uint64_t{m_nElementsPerBlock} * GetCellSize() + GetHeaderSize() + m_nAlignment <= INT_MAX);
    const unsigned int cellSize = GetCellSize();
    // Splits the cell size into a power of two and an odd part: 24 gives shift 3 and the inverse
    // of 3. An offset of 48 then becomes 48 >> 3 = 6, and 6 times that inverse is cell 2 modulo
    // 2^32, without a division.
    m_nCellShift = std::countr_zero(cellSize);
    m_nCellInverse = OddInverse(cellSize >> m_nCellShift);
    m_nCellLimit = UINT32_MAX / cellSize;
    m_FreeListAllocatorList.Push(this);
}

cMemFreeListAllocator::~cMemFreeListAllocator()
{
    m_FreeListAllocatorList.Remove(this);
}

unsigned int cMemFreeListAllocator::GetCellSize() const
{
    return RoundUp(m_nElementSize, m_nAlignment);
}

unsigned int cMemFreeListAllocator::GetHeaderSize() const
{
    // Rounded up so that the first cell is aligned whenever the block itself is.
    return RoundUp(sizeof(tBlockAllocator), m_nAlignment);
}

unsigned int cMemFreeListAllocator::GetRealMemory() const
{
    return m_nHeapBlocks * (m_nElementsPerBlock * GetCellSize() + GetHeaderSize()) +
           static_cast<unsigned int>(sizeof(*this));
}

void* cMemFreeListAllocator::Alloc(std::size_t size, std::size_t)
{
    // The requested alignment is ignored; cells have the alignment chosen for the pool.
    return Alloc(size);
}

void* cMemFreeListAllocator::AllocSlow(std::size_t size)
{
    if (size > GetCellSize())
    {
        ReportOversizedRequest(size);
        return nullptr;
    }
    // Both totals count element bytes, so they are equal just when no cell is free, which includes
    // a pool without blocks. Otherwise some block has a free cell and the search below finds it.
    if (m_nUsedSize == m_nHeapSize)
        AddNewBlockAlocator();
    else if (!m_pCurrentBlock->freeCount)
        m_pCurrentBlock = FirstBlockWithFreeCell();

    // Ends the attempt when no new block could be had; without this check the retry would find no
    // free cell either.
    if (!m_pCurrentBlock || !m_pCurrentBlock->freeCount) return nullptr;
    return Alloc(size);
}

void cMemFreeListAllocator::FreeSlow(void* cell)
{
    tBlockAllocator* block = m_blockMap.Find(cell);
    // The pointer must be the start of a cell: one into the middle of a cell would put a broken
    // link into the chain.
    const bool cellOfThisPool = block && StartsCell(OffsetInBlock(block, cell));
    if (!cellOfThisPool)
    {
        cDebugSystem::SendToLog(mem_report::kChannel, "Pool '%s': %p is not one of its cells\n", m_szHeapName,
                                cell);
        QB_ASSERT(cellOfThisPool);
        return;
    }
    // The next allocation starts at this block and takes the cell just freed, as it is now the
    // head.
    m_pCurrentBlock = block;
    LinkFreeCell(cell, block->freeHead);
    block->freeHead = cell;
    ++block->freeCount;
    if (block->freeCount == block->cellCount && (m_nFlags & FLAG_RELEASE_EMPTY_BLOCKS))
    {
        RemoveBlockAlocator(block);
        // The new current block may be full; AllocSlow then searches for one with a free cell.
        m_pCurrentBlock = m_pFirstBlock;
    }
    m_nUsedSize -= m_nElementSize;
}

int cMemFreeListAllocator::IsHeapPtr(const void* pointer)
{
    tBlockAllocator* block = m_blockMap.Find(pointer);
    if (!block) return 0;
    // More than a query: a hit also makes that block the current one.
    m_pCurrentBlock = block;
    return 1;
}

void cMemFreeListAllocator::Purge()
{
    for (tBlockAllocator* block = m_pFirstBlock; block;)
    {
        // Read before the block may be freed. Purge drops empty blocks whatever
        // FLAG_RELEASE_EMPTY_BLOCKS says.
        tBlockAllocator* next = block->next;
        if (block->freeCount == block->cellCount) RemoveBlockAlocator(block);
        block = next;
    }
    m_pCurrentBlock = m_pFirstBlock;
}

void cMemFreeListAllocator::PurgeAll()
{
    m_FreeListAllocatorList.ForEach([](cMemFreeListAllocator& pool) { pool.Purge(); });
}

tBlockAllocator* cMemFreeListAllocator::AddNewBlockAlocator()
{
    const unsigned int cellSize = GetCellSize();
    const unsigned int headerSize = GetHeaderSize();
    auto* block = static_cast<tBlockAllocator*>(cDebugSystem::SafeMalign(
        static_cast<int>(headerSize + m_nElementsPerBlock * cellSize), static_cast<int>(m_nAlignment)));
    if (!block) return nullptr;

    block->cellSize = cellSize;
    block->cellCount = m_nElementsPerBlock;
    block->firstCell = reinterpret_cast<char*>(block) + headerSize;
    block->freeHead = block->firstCell;
    block->freeCount = m_nElementsPerBlock;
    char* cell = block->firstCell;
    // Chains the cells in address order: three cells give 0 to 1 to 2 to null. With a single cell
    // the loop does not run and only the null link is written.
    for (unsigned int i = 1; i < m_nElementsPerBlock; ++i, cell += cellSize)
        LinkFreeCell(cell, cell + cellSize);
    LinkFreeCell(cell, nullptr);

    block->prev = m_pLastBlock;
    block->next = nullptr;
    (m_pLastBlock ? m_pLastBlock->next : m_pFirstBlock) = block;
    m_pLastBlock = block;
    m_pCurrentBlock = block;
    m_blockMap.Insert(block);
    ++m_nHeapBlocks;
    // Counts element bytes without the rounding to cell size, in the same unit as m_nUsedSize;
    // GetRealMemory includes rounding and headers.
    m_nHeapSize += m_nElementsPerBlock * m_nElementSize;
    return block;
}

void cMemFreeListAllocator::RemoveBlockAlocator(tBlockAllocator* block)
{
    (block->prev ? block->prev->next : m_pFirstBlock) = block->next;
    (block->next ? block->next->prev : m_pLastBlock) = block->prev;
    // Callers must choose a new current block afterwards, as FreeSlow and Purge do. Both pass only
    // blocks whose cells are all free, so m_nUsedSize needs no change here.
    if (m_pCurrentBlock == block) m_pCurrentBlock = nullptr;
    m_blockMap.Remove(block);
    cDebugSystem::SafeFreeAlign(block);
    --m_nHeapBlocks;
    m_nHeapSize -= m_nElementsPerBlock * m_nElementSize;
}

tBlockAllocator* cMemFreeListAllocator::FirstBlockWithFreeCell() const
{
    // Searches from the oldest block, so older blocks tend to fill up first.
    for (tBlockAllocator* block = m_pFirstBlock; block; block = block->next)
        if (block->freeCount) return block;
    return nullptr;
}

void cMemFreeListAllocator::ReportOversizedRequest(std::size_t size) const
{
    cDebugSystem::SendToLog(mem_report::kChannel,
                            "Pool '%s': request of %zu bytes does not fit its %u-byte cells\n", m_szHeapName,
                            size, GetCellSize());
}

void cMemFreeListAllocator::DumpStats()
{
    using mem_report::kChannel;
    mem_report::Border();
    cDebugSystem::SendToLog(kChannel, "| %9s %-38s %-8s %-8s %-8s %-8s %-8s %-11s |\n", "[size:al]",
                            "FREE LIST(s)", "blocks", "heap", "used", "memory", "unused", "allocations");
    mem_report::Rule();

    unsigned int blocks = 0, heap = 0, used = 0, memory = 0, unused = 0, cells = 0, elements = 0;
    // The unused column is heap minus used in element bytes, and the last column shows cells in
    // use against cells available.
    mem_report::ForEachEmptyFirst(
        m_FreeListAllocatorList, [](const cMemFreeListAllocator& pool) { return pool.m_nHeapBlocks != 0; },
        [&](const cMemFreeListAllocator& pool)
        {
            cDebugSystem::SendToLog(kChannel, "| [%4d:%2d] %-38.38s %-8d %-8d %-8d %-8d %-8d %5d/%-5d |\n",
                                    pool.m_nElementSize, pool.m_nAlignment, pool.m_szHeapName,
                                    pool.m_nHeapBlocks, pool.m_nHeapSize, pool.m_nUsedSize,
                                    pool.GetRealMemory(), pool.m_nHeapSize - pool.m_nUsedSize,
                                    pool.GetHeapAllocations(), pool.GetHeapElements());
            blocks += pool.m_nHeapBlocks;
            heap += pool.m_nHeapSize;
            used += pool.m_nUsedSize;
            memory += pool.GetRealMemory();
            unused += pool.m_nHeapSize - pool.m_nUsedSize;
            cells += pool.GetHeapAllocations();
            elements += pool.GetHeapElements();
        });

    mem_report::Rule();
    cDebugSystem::SendToLog(kChannel, "|           %-38d %-8d %-8d %-8d %-8d %-8d %5d/%-5d |\n",
                            m_FreeListAllocatorList.Count(), blocks, heap, used, memory, unused, cells,
                            elements);
    mem_report::Border();
}
