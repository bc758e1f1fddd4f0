// The tracked heap: raw blocks, aligned blocks and the bookkeeping of tracked new and delete.
#include "quorblet/debug_system.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>

// Allocates and frees raw and aligned blocks while keeping running totals of bytes and calls, and
// prints those totals to the memory log channel. SafeMalloc, SafeRealloc and SafeFree wrap the C
// heap, and the aligned pair is built on top of them. NewHelper and DeleteHelper only do the
// accounting for blocks that their callers allocate and free. A change to m_nAllocated here is
// always matched by the same change to m_nMallocAllocated or m_nNewAllocated, and nothing is
// counted until m_bInited is set.
int cDebugSystem::m_nMallocCount = 0;
int cDebugSystem::m_nFreeCount = 0;
int cDebugSystem::m_nNewCount = 0;
int cDebugSystem::m_nDeleteCount = 0;
int cDebugSystem::m_nAllocated = 0;
int cDebugSystem::m_nMaxAllocated = 0;
int cDebugSystem::m_nNewAllocated = 0;
int cDebugSystem::m_nMallocAllocated = 0;
int cDebugSystem::m_nApiAllocated = 0;
int cDebugSystem::m_nApiCountAlloc = 0;
int cDebugSystem::m_nApiCountFree = 0;
int cDebugSystem::m_bInited = 0;
int cDebugSystem::m_bDebugFinished = 0;

namespace
{
constexpr char kSourceFile[] = "debug_heap.cpp";
constexpr int kMemoryChannel = LOG_CHANNEL_MEMORY;

// Measures what the allocator really reserved, which may exceed the request: 20 bytes asked for
// can count as 24. Allocation and release both measure this way, so a block adds and subtracts the
// same amount.
int UsableSize(void* block)
{
    return block ? static_cast<int>(malloc_usable_size(block)) : 0;
}

// Storage is switched on before the prefix is sent, because SendToLogRaiseException builds its
// report from the stored text. That call ends the process, so callers do not carry on with a null
// block.
void OutOfMemory(const char* function)
{
    cDebugSystem::EnableMsgStorage(1);
    cDebugSystem::SendPrefixToLog("Error", kSourceFile, __LINE__, function);
    cDebugSystem::SendToLogRaiseException(-1, "Out of memory at line %d in file '%s'\n", -1, kSourceFile);
}

void PrintTotalLine()
{
    cDebugSystem::SendToLog(kMemoryChannel, "Total allocated memory %d (%dKb) (%dMb) peek: %d\n",
                            cDebugSystem::m_nAllocated, cDebugSystem::m_nAllocated / 1024,
                            cDebugSystem::m_nAllocated / 1048576, cDebugSystem::m_nMaxAllocated);
}

void PrintCallCounts()
{
    cDebugSystem::SendToLog(kMemoryChannel, "smalloc called %d times\n", cDebugSystem::m_nMallocCount);
    cDebugSystem::SendToLog(kMemoryChannel, "sfree called %d times\n", cDebugSystem::m_nFreeCount);
    cDebugSystem::SendToLog(kMemoryChannel, "snew called %d times\n", cDebugSystem::m_nNewCount);
    cDebugSystem::SendToLog(kMemoryChannel, "sdelete called %d times\n", cDebugSystem::m_nDeleteCount);
}
} // namespace

void* cDebugSystem::SafeMalloc(int size)
{
    // A negative size becomes zero, since the cast to size_t would turn it into a huge request.
    void* block = std::malloc(static_cast<size_t>(size > 0 ? size : 0));
    if (!block)
    {
        OutOfMemory("cDebugSystem::SafeMalloc");
        return nullptr;
    }
    if (m_bInited)
    {
        const int usable = UsableSize(block);
        m_nAllocated += usable;
        m_nMallocAllocated += usable;
        if (m_nAllocated >= m_nMaxAllocated) m_nMaxAllocated = m_nAllocated;
        ++m_nMallocCount;
    }
    return block;
}

void* cDebugSystem::SafeRealloc(int size, void* old)
{
    // The old size has to be read before realloc, which may release the old block.
    const int oldUsable = UsableSize(old);
    void* block = std::realloc(old, static_cast<size_t>(size > 0 ? size : 0));
    if (!block)
    {
        OutOfMemory("cDebugSystem::SafeRealloc");
        return nullptr;
    }
    if (m_bInited)
    {
        // Only the change is booked: growing from 24 to 104 usable bytes adds 80. A null old block
        // measures 0, so the whole new size is added.
        const int difference = UsableSize(block) - oldUsable;
        m_nAllocated += difference;
        m_nMallocAllocated += difference;
        if (!old) ++m_nMallocCount;
    }
    return block;
}

void cDebugSystem::SafeFree(void* block)
{
    if (!block)
    {
        SendToLog(kMemoryChannel, "Passed NULL pointer for freeing in function '%s' file '%s' line %d !\n",
                  "cDebugSystem::SafeFree", kSourceFile, -1);
        return;
    }
    if (m_bInited)
    {
        // The size must be taken while the block is still allocated, so this comes before
        // std::free.
        const int usable = UsableSize(block);
        ++m_nFreeCount;
        m_nAllocated -= usable;
        m_nMallocAllocated -= usable;
    }
    std::free(block);
}

// The raw address is kept in the pointer-sized word just before the aligned block, so the
// alignment must leave room for a whole pointer.
void* cDebugSystem::SafeMalign(int size, int alignment)
{
    const uintptr_t align = static_cast<uintptr_t>(
        alignment < static_cast<int>(sizeof(void*)) ? static_cast<int>(sizeof(void*)) : alignment);
    auto* raw = static_cast<char*>(SafeMalloc(size + static_cast<int>(align)));
    if (!raw) return nullptr;
    // Adding align before rounding down moves the address up by at most align, which the larger
    // request covers. The mask works only for powers of two. With alignment 64 and raw 0x1010, the
    // sum 0x1050 is masked to 0x1040 and the raw address is stored at 0x1038.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + align) & ~(align - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

// Accepts only blocks from SafeMalign, whose preceding word holds the address that SafeFree can
// release. Null is ignored without a log line.
void cDebugSystem::SafeFreeAlign(void* block)
{
    if (block) SafeFree(static_cast<void**>(block)[-1]);
}

// Books a block that the caller has already allocated and returns its usable size, even while
// counting is off.
int NewHelper(void* block)
{
    if (!block)
    {
        cDebugSystem::EnableMsgStorage(1);
        cDebugSystem::SendPrefixToLog("Error", kSourceFile, __LINE__, "NewHelper");
        cDebugSystem::SendToLogRaiseException(
            -1, "Out of memory at line %d in file '%s' in function '%s' !\n", -1, kSourceFile, "NewHelper");
        return 0;
    }
    const int usable = UsableSize(block);
    if (cDebugSystem::m_bInited)
    {
        cDebugSystem::m_nAllocated += usable;
        cDebugSystem::m_nNewAllocated += usable;
        ++cDebugSystem::m_nNewCount;
    }
    return usable;
}

// Has to run before the caller frees the block, because it still measures it.
void DeleteHelper(void* block)
{
    if (cDebugSystem::m_bDebugFinished || !cDebugSystem::m_bInited) return;
    if (!block)
    {
        cDebugSystem::SendToLog(kMemoryChannel,
                                "Passed NULL pointer for delete in '%s' at line %d in function '%s'!\n",
                                kSourceFile, -1, "DeleteHelper");
        return;
    }
    const int usable = UsableSize(block);
    ++cDebugSystem::m_nDeleteCount;
    cDebugSystem::m_nAllocated -= usable;
    cDebugSystem::m_nNewAllocated -= usable;
}

void cDebugSystem::DumpAlloc(int)
{
    // The report is for the log; the console would only echo a wall of numbers.
    auto* const consoleCallBack = ConsoleCallBack;
    // The swap is global, so the saved callback must be put back on every way out of this
    // function.
    ConsoleCallBack = NullConsoleCallBack;
    SendToLog(kMemoryChannel, "=======================================================\n");
    PrintTotalLine();
    PrintCallCounts();
    SendToLog(kMemoryChannel, "malloc mem = %d\n", m_nMallocAllocated);
    SendToLog(kMemoryChannel, "new mem = %d\n", m_nNewAllocated);
    SendToLog(kMemoryChannel, "=======================================================\n");
    ConsoleCallBack = consoleCallBack;
}

void cDebugSystem::DumpMemoryState(const char*)
{
    DumpAlloc(0);
}

void cDebugSystem::DumpStatistics()
{
    SendToLog(kMemoryChannel, "------------------ Allocation Statistics ------------------\n");
    // Freeing a block that was never counted still subtracts its size: a total of 100 minus a
    // foreign block of 200 gives -100.
    if (m_nAllocated < 0)
        SendToLog(
            kMemoryChannel,
            "Total allocated memory is negative (%d). Probably you've allocated memory with libc functions "
            "(malloc, realloc etc.) and freed it with sfree.\n",
            m_nAllocated);
    else
        PrintTotalLine();
    PrintCallCounts();
    if (m_nApiCountAlloc > 0 || m_nApiCountFree > 0)
    {
        SendToLog(kMemoryChannel, "api_alloc called %d times\n", m_nApiCountAlloc);
        SendToLog(kMemoryChannel, "api_free called %d times\n", m_nApiCountFree);
    }
}
