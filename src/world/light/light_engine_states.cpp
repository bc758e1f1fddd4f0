// Appearances of the static lights and their saved-game state.
#include "quorblet/light_engine.h"

#include "quorblet/debug_system.h"
#include "quorblet/light_appearance.h"
#include "quorblet/light_base.h"
#include "quorblet/log_channels.h"

#include "world/light/light_record.h"

using namespace light_record;

// Drives the changing appearances of static lights and packs their state for saved games.
// UpdateStaticLight is the shared step: it asks the appearance for the on state at m_fTime and
// toggles the light only if that differs, leaving lights of style 0 alone. The setters store an
// appearance and start time first and then call it, so the surfaces follow at once. Saved states
// carry no keys, so they fit only the same lights in the same order.
void cLightEngine::UpdateStaticLight(int key)
{
    cBaseStaticLight* light = GetStaticLight(key);
    if (!light || light->m_nStyle == 0) return;
    int on = light->IsOn() ? 1 : 0;
    tColor colour = light->m_color;
    m_pAppearance->UpdateParams(light->m_nAppearance, m_fTime, light->m_fAppearanceStart, colour, on);
    if (on != (light->IsOn() ? 1 : 0)) light->Toggle();
}

void cLightEngine::SetAppearance(int key, int appearance)
{
    cBaseStaticLight* light = GetStaticLight(key);
    if (!light || appearance < 0 || appearance >= m_pAppearance->GetStyleCount()) return;
    light->SetAppearance(appearance, m_fTime);
    UpdateStaticLight(key);
}

void cLightEngine::ResetLights()
{
    // The updates below must see the load time, as they do in Load; the clock returns to zero once
    // all lights are reset.
    m_fTime = LOAD_TIME;
    for (int key = 0; key < GetStaticLightsCount(); ++key)
    {
        cBaseStaticLight& light = *m_staticLights[size_t(key)];
        light.SetAppearance(light.m_nInitialAppearance, 0.0f);
        UpdateStaticLight(key);
    }
    m_fTime = 0.0f;
    // Gives back all dynamic slots, so indices handed out earlier are no longer valid.
    m_nDynamicLights = 0;
}

int cLightEngine::LoadApperanceScript(const char* path)
{
    return m_pAppearance->LoadScript(path);
}

int cLightEngine::GetAppearanceStyle(int appearance) const
{
    const int count = m_pAppearance->GetStyleCount();
    return appearance >= 0 && appearance < count ? m_pAppearance->GetStyle(appearance) : -1;
}

int cLightEngine::GetAppearanceStyle(int from, int to) const
{
    const int count = m_pAppearance->GetStyleCount();
    if (from < 0 || from >= count || to < 0 || to >= count) return -1;
    return m_pAppearance->GetStyle(from, to);
}

int cLightEngine::GetLightsStatesSize() const
{
    int size = 0;
    for (const auto& light : m_staticLights)
        if (light->GetSurfaceCount()) size += STATE_RECORD_SIZE;
    return size;
}

void cLightEngine::GetLightsStates(std::vector<unsigned char>& out) const
{
    out.assign(size_t(GetLightsStatesSize()), 0);
    unsigned char* at = out.data();
    for (const auto& light : m_staticLights)
    {
        if (!light->GetSurfaceCount()) continue;
        // One byte holds the appearance, so only 0 to 255 come back as written; the start time
        // follows directly at offset 1.
        at[0] = static_cast<unsigned char>(light->m_nAppearance & 0xFF);
        Put(at + 1, light->m_fAppearanceStart);
        at += STATE_RECORD_SIZE;
    }
}

int cLightEngine::SetLightsStates(const unsigned char* states, int size)
{
    // The exact size match is what keeps the loop within the buffer, and a mismatch changes no
    // light.
    if (!states || size != GetLightsStatesSize())
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_LIGHTENGINE,
                                "Saved light states of %d bytes do not fit this level\n", size);
        return 0;
    }
    const unsigned char* at = states;
    for (int key = 0; key < GetStaticLightsCount(); ++key)
    {
        cBaseStaticLight& light = *m_staticLights[size_t(key)];
        if (!light.GetSurfaceCount()) continue;
        light.SetAppearance(at[0], Get<float>(at + 1));
        at += STATE_RECORD_SIZE;
        UpdateStaticLight(key);
    }
    return 1;
}
