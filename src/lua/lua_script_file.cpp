// Running a text or a script file in a state as data the game cannot do without: a failing
// script is a fatal error.
#include "lua/lua51.h"

#include "core/cmdline/whole_file.h"
#include "quorblet/debug_system.h"
#include "quorblet/lua_engine.h"

namespace
{
// Runs script text, given directly or read from a file, and turns a nonzero run code into a logged
// message that raises an exception. EngLuaExecuteScript passes the file's text on to
// EngLuaExecuteBuffer, which returns 1 on success and 0 otherwise.
constexpr int kScriptChannel = LOG_CHANNEL_SCRIPT;
} // namespace

const char* EngLuaGetErrorMessage(int result)
{
    switch (result)
    {
    case LUA_ERRRUN:
        return "Error while running the chunk in script";
    case LUA_ERRFILE:
        return "Error opening file";
    case LUA_ERRSYNTAX:
        return "Syntax error during pre-compilation in script";
    case LUA_ERRMEM:
        return "Memory allocation error in script";
    case LUA_ERRERR:
        return "Error while running _ERRORMESSAGE in script";
    default:
        return "Unknown lua error";
    }
}

int EngLuaExecuteBuffer(lua_State* L, const char* text)
{
    if (!L || !text) return 0;
    const int top = lua_gettop(L);
    const int result = lua_dostring(L, text);
    // The chunk runs with LUA_MULTRET, so its results stay on the stack; with a top of 2, a chunk
    // returning three values leaves 5 and this goes back to 2.
    lua_settop(L, top);
    if (result == 0) return 1;
    cDebugSystem::EnableMsgStorage(1);
    cDebugSystem::SendPrefixToLog("Error", __FILE__, __LINE__, "ExecuteBuffer");
    cDebugSystem::SendToLogRaiseException(kScriptChannel, "%s", EngLuaGetErrorMessage(result));
    return 0;
}

int EngLuaExecuteScript(lua_State* L, const char* path)
{
    cWholeFile file(path);
    // No text gives 0 without any log entry here.
    if (!file.Text()) return 0;
    return EngLuaExecuteBuffer(L, file.Text());
}
