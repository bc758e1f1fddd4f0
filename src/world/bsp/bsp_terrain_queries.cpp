// The level's casts answered by its terrain: a terrain hit becomes a hit of kind RAY_HIT_TERRAIN
// with the terrain's point and normal and no material; a vertical ray asking for content changes
// stops at the terrain's water surface.
#include "quorblet/bsp_tree.h"
#include "quorblet/terrain.h"

namespace
{
int TakeTerrainHit(const tRayHitInfo& terrainHit, tRayHitInfo& hit)
{
    hit.kind = RAY_HIT_TERRAIN;
    hit.point = terrainHit.point;
    hit.normal = terrainHit.normal;
    hit.surface = -1;
    hit.material = -1;
    return 1;
}
} // namespace

int cBspTree::TerrainRayHit(const tVect3& start, const tVect3& end, uint32_t flags, tRayHitInfo& hit) const
{
    tRayHitInfo terrainHit;
    if (!m_terrain || !(flags & RAY_TERRAIN) || !m_terrain->RayHit(start, end, terrainHit)) return 0;
    return TakeTerrainHit(terrainHit, hit);
}

int cBspTree::TerrainHitCache(const tVect3& start, const tVect3& end, tRayHitInfo& hit)
{
    tRayHitInfo terrainHit;
    if (!m_terrain || !(m_hitCache.flags & RAY_TERRAIN) || !m_terrain->HitCache(start, end, terrainHit))
        return 0;
    return TakeTerrainHit(terrainHit, hit);
}

bool cBspTree::TerrainWaterClip(const tVect3& start, const tVect3& dir, uint32_t flags, tVect3& end) const
{
    float h = 0.0f;
    if (!m_terrain || !(flags & RAY_CONTENT) || dir.x != 0.0f || dir.z != 0.0f ||
        !m_terrain->GetWaterMap(start.x, start.z, h))
        return false;
    if (!((dir.y > 0.0f && start.y < h && h < end.y) || (dir.y < 0.0f && start.y > h && h > end.y)))
        return false;
    end = {start.x, h, start.z};
    return true;
}

int cBspTree::TerrainWaterHit(const tVect3& surface, const tVect3& dir, tRayHitInfo& hit) const
{
    const bool up = dir.y > 0.0f;
    hit.kind = RAY_HIT_CONTENT;
    hit.leaf = GetLeaf(surface);
    hit.point = surface;
    hit.surface = -1;
    hit.normal = {0.0f, 1.0f, 0.0f};
    hit.contentFrom = up ? 1 : 255;
    hit.contentTo = up ? 255 : 1;
    return 1;
}
