/*
 * Exercises the script stack, its positions and the block pools beneath them, then the chunked
 * link vector. A stack is a chain of fixed-size blocks taken from a shared pool, so an index must
 * be turned into a block and a place within it; the checks compare indexes, addresses and stored
 * values to prove that mapping. Pools must be created before the first stack and destroyed after
 * the last one. The fixture does so for its tests, while tests that change the global pool sizes
 * create and destroy the pools themselves and put the sizes back at the end.
 */
#include "quorblet/link_vector.h"
#include "quorblet/script_stack.h"
#include "script/stack_pools.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Block pools live for the test; stacks are taken from them.
class StackPools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateStackMemoryPool();
        // The error marks are static members shared by all stacks, so one left by an earlier test
        // would otherwise show up in the next.
        cVMStack::ResetErrors();
    }
    void TearDown() override { DestroyStackMemoryPool(); }
};

TEST_F(StackPools, DataStackGrowsAcrossBlocksAndComesBackKeepingItsBlocks)
{
    cVMStack* stack = cVMStack::Create(0, 256, nullptr);
    EXPECT_EQ(stack->GetCapacity(), 16);
    EXPECT_EQ(stack->GetTop(), -1);
    EXPECT_TRUE(stack->IsEmpty());

    // Indexes 0 to 15 fill the first block exactly. The capacity must still be 16 afterwards,
    // which catches a block attached one word too early.
    for (uint32_t word = 0; word < 16; ++word)
        stack->Push(word);
    EXPECT_EQ(stack->GetCapacity(), 16);
    uint32_t* bottom = stack->GetBase(0);
    stack->Push(16); // the 17th word attaches a second block
    EXPECT_EQ(stack->GetCapacity(), 32);
    EXPECT_EQ(stack->GetBase(0), bottom) << "growth never moves words";
    for (uint32_t word = 17; word < 40; ++word)
        stack->Push(word);
    EXPECT_EQ(stack->GetCapacity(), 48);

    // The comparison uses the value before the decrement, so the body sees 39 down to 0 and the
    // unsigned counter needs no check for going below zero.
    for (uint32_t word = 40; word-- > 0;)
        EXPECT_EQ(stack->Pop(), word);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetCapacity(), 48);
    stack->Push(7);
    EXPECT_EQ(*stack->GetBase(0), 7u);
    EXPECT_EQ(stack->GetBase(0), bottom);
    cVMStack::Destroy(stack);
    EXPECT_EQ(stack, nullptr);
}

TEST_F(StackPools, CallStacksUseBlocksOfEightWords)
{
    cVMStack* stack = cVMStack::Create(1, 256, nullptr);
    EXPECT_EQ(stack->GetBlockSize(), 8);
    EXPECT_EQ(stack->GetCapacity(), 8);
    // Index 8 is the first word of the second block, so nine pushes give two blocks of eight and
    // leave the value 8 on top.
    for (uint32_t word = 0; word < 9; ++word)
        stack->Push(word);
    EXPECT_EQ(stack->GetCapacity(), 16);
    EXPECT_EQ(stack->Top(), 8u);
    cVMStack::Destroy(stack);
}

TEST_F(StackPools, UnderflowsAreReportedAndChangeNothing)
{
    test::LogCapture log;
    cVMStack* stack = cVMStack::Create(0, 0, nullptr);
    EXPECT_EQ(stack->Pop(), 0u);
    EXPECT_EQ(cVMStack::m_stackUnf, 1);
    EXPECT_EQ(log.Text(), "[UNKNOWN ] SCRIPT STACK UNDERFLOW ERROR!\n");

    stack->Push(5);
    // The lowest legal top is -1, which means empty. -2 is refused and the top stays at 0 with its
    // word 5.
    stack->SetTop(-2);
    EXPECT_EQ(stack->GetTop(), 0);
    EXPECT_EQ(stack->Top(), 5u);
    EXPECT_EQ(stack->GetBase(-1), nullptr);
    stack->SetTop(-1);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Top(), 0u);

    // A top no script can need is refused instead of taking memory without end.
    log.Clear();
    stack->SetTop(kVMStackMaxWords);
    EXPECT_EQ(stack->GetBase(kVMStackMaxWords + 5), nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetCapacity(), 16);
    // Two refused calls leave two log lines but a value of 1, so m_stackOvf works as a flag and
    // not as a count.
    EXPECT_EQ(cVMStack::m_stackOvf, 1);
    EXPECT_EQ(log.Text(),
              "[UNKNOWN ] SCRIPT STACK OVERFLOW ERROR!\n[UNKNOWN ] SCRIPT STACK OVERFLOW ERROR!\n");
    cVMStack::ResetErrors();
    EXPECT_EQ(cVMStack::m_stackUnf, 0);
    EXPECT_EQ(cVMStack::m_stackOvf, 0);
    cVMStack::Destroy(stack);
}

TEST_F(StackPools, SetTopAndGetBaseAttachWhatTheyReachAndKeepWordsAboveTheTop)
{
    cVMStack* stack = cVMStack::Create(0, 0, nullptr);
    // 40 becomes the index of the top word. 40 / 16 = 2 names the third block, hence 48 words of
    // capacity, and the next push lands at 41.
    stack->SetTop(40);
    EXPECT_EQ(stack->GetCapacity(), 48);
    stack->Push(99);
    EXPECT_EQ(*stack->GetBase(41), 99u);
    // Lowering the top moves an index; it neither clears words nor gives blocks back. The 99 at 41
    // can therefore be popped once the top is raised again.
    stack->SetTop(10);
    EXPECT_EQ(*stack->GetBase(41), 99u);
    stack->SetTop(41);
    EXPECT_EQ(stack->Pop(), 99u);
    *stack->GetBase(100) = 3; // beyond the top: room is made
    // 100 / 16 = 6 names the seventh block, and 7 * 16 = 112.
    EXPECT_EQ(stack->GetCapacity(), 112);
    cVMStack::Destroy(stack);
}

TEST_F(StackPools, PositionsNameWordsAcrossBlocks)
{
    cVMStack* stack = cVMStack::Create(0, 0, nullptr);
    for (uint32_t word = 0; word < 50; ++word)
        stack->Push(word);
    // Index 20 is word 4 of the second block. 13 words on is 33, in the third block, and 18 back
    // is 2, in the first, so moves cross block borders both ways.
    const cVMStackAcc at20 = cVMStackAcc::AtIndex(stack, 20);
    EXPECT_EQ(*at20.Address(), 20u);
    EXPECT_EQ(at20.AbsoluteIndex(), 20);
    EXPECT_EQ(at20.AbsoluteIndex(5), 25);
    EXPECT_EQ(*at20.WordAt(13), 33u);
    EXPECT_EQ(*at20.Advanced(-18).Address(), 2u);
    // Fifty words take four blocks, indexes 0 to 63. Index 120 gives a null address here, where
    // GetBase would make room for it.
    EXPECT_EQ(at20.Advanced(100).Address(), nullptr) << "past the last block";

    cVMStackAcc found;
    found.SetFromAddress(stack, stack->GetBase(37));
    EXPECT_EQ(found.AbsoluteIndex(), 37);
    uint32_t elsewhere = 0;
    found.SetFromAddress(stack, &elsewhere);
    EXPECT_EQ(found.AbsoluteIndex(), 37) << "an address outside the stack leaves the position";
    found.SetFromAddress(stack, nullptr);
    EXPECT_TRUE(found.IsNull());
    EXPECT_EQ(found.AbsoluteIndex(), -1);
    EXPECT_EQ(cVMStackAcc::AtIndex(stack, -1).Address(), nullptr);
    cVMStack::Destroy(stack);
}

TEST_F(StackPools, ExhaustedPoolsMakeChunksAndDestroyedStacksReturnBlocksInChainOrder)
{
    // More call-stack blocks than one chunk of 256 holds.
    cVMStack* big = cVMStack::Create(1, 0, nullptr);
    // Index 2400 lies in the 301st block of eight words, so the 256 blocks of one chunk cannot be
    // enough.
    big->SetTop(8 * 300);
    *big->GetBase(8 * 300) = 1;
    cVMStack* small = cVMStack::Create(1, 0, nullptr);
    small->SetTop(20); // three blocks
    const uint32_t* lastBlock = small->GetBase(16);
    cVMStack::Destroy(small);
    // Blocks went back first to last, each to the head: the last one is handed out first.
    cVMStack* next = cVMStack::Create(1, 0, nullptr);
    EXPECT_EQ(next->GetBase(0), lastBlock);
    cVMStack::Destroy(next);
    cVMStack::Destroy(big);
}

// Word places come from a shift for power-of-two blocks and a division otherwise: both must name
// the same words through every way a position or a top is made.
TEST(StackWordPlaces, EveryBlockSizeNamesTheSameWords)
{
    const int defaultSize = g_poolBlockSize;
    // 16 and 1 are powers of two, 12 and 5 are not. With size 1 every word has a block of its own
    // and its place within the block is 0. The size is set before the pools are created and
    // changed again after they are destroyed.
    for (const int blockSize : {16, 12, 5, 1})
    {
        SCOPED_TRACE(blockSize);
        g_poolBlockSize = blockSize;
        CreateStackMemoryPool();
        cVMStack* stack = cVMStack::Create(0, 0, nullptr);
        cVMStack* other = cVMStack::Create(0, 0, nullptr);
        constexpr int kWords = 50;
        for (uint32_t word = 0; word < kWords; ++word)
        {
            stack->Push(word);
            other->Push(1000 + word);
        }
        for (int i = 0; i < kWords; ++i)
        {
            const cVMStackAcc at = cVMStackAcc::AtIndex(stack, i);
            ASSERT_EQ(at.Address(), stack->GetBase(i)) << i;
            EXPECT_EQ(*at.Address(), static_cast<uint32_t>(i));
            EXPECT_EQ(at.AbsoluteIndex(), i);
            EXPECT_EQ(stack->WordIfAttached(i), at.Address());
            EXPECT_EQ(at.AttachedWord(), at.Address());
            EXPECT_EQ(*cVMStackAcc::AtIndex(stack, 0).Advanced(i).Address(), static_cast<uint32_t>(i));
            // A position holding another stack's block names its own stack's word of that index.
            cVMStackAcc foreign = cVMStackAcc::AtIndex(other, i);
            foreign.stack = stack;
            EXPECT_EQ(foreign.AttachedWord(), at.Address());
        }
        // The tops must not rise: Push(77) overwrites the word at top + 1, and a later, higher top
        // would read 77 there instead of its own index. With size 16, the push after top 15 spoils
        // word 16, which has been checked already.
        for (const int top : {kWords - 1, blockSize, blockSize - 1, 0, -1})
        {
            stack->SetTopAttached(top);
            EXPECT_EQ(stack->GetTop(), top);
            if (top >= 0) EXPECT_EQ(stack->Top(), static_cast<uint32_t>(top));
            stack->SetTop(top);
            EXPECT_EQ(stack->GetTop(), top);
            stack->Push(77);
            EXPECT_EQ(*stack->GetBase(top + 1), 77u);
            stack->Pop();
        }
        cVMStack::Destroy(other);
        cVMStack::Destroy(stack);
        DestroyStackMemoryPool();
    }
    g_poolBlockSize = defaultSize;
}

TEST(StackPoolLife, PoolsCanBeCreatedAgainAfterShutDown)
{
    const int blocksPerChunk = g_poolNrBlocks;
    g_poolNrBlocks = 2;
    CreateStackMemoryPool();
    cVMStack* stack = cVMStack::Create(0, 0, nullptr);
    cVMStack::Destroy(stack);
    DestroyStackMemoryPool();
    // No free-list head may point into the freed chunks: a pool that runs dry makes a new chunk.
    CreateStackMemoryPool();
    // Counted after the pools are created again. Two of the three blocks needed come from the
    // chunk of two that is there, so the third accounts for the one extra chunk.
    const int chunks = StackPoolChunkCount();
    stack = cVMStack::Create(0, 0, nullptr);
    const int last = 3 * g_poolBlockSize - 1; // in the third block
    stack->SetTop(last);
    *stack->GetBase(last) = 1;
    EXPECT_EQ(StackPoolChunkCount(), chunks + 1);
    cVMStack::Destroy(stack);
    DestroyStackMemoryPool();
    g_poolNrBlocks = blocksPerChunk;
}
TEST(LinkVector, ElementsKeepTheirPlaceAcrossChunksInOrderAndOutOfOrder)
{
    cLinkVector<int> vector;
    EXPECT_EQ(vector.Element(0), nullptr);
    vector.AppendChunk(3);
    // An empty chunk adds no index: element 3 is the first of the chunk of two, and a lookup has
    // to step over the empty one.
    vector.AppendChunk(0);
    vector.AppendChunk(2);
    ASSERT_EQ(vector.Size(), 5);
    int* first = vector.Element(0);
    for (int i = 0; i < 5; ++i)
        *vector.Element(i) = i * 10;
    vector.AppendChunk(4);
    EXPECT_EQ(vector.Element(0), first) << "appending never moves elements";
    // Reading 4 and then 1 goes back to an earlier chunk, which a lookup that could just continue
    // forward from its last place would get wrong.
    EXPECT_EQ(*vector.Element(4), 40);
    EXPECT_EQ(*vector.Element(1), 10);
    EXPECT_EQ(*vector.Element(2), 20);
    EXPECT_EQ(*vector.Element(3), 30);
    EXPECT_EQ(vector.Element(9), nullptr);
    EXPECT_EQ(vector.Element(-1), nullptr);
}
} // namespace
