// Running effect-script text in a script state. Each returns 1 on success; on failure, when a
// failure-text buffer (256 characters) is given, it says why.
#pragma once

#include <cstddef>

class cFile;
struct lua_State;

constexpr int FX_FAILURE_TEXT_SIZE = 256;

// Runs the text as one chunk.
int FXExecuteBuffer(lua_State* state, const char* text, size_t length, char* failure);
// Opens the path through the file manager, reads it whole and runs it.
int FXExecuteScript(lua_State* state, const char* path, char* failure);
// The same for an open file, from its current position to its end; the file stays open.
int FXExecuteScriptFile(cFile* file, lua_State* state, char* failure);
