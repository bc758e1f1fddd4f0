// The vocabulary of the Lua sound scripts, registered in the "SoundManager" state.
#pragma once

struct lua_State;
class cSoundEngine;

// Registers every script function (each a closure over the engine), the constants and the
// error handler "_ERRORMESSAGE".
void RegisterSoundScriptFunctions(lua_State* L, cSoundEngine* engine);
// Gain and Pitch: reads the value descriptions of the call into the sample's two values.
int SoundScriptValues(lua_State* L, const char* name, bool gain);
