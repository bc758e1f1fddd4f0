// Temporary allocators: bump allocation in a caller's buffer with the heap as overflow.
#include "quorblet/mem_temp_allocator.h"

#include "core/memory/mem_report.h"
#include "quorblet/debug_system.h"

#include <climits>
#include <cstdint>

// Hands out pieces of a caller's buffer by moving m_pNext forward, and takes blocks from the heap
// when the buffer has too little room. Buffer pieces are not reclaimed one by one: Free counts the
// live allocations down, and at zero Reset opens the whole buffer again. The constructor enters
// each allocator in this shared list and the destructor takes it out, so DumpStats can walk the
// list for its table.
cSLinkedList<cMemTempAllocator> cMemTempAllocator::m_TempAllocatorList;

namespace
{
// Pieces start on pointer boundaries so that records holding pointers can live in them.
constexpr std::uintptr_t kGranule = sizeof(void*);
// Heap fallbacks are sized in int; anything near that limit is a corrupt size, not a request.
constexpr std::size_t kLargestRequest = INT_MAX / 2;

// Works for any nonzero alignment, not just powers of two: 13 rounded to 6 gives 18 / 6 * 6 = 18.
std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

cMemTempAllocator::cMemTempAllocator(const char* name, void* buffer, unsigned int bufferSize)
    : m_pBuffer(static_cast<char*>(buffer)), m_nHeapSize(bufferSize), m_pNext(m_pBuffer),
      m_pEnd(m_pBuffer + bufferSize), m_szHeapName(name)
{
    m_TempAllocatorList.Push(this);
}

cMemTempAllocator::~cMemTempAllocator()
{
    m_TempAllocatorList.Remove(this);
}

void* cMemTempAllocator::Alloc(std::size_t size)
{
    return Alloc(size, 1);
}

void* cMemTempAllocator::Alloc(std::size_t size, std::size_t alignment)
{
    if (!alignment) alignment = 1;
    if (size > kLargestRequest || alignment > kLargestRequest)
    {
        cDebugSystem::SendToLog(mem_report::kChannel, "Temp allocator '%s': request of %zu bytes refused\n",
                                m_szHeapName, size);
        return nullptr;
    }
    ++m_nAllocations;
    const std::uintptr_t candidate = RoundUp(reinterpret_cast<std::uintptr_t>(m_pNext), alignment);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(m_pEnd);
    void* piece;
    // m_pNext can be rounded past the end, so candidate < end must hold before the subtraction or
    // it would wrap. The size test is strict: with 64 bytes left, 63 fit and 64 go to the heap.
    if (candidate < end && size < end - candidate)
    {
        piece = reinterpret_cast<void*>(candidate);
        m_pNext =
            m_pBuffer + (RoundUp(candidate + size, kGranule) - reinterpret_cast<std::uintptr_t>(m_pBuffer));
    }
    else
    {
        piece = cDebugSystem::SafeMalign(static_cast<int>(size), static_cast<int>(alignment));
    }
    // Sums requested bytes, heap blocks included and padding left out. Free does not lower it;
    // only Reset does.
    m_nUsed += static_cast<unsigned int>(size);
    if (m_nUsed > m_nMaxUsed) m_nMaxUsed = m_nUsed;
    return piece;
}

void cMemTempAllocator::Free(void* block)
{
    QB_ASSERT(m_nAllocations > 0);
    if (!m_nAllocations) return;
    --m_nAllocations;
    // The address alone tells a heap block from a buffer piece, which needs no release of its own.
    if (!InBuffer(block)) cDebugSystem::SafeFreeAlign(block);
    if (!m_nAllocations) Reset();
}

void cMemTempAllocator::Reset()
{
    m_nUsed = 0;
    m_pNext = m_pBuffer;
}

bool cMemTempAllocator::InBuffer(const void* pointer) const
{
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    return address >= reinterpret_cast<std::uintptr_t>(m_pBuffer) &&
           address < reinterpret_cast<std::uintptr_t>(m_pEnd);
}

void cMemTempAllocator::DumpStats()
{
    using mem_report::kChannel;
    mem_report::Border();
    cDebugSystem::SendToLog(kChannel, "| %-38s %-10s %-55s |\n", "TEMP ALLOCATOR(s)", "heap size",
                            "max used");
    mem_report::Rule();
    unsigned int heap = 0, maxUsed = 0;
    m_TempAllocatorList.ForEach(
        [&](const cMemTempAllocator& temp)
        {
            cDebugSystem::SendToLog(kChannel, "| %-38s %-10d %-55d |\n", temp.m_szHeapName, temp.m_nHeapSize,
                                    temp.m_nMaxUsed);
            heap += temp.m_nHeapSize;
            maxUsed += temp.m_nMaxUsed;
        });
    mem_report::Rule();
    cDebugSystem::SendToLog(kChannel, "| %-38d %-10d %-55d |\n", m_TempAllocatorList.Count(), heap, maxUsed);
    mem_report::Border();
}
