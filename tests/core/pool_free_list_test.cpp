/*
 * Exercises cMemFreeListAllocator, which serves fixed-size cells from blocks and adds a block when
 * the others are full. Freeing a cell makes its block the current one, tried first by the next
 * request, and an emptied block goes back to the heap unless that flag is cleared. Most tests
 * compare a snapshot of the pool's figures around a step. The last ones go through a class that
 * draws its objects from a static pool; they share that pool, so each must leave its allocation
 * count as the next one expects.
 */
#include "quorblet/mem_free_list_allocator.h"
#include "quorblet/mem_pool.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

using testing::HasSubstr;

namespace
{
// Holding the figures together lets one comparison show that a refused call changed none of them.
struct PoolFigures
{
    unsigned int blocks, heap, used, allocations, elements;
    bool operator==(const PoolFigures&) const = default;
};

PoolFigures FiguresOf(const cMemFreeListAllocator& pool)
{
    return {pool.GetHeapBlocks(), pool.GetHeapSize(), pool.GetUsedSize(), pool.GetHeapAllocations(),
            pool.GetHeapElements()};
}

std::uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

TEST(FreeListPool, AFullBlockAddsAnotherAndAnEmptyOneGoesBackAtOnce)
{
    cMemFreeListAllocator pool("four", 12, 4, 4);
    std::vector<void*> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back(pool.Alloc(12));
    // Sizes count the 12 bytes of an element, not the 16-byte cell that alignment makes of it: 8
    // cells give 96 and 5 live ones give 60.
    EXPECT_EQ(FiguresOf(pool), (PoolFigures{2, 96, 60, 5, 8}));

    pool.Free(cells[4]);
    EXPECT_EQ(FiguresOf(pool), (PoolFigures{1, 48, 48, 4, 4}));

    // Without this flag an emptied block stays as spare room until a purge, so the same Alloc and
    // Free now leave two blocks.
    pool.ClearFlags(cMemFreeListAllocator::FLAG_RELEASE_EMPTY_BLOCKS);
    cells[4] = pool.Alloc(12);
    pool.Free(cells[4]);
    EXPECT_EQ(FiguresOf(pool), (PoolFigures{2, 96, 48, 4, 8}));
    pool.Purge();
    EXPECT_EQ(FiguresOf(pool), (PoolFigures{1, 48, 48, 4, 4}));

    for (int i = 0; i < 4; ++i)
        pool.Free(cells[i]);
    // The flag is still clear, so even the last block survives with nothing in it. PurgeAll is
    // static and reaches this pool without being handed it.
    EXPECT_EQ(FiguresOf(pool), (PoolFigures{1, 48, 0, 0, 4}));
    cMemFreeListAllocator::PurgeAll();
    EXPECT_EQ(FiguresOf(pool), (PoolFigures{0, 0, 0, 0, 0}));
}

TEST(FreeListPool, ReusesTheLastFreedCellThenTheFirstBlockWithRoom)
{
    cMemFreeListAllocator pool("reuse", 16, 2, 16);
    void* cells[6];
    for (void*& cell : cells)
        cell = pool.Alloc(16);
    // A fresh block hands out its cells in address order.
    EXPECT_EQ(Address(cells[1]) - Address(cells[0]), 16u);

    pool.Free(cells[1]); // first block
    pool.Free(cells[4]); // third block, now current
    // The third block has one free cell, as cells[5] is still live. Once it is taken, the next
    // request must go back to the first block instead of opening a fourth.
    EXPECT_EQ(pool.Alloc(16), cells[4]);
    EXPECT_EQ(pool.Alloc(16), cells[1]);
    EXPECT_EQ(pool.GetHeapBlocks(), 3u);

    pool.Free(cells[3]); // second block
    pool.Free(cells[0]); // first block, now current
    EXPECT_EQ(pool.Alloc(16), cells[0]);
    EXPECT_EQ(pool.Alloc(16), cells[3]);
    for (void* cell : cells)
        pool.Free(cell);
    EXPECT_EQ(FiguresOf(pool), (PoolFigures{0, 0, 0, 0, 0}));
}

TEST(FreeListPool, CellsKeepTheAlignmentAndHoldAPointerEvenWhenAskedForLess)
{
    struct Case
    {
        // The alignment never drops below 8, and the cell is the element size rounded up to it: 12
        // becomes 16, and 100 at alignment 16 becomes 112.
        unsigned int elementSize, alignment, expectedAlignment, expectedCell;
    } const cases[] = {{4, 4, 8, 8}, {12, 4, 8, 16}, {40, 64, 64, 64}, {100, 16, 16, 112}};
    for (const Case& c : cases)
    {
        cMemFreeListAllocator pool("aligned", c.elementSize, 3, c.alignment);
        EXPECT_EQ(pool.GetAlignment(), c.expectedAlignment);
        EXPECT_EQ(pool.GetCellSize(), c.expectedCell);
        // One cell more than a block holds, so the first cell of a second block is checked too.
        void* cells[4];
        for (void*& cell : cells)
        {
            cell = pool.Alloc(c.elementSize);
            EXPECT_EQ(Address(cell) % c.expectedAlignment, 0u) << c.elementSize << ":" << c.alignment;
        }
        for (void* cell : cells)
            pool.Free(cell);
    }
}

TEST(FreeListPool, ARequestLargerThanACellFailsAndChangesNothing)
{
    test::LogCapture log;
    cMemFreeListAllocator pool("small", 20, 8, 8); // cells of 24 bytes
    void* held = pool.Alloc(20);
    const PoolFigures before = FiguresOf(pool);

    void* wide = pool.Alloc(24); // fits the cell though larger than the element
    EXPECT_NE(wide, nullptr);
    EXPECT_EQ(pool.Alloc(25), nullptr);
    EXPECT_EQ(pool.Alloc(4096, 8), nullptr);
    EXPECT_THAT(log.Text(), HasSubstr("Pool 'small': request of 25 bytes does not fit its 24-byte cells\n"));
    // Only wide was added to the count. Its block had room for 8 cells, so the block count must
    // not move either.
    EXPECT_EQ(pool.GetHeapAllocations(), before.allocations + 1);
    EXPECT_EQ(pool.GetHeapBlocks(), before.blocks);
    pool.Free(wide);
    pool.Free(held);
}

TEST(FreeListPool, FreeingAPointerThePoolDoesNotOwnIsAnAssertionAndChangesNothing)
{
    cMemFreeListAllocator pool("owner", 40, 4, 8); // 40-byte cells: not a power of two
    cMemFreeListAllocator other("other", 40, 4, 8);
    std::vector<char*> cells;
    for (int i = 0; i < 5; ++i) // the fifth opens a second block, which becomes current
        cells.push_back(static_cast<char*>(pool.Alloc(40)));
    void* foreign = other.Alloc(40);
    int onStack = 0;
    const PoolFigures before = FiguresOf(pool);

    // The first block's cells are cells[0..3] in address order: also try its header and the byte
    // after its last cell.
    void* const pointers[] = {foreign,      &onStack,      cells[4] + 8, cells[4] + 39, cells[4] + 81,
                              cells[0] + 1, cells[1] + 20, cells[0] - 8, cells[3] + 40, nullptr};
    // cells[4] opens the second block, so cells[4] + 81 lies one byte into that block's third
    // cell, which was never handed out. The other offsets test positions within live cells, where
    // a range check alone would accept the pointer; the distance from the first cell must also be
    // a multiple of 40.
    for (void* pointer : pointers)
    {
        test::LogCapture log;
        pool.Free(pointer);
        EXPECT_THAT(log.Text(), HasSubstr("Pool 'owner': "));
        EXPECT_THAT(log.Text(), HasSubstr("cellOfThisPool"));
        EXPECT_EQ(FiguresOf(pool), before);
    }
    // The pool still works: its own cells come back and are handed out again.
    pool.Free(cells[1]);
    EXPECT_EQ(pool.Alloc(40), cells[1]);
    for (char* cell : cells)
        pool.Free(cell);
    other.Free(foreign);
    EXPECT_EQ(pool.GetHeapBlocks(), 0u);
}

TEST(FreeListPool, FindsTheOwnerOfACellAmongManyBlocksAsTheyGoAndCome)
{
    test::LogCapture log;
    // Three cells per block make 600 live cells fill 200 blocks, enough for owner lookups to
    // matter.
    cMemFreeListAllocator pool("many", 24, 3, 8);
    std::vector<void*> live;
    std::set<void*> handedOut;
    std::minstd_rand random(7);
    for (int round = 0; round < 4; ++round)
    {
        while (live.size() < 600)
        {
            live.push_back(pool.Alloc(24));
            // handedOut mirrors the live cells, so a failed insert means that an address came back
            // while still in use. The erase below must go with each Free, or honest reuse would
            // look like an error.
            EXPECT_TRUE(handedOut.insert(live.back()).second) << "a live cell handed out twice";
        }
        // Two thirds go in random order: about a third of the blocks empty and return to the heap,
        // and the next round takes blocks again, often at the same addresses.
        std::shuffle(live.begin(), live.end(), random);
        for (std::size_t i = 0; i < 400; ++i)
        {
            pool.Free(live[i]);
            handedOut.erase(live[i]);
        }
        live.erase(live.begin(), live.begin() + 400);
        EXPECT_EQ(pool.GetHeapAllocations(), 200u);
        // A block goes only when all three of its cells are freed, about (2/3)^3 or 30 percent of
        // the time. That leaves some 140 of 200 blocks, so 180 is a loose bound.
        EXPECT_LT(pool.GetHeapBlocks(), 180u);
        for (void* cell : live)
            EXPECT_EQ(pool.IsHeapPtr(cell), 1);
    }
    for (void* cell : live)
        pool.Free(cell);
    EXPECT_EQ(FiguresOf(pool), (PoolFigures{0, 0, 0, 0, 0}));
    // An owner lookup that failed during any Free would have logged an assertion here.
    EXPECT_EQ(log.Text(), "");
}

TEST(FreeListPool, IsHeapPtrAcceptsAnyAddressInsideItsCellsOnly)
{
    cMemFreeListAllocator pool("inside", 16, 2, 8);
    cMemFreeListAllocator other("outside", 16, 2, 8);
    void* first = pool.Alloc(16);
    void* second = pool.Alloc(16);
    void* third = pool.Alloc(16); // second block
    void* foreign = other.Alloc(16);
    EXPECT_EQ(pool.IsHeapPtr(first), 1);
    // The last byte of a 16-byte cell still counts as inside, though Free would refuse such a
    // pointer.
    EXPECT_EQ(pool.IsHeapPtr(static_cast<char*>(third) + 15), 1);
    EXPECT_EQ(pool.IsHeapPtr(foreign), 0);
    EXPECT_EQ(pool.IsHeapPtr(&pool), 0);
    EXPECT_EQ(other.IsHeapPtr(foreign), 1);
    for (void* cell : {first, second, third})
        pool.Free(cell);
    other.Free(foreign);
}

// A pooled class as the engine declares one, and a larger derived class that forgot its own pool.
struct PooledRecord
{
    QB_POOLED_CLASS()
    virtual ~PooledRecord() = default;
    void* owner = nullptr;
    int value = 0;
};
// A static object built ahead of the pool's definition in the same file: the pool must be ready.
PooledRecord* const g_madeAtLoad = new PooledRecord;
// Static objects in one file are normally initialized from top to bottom, so g_madeAtLoad works
// only if this pool does not wait for its turn.
QB_DEFINE_CLASS_POOL(PooledRecord, 16, 4);

// It inherits the pooled operator new, which is then asked for more bytes than a PooledRecord cell
// holds.
struct OversizedRecord : PooledRecord
{
    char extra[64] = {};
};

TEST(FreeListPool, PooledClassesDrawFromTheirPoolByName)
{
    EXPECT_STREQ(PooledRecord::m_allocator.GetHeapName(), "PooledRecord");
    EXPECT_EQ(PooledRecord::m_allocator.GetElementSize(), sizeof(PooledRecord));
    EXPECT_EQ(PooledRecord::m_allocator.GetAlignment(), alignof(PooledRecord));

    // g_madeAtLoad may still be alive in this pool, so the count is compared with a starting value
    // and not with zero.
    const unsigned int before = PooledRecord::m_allocator.GetHeapAllocations();
    PooledRecord* record = new PooledRecord;
    EXPECT_EQ(PooledRecord::m_allocator.IsHeapPtr(record), 1);
    EXPECT_EQ(PooledRecord::m_allocator.GetHeapAllocations(), before + 1);
    delete record;
    EXPECT_EQ(PooledRecord::m_allocator.GetHeapAllocations(), before);

    test::LogCapture log;
    EXPECT_EQ(new OversizedRecord, nullptr);
    EXPECT_THAT(log.Text(), HasSubstr("Pool 'PooledRecord': request of"));
}

TEST(FreeListPool, PoolsAreBuiltBeforeTheStaticObjectsThatUseThem)
{
    EXPECT_EQ(PooledRecord::m_allocator.IsHeapPtr(g_madeAtLoad), 1);
    // The single allocation is g_madeAtLoad itself. This holds only because the test above gave
    // its record back and its oversized request took no cell.
    EXPECT_EQ(PooledRecord::m_allocator.GetHeapAllocations(), 1u);
    delete g_madeAtLoad;
    EXPECT_EQ(PooledRecord::m_allocator.GetHeapBlocks(), 0u);
}

TEST(FreeListPool, PoolNewConstructsInACellAndPoolDeleteGivesItBack)
{
    cMemFreeListAllocator pool("std::pair<int, int>", sizeof(std::pair<int, int>), 8, 4);
    auto* pair = PoolNew<std::pair<int, int>>(pool, 3, 4);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->second, 4);
    EXPECT_EQ(pool.IsHeapPtr(pair), 1);
    PoolDelete(pool, pair);
    // Null must be skipped before it reaches the pool, whose Free treats it as an assertion. The
    // type is spelled out because nullptr gives the template nothing to deduce.
    PoolDelete<std::pair<int, int>>(pool, nullptr);
    EXPECT_EQ(pool.GetHeapAllocations(), 0u);
}
} // namespace
