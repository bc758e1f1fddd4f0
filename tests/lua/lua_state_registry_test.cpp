/*
 * Checks the registry of open Lua states through the log text of lua_dumpstates, and the memory
 * that states take through the debug system's allocation counter. The tests expect exact registry
 * positions starting at 0, so each test must close the states it opens.
 */
#include "quorblet/debug_system.h"
#include "quorblet/lua_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(LuaStateRegistry, ClosingMovesTheLastStateIntoTheGap)
{
    test::LogCapture log;
    lua_State* a = lua_open(256, "A");
    lua_State* b = lua_open(128, "B");
    lua_State* c = lua_open(0, "C");
    ASSERT_TRUE(a && b && c);
    // The positions were A 0, B 1 and C 2. Closing A moves C, the last one, to 0, while B stays at
    // 1.
    lua_close(a);
    // Discards what opening and closing may have logged, leaving just the dump to search.
    log.Clear();
    lua_dumpstates();
    const std::string text = log.Text();
    EXPECT_NE(text.find("LuaState[0] 'C' uses "), std::string::npos) << text;
    EXPECT_NE(text.find("LuaState[1] 'B' uses "), std::string::npos) << text;
    EXPECT_NE(text.find("*** LUA uses "), std::string::npos);
    lua_close(b);
    lua_close(c);
}

TEST(LuaStateRegistry, NamesAreCutOrDefaultedAndTheLastCloseEmptiesTheRegistry)
{
    test::LogCapture log;
    lua_State* longName = lua_open(128, std::string(40, 'n').c_str());
    lua_State* unnamed = lua_open(128, nullptr);
    lua_State* empty = lua_open(128, "");
    log.Clear();
    lua_dumpstates();
    // The quotes on both sides make this an exact length check: 40 letters are cut to 31.
    EXPECT_NE(log.Text().find("'" + std::string(31, 'n') + "'"), std::string::npos);
    EXPECT_NE(log.Text().find("LuaState[1] 'unknown'"), std::string::npos);
    EXPECT_NE(log.Text().find("LuaState[2] 'unknown'"), std::string::npos);

    log.Clear();
    lua_close(unnamed);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(log.Text().rfind("[UNKNOWN ] *** LUA 'unknown' USES FOR GC : ", 0), 0u) << log.Text();
    lua_close(longName);
    lua_close(empty);
    log.Clear();
    lua_dumpstates();
    EXPECT_EQ(log.Text(), "[UNKNOWN ] *** LUA uses 0 bytes (GC = 0k)\n");

    lua_State* again = lua_open(128, "again");
    log.Clear();
    lua_dumpstates();
    EXPECT_NE(log.Text().find("LuaState[0] 'again'"), std::string::npos);
    lua_close(again);
}

TEST(LuaStateRegistry, StatesTakeTheirMemoryFromTheTrackedHeap)
{
    test::LogCapture log;
    cDebugSystem::m_bInited = 1;
    const int before = cDebugSystem::m_nMallocAllocated;
    lua_State* L = lua_open(256, "Counted");
    ASSERT_NE(L, nullptr);
    const int opened = cDebugSystem::m_nMallocAllocated;
    EXPECT_GT(opened, before);
    ASSERT_EQ(lua_dostring(L, "t = {} for i = 1, 1000 do t[i] = i end"), 0);
    // A thousand table entries are expected to take more than 8 bytes each, hence the margin of
    // 8000.
    EXPECT_GT(cDebugSystem::m_nMallocAllocated, opened + 8000);
    ASSERT_EQ(lua_dostring(L, "t = nil"), 0);
    // Setting t to nil only drops the reference. The table's memory comes back when the collector
    // runs.
    lua_gc_allstates();
    EXPECT_LT(cDebugSystem::m_nMallocAllocated, opened + 8000);
    lua_close(L);
    cDebugSystem::m_bInited = 0;
    // Closing the state must give back everything it took, so the counter is compared exactly.
    EXPECT_EQ(cDebugSystem::m_nMallocAllocated, before);
}
} // namespace
