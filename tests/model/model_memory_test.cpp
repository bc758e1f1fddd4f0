// Model memory: small blocks in the pool, larger ones on the heap, and moves between the two.
#include "quorblet/model_memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ModelMemory, PoolCellsGrowOntoTheHeap)
{
    void* cell = ModelAlloc(4);
    ASSERT_NE(cell, nullptr);
    std::memcpy(cell, "abcd", 4);
    EXPECT_EQ(ModelRealloc(cell, 4), cell);
    void* block = ModelRealloc(cell, 8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
    block = ModelRealloc(block, 64); // a heap block stays on the heap
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
    ModelFree(block);
    EXPECT_EQ(block, nullptr);
}

TEST(ModelMemory, FreeSetsTheArgumentToNull)
{
    void* blocks[] = {ModelAlloc(1), ModelAlloc(100), ModelRealloc(nullptr, 3), nullptr};
    for (void*& block : blocks)
    {
        ModelFree(block);
        EXPECT_EQ(block, nullptr);
    }
}
