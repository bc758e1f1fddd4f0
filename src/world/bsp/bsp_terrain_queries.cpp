// The level's casts answered by its terrain: a terrain hit becomes a hit of kind RAY_HIT_TERRAIN
// with the terrain's point and normal and no material.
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
