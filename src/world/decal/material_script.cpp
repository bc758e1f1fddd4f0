// The material script: DefineMaterial(name) and Set(key, value) on the last material.
#include "quorblet/decal_materials.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

#include "core/cmdline/whole_file.h"
#include "world/decal/decal_script.h"

namespace
{
// Connects the material script to the manager carried by each closure. DefineMaterial appends a
// material and Set changes the latest one, so the order of script calls matters.
cMaterialManager* MaterialScript(lua_State* L)
{
    return static_cast<cMaterialManager*>(DecalScriptSelf(L));
}

int DefineMaterial(lua_State* L)
{
    MaterialScript(L)->Define(DecalScriptString(L, 1, "DefineMaterial needs a name"));
    return 0;
}

int SetMaterialKey(lua_State* L)
{
    const char* key = DecalScriptString(L, 1, "Set needs a key and a value");
    // Both arguments are checked before the material is touched.
    MaterialScript(L)->SetOnLast(key, DecalScriptString(L, 2, "Set needs a key and a value"));
    return 0;
}

constexpr tDecalScriptFunction kMaterialFunctions[] = {{"DefineMaterial", DefineMaterial},
                                                       {"Set", SetMaterialKey}};
} // namespace

int cMaterialManager::LoadBuffer(const char* text)
{
    // Materials defined before a script error stay in the table.
    if (RunDecalScript("MaterialManager", kMaterialFunctions, 2, this, text)) return 1;
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "MaterialManager can't read materials\n");
    return 0;
}

int cMaterialManager::Init(const char* path)
{
    // A null or empty path returns 0 without logging, unlike a script that fails.
    if (!path || !*path) return 0;
    const cWholeFile file(path);
    return LoadBuffer(file.Text());
}
