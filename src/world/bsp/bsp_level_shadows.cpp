// The level's projected shadows: its world surfaces (sky and content surfaces left out) as one
// receiver made on first use, the terrain's receiver while the terrain draws, and the counted calls.
#include "quorblet/bsp_shadows.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/bsp_users.h"

namespace
{
// Builds triangle receivers from the level and passes shadow requests on to a cBspShadows object.
// Each public call raises its query counter and then goes through Shadows(), which creates what is
// missing and sets the current receivers. The level's triangles are gathered once by
// MakeLevelShadowReceiver and reused, whereas the terrain's receiver is set from outside and
// chosen anew on each call.
constexpr int32_t SHADOWLESS_SKY_SURF = 0x1;
constexpr int32_t SHADOWLESS_EMPTY_SURF = 0x40;
} // namespace

// Only the pointer is stored and the tree doesn't own the receiver, so it must stay alive until
// another pointer, or null, replaces it.
void cBspTree::SetTerrainShadowReceiver(cShadowReceiver* receiver)
{
    m_terrainShadows = receiver;
}

cBspShadows& cBspTree::Shadows()
{
    if (!m_shadows) m_shadows = std::make_unique<cBspShadows>();
    if (!m_levelShadowTris) m_levelShadowTris = MakeLevelShadowReceiver();
    // Set on every call because drawTerrain and the terrain's receiver can change between two
    // shadows. A level receiver without triangles is passed as null.
    m_shadows->SetReceivers(m_levelShadowTris->GetTriangleCount() ? m_levelShadowTris.get() : nullptr,
                            drawTerrain ? m_terrainShadows : nullptr);
    return *m_shadows;
}

// Merges the surfaces into one vertex list and one triangle list. Vertices are copied surface by
// surface, and none are shared between surfaces.
std::unique_ptr<cTriangleShadowReceiver> cBspTree::MakeLevelShadowReceiver() const
{
    std::vector<tVect3> positions;
    std::vector<uint32_t> triangles;
    const tBspLevel& level = m_level;
    for (size_t s = 0; s < level.surfs.size() && s < level.surfVertStarts.size(); ++s)
    {
        const tSurfaceBsp& surf = level.surfs[s];
        if (surf.flags & (SHADOWLESS_SKY_SURF | SHADOWLESS_EMPTY_SURF) || surf.numVerts <= 0) continue;
        const size_t firstVert = size_t(level.surfVertStarts[s]),
                     firstIndex = size_t(level.surfIndexStarts[s]);
        // A surface whose vertices or indices would run past the level's arrays is left out whole,
        // before anything of it is added.
        if (firstVert + size_t(surf.numVerts) > level.surfVerts.size() ||
            firstIndex + surf.numIndices > level.surfIndices.size())
            continue;
        // Surface indices count from the surface's own first vertex. With 4 positions already
        // gathered, index 2 becomes 6.
        const uint32_t base = uint32_t(positions.size());
        for (int v = 0; v < surf.numVerts; ++v)
            positions.push_back(level.surfVerts[firstVert + size_t(v)].pos);
        // Only whole triples are taken: 7 indices give two triangles and the last index is
        // dropped.
        for (size_t i = 0; i + 2 < surf.numIndices; i += 3)
            for (size_t k = 0; k < 3; ++k)
                triangles.push_back(base + level.surfIndices[firstIndex + i + k]);
    }
    return std::make_unique<cTriangleShadowReceiver>(std::move(positions), triangles);
}

void cBspTree::CircleShadow(const tVect3& centre, float radius, float depth, float alpha, int shader,
                            float lift)
{
    Count(BSP_QUERY_CIRCLE_SHADOW);
    Shadows().CircleShadow(centre, radius, depth, alpha, shader, lift);
}

void cBspTree::BoxShadow(const _tBox& box, float grow, float drop, float depth, float alpha, int shader,
                         float lift)
{
    Count(BSP_QUERY_BOX_SHADOW);
    Shadows().BoxShadow(box, grow, drop, depth, alpha, shader, lift);
}

void cBspTree::DirShadow(const tVect3& dir, float reach, const tAABB& bound, tShadowData& data,
                         int withGeometry, float intensity, float lift)
{
    Count(BSP_QUERY_DIR_SHADOW);
    Shadows().DirShadow(dir, reach, bound, data, withGeometry, intensity, lift);
}

void cBspTree::PointShadowFake(const tVect3& lightPos, float range, const tAABB& bound, tShadowData& data,
                               int withGeometry, float lift)
{
    Count(BSP_QUERY_POINT_SHADOW_FAKE);
    Shadows().PointShadowFake(lightPos, range, bound, data, withGeometry, lift);
}
