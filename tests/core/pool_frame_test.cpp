/*
 * Exercises cMemFrameAllocator, which carves pieces from a block one after another and counts
 * allocations instead of tracking each piece. Blocks stay while an allocation is outstanding, and
 * the last Free gives them all back. Each test builds its own allocator, so the figures start from
 * zero, and reads refusals and assertions from captured log text.
 */
#include "quorblet/mem_frame_allocator.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

using testing::HasSubstr;

namespace
{
TEST(FrameAllocator, ARequestThatDoesNotFitTheCurrentBlockOpensANewOne)
{
    cMemFrameAllocator frame("frame", 4096, 1);
    void* big = frame.Alloc(4000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(frame.GetHeapBlocks(), 1u);
    void* next = frame.Alloc(200);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(frame.GetHeapBlocks(), 2u);
    EXPECT_EQ(frame.GetHeapSize(), 8192u);
    EXPECT_EQ(frame.GetUsedSize(), 4200u);
    EXPECT_EQ(frame.GetHeapAllocations(), 2u);
    EXPECT_EQ(frame.GetRealMemory(), 2 * (4096u + 16u) + sizeof(cMemFrameAllocator));

    frame.Free(next);
    EXPECT_EQ(frame.GetHeapBlocks(), 2u); // nothing comes back before the last allocation
    frame.Free(big);
    EXPECT_EQ(frame.GetHeapBlocks(), 0u);
    EXPECT_EQ(frame.GetUsedSize(), 0u);
    EXPECT_EQ(frame.GetHeapSize(), 0u);
}

TEST(FrameAllocator, ServesOnlyRequestsSmallerThanAFreshBlockAndRefusesTheRest)
{
    // The limit is strict: 4095 bytes fit a 4096-byte block and 4096 do not. A zero-byte request
    // still opens a block and yields a pointer.
    struct Case
    {
        std::size_t size, alignment;
        bool served;
    } const cases[] = {
        {4095, 1, true},  {4096, 1, false},  {5000, 1, false},
        {4095, 16, true}, {4096, 64, false}, {0, 1, true},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        cMemFrameAllocator frame("FileSystemTable", 4096, 1);
        void* piece = frame.Alloc(c.size, c.alignment);
        EXPECT_EQ(piece != nullptr, c.served) << c.size << " aligned " << c.alignment;
        EXPECT_EQ(frame.GetHeapBlocks(), c.served ? 1u : 0u);
        EXPECT_EQ(log.Text().find("Frame allocator 'FileSystemTable': request of ") != std::string::npos,
                  !c.served);
    }
}

TEST(FrameAllocator, AlignsEachPieceAndCountsThePadding)
{
    cMemFrameAllocator frame("aligned", 1024, 8);
    void* first = frame.Alloc(3);
    void* second = frame.Alloc(5);
    void* wide = frame.Alloc(10, 64);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 8, 0u);
    EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
    // first is only checked for 8-byte alignment, so the padding before wide can vary. With first
    // on a 64-byte boundary, wide starts at offset 64 and the used size is 74.
    EXPECT_EQ(frame.GetUsedSize(),
              static_cast<unsigned int>(static_cast<char*>(wide) - static_cast<char*>(first)) + 10);
    frame.Clear();
    EXPECT_EQ(frame.GetHeapAllocations(), 0u);
}

TEST(FrameAllocator, FreeWithNothingOutstandingIsAnAssertion)
{
    test::LogCapture log;
    cMemFrameAllocator frame("idle", 256, 4);
    frame.Free(nullptr);
    EXPECT_THAT(log.Text(), HasSubstr("m_nHeapAllocations > 0"));
    // Had the stray Free moved the count, this pair would not end at zero and the block would
    // stay.
    void* piece = frame.Alloc(16);
    frame.Free(piece);
    EXPECT_EQ(frame.GetHeapBlocks(), 0u);
}
} // namespace
