/*
 * Checks the engine's wrappers around Lua: the text for each error code, running a script found
 * through the file manager or given as a buffer, and the end of the program when a script fails.
 * Unlike the Lua calls beneath them, the wrappers return 1 for success and 0 when there is nothing
 * to run.
 */
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/lua_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
TEST(LuaScriptFile, ErrorMessages)
{
    // Codes without a text of their own, here 0 and 6, get the fallback text.
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {LUA_ERRRUN, "Error while running the chunk in script"},
        {LUA_ERRFILE, "Error opening file"},
        {LUA_ERRSYNTAX, "Syntax error during pre-compilation in script"},
        {LUA_ERRMEM, "Memory allocation error in script"},
        {LUA_ERRERR, "Error while running _ERRORMESSAGE in script"},
        {0, "Unknown lua error"},
        {6, "Unknown lua error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EngLuaGetErrorMessage(c.code), c.text) << c.code;
}

TEST(LuaScriptFile, RunsScriptsThroughTheFileManager)
{
    test::LogCapture log;
    test::TempDir dir;
    test::WriteWholeFile(dir.File("Setup.lua"), "answer = 6 * 7\r\nname = 'deep'\n");
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(dir.Path().c_str(), 0);

    lua_State* L = lua_open(256, "ScriptFile");
    // The file was written as Setup.lua, so this also shows that the lookup ignores case.
    EXPECT_EQ(EngLuaExecuteScript(L, "setup.LUA"), 1);
    lua_getglobal(L, "answer");
    EXPECT_EQ(lua_tonumber(L, -1), 42.0);
    lua_getglobal(L, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "deep");
    // Drops the two globals read above, so that the height check below sees only what the wrappers
    // leave.
    lua_settop(L, 0);

    EXPECT_EQ(EngLuaExecuteScript(L, "missing.lua"), 0);
    EXPECT_EQ(EngLuaExecuteBuffer(L, "return 1, 2"), 1);
    // The buffer returned two values, and the wrapper has removed them.
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(EngLuaExecuteBuffer(nullptr, "x = 1"), 0);
    EXPECT_EQ(EngLuaExecuteBuffer(L, nullptr), 0);
    lua_close(L);
    cDebugSystem::CallShutdownFunctions();
}

TEST(LuaScriptFileDeathTest, AFailingScriptIsFatal)
{
    // The statement runs in a child process, whose standard error is matched against the text,
    // hence the redirection of standard output.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            lua_State* L = lua_open(128, "Fatal");
            EngLuaExecuteBuffer(L, "x = = 1");
        },
        ::testing::ExitedWithCode(255), "Syntax error during pre-compilation in script");
}
} // namespace
