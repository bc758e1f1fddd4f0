// The sample's switch for entity shadows over the light engine's shadow maps.
#include "sample_entity_shadows.h"

#include "sample_arguments.h"

#include "quorblet/console.h"
#include "quorblet/entity_shadows.h"
#include "quorblet/light_engine.h"
#include "quorblet/obj_entity.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"

#include <filesystem>
#include <vector>

namespace
{
// The shadow-map shaders fade each map along its light with this texture's alpha (u from the
// light's side of the box to the end of its reach); the level's textures made "Textures".
constexpr const char* kFadeTexture = "Textures/ShdBackPrj_X5.tga";
constexpr int kFadeSize = 64;
int g_intoShadow = -1;
cObjEntity* g_caster = nullptr;
uint32_t g_casterFlags = 0; // its render flags before the switch

void WriteFadeTexture(const std::string& dataFolder)
{
    std::vector<uint32_t> texels(size_t(kFadeSize) * 2);
    for (int u = 0; u < kFadeSize; ++u)
    {
        const auto alpha = uint32_t(255 * (kFadeSize - 1 - u) / (kFadeSize - 1));
        texels[size_t(u)] = texels[size_t(kFadeSize + u)] = alpha << 24 | 0xFFFFFFu;
    }
    const std::filesystem::path path = std::filesystem::path(dataFolder) / kFadeTexture;
    cTexture::SaveTga(path.string().c_str(), kFadeSize, 2, texels.data());
}

void TurnOff()
{
    // The caster's flags are ours to restore only while the switch is on.
    if (g_caster && GetEntityShadows())
    {
        g_caster->ClearRFlags((ENTITY_RFLAG_SHADOW | ENTITY_RFLAG_LIT) & ~g_casterFlags);
        g_caster->LinkToLevel();
    }
    SetEntityShadows(nullptr);
    if (lightEngine) lightEngine->SetRenderIntoShadowShader(-1);
    if (g_intoShadow != -1 && shaderManager) shaderManager->DeleteShader(g_intoShadow);
    g_intoShadow = -1;
}

void Switch(const char* word)
{
    int on = 0;
    if (!sample_arguments::ReadSwitch("entityshadows", word, on)) return;
    if (!on)
    {
        TurnOff();
        if (console) console->Print("entity shadows off");
        return;
    }
    if (!lightEngine || !shaderManager)
    {
        if (console) console->Print("entity shadows: no light engine");
        return;
    }
    if (g_intoShadow == -1) g_intoShadow = shaderManager->LoadShader("LightEngine_DynamicRenderIntoShadow");
    lightEngine->SetRenderIntoShadowShader(g_intoShadow);
    if (g_caster && !GetEntityShadows()) g_casterFlags = g_caster->GetRFlags();
    SetEntityShadows(LightEngineEntityShadows());
    if (g_caster)
    {
        // Only lit entities flagged to cast are drawn into the maps; the links keep the flags.
        g_caster->SetRFlags(ENTITY_RFLAG_SHADOW | ENTITY_RFLAG_LIT);
        g_caster->LinkToLevel();
    }
    if (console) console->Print("entity shadows on");
}
} // namespace

void SampleEntityShadowsStart(const std::string& dataFolder, cObjEntity* caster)
{
    WriteFadeTexture(dataFolder);
    g_caster = caster;
    if (console) console->AddStaticFunc("entityshadows", Switch);
}

void SampleEntityShadowsStop()
{
    if (console) console->RemoveSlot("entityshadows");
    TurnOff();
    g_caster = nullptr;
}
