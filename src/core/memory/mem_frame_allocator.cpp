// Frame allocators: bump allocation over a chain of heap blocks, released all together.
#include "quorblet/mem_frame_allocator.h"

#include "core/memory/mem_report.h"
#include "quorblet/debug_system.h"

#include <climits>
#include <cstdint>

// Hands out pieces by advancing an offset through the current heap block and chains a new block in
// front when a request no longer fits. Single pieces are not reclaimed: Free only counts down, and
// the count reaching zero, or a call to Clear, returns the whole chain to the heap. Each allocator
// enters this shared list on construction and leaves it on destruction, and DumpStats walks the
// list.
cSLinkedList<cMemFrameAllocator> cMemFrameAllocator::m_FrameAllocatorList;

namespace
{
// Each block is taken from the heap as its room plus this much for the header.
constexpr unsigned int kFrameBlockHeader = 16;
// The room starts right after these bytes, so a larger tFrameBlock would overlap the first piece.
static_assert(sizeof(tFrameBlock) <= kFrameBlockHeader);

char* RoomOf(tFrameBlock* block)
{
    return reinterpret_cast<char*>(block) + kFrameBlockHeader;
}
} // namespace

cMemFrameAllocator::cMemFrameAllocator(const char* name, unsigned int blockSize, unsigned int alignment)
    : m_nBlockSize(blockSize), m_nAlignment(alignment ? alignment : 1), m_szHeapName(name)
{
    QB_ASSERT((m_nAlignment & (m_nAlignment - 1)) == 0);
    // Keeps block size plus header within the int that SafeMalloc takes.
    QB_ASSERT(blockSize <= INT_MAX - kFrameBlockHeader);
    m_FrameAllocatorList.Push(this);
}

cMemFrameAllocator::~cMemFrameAllocator()
{
    // Pieces still in use become invalid here, whatever the allocation count says.
    Clear();
    m_FrameAllocatorList.Remove(this);
}

unsigned int cMemFrameAllocator::GetRealMemory() const
{
    return m_nHeapBlocks * (m_nBlockSize + kFrameBlockHeader) + static_cast<unsigned int>(sizeof(*this));
}

void* cMemFrameAllocator::Alloc(std::size_t size)
{
    return Alloc(size, m_nAlignment);
}

void* cMemFrameAllocator::Alloc(std::size_t size, std::size_t alignment)
{
    if (!alignment) alignment = 1;
    if (m_pCurrentBlock)
        if (void* piece = TakeFrom(m_pCurrentBlock, size, alignment)) return piece;

    // Whatever is left in the current block stays unused until Clear, because later requests try
    // only the newest block.
    auto* block = static_cast<tFrameBlock*>(
        cDebugSystem::SafeMalloc(static_cast<int>(m_nBlockSize + kFrameBlockHeader)));
    if (!block) return nullptr;
    block->room = m_nBlockSize;
    block->taken = 0;
    void* piece = TakeFrom(block, size, alignment);
    if (!piece)
    {
        // Not even a fresh block holds it: taking more blocks would never serve it.
        cDebugSystem::SafeFree(block);
        cDebugSystem::SendToLog(
            mem_report::kChannel,
            "Frame allocator '%s': request of %zu bytes (alignment %zu) never fits its %u-byte "
            "blocks\n",
            m_szHeapName, size, alignment, m_nBlockSize);
        return nullptr;
    }
    // The block joins the chain and the block totals only once it has served the request, so a
    // request that never fits leaves them unchanged.
    block->older = m_pCurrentBlock;
    m_pCurrentBlock = block;
    ++m_nHeapBlocks;
    m_nHeapSize += m_nBlockSize;
    return piece;
}

void* cMemFrameAllocator::TakeFrom(tFrameBlock* block, std::size_t size, std::size_t alignment)
{
    char* next = RoomOf(block) + block->taken;
    // For an address ending in 6 modulo 8 and an alignment of 8 this gives (8 - 6) % 8 = 2; the
    // outer modulo turns a full 8 into 0 for an address that is already aligned.
    const std::size_t padding = (alignment - reinterpret_cast<std::uintptr_t>(next) % alignment) % alignment;
    const std::size_t left = block->room - block->taken;
    // Testing the padding first keeps the unsigned subtraction from wrapping. A piece must leave
    // at least one byte over: 64 aligned free bytes serve at most 63.
    if (padding > left || size >= left - padding) return nullptr;
    const auto taken = static_cast<unsigned int>(size + padding);
    block->taken += taken;
    // Padding counts as used, so this total can exceed the sum of the requested sizes.
    m_nUsedSize += taken;
    ++m_nHeapAllocations;
    return next + padding;
}

void cMemFrameAllocator::Free(void*)
{
    QB_ASSERT(m_nHeapAllocations > 0);
    // The pointer plays no part: after three Allocs, the third Free releases the blocks, in
    // whatever order the pieces come back.
    if (m_nHeapAllocations && --m_nHeapAllocations == 0) Clear();
}

void cMemFrameAllocator::Clear()
{
    while (m_pCurrentBlock)
    {
        // The link lives inside the block, so it has to be read before the block is freed.
        tFrameBlock* older = m_pCurrentBlock->older;
        cDebugSystem::SafeFree(m_pCurrentBlock);
        m_pCurrentBlock = older;
    }
    m_nHeapBlocks = 0;
    m_nHeapSize = 0;
    m_nUsedSize = 0;
    m_nHeapAllocations = 0;
}

void cMemFrameAllocator::DumpStats()
{
    using mem_report::kChannel;
    mem_report::Border();
    cDebugSystem::SendToLog(kChannel, "| %-38s %-8s %-8s %-8s %-8s %-11s                    |\n",
                            "FRAME ALLOCATOR(s)", "blocks", "heap", "used", "memory", "allocations");
    mem_report::Rule();

    unsigned int blocks = 0, heap = 0, used = 0, memory = 0, allocations = 0;
    // Prints a row per allocator and adds up the totals for the closing row in the same pass.
    mem_report::ForEachEmptyFirst(
        m_FrameAllocatorList, [](const cMemFrameAllocator& frame) { return frame.m_nHeapBlocks != 0; },
        [&](const cMemFrameAllocator& frame)
        {
            cDebugSystem::SendToLog(kChannel, "| %-38s %-8d %-8d %-8d %-8d %-8d                       |\n",
                                    frame.m_szHeapName, frame.m_nHeapBlocks, frame.m_nHeapSize,
                                    frame.m_nUsedSize, frame.GetRealMemory(), frame.m_nHeapAllocations);
            blocks += frame.m_nHeapBlocks;
            heap += frame.m_nHeapSize;
            used += frame.m_nUsedSize;
            memory += frame.GetRealMemory();
            allocations += frame.m_nHeapAllocations;
        });

    mem_report::Rule();
    cDebugSystem::SendToLog(kChannel, "| %-38d %-8d %-8d %-8d %-8d %-8d                       |\n",
                            m_FrameAllocatorList.Count(), blocks, heap, used, memory, allocations);
    mem_report::Border();
}
