// The decal style script: DefineDecal(shader, shader2, ua, va, ub, vb, min, max, rotation, value)
// and SetDecalLife(seconds) for the last style.
#include "quorblet/decal_world.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/shader_manager.h"

#include "core/cmdline/whole_file.h"
#include "world/decal/decal_script.h"

#include <cmath>
#include <limits>

namespace
{
cWorldDecalManager* StyleScript(lua_State* L)
{
    return static_cast<cWorldDecalManager*>(DecalScriptSelf(L));
}

// A missing number reads as 0.
float Number(lua_State* L, int index)
{
    if (index > DecalScriptArguments(L)) return 0.0f;
    // Numbers a float cannot hold read as 0 too.
    const double value = lua_tonumber(L, index);
    return std::fabs(value) <= std::numeric_limits<float>::max() ? static_cast<float>(value) : 0.0f;
}

int Integer(lua_State* L, int index)
{
    const double value = Number(L, index);
    constexpr double limit = std::numeric_limits<int>::max();
    return value > -limit && value < limit ? static_cast<int>(value) : 0;
}

int Shader(lua_State* L, int index)
{
    const char* name = DecalScriptString(L, index, "DefineDecal needs two shader names");
    return shaderManager ? shaderManager->LoadShader(name) : -1;
}

int DefineDecal(lua_State* L)
{
    // Both names are checked before either shader is loaded, so an error leaves nothing behind.
    DecalScriptString(L, 2, "DefineDecal needs two shader names");
    const int shader = Shader(L, 1);
    const int second = Shader(L, 2);
    tWorldDecalStyle style{};
    style.style = {shader,       Number(L, 3), Number(L, 4), Number(L, 5),
                   Number(L, 6), Number(L, 7), Number(L, 8), Integer(L, 9)};
    style.secondShader = second;
    style.value = Integer(L, 10);
    style.life = -1.0f;
    StyleScript(L)->DefineStyle(style);
    return 0;
}

int SetDecalLife(lua_State* L)
{
    StyleScript(L)->SetLastStyleLife(Number(L, 1));
    return 0;
}

constexpr tDecalScriptFunction kStyleFunctions[] = {{"DefineDecal", DefineDecal},
                                                    {"SetDecalLife", SetDecalLife}};
} // namespace

int cWorldDecalManager::LoadDecalStylesBuffer(const char* text)
{
    const int ran = RunDecalScript("DecalManager", kStyleFunctions, 2, this, text);
    if (!ran) cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "DecalManager can't read decal styles\n");
    return ran;
}

void cWorldDecalManager::LoadDecalStyles(const char* path)
{
    if (!path || !*path) return;
    const cWholeFile file(path);
    LoadDecalStylesBuffer(file.Text());
}
