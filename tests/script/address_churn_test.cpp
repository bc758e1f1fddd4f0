// Address words under churn: many owners at once, owners coming and going far past any fixed id
// count, stacks far past 2^16 words, and a recursion that needs them.
#include "script_test_classes.h"
#include "vm_assembler.h"

#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_state.h"
#include "support/test_support.h"

#include <vector>

namespace test
{
namespace
{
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
    cState* holder = MakeContext();
    cState* gone = MakeContext();
    const tScrAddress stale = ScrStackAddress(gone, 0);
    *holder->m_data->GetBase(5) = stale;
    cState::Destroy(gone);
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
    ASSERT_NE(state->m_data->GetBase(deep), nullptr);
    const tScrAddress far = ScrStackAddress(state, deep);
    ASSERT_NE(far, kNullAddress);
    const uint32_t values[2] = {0xA11CE, 0xB0B};
    ASSERT_EQ(ScrAddressWrite(early, &values[0], 4), SCR_ADDR_OK) << "an address made before the growth";
    ASSERT_EQ(ScrAddressWrite(far, &values[1], 4), SCR_ADDR_OK);
    EXPECT_EQ(*state->m_data->GetBase(7), values[0]);
    EXPECT_EQ(*state->m_data->GetBase(deep), values[1]);
    EXPECT_EQ(ScrAddressAdvance(early, deep - 7), far) << "advancing an old word reaches the same word";
    state->SetFramePosWord(early);
    EXPECT_EQ(state->m_framePos.AbsoluteIndex(), 7);
    cState::Destroy(state);
    eScrAddressFault fault;
    ReadWord(early, fault);
    EXPECT_EQ(fault, SCR_ADDR_STALE) << "every range of the context dies with it";
}

enum
{
    SYS_JMP_FALSE = 2,
    SYS_MOVE_RESULTS = 4,
    SYS_CALL_VIRTUAL = 36,
    SYS_ENTER_SCOPE_SAVE_FRAME = 51,
    SYS_LEAVE_SCOPE_RESTORE_FRAME = 52,
    SYS_ENTER_SCOPE = 53,
    SLT_LOCAL_INT = 30,
    MAT_ADD_INT = 7,
    MAT_SUB_INT = 16,
    BIN_LT_INT = 45,
};

class DeepRecursion : public VirtualMachine
{
};

TEST_F(DeepRecursion, TwentyThousandNestedCallsReturn)
{
    // sum(n) = n < 1 ? n : n + sum(n - 1): each call keeps several data and call words, so the
    // stacks pass 2^16 words long before the deepest call.
    const uint32_t n = 20000;
    const uint32_t table = ScrFncTableWord(m_vm->GetClassCount(), -1);
    const int file = m_vm->GetFileCount();
    cAsm program;
    program.Push(0).Push(table).Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Push(n);
    program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Stop();
    const int sum = program.Here();
    program.Sys(SYS_ENTER_SCOPE).Slt(SLT_LOCAL_INT, 0).Push(1).Bin(BIN_LT_INT);
    program.Sys(SYS_JMP_FALSE, ScrIp(file, sum + 7));
    program.Slt(SLT_LOCAL_INT, 0).Sys(SYS_MOVE_RESULTS);
    program.Slt(SLT_LOCAL_INT, 0);
    program.Sys(SYS_ENTER_SCOPE_SAVE_FRAME).Slt(SLT_LOCAL_INT, 0).Push(1).Mat(MAT_SUB_INT);
    program.Sys(SYS_CALL_VIRTUAL, 1).Sys(SYS_LEAVE_SCOPE_RESTORE_FRAME).Mat(MAT_ADD_INT);
    program.Sys(SYS_MOVE_RESULTS);
    cScrClass* math = cScrClass::Create("cMath", "none", 2, CORE_FUNCTION_COUNT);
    math->fncEntryTable[1] = tScrEntry{static_cast<int>(ScrIp(file, sum)), 1, 0};
    m_vm->AddClass(math);
    LogCapture log;
    EXPECT_EQ(Run(program), (std::vector<uint32_t>{0, table, n * (n + 1) / 2}));
    EXPECT_EQ(log.Text().find("OVERFLOW"), std::string::npos) << log.Text().substr(0, 200);
    EXPECT_GT(m_vm->GetMachineState()->m_call->GetCapacity(), 1 << 16);
}
} // namespace
} // namespace test
