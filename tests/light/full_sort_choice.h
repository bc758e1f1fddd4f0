// The plain way to choose an object's renderer lights: weigh every light, sort them all, keep the
// directional lights and then the four best candidates, each filled into its slot as the light
// engine fills it. The reference of the light tests and the peer of the light benchmark.
#pragma once

#include "quorblet/light_dynamic.h"
#include "quorblet/light_engine.h"
#include "quorblet/light_kinds.h"

#include <algorithm>
#include <vector>

namespace test
{
class cFullSortChoice
{
public:
    // The keys chosen for the box, in slot order, written into keys; their count.
    int Choose(cLightEngine& engine, const tAABB& box, int* keys)
    {
        const tVect3 centre = 0.5f * (box.min + box.max);
        const int statics = engine.GetStaticLightsCount(), directional = engine.GetDirectionalCount();
        int count = 0;
        for (int d = 0; d < directional && count < cLightEngine::MAX_RENDER_LIGHTS; ++d)
        {
            engine.GetStaticLight(d)->GetLight(m_slots[count]);
            keys[count++] = d;
        }
        m_ranked.clear();
        for (int key = directional; key < statics; ++key)
        {
            const cBaseStaticLight& light = *engine.GetStaticLight(key);
            const float w = light.GetAttenuationSq(centre);
            if (light.IsOn() && w < 1.0f) m_ranked.push_back({key, w});
        }
        for (int i = 0; i < engine.GetDynamicLights(); ++i)
        {
            const cDynamicLight& light = *engine.GetDynamicLight(i);
            if (light.m_reach.Touch(box))
                m_ranked.push_back({statics + i, VectLenSquared(centre - light.m_vPosition) /
                                                     (light.m_fRange * light.m_fRange)});
        }
        std::sort(m_ranked.begin(), m_ranked.end(),
                  [](const auto& a, const auto& b) { return a.weight < b.weight; });
        // Only the four best are candidates; those the approximation turns away leave no slot.
        for (size_t c = 0; c < m_ranked.size() && c < cLightEngine::MAX_RENDER_LIGHTS; ++c)
        {
            if (count >= cLightEngine::MAX_RENDER_LIGHTS) break;
            const int key = m_ranked[c].key;
            cBaseLight& light = key < statics ? static_cast<cBaseLight&>(*engine.GetStaticLight(key))
                                              : *engine.GetDynamicLight(key - statics);
            if (!Fill(light, centre, m_slots[count])) continue;
            keys[count++] = key;
        }
        return count;
    }

private:
    static bool Fill(cBaseLight& light, const tVect3& centre, tRenderLight& slot)
    {
        if (!cLightEngine::m_bApproxDirectional)
        {
            light.GetLight(slot);
            return true;
        }
        tVect3 point = centre;
        tColor colour = slot.diffuse;
        if (light.GetDirectional(point, slot.direction, colour) <= 0.0f) return false;
        slot.type = RENDER_LIGHT_DIRECTIONAL;
        slot.position = centre;
        slot.diffuse = colour;
        return true;
    }

    std::vector<cLightEngine::tCandidate> m_ranked;
    tRenderLight m_slots[cLightEngine::MAX_RENDER_LIGHTS]{};
};
} // namespace test
