/*
 * Checks the counters that cDebugSystem keeps for its raw allocations and for operator new and
 * delete, as well as its messages about null frees, odd totals and lack of memory. The counters
 * belong to the whole process, so tests take snapshots with Counters::Now() and compare
 * differences rather than absolute values. CountingOn switches the counting on for one test, and
 * tests that need the engine's own operator new skip themselves where it is not in use.
 */
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

// AddressSanitizer puts its own operator new into the test program, ahead of the engine's. The
// test code is compiled once and linked into both builds, so it asks at run time whether the
// sanitizer's runtime was linked in: its interface functions then resolve.
extern "C" [[gnu::weak]] int __asan_address_is_poisoned(const volatile void* address);

namespace
{
bool EngineOwnsNew()
{
    return __asan_address_is_poisoned == nullptr;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper only and the test would go on.
#define SKIP_UNLESS_ENGINE_OWNS_NEW()                                                                        \
    if (!EngineOwnsNew()) GTEST_SKIP() << "operator new belongs to the sanitizer in this build"

// Allocations whose address escapes here cannot be elided by the optimiser.
void* volatile g_sink;

struct Counters
{
    int mallocs, frees, news, deletes, allocated, peak, newBytes, mallocBytes;

    // Read through volatile: an optimiser may assume that operator new changes no counter and
    // reuse values read before the allocation.
    static Counters Now()
    {
        // The values are assigned to the members by position, so this order must follow the
        // declaration above.
        return {Read(cDebugSystem::m_nMallocCount),  Read(cDebugSystem::m_nFreeCount),
                Read(cDebugSystem::m_nNewCount),     Read(cDebugSystem::m_nDeleteCount),
                Read(cDebugSystem::m_nAllocated),    Read(cDebugSystem::m_nMaxAllocated),
                Read(cDebugSystem::m_nNewAllocated), Read(cDebugSystem::m_nMallocAllocated)};
    }
    static int Read(const int& counter) { return *static_cast<const volatile int*>(&counter); }
    // Compares all eight values, the peak included.
    bool operator==(const Counters&) const = default;
};

// Counting on for the test's lifetime only.
class CountingOn
{
public:
    CountingOn() { cDebugSystem::m_bInited = 1; }
    // Runs even when a failed ASSERT leaves the test early. It sets 0 rather than the former
    // value, so an inner object would end the counting for an outer one.
    ~CountingOn() { cDebugSystem::m_bInited = 0; }
};

TEST(TrackedHeap, NothingIsCountedUntilTheGameSwitchesCountingOn)
{
    const Counters before = Counters::Now();
    for (int i = 0; i < 1000; ++i)
    {
        void* block = cDebugSystem::SafeMalloc(i + 1);
        block = cDebugSystem::SafeRealloc(2 * i + 8, block);
        cDebugSystem::SafeFree(block);
        int* value = new int(i);
        g_sink = value;
        delete value;
    }
    EXPECT_EQ(Counters::Now(), before);
}

TEST(TrackedHeap, RawBlocksAreCountedWithTheirUsableSize)
{
    CountingOn counting;
    const Counters before = Counters::Now();
    void* block = cDebugSystem::SafeMalloc(100);
    const Counters held = Counters::Now();
    EXPECT_EQ(held.mallocs, before.mallocs + 1);
    // The allocator may round a request up and the usable size is what counts, so the test can ask
    // only for at least 100. Exact equality holds again after the free, which subtracts the same
    // size.
    EXPECT_GE(held.allocated - before.allocated, 100);
    EXPECT_EQ(held.mallocBytes - before.mallocBytes, held.allocated - before.allocated);
    EXPECT_GE(held.peak, held.allocated);

    cDebugSystem::SafeFree(block);
    const Counters after = Counters::Now();
    EXPECT_EQ(after.frees, before.frees + 1);
    EXPECT_EQ(after.allocated, before.allocated);
    EXPECT_EQ(after.mallocBytes, before.mallocBytes);
}

TEST(TrackedHeap, ReallocGrowthDoesNotMoveThePeakButTheNextMallocDoes)
{
    CountingOn counting;
    // An earlier test may have left a higher peak, which would hide whether this malloc moves it.
    // Lowering it to the current total removes that.
    cDebugSystem::m_nMaxAllocated = cDebugSystem::m_nAllocated;
    void* block = cDebugSystem::SafeMalloc(16);
    const int peak = cDebugSystem::m_nMaxAllocated;
    // The total rises far above the peak here, yet the peak stays. The small malloc below then
    // records the total with this growth included.
    block = cDebugSystem::SafeRealloc(64 * 1024, block);
    EXPECT_GT(cDebugSystem::m_nAllocated, peak);
    EXPECT_EQ(cDebugSystem::m_nMaxAllocated, peak);
    void* other = cDebugSystem::SafeMalloc(8);
    EXPECT_EQ(cDebugSystem::m_nMaxAllocated, cDebugSystem::m_nAllocated);
    cDebugSystem::SafeFree(other);
    cDebugSystem::SafeFree(block);
}

TEST(TrackedHeap, AlignedBlocksHoldAWholePointerBack)
{
    CountingOn counting;
    const Counters before = Counters::Now();
    for (int alignment : {4, 8, 16, 64, 4096})
    {
        void* block = cDebugSystem::SafeMalign(33, alignment);
        const auto address = reinterpret_cast<uintptr_t>(block);
        EXPECT_EQ(address % static_cast<uintptr_t>(alignment), 0u) << alignment;
        // Holds for an alignment of 4 as well, so the result is at least aligned for a pointer.
        EXPECT_EQ(address % sizeof(void*), 0u);
        // Fills the full odd size; the free that follows must still find the block, so whatever it
        // relies on has to lie outside these 33 bytes.
        std::memset(block, 0xAB, 33);
        cDebugSystem::SafeFreeAlign(block);
    }
    cDebugSystem::SafeFreeAlign(nullptr);
    const Counters after = Counters::Now();
    EXPECT_EQ(after.allocated, before.allocated);
    // One malloc and one free for each of the five alignments; freeing null adds nothing.
    EXPECT_EQ(after.mallocs - before.mallocs, 5);
    EXPECT_EQ(after.frees - before.frees, 5);
}

TEST(TrackedHeap, NewAndDeleteAreCountedSeparately)
{
    SKIP_UNLESS_ENGINE_OWNS_NEW();
    CountingOn counting;
    const Counters before = Counters::Now();
    auto* values = new double[64];
    g_sink = values;
    const Counters held = Counters::Now();
    EXPECT_EQ(held.news, before.news + 1);
    EXPECT_GE(held.newBytes - before.newBytes, 64 * static_cast<int>(sizeof(double)));
    // Memory from new has a byte total of its own and leaves the one for raw blocks unchanged.
    EXPECT_EQ(held.mallocBytes, before.mallocBytes);
    delete[] values;
    const Counters after = Counters::Now();
    EXPECT_EQ(after.deletes, before.deletes + 1);
    EXPECT_EQ(after.newBytes, before.newBytes);

    // With this flag set a delete is no longer counted. It has to be cleared again, or later tests
    // would miss their deletes.
    cDebugSystem::m_bDebugFinished = 1;
    auto* late = new int(3);
    g_sink = late;
    delete late;
    cDebugSystem::m_bDebugFinished = 0;
    EXPECT_EQ(Counters::Now().deletes, after.deletes);
}

TEST(TrackedHeap, NullFreesAreReportedNotFatal)
{
    test::LogCapture log;
    CountingOn counting;
    cDebugSystem::SafeFree(nullptr);
    DeleteHelper(nullptr);
    EXPECT_EQ(log.Text(),
              "[UNKNOWN ] Passed NULL pointer for freeing in function 'cDebugSystem::SafeFree' file "
              "'debug_heap.cpp' line -1 !\n"
              "[UNKNOWN ] Passed NULL pointer for delete in 'debug_heap.cpp' at line -1 in function "
              "'DeleteHelper'!\n");
}

TEST(TrackedHeap, StatisticsReportNegativeTotals)
{
    test::LogCapture log;
    // The real total is put back right after the dump, since later allocations go on counting from
    // it.
    const int saved = cDebugSystem::m_nAllocated;
    cDebugSystem::m_nAllocated = -5;
    cDebugSystem::DumpStatistics();
    cDebugSystem::m_nAllocated = saved;
    EXPECT_NE(log.Text().find("Total allocated memory is negative (-5)."), std::string::npos);
    // Clears the first report, so that the next check sees only what DumpAlloc writes.
    log.Clear();
    cDebugSystem::DumpAlloc();
    EXPECT_NE(log.Text().find(
                  "=======================================================\n[UNKNOWN ] Total allocated"),
              std::string::npos);
}

TEST(TrackedHeapDeathTest, OutOfMemoryIsFatal)
{
    SKIP_UNLESS_ENGINE_OWNS_NEW();
    // 2^46 bytes are 64 TiB. The volatile size hides this from the compiler, so the request is
    // really made at run time.
    volatile size_t impossible = size_t(1) << 46;
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            g_sink = new char[impossible];
        },
        ::testing::ExitedWithCode(255), "Out of memory");
}
} // namespace
