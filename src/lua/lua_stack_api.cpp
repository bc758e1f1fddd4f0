// The engine's calls on a state's stack, globals and debug information, over the interpreter's.
#include "lua/lua51.h"

#include "lua/lua_error_hook.h"
#include "quorblet/lua_engine.h"

#include <cstring>

namespace
{
// Upvalues of a closure made by lua_pushcclosure: the function, the count, then the engine's own.
constexpr int kFunctionUpvalue = 1;
constexpr int kCountUpvalue = 2;
constexpr int kFirstOwnUpvalue = 3;

// Hands the closure's own upvalues to the function after its arguments.
int CallWithUpvaluesAfterArguments(lua_State* L)
{
    // The upvalue holds the bytes of the function pointer, not the pointer itself, so they are
    // copied out the same way lua_pushcclosure copied them in.
    lua_CFunction function;
    std::memcpy(&function, lua51::lua_touserdata(L, lua51::UpvalueIndex(kFunctionUpvalue)), sizeof function);
    const int count = static_cast<int>(lua51::lua_tointeger(L, lua51::UpvalueIndex(kCountUpvalue)));
    // Raises a Lua error when the stack cannot grow, before any push could run past its end.
    lua51::luaL_checkstack(L, count, "too many upvalues");
    // With two arguments and three upvalues, the function finds its upvalues at indices 3, 4 and
    // 5.
    for (int i = 0; i < count; ++i)
        lua51::lua_pushvalue(L, lua51::UpvalueIndex(kFirstOwnUpvalue + i));
    return function(L);
}

// The type test is needed because lua_toboolean alone is true for every value except nil and
// false.
bool IsTrueBoolean(lua_State* L, int index)
{
    return lua51::lua_type(L, index) == lua51::kTypeBoolean && lua51::lua_toboolean(L, index);
}

// True reads as the number 1, so as text it is "1".
constexpr char kTrueText[] = "1";

// Needs a frame filled by lua_getstack. "f" pushes the frame's function, which is popped again, so
// the stack ends as it was. A Lua function has no C pointer and so never matches.
bool IsHiddenFrame(lua_State* L, lua51::lua_Debug& frame)
{
    if (!lua51::lua_getinfo(L, "f", &frame)) return false;
    const bool hidden = lua51::lua_tocfunction(L, -1) == LuaReportThroughHook;
    lua51::lua_settop(L, -2);
    return hidden;
}

// The interpreter's level of the level-th frame the scripts see; -1 when there is none.
int InterpreterLevel(lua_State* L, int level)
{
    lua51::lua_Debug frame{};
    // Inside the script's hook, real level 0 is the hook, 1 is LuaReportThroughHook and 2 is where
    // the error arose. Asking for level 1 counts down at 0, skips 1 and returns 2.
    for (int real = 0; lua51::lua_getstack(L, real, &frame); ++real)
    {
        if (IsHiddenFrame(L, frame)) continue;
        if (level-- == 0) return real;
    }
    return -1;
}
} // namespace

int lua_gettop(lua_State* L)
{
    return lua51::lua_gettop(L);
}

void lua_settop(lua_State* L, int index)
{
    lua51::lua_settop(L, index);
}

// Scripts have no boolean type on this side: true is reported as a number and false as nil. The
// number and text calls below make the same exception for true, so the answers agree.
int lua_type(lua_State* L, int index)
{
    switch (lua51::lua_type(L, index))
    {
    case lua51::kTypeNone:
        return LUA_TNONE;
    case lua51::kTypeNil:
        return LUA_TNIL;
    case lua51::kTypeBoolean:
        return IsTrueBoolean(L, index) ? LUA_TNUMBER : LUA_TNIL;
    case lua51::kTypeNumber:
        return LUA_TNUMBER;
    case lua51::kTypeString:
        return LUA_TSTRING;
    case lua51::kTypeTable:
        return LUA_TTABLE;
    case lua51::kTypeFunction:
        return LUA_TFUNCTION;
    // Light and full userdata both land here, and so do threads.
    default:
        return LUA_TUSERDATA;
    }
}

int lua_isnumber(lua_State* L, int index)
{
    return IsTrueBoolean(L, index) || lua51::lua_isnumber(L, index);
}

int lua_isstring(lua_State* L, int index)
{
    return IsTrueBoolean(L, index) || lua51::lua_isstring(L, index);
}

int lua_iscfunction(lua_State* L, int index)
{
    return lua51::lua_iscfunction(L, index);
}

lua_Number lua_tonumber(lua_State* L, int index)
{
    return IsTrueBoolean(L, index) ? 1.0 : lua51::lua_tonumber(L, index);
}

// For true the text is a constant and the stack slot stays a boolean. A number is converted to a
// string in its slot, so calling this on a key during a table traversal can upset the traversal.
const char* lua_tostring(lua_State* L, int index)
{
    return IsTrueBoolean(L, index) ? kTrueText : lua51::lua_tolstring(L, index, nullptr);
}

// A value that is neither text nor number gives 0, since lua_tolstring returns null for it. The
// length counts embedded zero bytes, which strlen on the text would not.
size_t lua_strlen(lua_State* L, int index)
{
    if (IsTrueBoolean(L, index)) return sizeof kTrueText - 1;
    size_t length = 0;
    return lua51::lua_tolstring(L, index, &length) ? length : 0;
}

void* lua_touserdata(lua_State* L, int index)
{
    return lua51::lua_touserdata(L, index);
}

void lua_pushnil(lua_State* L)
{
    lua51::lua_pushnil(L);
}

void lua_pushnumber(lua_State* L, lua_Number n)
{
    lua51::lua_pushnumber(L, n);
}

void lua_pushstring(lua_State* L, const char* text)
{
    lua51::lua_pushstring(L, text);
}

void lua_pushlstring(lua_State* L, const char* text, size_t length)
{
    lua51::lua_pushlstring(L, text, length);
}

// The tag is dropped, so the same pointer pushed with two different tags gives equal values.
void lua_pushusertag(lua_State* L, void* pointer, int)
{
    lua51::lua_pushlightuserdata(L, pointer);
}

// Pops the n values on top and pushes the closure. With upvalues, the interpreter sees
// CallWithUpvaluesAfterArguments as the C function, not the one passed in. Two upvalues are taken
// for bookkeeping, and a C closure holds at most 255, so n may be at most 253.
void lua_pushcclosure(lua_State* L, lua_CFunction function, int n)
{
    if (n <= 0)
    {
        lua51::lua_pushcclosure(L, function, 0);
        return;
    }
    // Stack: v1 .. vn. Put the function and the count below them, then close over all.
    std::memcpy(lua51::lua_newuserdata(L, sizeof function), &function, sizeof function);
    lua51::lua_insert(L, -(n + 1));
    // For n = 2 the stack is now f v1 v2; the count goes on top and is moved to give f 2 v1 v2,
    // the order of the upvalue constants. The closure then takes 2 + 3 - 1 = 4 upvalues.
    lua51::lua_pushinteger(L, n);
    lua51::lua_insert(L, -(n + 1));
    lua51::lua_pushcclosure(L, CallWithUpvaluesAfterArguments, n + kFirstOwnUpvalue - 1);
}

void lua_getglobal(lua_State* L, const char* name)
{
    lua51::lua_getfield(L, lua51::kGlobalsIndex, name);
}

void lua_setglobal(lua_State* L, const char* name)
{
    lua51::lua_setfield(L, lua51::kGlobalsIndex, name);
}

int lua_getstack(lua_State* L, int level, lua_Debug* ar)
{
    const int real = level >= 0 ? InterpreterLevel(L, level) : -1;
    if (real < 0) return 0;
    ar->event = nullptr;
    // The interpreter's level is stored, not the one asked for, because lua_getinfo passes it
    // straight back to the interpreter. It is valid only while the same calls are active.
    ar->level = real;
    return 1;
}

// Looks the frame up afresh from the stored level, then copies only the groups whose letters are
// in the request; other fields of the record keep their old values.
int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar)
{
    lua51::lua_Debug info{};
    // ">..." asks about the function on top of the stack instead of a level.
    if (what[0] != '>' && !lua51::lua_getstack(L, ar->level, &info)) return 0;
    if (!lua51::lua_getinfo(L, what, &info)) return 0;
    if (std::strchr(what, 'S'))
    {
        ar->source = info.source;
        ar->what = info.what;
        ar->linedefined = info.linedefined;
        std::memcpy(ar->short_src, info.short_src, sizeof ar->short_src);
        // Keeps the text terminated even if the copy was cut at the size of the destination.
        ar->short_src[sizeof ar->short_src - 1] = '\0';
    }
    if (std::strchr(what, 'l')) ar->currentline = info.currentline;
    if (std::strchr(what, 'u')) ar->nups = info.nups;
    if (std::strchr(what, 'n'))
    {
        ar->name = info.name;
        ar->namewhat = info.namewhat;
    }
    return 1;
}
