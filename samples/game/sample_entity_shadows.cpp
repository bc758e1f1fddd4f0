// The sample's switch for entity shadows over the light engine's shadow maps.
#include "sample_entity_shadows.h"

#include "quorblet/console.h"
#include "quorblet/entity_shadows.h"
#include "quorblet/light_engine.h"
#include "quorblet/obj_entity.h"
#include "quorblet/shader_manager.h"

namespace
{
int g_intoShadow = -1;
cObjEntity* g_caster = nullptr;
uint32_t g_casterFlags = 0; // its render flags before the switch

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

void Switch(int on)
{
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

void SampleEntityShadowsStart(cObjEntity* caster)
{
    g_caster = caster;
    if (console) console->AddStaticFunc("entityshadows", Switch);
}

void SampleEntityShadowsStop()
{
    if (console) console->RemoveSlot("entityshadows");
    TurnOff();
    g_caster = nullptr;
}
