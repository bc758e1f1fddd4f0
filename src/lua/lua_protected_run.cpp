// Running text and calling functions in a state: every run is protected, its failure reaches the
// script's "_ERRORMESSAGE" hook at the point of the error and comes back as a result code.
#include "lua/lua51.h"

#include "lua/lua_error_hook.h"
#include "quorblet/lua_engine.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Error objects of our own: lua_error without a message, and a hook that failed.
char g_noMessage;
char g_hookFailed;

constexpr char kBinaryChunkMark = '\033';
constexpr char kBinaryChunkRefused[] = "precompiled chunks are not accepted";

// The result code of a failed run whose error object is on top of the stack.
int ResultCode(lua_State* L, int status)
{
    if (lua51::lua_touserdata(L, -1) == &g_hookFailed) return LUA_ERRERR;
    switch (status)
    {
    case lua51::kErrSyntax:
        return LUA_ERRSYNTAX;
    case lua51::kErrMem:
        return LUA_ERRMEM;
    case lua51::kErrErr:
        return LUA_ERRERR;
    case lua51::kErrFile:
        return LUA_ERRFILE;
    default:
        return LUA_ERRRUN;
    }
}

// A chunk that did not compile: the hook hears of it too, then the message goes.
int ReportCompileFailure(lua_State* L, int status)
{
    if (status == lua51::kErrSyntax)
    {
        lua51::lua_pushcclosure(L, LuaReportThroughHook, 0);
        lua51::lua_insert(L, -2);
        if (lua51::lua_pcall(L, 1, 1, 0) != lua51::kOk) status = lua51::kErrErr;
    }
    const int code = ResultCode(L, status);
    lua51::lua_settop(L, -2);
    return code;
}

int Compile(lua_State* L, const char* buffer, size_t size, const char* name)
{
    // Binary chunks bypass every check of the compiler and can break the interpreter.
    if (size > 0 && buffer[0] == kBinaryChunkMark)
    {
        lua51::lua_pushstring(L, kBinaryChunkRefused);
        return lua51::kErrSyntax;
    }
    return lua51::luaL_loadbuffer(L, buffer, size, name);
}
} // namespace

// The hook runs protected itself, so a broken hook is reported once instead of failing
// recursively.
int LuaReportThroughHook(lua_State* L)
{
    if (lua51::lua_touserdata(L, 1) == &g_noMessage) return 1;
    lua51::lua_getfield(L, lua51::kGlobalsIndex, LUA_ERRORMESSAGE);
    if (lua51::lua_type(L, -1) != lua51::kTypeFunction)
    {
        lua51::lua_settop(L, 1);
        return 1;
    }
    lua51::lua_pushvalue(L, 1);
    if (lua51::lua_pcall(L, 1, 0, 0) != lua51::kOk)
    {
        lua51::lua_pushlightuserdata(L, &g_hookFailed);
        return 1;
    }
    lua51::lua_settop(L, 1);
    return 1;
}

int lua_call(lua_State* L, int nargs, int nresults)
{
    const int function = lua51::lua_gettop(L) - nargs;
    lua51::lua_pushcclosure(L, LuaReportThroughHook, 0);
    lua51::lua_insert(L, function);
    const int status = lua51::lua_pcall(L, nargs, nresults, function);
    int code = 0;
    if (status != lua51::kOk)
    {
        code = ResultCode(L, status);
        lua51::lua_settop(L, -2);
    }
    lua51::lua_remove(L, function);
    return code;
}

int lua_dobuffer(lua_State* L, const char* buffer, size_t size, const char* name)
{
    if (!L || !buffer) return LUA_ERRRUN;
    const int status = Compile(L, buffer, size, name ? name : "?");
    if (status != lua51::kOk) return ReportCompileFailure(L, status);
    return lua_call(L, 0, LUA_MULTRET);
}

int lua_dostring(lua_State* L, const char* text)
{
    if (!text) return LUA_ERRRUN;
    return lua_dobuffer(L, text, std::strlen(text), text);
}

void lua_error(lua_State* L, const char* message)
{
    if (message)
        lua51::lua_pushstring(L, message);
    else
        lua51::lua_pushlightuserdata(L, &g_noMessage);
    lua51::lua_error(L);
    std::abort(); // not reached: the interpreter unwinds to the protected run
}
