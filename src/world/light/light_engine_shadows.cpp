// cLightEngine's shadow maps: the eight shaders, the slots handed out for the renderer lights
// chosen last, and both passes over the bound level.
#include "quorblet/light_engine.h"

#include "quorblet/decal_shadow_maps.h"
#include "quorblet/light_base.h"
#include "quorblet/light_dynamic.h"
#include "quorblet/render.h"
#include "quorblet/render_interface.h"

namespace
{
// Connects the engine to its shadow maps. GetShadowMaps creates them on first use and rebinds them
// when the world changes; calls that may need them go through it, while plain queries answer -1 or
// 0 if they do not exist yet. GetShadowsOnBound turns the lights of the last EnableLights call
// into shadow slots, so the lights must be chosen for the object first. SetShadowDrawCamera and
// DrawShadowsOnBound then work on those slots.
constexpr float kBaseStrength = 0.5f;
} // namespace

cShadowMaps& cLightEngine::GetShadowMaps()
{
    if (!m_pShadowMaps) m_pShadowMaps = std::make_unique<cShadowMaps>();
    // Read again on each call, so a changed shadow setting takes effect without rebuilding the
    // maps.
    if (renderInterface) m_pShadowMaps->SetShadowType(renderInterface->GetConfig().word[RCFG_SHADOW]);
    if (m_pShadowWorld != m_pWorld)
    {
        // The assignment releases the previous level while the maps may still point to it, so
        // SetLevel has to follow before they are used.
        m_pShadowLevel = m_pWorld ? MakeBspShadowLevel(*m_pWorld) : nullptr;
        m_pShadowWorld = m_pWorld;
        m_pShadowMaps->SetLevel(m_pShadowLevel.get());
    }
    return *m_pShadowMaps;
}

void cLightEngine::LoadShadowMapShaders()
{
    GetShadowMaps().LoadShadowMapShaders(m_nShadowMapRes);
}

void cLightEngine::DeleteShadowMapShaders()
{
    if (m_pShadowMaps) m_pShadowMaps->DeleteShadowMapShaders();
}

int cLightEngine::GetShadowMapShader(int index) const
{
    return m_pShadowMaps && index >= 0 && index < SHADOW_MAPS ? m_pShadowMaps->GetShader(index) : -1;
}

void cLightEngine::ReleaseAllShadowShaders()
{
    if (m_pShadowMaps) m_pShadowMaps->ReleaseAllShadowShaders();
}

int cLightEngine::GetShadowShader()
{
    return GetShadowMaps().GetShadowShader();
}

// A point or spot light's projection reaches as far as the light does.
int cLightEngine::GetShadowsOnBound(const tAABB& box)
{
    tShadowLight lights[MAX_RENDER_LIGHTS];
    for (int r = 0; r < m_nRenderLights; ++r)
    {
        const tRenderLightRecord& record = m_records[r];
        // The distance to the object is the fallback reach; it stays for directional lights and
        // when no light is found for the key.
        float reach = record.distance;
        if (record.kind != LIGHT_DIRECTIONAL && record.key >= 0)
        {
            // Negative for a static light's key. With 10 static lights, key 7 gives -3 and is
            // looked up as static, while key 12 gives dynamic light 2.
            const int dynamic = record.key - GetStaticLightsCount();
            if (const cBaseLight* light = dynamic < 0
                                              ? static_cast<const cBaseLight*>(GetStaticLight(record.key))
                                              : GetDynamicLight(dynamic))
                reach = light->m_fRange;
        }
        lights[r] = {record.kind, record.lightPosition, record.light.direction, reach};
    }
    return GetShadowMaps().GetShadowsOnBound(box, lights, m_nRenderLights);
}

int cLightEngine::GetNumShadows(int slot) const
{
    return m_pShadowMaps ? m_pShadowMaps->GetNumShadows(slot) : 0;
}

int cLightEngine::GetShadowShader(int slot, int projection) const
{
    return m_pShadowMaps ? m_pShadowMaps->GetShadowShader(slot, projection) : -1;
}

int cLightEngine::GetFirstShadowShader() const
{
    return GetShadowMapShader(0);
}

int cLightEngine::SetShadowDrawCamera(int slot, int projection, cRenderCamera& camera)
{
    return GetShadowMaps().SetShadowDrawCamera(slot, projection, camera);
}

// Slopes facing away from the sun (low direction-map values) get lighter shadows.
void cLightEngine::DrawShadowsOnBound(int slot, const void* caster)
{
    cShadowMaps& maps = GetShadowMaps();
    // The count is tested before GetSlot, so an empty or unknown slot is not read.
    if (GetNumShadows(slot) < 1 || !render) return;
    const tAABB& box = maps.GetSlot(slot).box;
    float strength = kBaseStrength;
    float value = 0.0f;
    // The strength runs from 0.2 at a map value of 0 to about 0.5 at 1, which matches the base
    // strength used where there is no terrain value.
    if (m_pTerrain &&
        m_pTerrain->GetDirMap(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.z + box.max.z), value))
        strength = value * 0.300003f + 0.2f;
    maps.DrawShadowsOnBound(slot, caster, strength,
                            {render->GetCameraPos(), render->GetCameraZAxis(), m_fShadowDist});
}
