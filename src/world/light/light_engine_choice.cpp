// Choosing up to four renderer lights for an object drawn with vertex lighting: the directional
// lights first, then the strongest candidates around the object's box, by the smallest weight.
#include "quorblet/light_engine.h"

#include "quorblet/light_dynamic.h"
#include "quorblet/light_kinds.h"
#include "quorblet/render.h"

#include "world/light/light_color.h"
#include "world/light/static_light_grid.h"

#include <cmath>

namespace
{
// Picks the renderer lights for one object and sends them, with an ambient colour, to the
// renderer. EnableLights is the entry: depending on the engine's switches it sends no lights, the
// first directional light alone, or the directional lights followed by the best point and spot
// candidates. The choice stays in m_records, where GetLight reads it back. A light's m_nChosen
// flag is set only while it waits in the candidate heap and must be clear again before the next
// object. The first m_nDirectional static lights are taken as the directional ones, so they have
// to stand at the front of the array.
constexpr uint32_t kWhiteAmbient = 0xFFFFFFFF;

tVect3 Middle(const tAABB& box)
{
    return 0.5f * (box.min + box.max);
}

float Blend(float share, float c, float f)
{
    return (1.0f - share) * c * f + share * c;
}

// The colour's red, green and blue bytes dimmed by the direction map; alpha kept.
unsigned DimAmbient(unsigned colour, float f)
{
    unsigned out = colour & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const float c = float((colour >> shift) & 0xFF) / 255.0f;
        out |= ColorByte(Blend(cLightEngine::m_fDirmapAmbiental, c, f)) << shift;
    }
    return out;
}

void DimDiffuse(tRenderLight& light, float f)
{
    const float share = cLightEngine::m_fDirmapDirectional;
    light.diffuse.r = Blend(share, light.diffuse.r, f);
    light.diffuse.g = Blend(share, light.diffuse.g, f);
    light.diffuse.b = Blend(share, light.diffuse.b, f);
}
} // namespace

// Orders the smaller weight first. Equal weights give -1, never 0, and so would a NaN, which is
// why GatherCandidates keeps NaN weights out.
int cLightEngine::SortLightsCompare(const tCandidate* a, const tCandidate* b)
{
    return a->weight > b->weight ? 1 : -1;
}

// Approximates the distance without a square root as the longer side plus about half the shorter
// one. For sides 3 and 4 it gives 7 - (3 >> 1) = 6, where the true length is 5.
int cLightEngine::FastDist(int x1, int y1, int x2, int y2)
{
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    return dx + dy - (std::min(dx, dy) >> 1);
}

void cLightEngine::EnableLights(const tAABB& box, unsigned colour)
{
    if (!m_bUseVertexLight)
    {
        m_nRenderLights = 0;
        ApplyRenderLights(kWhiteAmbient);
        return;
    }
    if (m_bCastLights)
        EnableLightsOnBound(box, colour);
    else
        EnableLightsDirMap(box, colour);
}

void cLightEngine::ApplyRenderLights(unsigned colour)
{
    // Without a renderer nothing is sent, but the records already filled in stay readable.
    if (!render) return;
    render->SetAmbient(colour);
    for (int r = 0; r < m_nRenderLights; ++r)
        render->SetLight(r, m_records[r].light);
    render->ApplyLights(m_nRenderLights);
}

float cLightEngine::DirMapAt(const tVect3& centre, bool& has) const
{
    float f = 1.0f;
    has = m_pTerrain && m_pTerrain->GetDirMap(centre.x, centre.z, f);
    // On failure the value is replaced by 1, so a caller that ignores has still gets a factor that
    // dims nothing.
    return has ? f : 1.0f;
}

void cLightEngine::EnableLightsDirMap(const tAABB& box, unsigned colour)
{
    m_nRenderLights = 0;
    // This also guards the access to light 0 below. The caller's colour is dropped here in favour
    // of white ambient.
    if (m_nDirectional < 1)
    {
        ApplyRenderLights(kWhiteAmbient);
        return;
    }
    tRenderLightRecord& record = m_records[0];
    m_staticLights[0]->GetLight(record.light);
    bool dirMap = false;
    const float f = DirMapAt(Middle(box), dirMap);
    if (dirMap)
    {
        DimDiffuse(record.light, f);
        colour = DimAmbient(colour, f);
    }
    record.kind = LIGHT_DIRECTIONAL;
    record.weight = 1.0f;
    record.key = 0;
    m_nRenderLights = 1;
    ApplyRenderLights(colour);
}

// Keys number the static lights first and the dynamic ones after them: with 10 static lights, key
// 12 is dynamic light 2. The key must be valid, as it is not checked.
void cLightEngine::SetChosen(int key, int chosen)
{
    if (key < GetStaticLightsCount())
        m_staticLights[size_t(key)]->m_nChosen = chosen;
    else
        m_dynamicLights[size_t(key - GetStaticLightsCount())]->m_nChosen = chosen;
}

void cLightEngine::Offer(int key, float weight)
{
    // The flag goes up before the light enters the heap, so a second meeting with the same light
    // during gathering is skipped.
    SetChosen(key, 1);
    tCandidate candidate{key, weight};
    m_candidates.EnQ(candidate);
    if (m_candidates.GetSize() <= MAX_RENDER_LIGHTS) return;
    // Five held: the weakest goes (it sits in a leaf of the heap).
    int weakest = 1;
    // Heap positions count from 1. The top is the smallest weight, but the largest has no fixed
    // place, so all entries are scanned. With 0.1, 0.3, 0.5 and 0.7 held and 0.4 offered, 0.7
    // leaves and its flag is cleared; a new light that is itself the weakest leaves at once.
    for (int p = 2; p <= m_candidates.GetSize(); ++p)
        if (m_candidates.At(p).weight > m_candidates.At(weakest).weight) weakest = p;
    SetChosen(m_candidates.At(weakest).key, 0);
    m_candidates.Delete(weakest);
}

void cLightEngine::GatherCandidates(const tVect3& centre, const tAABB& box)
{
    // A static light reaching the centre has its reach box over the centre's cell.
    for (const int key : m_pGrid->At(centre))
    {
        cBaseStaticLight& light = *m_staticLights[size_t(key)];
        if (light.m_nChosen || !light.IsOn()) continue;
        const float w = light.GetAttenuationSq(centre);
        // The negated test drops a NaN weight as well as one of 1 or more.
        if (!(w < 1.0f)) continue;
        Offer(key, w);
    }
    for (int i = 0; i < m_nDynamicLights; ++i)
    {
        cDynamicLight& light = *m_dynamicLights[size_t(i)];
        if (light.m_nChosen || !(light.m_fRange > 0.0f) || !light.m_reach.Touch(box)) continue;
        // Squared distance over squared range: 3 units away with range 6 gives 9 / 36 = 0.25.
        // Weights of 1 and above are kept, since the reach may touch the box while the box's
        // centre lies outside the range.
        const float w = VectLenSquared(centre - light.m_vPosition) / (light.m_fRange * light.m_fRange);
        if (std::isnan(w)) continue;
        Offer(GetStaticLightsCount() + i, w);
    }
}

void cLightEngine::EnableLightsOnBound(const tAABB& box, unsigned colour)
{
    const tVect3 centre = Middle(box);
    m_candidates.Empty();
    if (m_nDynamicLights > 0 || GetStaticLightsCount() > m_nDirectional) GatherCandidates(centre, box);
    bool dirMap = false;
    const float f = DirMapAt(centre, dirMap);
    m_nRenderLights = 0;
    // Directional lights take their slots first, so the candidates compete only for what is left.
    for (int d = 0; d < m_nDirectional && m_nRenderLights < MAX_RENDER_LIGHTS; ++d)
    {
        tRenderLightRecord& record = m_records[m_nRenderLights++];
        const cBaseStaticLight& light = *m_staticLights[size_t(d)];
        light.GetLight(record.light);
        if (dirMap) DimDiffuse(record.light, f);
        record = {LIGHT_DIRECTIONAL, 0.0f, centre, light.m_vPosition, record.light, 1.0f, d};
    }
    tCandidate best{};
    // Candidates come out smallest weight first. The slot count is tested before DeQ, so no
    // candidate is taken out once the slots are full.
    while (m_nRenderLights < MAX_RENDER_LIGHTS && m_candidates.DeQ(best))
    {
        SetChosen(best.key, 0);
        const bool isStatic = best.key < GetStaticLightsCount();
        cBaseLight& light = isStatic ? static_cast<cBaseLight&>(*m_staticLights[size_t(best.key)])
                                     : *m_dynamicLights[size_t(best.key - GetStaticLightsCount())];
        tRenderLightRecord& record = m_records[m_nRenderLights];
        if (m_bApproxDirectional)
        {
            tVect3 point = centre;
            tColor diffuse = record.light.diffuse;
            // Skipping here leaves m_nRenderLights alone, so the next candidate reuses the same
            // record.
            if (light.GetDirectional(point, record.light.direction, diffuse) <= 0.0f) continue;
            record.light.type = RENDER_LIGHT_DIRECTIONAL;
            record.light.position = centre;
            record.light.diffuse = diffuse;
        }
        else
            light.GetLight(record.light);
        // The header the shadows read describes this light, not the last object's.
        record.kind = light.m_nType;
        record.distance = VectLen(centre - light.m_vPosition);
        record.lineStart = centre;
        record.lightPosition = light.m_vPosition;
        record.weight = best.weight;
        record.key = best.key;
        ++m_nRenderLights;
    }
    tCandidate left{};
    // Candidates can remain when directional lights used up slots: with one directional light and
    // four candidates, one is left over. Were its flag not cleared, GatherCandidates would pass
    // over that light for the next object.
    while (m_candidates.DeQ(left))
        SetChosen(left.key, 0);
    if (dirMap) colour = DimAmbient(colour, f);
    ApplyRenderLights(colour);
}

void cLightEngine::GetLight(int r, tRenderLight& out, int& key) const
{
    if (r < 0 || r >= MAX_RENDER_LIGHTS)
    {
        // An index outside the slots is reported through key alone; out is left untouched.
        key = -1;
        return;
    }
    out = m_records[r].light;
    key = m_records[r].key;
    if (m_bDrawVertexLights && render)
        render->DrawLine3D(m_records[r].lineStart, m_records[r].lightPosition, kWhiteAmbient);
}
