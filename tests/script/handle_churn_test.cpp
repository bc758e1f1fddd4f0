// Handle tables under churn: far more store/release cycles than the slots have generations, with
// stale handles held in the memory the table's scan reads.
#include "script_test_classes.h"

#include "quorblet/script_handle.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/script_words.h"

#include <algorithm>
#include <vector>

namespace test
{
namespace
{
// The "script memory" the tables below scan.
std::vector<uint32_t> g_heldWords;

void ScanHeldWords(const std::function<void(uint32_t)>& visit)
{
    for (const uint32_t word : g_heldWords)
        visit(word);
}

class HandleChurn : public ::testing::Test
{
protected:
    void TearDown() override { g_heldWords.clear(); }
};

TEST_F(HandleChurn, ATableNeverRunsDryAndHeldStaleHandlesStayDead)
{
    // 8 slots of 4,095 generations each: the old table ran dry after 32,760 cycles.
    cHandleTable<int> table(ScanHeldWords, 8);
    int value = 0;
    const tScrHandle held = table.Add(&value);
    table.Remove(held);
    g_heldWords.push_back(held);
    for (int cycle = 0; cycle < 1000000; ++cycle)
    {
        const tScrHandle handle = table.Add(&value);
        ASSERT_NE(handle, kNullHandle) << "ran dry at cycle " << cycle;
        ASSERT_NE(handle, held) << "a held stale handle came back at cycle " << cycle;
        ASSERT_EQ(table.Get(held), nullptr);
        table.Remove(handle);
    }
    EXPECT_EQ(table.GetLiveCount(), 0);
}

TEST_F(HandleChurn, LiveHandlesKeepTheirObjectsWhileTheRestChurn)
{
    cHandleTable<int> table(ScanHeldWords, 4);
    int kept[2] = {1, 2};
    const tScrHandle handles[2] = {table.Add(&kept[0]), table.Add(&kept[1])};
    int churned = 3;
    for (int cycle = 0; cycle < 100000; ++cycle)
    {
        const tScrHandle handle = table.Add(&churned);
        ASSERT_NE(handle, kNullHandle) << cycle;
        table.Remove(handle);
    }
    EXPECT_EQ(table.Get(handles[0]), &kept[0]);
    EXPECT_EQ(table.Get(handles[1]), &kept[1]);
    // Without a scan a spent table stays spent, as it always did.
    cHandleTable<int> unscanned(nullptr, 1);
    for (int cycle = 0; cycle < static_cast<int>(kHandleMaxGeneration); ++cycle)
        unscanned.Remove(unscanned.Add(&churned));
    EXPECT_EQ(unscanned.Add(&churned), kNullHandle);
}

class ScriptMemoryWords : public ScriptWorld
{
};

TEST_F(ScriptMemoryWords, TheScanReadsStacksScopesStaticsAndEngineVariables)
{
    cState* state = cState::Create(0, 64, 64, 4, 1);
    *state->m_data->GetBase(40) = 0xD47A0001;
    *state->m_call->GetBase(3) = 0xCA110002;
    state->m_scope->Add(tScopeEntry{0x5C0E0003, 0, SCOPE_STRING});
    cTestLamp lamp;
    lamp.m_count = 0x1A390004;
    g_lampStatic = 0x57A70005;
    std::vector<uint32_t> seen;
    ScrVisitScriptWords([&](uint32_t word) { seen.push_back(word); });
    for (const uint32_t word : {0xD47A0001u, 0xCA110002u, 0x5C0E0003u, 0x1A390004u, 0x57A70005u})
        EXPECT_NE(std::find(seen.begin(), seen.end(), word), seen.end()) << std::hex << word;
    state->m_scope->RemoveFast(0);
    g_lampStatic = 0;
    cState::Destroy(state);
}
} // namespace
} // namespace test
