// Runs one of the room's data scripts (materials, decal styles) in a state of its own whose
// functions are closures over the object they fill.
#pragma once

#include "quorblet/lua_engine.h"

struct tDecalScriptFunction
{
    const char* name;
    lua_CFunction function;
};

// 1 when the text ran through; 0 for a null text or a failing script (nothing logged here).
int RunDecalScript(const char* stateName, const tDecalScriptFunction* functions, int count, void* self,
                   const char* text);
// The object the running closure was made over (its upvalue, after the arguments).
void* DecalScriptSelf(lua_State* L);
// Number of arguments the script passed (the upvalue not counted).
int DecalScriptArguments(lua_State* L);
// Argument index as a string; a script error for nil or a table.
const char* DecalScriptString(lua_State* L, int index, const char* function);
