// The solvers' level queries answered by the BSP tree.
#include "quorblet/bsp_phys_level.h"

namespace
{
// Passes the solvers' level queries on to the BSP tree and turns its answers into points, normals
// and surface planes. SetHitCache has to precede HitCache, which casts against what was collected
// for that box and those flags.
constexpr int32_t WATER_SURF = 0x20;

// Point and normal are written only for a result of 1; otherwise the caller's values stay.
int Answer(int result, const tRayHitInfo& hit, tVect3& point, tVect3& normal)
{
    if (result == 1)
    {
        point = hit.point;
        normal = hit.normal;
    }
    return result;
}
} // namespace

void cBspPhysLevel::CollDataInBound(const tAABB& box, PHYSICS::cCollDataSet& data, uint32_t flags)
{
    m_tree.CollDataInBound(box, data, flags);
}

void cBspPhysLevel::SetHitCache(const tAABB& box, uint32_t flags)
{
    m_tree.SetHitCache(box, flags);
}

int cBspPhysLevel::RayHit(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal,
                          uint32_t flags)
{
    tRayHitInfo hit;
    // The tree takes an offset from the start rather than an end point.
    return Answer(m_tree.RayHit(start, end - start, 1.0f, hit, flags), hit, point, normal);
}

int cBspPhysLevel::HitCache(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal)
{
    tRayHitInfo hit;
    return Answer(m_tree.HitCache(start, end - start, 1.0f, hit), hit, point, normal);
}

int cBspPhysLevel::SurfacesInBound(const tAABB& box, PHYSICS::tLevelSurface* out, int capacity)
{
    if (!out || capacity <= 0) return 0;
    int leafs[MAX_SURFACE_LEAFS];
    int numLeafs = MAX_SURFACE_LEAFS;
    // numLeafs goes in as the room in leafs and is then used as the number found.
    m_tree.LeafsInBound(box, leafs, numLeafs);
    int count = 0;
    for (int l = 0; l < numLeafs; ++l)
    {
        const tBspLeaf& leaf = m_tree.Level().leafs[leafs[l]];
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
        {
            // A return equal to capacity can mean that surfaces were left out.
            if (count == capacity) return count;
            out[count++] = {m_tree.GetSurfPlane(s), (m_tree.Level().surfs[s].flags & WATER_SURF) ? 1 : 0};
        }
    }
    return count;
}
