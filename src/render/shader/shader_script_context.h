// The description objects current while a shader's script runs, the context checks every
// description function makes first, and the reading of function arguments. Shared by the files
// that register the script functions.
#pragma once

#include "quorblet/log_channels.h"
#include "quorblet/lua_engine.h"
#include "quorblet/shader_interface.h"

#include <memory>
#include <string>

constexpr int kShaderScriptChannel = LOG_CHANNEL_SHADERMAN;

// What a description function needs to be current.
enum : unsigned
{
    NEED_SCRIPT = 0x1,
    NEED_STATE = 0x2,
    NEED_PASS = 0x4,
    NEED_STAGE = 0x8,
    NEED_COLORGEN = 0x10,
    NEED_TEXTURE = 0x20,
    NEED_VERTEXDEF = 0x40,
    NEED_BLEND = 0x80,
    NEED_PIPELINE = 0x100,
};

// One description is filled at a time; these point into it.
struct tShaderLoadContext
{
    cShaderInterfaceScript* script = nullptr;
    cShaderInterfaceState* state = nullptr;
    cShaderInterfacePass* pass = nullptr;
    cShaderInterfaceStage* stage = nullptr;
    cShaderInterfaceColorGen* colorGen = nullptr;
    cShaderInterfaceTexture* texture = nullptr;
    cShaderInterfaceVertexDeformation* vertexDef = nullptr;
    cShaderInterfaceBlend* blend = nullptr;
    cShaderInterfacePipeline* pipeline = nullptr;
    // A pipeline block the script may not have: its stages, states and parameters go here and
    // are dropped with it, rather than into the pass around it.
    std::unique_ptr<cShaderInterfacePipeline> refusedPipeline;
    std::string shaderName;
    const char* function = "";
};

tShaderLoadContext& ShaderLoadContext();

// Names the running function and logs every missing context bit; true when none is missing.
bool EnterScriptFunction(const char* function, unsigned mask);
// Logs "'message' in function ..." for the running function.
void ScriptMessage(const char* message);

enum class tArgCheck
{
    EQUAL,
    AT_LEAST,
    AT_MOST,
};
// Logs a wrong argument count; true when the count is right.
bool CheckArgs(lua_State* L, int expected, tArgCheck check);
// Reads one function from the argument at pos; returns the position after it.
int ReadFunctionArg(lua_State* L, int pos, cShaderInterfaceFunction& function);
// Reads count functions from pos on; logs "Less parameters" and returns false when short.
bool ReadFunctionArgs(lua_State* L, int pos, cShaderInterfaceFunction* const* functions, int count);
