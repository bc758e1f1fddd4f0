// cLightEngine: the level's static lights by key and the appearance clock.
#include "quorblet/light_engine.h"

#include "quorblet/decal_shadow_maps.h" // the engine's shadow maps, released with it
#include "quorblet/light_appearance.h"
#include "quorblet/light_dynamic.h"
#include "quorblet/light_kinds.h"

#include "world/light/static_light_grid.h"

#include <algorithm>

// Owns a level's static lights and a fixed pool of dynamic ones, and switches or queries them by
// key. Static lights are found by their index, and a key that matches none is ignored or answered
// with 0. SetMap clears the previous level's lights before it takes the new tree. The appearance
// styles are loaded once, at construction, and outlast a change of map.
cLightEngine* lightEngine = nullptr;

int cLightEngine::m_bUseVertexLight = 1;
int cLightEngine::m_bCastLights = 0;
int cLightEngine::m_bApproxDirectional = 1;
int cLightEngine::m_bDrawVertexLights = 0;
float cLightEngine::m_fDirmapDirectional = 0.25f;
float cLightEngine::m_fDirmapAmbiental = 0.5f;
float cLightEngine::m_fShadowDist = 10.0f;

namespace
{
constexpr int kCandidateCapacity = 5;
constexpr int kCandidateGrowStep = 16;
} // namespace

// Members are initialised in the order of their declaration, so m_ambient must be declared before
// m_nAmbient, which is packed from it.
cLightEngine::cLightEngine()
    : m_nAmbient(PackLightColor(m_ambient)), m_pAppearance(std::make_unique<cLightAppearance>()),
      m_pGrid(std::make_unique<cStaticLightGrid>()),
      m_litSurfaces(size_t(MAX_DYNAMIC_LIGHTS) * MAX_LIT_SURFACES),
      m_candidates(SortLightsCompare, kCandidateCapacity, kCandidateGrowStep)
{
    m_pAppearance->LoadBuiltInStyles();
    m_dynamicLights.reserve(MAX_DYNAMIC_LIGHTS);
    // The whole pool is created up front, so a dynamic light's address stays the same for the
    // engine's lifetime.
    for (int i = 0; i < MAX_DYNAMIC_LIGHTS; ++i)
        m_dynamicLights.push_back(std::make_unique<cDynamicLight>());
}

// Defined here, where the types held by unique_ptr are complete, as their deletion requires.
cLightEngine::~cLightEngine() = default;

void cLightEngine::SetMap(cBspTree* world)
{
    Free();
    m_ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    m_pWorld = world;
}

void cLightEngine::Free()
{
    m_staticLights.clear();
    // Rebuilt from the list just emptied, so this must come after the lights are cleared.
    m_pGrid->Build(m_staticLights, 0);
    m_nDirectional = 0;
    // Only the count is reset; the pooled lights themselves are neither destroyed nor cleared.
    m_nDynamicLights = 0;
}

cBaseStaticLight* cLightEngine::GetStaticLight(int key) const
{
    return key >= 0 && key < GetStaticLightsCount() ? m_staticLights[size_t(key)].get() : nullptr;
}

cDynamicLight* cLightEngine::GetDynamicLight(int index) const
{
    // Bounded by the pool's size and not by the number in use, so an idle light can be returned
    // too.
    return index >= 0 && index < MAX_DYNAMIC_LIGHTS ? m_dynamicLights[size_t(index)].get() : nullptr;
}

void cLightEngine::TurnOn(int key)
{
    if (cBaseStaticLight* light = GetStaticLight(key)) light->TurnOn();
}

void cLightEngine::TurnOff(int key)
{
    if (cBaseStaticLight* light = GetStaticLight(key)) light->TurnOff();
}

void cLightEngine::Toggle(int key)
{
    if (cBaseStaticLight* light = GetStaticLight(key)) light->Toggle();
}

int cLightEngine::IsOn(int key) const
{
    const cBaseStaticLight* light = GetStaticLight(key);
    return light ? light->IsOn() : 0;
}

int cLightEngine::GetStyle(int key) const
{
    const cBaseStaticLight* light = GetStaticLight(key);
    return light ? light->m_nStyle : 0;
}

int cLightEngine::GetLightState(int key) const
{
    // Key -1 always counts as on. Keys past the static lights run on into the dynamic pool: with
    // 40 static lights, key 42 is dynamic light 2. Such a key therefore changes meaning when the
    // number of static lights does.
    if (key == -1) return 1;
    if (const cBaseStaticLight* light = GetStaticLight(key)) return light->IsOn();
    const int dynamic = key - GetStaticLightsCount();
    return dynamic >= 0 && dynamic < MAX_DYNAMIC_LIGHTS ? m_dynamicLights[size_t(dynamic)]->m_nOn : 0;
}
