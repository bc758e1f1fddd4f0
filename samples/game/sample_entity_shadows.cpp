// The sample's switch for entity shadows over the light engine's shadow maps.
#include "sample_entity_shadows.h"

#include "quorblet/console.h"
#include "quorblet/entity_shadows.h"
#include "quorblet/light_engine.h"
#include "quorblet/shader_manager.h"

namespace
{
int g_intoShadow = -1;

void TurnOff()
{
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
    SetEntityShadows(LightEngineEntityShadows());
    if (console) console->Print("entity shadows on");
}
} // namespace

void SampleEntityShadowsStart()
{
    if (console) console->AddStaticFunc("entityshadows", Switch);
}

void SampleEntityShadowsStop()
{
    if (console) console->RemoveSlot("entityshadows");
    TurnOff();
}
