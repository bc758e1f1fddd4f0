// Dynamic lights drawn as additive spots over the world surfaces and terrain they reach, and
// the simple black spot under a box. Polygons are built in the engine's scratch arrays; a
// surface with more vertices or indices than they hold is left out.
#include "quorblet/light_engine.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/light_dynamic.h"
#include "quorblet/render.h"

#include "world/light/light_color.h"

#include <algorithm>
#include <cmath>

namespace
{
// Projects round spots onto world surfaces and terrain: additive ones for dynamic lights, a black
// one under a box. Each path fills m_scratch with the vertices of one piece of geometry, with u
// and v running from 0 to 1 across the spot, and PushScratch submits it. The scratch arrays are
// shared, so a surface must be pushed before the next one is built. DrawDynamicLight relies on the
// lit box, radius, centre and surface list stored when the light was placed.
constexpr int kShadowSurfaces = 64;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The strength goes into the alpha byte and also scales red, green and blue, so a weaker spot is
// both darker and lower in alpha.
uint32_t SpotColor(float strength, const tColor& colour)
{
    return ColorByte(strength) << 24 | ColorByte(strength * colour.r) << 16 |
           ColorByte(strength * colour.g) << 8 | ColorByte(strength * colour.b);
}

// A world surface's vertices and triangle indices, when the scratch arrays can hold them and
// every index names one of its vertices.
struct tSurfaceGeometry
{
    const tVXBsp* vertices = nullptr;
    const uint16_t* indices = nullptr;
    int vertexCount = 0;
    int indexCount = 0;
};

bool SurfaceGeometry(const tBspLevel& level, int surface, tSurfaceGeometry& out)
{
    // The surface number is checked against all three parallel arrays before any is read; only
    // then are its vertex and index runs checked against their pools.
    if (surface < 0 || size_t(surface) >= level.surfs.size() ||
        size_t(surface) >= level.surfVertStarts.size() || size_t(surface) >= level.surfIndexStarts.size())
        return false;
    const tSurfaceBsp& surf = level.surfs[size_t(surface)];
    const size_t firstVertex = size_t(level.surfVertStarts[size_t(surface)]);
    const size_t firstIndex = size_t(level.surfIndexStarts[size_t(surface)]);
    if (surf.numVerts <= 0 || surf.numVerts > cLightEngine::SCRATCH_VERTICES ||
        surf.numIndices > cLightEngine::SCRATCH_INDICES ||
        firstVertex + size_t(surf.numVerts) > level.surfVerts.size() ||
        firstIndex + surf.numIndices > level.surfIndices.size())
        return false;
    out = {&level.surfVerts[firstVertex], &level.surfIndices[firstIndex], surf.numVerts, surf.numIndices};
    // Only vertexCount vertices are copied to the scratch array, so a larger index would draw from
    // whatever an earlier surface left there.
    return std::all_of(out.indices, out.indices + out.indexCount,
                       [&](uint16_t k) { return k < out.vertexCount; });
}

// The plane's two axes, scaled so that a spot of the radius spans 0..1 around its centre.
void TangentAxes(const _tPlane& plane, float radius, tVect3& s, tVect3& t)
{
    static const tVect3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The reference axis follows the plane's kind; a plane whose kind does not match its normal
    // takes the next axis.
    const int kind = plane.axis % 3;
    // For a plane of kind 1 with normal (0, 1, 0) the reference is the x axis, which gives s along
    // z and t along x. If the reference is parallel to the normal the cross product is zero,
    // VectNor fails and the next axis is tried.
    s = Cross(kAxes[(kind + 2) % 3], plane.normal);
    if (!VectNor(s))
    {
        s = Cross(kAxes[(kind + 1) % 3], plane.normal);
        VectNor(s);
    }
    t = Cross(plane.normal, s);
    VectNor(t);
    // With radius 4 the scale is 1/8: a vertex 4 units from the centre along an axis gets 0.5, and
    // the 0.5 added by the caller puts it at 1, the spot's edge. The radius must not be zero.
    const float scale = 1.0f / (2.0f * radius);
    s = scale * s;
    t = scale * t;
}
} // namespace

void cLightEngine::PushScratch(int vertexCount, const uint16_t* indices, int indexCount)
{
    // The vertices must already be in m_scratch; fewer than three indices make no triangle.
    if (!render || vertexCount <= 0 || indexCount < 3) return;
    // Terrain indices are built in the scratch array itself and need no copy.
    if (indices != m_scratchIndices) std::copy(indices, indices + indexCount, m_scratchIndices);
    render->SetShader(m_nDecalShader);
    render->PushDynamicElements(m_scratch, vertexCount, m_scratchIndices, indexCount, RENDER_VERTEX_COLOR,
                                RENDER_PRIMITIVE_TRILIST, indexCount / 3, 1);
}

void cLightEngine::DrawDynamicLight(int index)
{
    if (!render || index < 0 || index >= m_nDynamicLights) return;
    const cDynamicLight& light = *m_dynamicLights[size_t(index)];
    // The positive radius required here is what allows the later divisions by it; the negated test
    // also rejects NaN.
    if (!(light.m_fLitRadius > 0.0f) || !render->GetCamera().BoxInView(light.m_lit, 63)) return;
    int count = 0;
    const int* surfaces = GetLitSurfaces(index, count);
    for (int i = 0; i < count; ++i)
        DrawSurfaceSpot(light, surfaces[i]);
    DrawTerrainSpot(light);
}

void cLightEngine::DrawSurfaceSpot(const cDynamicLight& light, int surface)
{
    tSurfaceGeometry surf;
    if (!m_pWorld || !SurfaceGeometry(m_pWorld->Level(), surface, surf)) return;
    const tVXBsp* verts = surf.vertices;
    const _tPlane& plane = m_pWorld->GetSurfPlane(surface);
    const float radius = light.m_fLitRadius;
    // Signed distance from the plane, positive on the side the normal points to.
    const float height = Dot(plane.normal, light.m_vLitCentre) - plane.d;
    const bool point = light.m_nType == LIGHT_POINT_RADIAL;
    // A point light lights only the side it is on; spots and directional lights both sides.
    if (point ? !(height > 0.0f && height < radius) : !(std::fabs(height) < radius)) return;
    // A sphere of radius 5 whose centre is 3 from the plane gives strength 1 - 3/5 = 0.4 and cuts
    // the plane in a circle of radius sqrt(25 - 9) = 4. The height test above keeps the root's
    // argument positive.
    const float strength = 1.0f - std::fabs(height) / radius;
    tVect3 s, t;
    TangentAxes(plane, std::sqrt(radius * radius - height * height), s, t);
    // The spot is centred the same either way: s and t are perpendicular to the normal, so an
    // offset along it adds nothing to u or v.
    const tVect3 centre = point ? light.m_vLitCentre : light.m_vLitCentre - height * plane.normal;
    float uMin = INFINITY, vMin = INFINITY, uMax = -INFINITY, vMax = -INFINITY;
    for (int v = 0; v < surf.vertexCount; ++v)
    {
        tVXColor& out = m_scratch[v];
        out.pos = verts[v].pos;
        out.u = Dot(verts[v].pos - centre, s) + 0.5f;
        out.v = Dot(verts[v].pos - centre, t) + 0.5f;
        uMin = std::min(uMin, out.u), uMax = std::max(uMax, out.u);
        vMin = std::min(vMin, out.v), vMax = std::max(vMax, out.v);
        if (!point)
        {
            out.color = SpotColor(strength, light.m_color);
            continue;
        }
        tVect3 toLight = light.m_vLitCentre - verts[v].pos;
        VectNor(toLight);
        // A point light fades per vertex with the angle to the vertex normal; vertices facing away
        // get zero instead of a negative strength.
        out.color = SpotColor(std::max(Dot(toLight, verts[v].nor), 0.0f) * strength, light.m_color);
    }
    // Drops a surface whose u and v bounds miss the 0..1 square, since the spot cannot fall on it.
    if (point && !(uMax > 0.0f && vMax > 0.0f && uMin < 1.0f && vMin < 1.0f)) return;
    PushScratch(surf.vertexCount, surf.indices, surf.indexCount);
}

void cLightEngine::DrawTerrainSpot(const cDynamicLight& light)
{
    if (!m_pTerrain) return;
    int vertexCount = 0, indexCount = 0;
    m_pTerrain->GetDrawTrisInBound(light.m_lit, m_scratch, SCRATCH_VERTICES, m_scratchIndices,
                                   2 * SCRATCH_VERTICES, vertexCount, indexCount);
    // The counts come back from the terrain, so they are held to the capacities passed in before
    // they are used as loop bounds.
    vertexCount = std::clamp(vertexCount, 0, SCRATCH_VERTICES);
    indexCount = std::clamp(indexCount, 0, 2 * SCRATCH_VERTICES);
    const float radius = light.m_fLitRadius;
    for (int v = vertexCount - 1; v >= 0; --v)
    {
        tVXColor& out = m_scratch[v];
        // The fade uses the height before the vertex is lifted below. A vertex 2 units above or
        // below the centre with radius 8 gets 1 - 2/8 = 0.75.
        const float level = std::max(1.0f - std::fabs(light.m_vLitCentre.y - out.pos.y) / radius, 0.0f);
        // Alpha is forced to full here, unlike on world surfaces, so only the colour carries the
        // fade.
        out.color = 0xFF000000u | (SpotColor(level, light.m_color) & 0x00FFFFFFu);
        // Lifts the copied triangles slightly off the terrain they would otherwise coincide with.
        out.pos.y += 0.01f;
        out.u = (out.pos.x - light.m_vLitCentre.x) / (2.0f * radius) + 0.5f;
        out.v = (out.pos.z - light.m_vLitCentre.z) / (2.0f * radius) + 0.5f;
    }
    // One index out of range drops the whole terrain spot.
    for (int i = 0; i < indexCount; ++i)
        if (m_scratchIndices[i] >= vertexCount) return;
    PushScratch(vertexCount, m_scratchIndices, indexCount);
}

void cLightEngine::DrawShadowSimpleOnBound(const tAABB& box)
{
    if (!m_pWorld || !render) return;
    // The spot's width is the mean of the two floor sides. A box of 2 by 4 gives 3, so a vertex
    // 1.5 from the centre in x gets u = 1.5 / 3 + 0.5 = 1.
    const float spread = ((box.max.x - box.min.x) + (box.max.z - box.min.z)) / 2.0f;
    // A box with no floor area casts no spot.
    if (!(spread > 0.0f) || !std::isfinite(spread)) return;
    tAABB query = box;
    // Reaches 2 units below the box, so that a floor it hovers over is still found.
    query.min.y -= 2.0f;
    const tVect3 centre = 0.5f * (box.min + box.max);
    const float w = 1.0f / spread;
    int surfaces[kShadowSurfaces];
    const int count = m_pWorld->LightSurfsInBound(query, centre, surfaces, kShadowSurfaces);
    for (int i = 0; i < count; ++i)
    {
        tSurfaceGeometry surf;
        // Planes that are nearly vertical are skipped: u and v come from x and z alone and would
        // smear the spot down a wall.
        if (std::fabs(m_pWorld->GetSurfPlane(surfaces[i]).normal.y) <= 0.1f ||
            !SurfaceGeometry(m_pWorld->Level(), surfaces[i], surf))
            continue;
        for (int v = 0; v < surf.vertexCount; ++v)
        {
            const tVect3& p = surf.vertices[v].pos;
            m_scratch[v] = {p, kOpaqueBlack, (p.x - centre.x) * w + 0.5f, (p.z - centre.z) * w + 0.5f};
        }
        PushScratch(surf.vertexCount, surf.indices, surf.indexCount);
    }
}
