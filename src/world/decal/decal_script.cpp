// The room's script runner.
#include "world/decal/decal_script.h"

namespace
{
// Runs a script text in a fresh Lua state that is closed again before returning. Each registered
// function carries the target object as its upvalue, which the helpers find on top of the stack,
// after the arguments.
constexpr int kLuaStack = 256;

// Failures are reported by the caller with its own message.
int SwallowError(lua_State*)
{
    return 0;
}
} // namespace

int RunDecalScript(const char* stateName, const tDecalScriptFunction* functions, int count, void* self,
                   const char* text)
{
    if (!text) return 0;
    lua_State* L = lua_open(kLuaStack, stateName);
    if (!L) return 0;
    lua_register(L, LUA_ERRORMESSAGE, SwallowError);
    for (int i = 0; i < count; ++i)
    {
        lua_pushusertag(L, self, 0);
        lua_pushcclosure(L, functions[i].function, 1);
        lua_setglobal(L, functions[i].name);
    }
    const int result = lua_dostring(L, text);
    lua_close(L);
    return result == 0;
}

void* DecalScriptSelf(lua_State* L)
{
    return lua_touserdata(L, lua_gettop(L));
}

int DecalScriptArguments(lua_State* L)
{
    return lua_gettop(L) - 1;
}

const char* DecalScriptString(lua_State* L, int index, const char* function)
{
    // Numbers pass as strings too. lua_error does not return, so the conversion below runs only
    // for a valid argument.
    if (index > DecalScriptArguments(L) || !lua_isstring(L, index)) lua_error(L, function);
    return lua_tostring(L, index);
}
