// Dynamic lights: slots handed out each frame, placed with their reach and the spot they light,
// and the world surfaces they reach.
#include "quorblet/light_engine.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/light_dynamic.h"
#include "quorblet/math_util.h"

namespace
{
// What a spot light's ray stops at: the world's surfaces, brushes and solid models.
constexpr uint32_t kSpotRayFlags = 0x107AB7;
} // namespace

// Hands out the next slot, or -1 when all are taken or the kind is unknown; a refused call uses no
// slot. The slot still holds its previous light's values, so one of the SetDynamicLight overloads
// must place it before it is drawn. Clearing the surface count keeps the old light's surfaces from
// being reported meanwhile.
int cLightEngine::AddDynamicLight(int kind)
{
    if (m_nDynamicLights >= MAX_DYNAMIC_LIGHTS) return -1;
    if (kind != DYNAMIC_LIGHT_POINT && kind != DYNAMIC_LIGHT_SPOT && kind != DYNAMIC_LIGHT_DIRECTIONAL)
        return -1;
    const int index = m_nDynamicLights++;
    cDynamicLight& light = *m_dynamicLights[size_t(index)];
    light.m_nType = kind;
    m_litCounts[index] = 0;
    return index;
}

void cLightEngine::SetDynamicLight(int index, const tVect3& position, float radius, const tColor& colour)
{
    if (index < 0 || index >= m_nDynamicLights) return;
    cDynamicLight& light = *m_dynamicLights[size_t(index)];
    light.m_vPosition = position;
    light.m_fRange = radius;
    light.m_color = colour;
    light.m_reach = tAABB(position, radius);
    // A point light lights everything within its reach, so both boxes are the same.
    light.m_lit = light.m_reach;
    light.m_fLitRadius = radius;
    light.m_vLitCentre = position;
    FillSurfaceList(index);
}

void cLightEngine::SetDynamicLight(int index, const tVect3& position, float radius, const tColor& colour,
                                   const tVect3& direction, float inner, float falloff)
{
    if (index < 0 || index >= m_nDynamicLights) return;
    cDynamicLight& light = *m_dynamicLights[size_t(index)];
    light.m_vPosition = position;
    light.m_fRange = radius;
    light.m_color = colour;
    light.m_vDirection = direction;
    light.m_fInner = inner;
    light.m_fFalloff = falloff;
    // Ratio of spot radius to distance, from the two angles added in degrees. At 45 degrees in all
    // it is about 1: a surface hit 4 units away gets a spot of radius 4, and a miss with range 10
    // one of radius 10.
    const float t = FastTan((inner + falloff) * DEG2RAD);
    const tVect3 end = position + radius * direction;
    tRayHitInfo hit{};
    if (m_pWorld && m_pWorld->RayHit(position, direction, radius, hit, kSpotRayFlags) == 1)
    {
        light.m_vLitCentre = hit.point;
        // The dot product is the distance to the hit only if direction has unit length.
        light.m_fLitRadius = t * Dot(hit.point - position, direction);
    }
    else
    {
        light.m_vLitCentre = end;
        light.m_fLitRadius = t * radius;
    }
    light.m_reach = tAABB(end, radius);
    // The box around the far end need not contain the light itself, so its position is added.
    light.m_reach.Add(position);
    light.m_lit = tAABB(light.m_vLitCentre, light.m_fLitRadius);
    // Must come last, because the list is built from the lit box and position set above.
    FillSurfaceList(index);
}

void cLightEngine::SetDynamicLightDecalShader(int index, int shader)
{
    if (index >= 0 && index < m_nDynamicLights) m_dynamicLights[size_t(index)]->m_nDecalShader = shader;
}

void cLightEngine::FillSurfaceList(int index)
{
    const cDynamicLight& light = *m_dynamicLights[size_t(index)];
    // Each slot owns a fixed run of MAX_LIT_SURFACES entries, so refilling one light's list leaves
    // the others alone.
    int* list = &m_litSurfaces[size_t(index) * MAX_LIT_SURFACES];
    m_litCounts[index] =
        m_pWorld ? m_pWorld->LightSurfsInBound(light.m_lit, light.m_vPosition, list, MAX_LIT_SURFACES) : 0;
}

const int* cLightEngine::GetLitSurfaces(int index, int& count) const
{
    count = 0;
    if (index < 0 || index >= m_nDynamicLights) return nullptr;
    count = m_litCounts[index];
    // Points into the engine's own array; placing the same light again overwrites the entries.
    return &m_litSurfaces[size_t(index) * MAX_LIT_SURFACES];
}
