/*
 * Runs short Lua scripts in a fresh state for each test and checks result codes, error reports,
 * stack contents and value conversions through the C API. The fixture installs a C function as the
 * global that Lua calls with an error message, and that function appends what it sees to static
 * vectors. A test runs a script, then compares the returned code with those vectors, with the
 * stack or with a global read back. Tests that need another hook overwrite the same global, so the
 * vectors then stay as SetUp left them.
 */
#include "quorblet/lua_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A state with a "_ERRORMESSAGE" hook that records each message and where it was raised.
class LuaRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = lua_open(128, "test");
        // The vectors are static, because a C function called by Lua has no fixture object to
        // write to. They outlive each test, so records of an earlier test would be counted here if
        // they were not emptied.
        s_messages.clear();
        s_lines.clear();
        s_sources.clear();
        lua_register(L, LUA_ERRORMESSAGE, RecordError);
    }
    void TearDown() override { lua_close(L); }

    static int RecordError(lua_State* L)
    {
        // lua_tostring gives null for a value that is neither string nor number, and a std::string
        // must not be built from null.
        s_messages.emplace_back(lua_tostring(L, 1) ? lua_tostring(L, 1) : "(none)");
        lua_Debug ar;
        // The innermost Lua level with a line: where the script failed.
        for (int level = 0; lua_getstack(L, level, &ar); ++level)
        {
            // The hook itself is a C function without a current line, so the walk passes over it.
            // If no level has a line, nothing is stored, and s_lines can then be shorter than
            // s_messages.
            if (lua_getinfo(L, "lS", &ar) && ar.currentline > 0)
            {
                s_lines.push_back(ar.currentline);
                s_sources.emplace_back(ar.short_src);
                break;
            }
        }
        return 0;
    }

    // Pops what it pushed, so the stack height is unchanged. A global that is unset or not a
    // number reads as 0.
    double Global(const char* name)
    {
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    lua_State* L = nullptr;
    test::LogCapture log;
    static inline std::vector<std::string> s_messages;
    static inline std::vector<int> s_lines;
    static inline std::vector<std::string> s_sources;
};

TEST_F(LuaRun, ResultCodesAndTheErrorHook)
{
    const struct
    {
        const char* script;
        int code;
        size_t hookCalls;
    } cases[] = {
        {"x = 1 + 2", 0, 0},
        {"x = = 2", LUA_ERRSYNTAX, 1},
        {"local a = nil\n\nx = a.field", LUA_ERRRUN, 1},
        {"undefined_function()", LUA_ERRRUN, 1},
        {"\033Lua binary", LUA_ERRSYNTAX, 1},
    };
    for (const auto& c : cases)
    {
        // Emptied for each script, so that hookCalls counts the calls of that script alone.
        s_messages.clear();
        const int top = lua_gettop(L);
        EXPECT_EQ(lua_dostring(L, c.script), c.code) << c.script;
        EXPECT_EQ(s_messages.size(), c.hookCalls) << c.script;
        EXPECT_EQ(lua_gettop(L), top) << c.script;
    }
    // The first script set x to 3. The later ones that mention x fail before their assignment
    // takes place, so the value survives them.
    EXPECT_EQ(Global("x"), 3.0);
}

TEST_F(LuaRun, TheHookCanLocateARunTimeError)
{
    ASSERT_EQ(lua_dostring(L, "local a = 1\nlocal b\nx = b + a\n"), LUA_ERRRUN);
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_NE(s_messages[0].find("arithmetic"), std::string::npos) << s_messages[0];
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], 3);
    // A chunk run from a string is named after its own text, so the short source quotes the
    // script's first line.
    EXPECT_NE(s_sources[0].find("local a = 1"), std::string::npos) << s_sources[0];
}

TEST_F(LuaRun, AFailingHookGivesItsOwnCode)
{
    // Assigning the global from a script replaces the fixture's hook. Since the new hook raises an
    // error itself, its code takes the place of both the run-time and the syntax code below.
    ASSERT_EQ(lua_dostring(L, "function _ERRORMESSAGE(m) undefined_too() end"), 0);
    EXPECT_EQ(lua_dostring(L, "undefined()"), LUA_ERRERR);
    EXPECT_EQ(lua_dostring(L, "x = = 1"), LUA_ERRERR);
    // The state is still usable after a hook has failed.
    EXPECT_EQ(lua_dostring(L, "x = 5"), 0);
}

TEST_F(LuaRun, WithoutAHookErrorsOnlyReturnTheirCode)
{
    // Setting the global to nil removes the hook that SetUp registered.
    lua_pushnil(L);
    lua_setglobal(L, LUA_ERRORMESSAGE);
    EXPECT_EQ(lua_dostring(L, "undefined()"), LUA_ERRRUN);
    EXPECT_EQ(lua_dostring(L, "x ="), LUA_ERRSYNTAX);
}

TEST_F(LuaRun, ResultsOfAChunkStayOnTheStack)
{
    // The results begin at index 1 because the stack was empty, and the caller has to drop them.
    ASSERT_EQ(lua_dostring(L, "return 7, 'eight'"), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tonumber(L, 1), 7.0);
    EXPECT_STREQ(lua_tostring(L, 2), "eight");
    EXPECT_EQ(lua_strlen(L, 2), 5u);
    lua_settop(L, 0);
    const char chunk[] = "y = 4";
    // The size leaves out the terminating zero: the array has 6 bytes and the script 5.
    EXPECT_EQ(lua_dobuffer(L, chunk, sizeof chunk - 1, "chunk"), 0);
    EXPECT_EQ(Global("y"), 4.0);
}

TEST_F(LuaRun, NoStandardLibraryIsOpened)
{
    // Reading an unset global gives nil and raises no error, so the chunk succeeds and returns one
    // nil for each missing name.
    ASSERT_EQ(lua_dostring(L, "return print, string, io, os, require, loadstring, dofile, table, math"), 0);
    for (int i = 1; i <= lua_gettop(L); ++i)
        EXPECT_TRUE(lua_isnil(L, i)) << i;
}

int AddWithUpvalue(lua_State* L)
{
    // Arguments first, then the closure's upvalue at the top.
    const int top = lua_gettop(L);
    // For f(1, 2) with the upvalue 100 the stack holds three values, so top is 3 and the result is
    // 1 + 2 * 100 = 201.
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2) * lua_tonumber(L, top));
    return 1;
}

TEST_F(LuaRun, CClosuresFindTheirUpvaluesAfterTheirArguments)
{
    lua_pushnumber(L, 100);
    // The closure takes the pushed number off the stack as its one upvalue, and lua_setglobal then
    // takes the closure.
    lua_pushcclosure(L, AddWithUpvalue, 1);
    lua_setglobal(L, "f");
    ASSERT_EQ(lua_dostring(L, "r = f(1, 2)"), 0);
    EXPECT_EQ(Global("r"), 201.0);
    lua_getglobal(L, "f");
    EXPECT_TRUE(lua_iscfunction(L, -1));
    EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);
    lua_pop(L, 1);
}

// The levels above the hook, as the hook sees them: 1 is where the script failed.
std::vector<int> g_levelLines;
int RecordLevels(lua_State* L)
{
    lua_Debug ar;
    // A level that does not exist is stored as -1, so each call adds exactly two entries and their
    // order gives the level.
    for (int level = 1; level <= 2; ++level)
        g_levelLines.push_back(lua_getstack(L, level, &ar) && lua_getinfo(L, "l", &ar) ? ar.currentline : -1);
    return 0;
}

TEST_F(LuaRun, TheHookFindsTheFailingFunctionAtLevelOne)
{
    g_levelLines.clear();
    lua_register(L, LUA_ERRORMESSAGE, RecordLevels);
    ASSERT_EQ(lua_dostring(L, "function f()\n  local t\n  return t.x\nend\n\nf()\n"), LUA_ERRRUN);
    EXPECT_EQ(g_levelLines, (std::vector<int>{3, 6}));
}

int Raise(lua_State* L)
{
    // lua_error does not return, which is why no result count follows it.
    lua_error(L, lua_tonumber(L, 1) != 0 ? "raised by C" : nullptr);
}

TEST_F(LuaRun, LuaErrorFromCReachesTheHookOnlyWithAMessage)
{
    lua_register(L, "raise", Raise);
    EXPECT_EQ(lua_dostring(L, "raise(1)"), LUA_ERRRUN);
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0], "raised by C");
    // A null message still ends the script with the run-time code, but the hook is not called, so
    // the count stays at 1.
    EXPECT_EQ(lua_dostring(L, "raise(0)"), LUA_ERRRUN);
    EXPECT_EQ(s_messages.size(), 1u);
}

TEST_F(LuaRun, ProtectedCallOfAGlobalFunction)
{
    ASSERT_EQ(lua_dostring(L, "function twice(n) return n * 2 end function bad() return nil + 1 end"), 0);
    // The function goes on the stack before its arguments. The call removes them all and leaves
    // the requested number of results.
    lua_getglobal(L, "twice");
    lua_pushstring(L, "21"); // a numeric string is a number to the script
    ASSERT_EQ(lua_call(L, 1, 1), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 42.0);
    lua_pop(L, 1);
    lua_getglobal(L, "bad");
    EXPECT_EQ(lua_call(L, 0, 1), LUA_ERRRUN);
    // A failed call leaves nothing behind, even though one result was asked for.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRun, ValuesAsTheScriptsSeeThem)
{
    // Comparisons give the number 1 for true and nil for false, as this Lua has no boolean type.
    ASSERT_EQ(lua_dostring(L, "return '12.5', 3, nil, {}, 1 < 2, 2 < 1, 'word'"), 0);
    const struct
    {
        int type;
        int isNumber;
        double number;
        const char* text; // null: not a string
    } expected[] = {
        {LUA_TSTRING, 1, 12.5, "12.5"}, {LUA_TNUMBER, 1, 3.0, "3"}, {LUA_TNIL, 0, 0.0, nullptr},
        {LUA_TTABLE, 0, 0.0, nullptr},  {LUA_TNUMBER, 1, 1.0, "1"}, {LUA_TNIL, 0, 0.0, nullptr},
        {LUA_TSTRING, 0, 0.0, "word"},
    };
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i)
    {
        const auto& e = expected[i];
        // The type is read first, because lua_tostring turns a number on the stack into a string
        // in place.
        EXPECT_EQ(lua_type(L, i + 1), e.type) << i;
        EXPECT_EQ(lua_isnumber(L, i + 1), e.isNumber) << i;
        EXPECT_EQ(lua_tonumber(L, i + 1), e.number) << i;
        EXPECT_EQ(lua_isstring(L, i + 1), e.text ? 1 : 0) << i;
        EXPECT_EQ(lua_strlen(L, i + 1), e.text ? std::strlen(e.text) : 0u) << i;
        const char* text = lua_tostring(L, i + 1);
        EXPECT_EQ(text ? std::string(text) : "(null)", e.text ? e.text : "(null)") << i;
    }
    // Only seven values were returned, so index 20 lies above the top and has no type at all,
    // which differs from nil.
    EXPECT_EQ(lua_type(L, 20), LUA_TNONE);
    int value = 5;
    lua_pushusertag(L, &value, 3);
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    EXPECT_EQ(lua_touserdata(L, -1), &value);
}
} // namespace
