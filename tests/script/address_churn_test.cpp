// Address words under churn: many owners at once, owners coming and going far past any fixed id
// count, and stacks far past 2^16 words.
#include "script_test_classes.h"

#include "quorblet/script_address.h"
#include "quorblet/script_state.h"
#include "support/test_support.h"

#include <vector>

namespace test
{
namespace
{
// Address words are 32-bit values that name a slot in a context's stack, and these tests check
// that such a word reaches its own slot or reports a fault, but never someone else's. Each test
// makes contexts here, takes words with ScrStackAddress and compares access through the word with
// access through GetBase. The address space is shared by all contexts, so its limit has to be
// reset after each test.
cState* MakeContext()
{
    return cState::Create(0, 16, 16, 4, 1);
}

uint32_t ReadWord(tScrAddress address, eScrAddressFault& fault)
{
    uint32_t word = 0;
    fault = ScrAddressRead(address, &word, 4);
    return word;
}

class AddressChurn : public ScriptWorld
{
protected:
    // The limit is global, so the tiny space one test sets must not reach the next.
    void TearDown() override
    {
        ScrLimitStackAddressSpace(0);
        ScriptWorld::TearDown();
    }
};

TEST_F(AddressChurn, TwentyThousandContextsEachNameTheirOwnWords)
{
    LogCapture log;
    std::vector<cState*> contexts;
    std::vector<tScrAddress> words;
    for (uint32_t i = 0; i < 20000; ++i)
    {
        contexts.push_back(MakeContext());
        words.push_back(ScrStackAddress(contexts.back(), 3));
        ASSERT_NE(words.back(), kNullAddress) << i;
        ASSERT_EQ(ScrAddressWrite(words.back(), &i, 4), SCR_ADDR_OK) << i;
    }
    // Checked only after all contexts exist: had two shared a slot, the earlier one would now hold
    // the later one's index.
    for (uint32_t i = 0; i < contexts.size(); ++i)
    {
        EXPECT_EQ(*contexts[i]->m_data->GetBase(3), i);
        eScrAddressFault fault;
        EXPECT_EQ(ReadWord(words[i], fault), i);
    }
    for (cState*& context : contexts)
        cState::Destroy(context);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(AddressChurn, AStaleWordInScriptMemoryNeverNamesALaterOwner)
{
    // A space of 64 pages: every few dozen owners the sweep must free pages for the next ones.
    ScrLimitStackAddressSpace(64 * 256);
    // The holder keeps the stale word in its own stack, and that copy is what must stop the sweep
    // from giving the page away.
    cState* holder = MakeContext();
    cState* gone = MakeContext();
    const tScrAddress stale = ScrStackAddress(gone, 0);
    *holder->m_data->GetBase(5) = stale;
    cState::Destroy(gone);
    // Even at one page per owner, 64 pages serve 100000 owners only if each is reused over 1500
    // times on average.
    for (int i = 0; i < 100000; ++i)
    {
        cState* next = MakeContext();
        *next->m_data->GetBase(0) = 0x5EC12E7;
        const tScrAddress own = ScrStackAddress(next, 0);
        ASSERT_NE(own, kNullAddress) << "the space ran out at owner " << i;
        ASSERT_NE(own, stale) << i;
        eScrAddressFault fault;
        ReadWord(stale, fault);
        ASSERT_EQ(fault, SCR_ADDR_STALE) << i;
        cState::Destroy(next);
    }
    // Once no word names it, its page comes back.
    *holder->m_data->GetBase(5) = 0;
    // These contexts stay alive so that no page is handed out twice; the released page must then
    // turn up within 64 tries.
    std::vector<cState*> contexts;
    bool reused = false;
    for (int i = 0; i < 64 && !reused; ++i)
    {
        contexts.push_back(MakeContext());
        reused = ScrStackAddress(contexts.back(), 0) == stale;
    }
    EXPECT_TRUE(reused);
    for (cState*& context : contexts)
        cState::Destroy(context);
    cState::Destroy(holder);
}

TEST_F(AddressChurn, AStackGrowsFarPastSixteenBitsAndEarlierWordsStayValid)
{
    cState* state = MakeContext();
    const tScrAddress early = ScrStackAddress(state, 7);
    const int deep = 3000000;
    // Asking for the base of a deep slot makes the stack grow, so the word for it is taken only
    // afterwards.
    ASSERT_NE(state->m_data->GetBase(deep), nullptr);
    const tScrAddress far = ScrStackAddress(state, deep);
    ASSERT_NE(far, kNullAddress);
    const uint32_t values[2] = {0xA11CE, 0xB0B};
    ASSERT_EQ(ScrAddressWrite(early, &values[0], 4), SCR_ADDR_OK) << "an address made before the growth";
    ASSERT_EQ(ScrAddressWrite(far, &values[1], 4), SCR_ADDR_OK);
    EXPECT_EQ(*state->m_data->GetBase(7), values[0]);
    EXPECT_EQ(*state->m_data->GetBase(deep), values[1]);
    // 7 plus 2999993 is 3000000, a distance that does not fit in 16 bits.
    EXPECT_EQ(ScrAddressAdvance(early, deep - 7), far) << "advancing an old word reaches the same word";
    state->SetFramePosWord(early);
    EXPECT_EQ(state->m_framePos.AbsoluteIndex(), 7);
    cState::Destroy(state);
    eScrAddressFault fault;
    ReadWord(early, fault);
    EXPECT_EQ(fault, SCR_ADDR_STALE) << "every range of the context dies with it";
}
} // namespace
} // namespace test
