// The interpreter under the engine's Lua, kept in namespace lua51 so that its calls do not clash
// with the engine's own calls of the same names (quorblet/lua_engine.h). Include this header
// before lua_engine.h, and only in src/lua/.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Declared here first, so that both sets of calls share the one state type.
struct lua_State;

namespace lua51
{
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

// The interpreter's own numbers, saved before its macros are removed below.
constexpr int kRegistryIndex = LUA_REGISTRYINDEX;
constexpr int kGlobalsIndex = LUA_GLOBALSINDEX;
constexpr int kMultRet = LUA_MULTRET;
constexpr int kMinStack = LUA_MINSTACK;

constexpr int kOk = 0;
constexpr int kErrRun = LUA_ERRRUN;
constexpr int kErrSyntax = LUA_ERRSYNTAX;
constexpr int kErrMem = LUA_ERRMEM;
constexpr int kErrErr = LUA_ERRERR;
constexpr int kErrFile = LUA_ERRFILE;

constexpr int kTypeNone = LUA_TNONE;
constexpr int kTypeNil = LUA_TNIL;
constexpr int kTypeBoolean = LUA_TBOOLEAN;
constexpr int kTypeLightUserdata = LUA_TLIGHTUSERDATA;
constexpr int kTypeNumber = LUA_TNUMBER;
constexpr int kTypeString = LUA_TSTRING;
constexpr int kTypeTable = LUA_TTABLE;
constexpr int kTypeFunction = LUA_TFUNCTION;
constexpr int kTypeUserdata = LUA_TUSERDATA;
constexpr int kTypeThread = LUA_TTHREAD;

constexpr int kGcCollect = LUA_GCCOLLECT;
constexpr int kGcCount = LUA_GCCOUNT;
constexpr int kGcCountBytes = LUA_GCCOUNTB;

inline int UpvalueIndex(int i)
{
    return kGlobalsIndex - i;
}
} // namespace lua51

// The interpreter's macros would rewrite the engine's calls of the same names.
#undef LUA_MULTRET
#undef LUA_IDSIZE
#undef LUA_ERRRUN
#undef LUA_ERRSYNTAX
#undef LUA_ERRMEM
#undef LUA_ERRERR
#undef LUA_ERRFILE
#undef LUA_TNONE
#undef LUA_TNIL
#undef LUA_TBOOLEAN
#undef LUA_TLIGHTUSERDATA
#undef LUA_TNUMBER
#undef LUA_TSTRING
#undef LUA_TTABLE
#undef LUA_TFUNCTION
#undef LUA_TUSERDATA
#undef LUA_TTHREAD
#undef lua_pop
#undef lua_register
#undef lua_pushcfunction
#undef lua_strlen
#undef lua_isfunction
#undef lua_istable
#undef lua_isnil
#undef lua_setglobal
#undef lua_getglobal
#undef lua_tostring
#undef lua_open
#undef lua_getgccount
