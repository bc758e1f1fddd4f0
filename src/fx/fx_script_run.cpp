// Running effect-script text: whole files read into one buffer, then run as one chunk.
#include "quorblet/fx_script_run.h"

#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/lua_engine.h"

#include <cstdio>
#include <vector>

namespace
{
// A null failure means the caller wants no message. Otherwise the buffer must hold
// FX_FAILURE_TEXT_SIZE bytes, to which longer text is cut, and format must take exactly one
// string.
void SetFailure(char* failure, const char* format, const char* text)
{
    if (failure) std::snprintf(failure, FX_FAILURE_TEXT_SIZE, format, text);
}

// Leaves the file open on success and failure alike; closing it is up to the caller.
int RunFile(cFile* file, lua_State* state, const char* name, char* failure)
{
    std::vector<char> text;
    if (!file->ReadRest(text))
    {
        SetFailure(failure, "FX Error while reading script file : '%s'\n", name);
        return 0;
    }
    return FXExecuteBuffer(state, text.data(), text.size(), failure);
}
} // namespace

int FXExecuteBuffer(lua_State* state, const char* text, size_t length, char* failure)
{
    if (!state || !text) return 0;
    const int top = lua_gettop(state);
    const int result = lua_dobuffer(state, text, length, nullptr);
    // Drops whatever the chunk left on the stack, so the caller finds it as before.
    lua_settop(state, top);
    // Lua reports success as 0, while these functions return 1 for it.
    if (result == 0) return 1;
    SetFailure(failure, "%s\n", EngLuaGetErrorMessage(result));
    return 0;
}

int FXExecuteScript(lua_State* state, const char* path, char* failure)
{
    cFile* file = fileManager && path ? fileManager->Open(path, FILE_MODE_READ) : nullptr;
    if (!file)
    {
        SetFailure(failure, "FX Error while opening script file : '%s'\n", path ? path : "");
        return 0;
    }
    // The result is kept so that the file is closed even when the script fails.
    const int ran = RunFile(file, state, path, failure);
    fileManager->Close(file);
    return ran;
}

int FXExecuteScriptFile(cFile* file, lua_State* state, char* failure)
{
    if (!file) return 0;
    return RunFile(file, state, "", failure);
}
