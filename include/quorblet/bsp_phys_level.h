// The loaded level as the solvers see it: their collision-data, ray and surface queries answered
// by a cBspTree.
#pragma once

#include "quorblet/bsp_tree.h"
#include "quorblet/phys_level.h"

class cBspPhysLevel : public PHYSICS::cPhysLevel
{
public:
    explicit cBspPhysLevel(cBspTree& tree) : m_tree(tree) {}

    void CollDataInBound(const tAABB& box, PHYSICS::cCollDataSet& data, uint32_t flags) override;
    void SetHitCache(const tAABB& box, uint32_t flags) override;
    // The tree's answer: 1 hit, 0 nothing, -1 the start lies inside, 2 surface not found.
    int RayHit(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal,
               uint32_t flags) override;
    int HitCache(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal) override;
    // The surfaces of the first MAX_SURFACE_LEAFS leaves the box reaches; flag 0x20 marks water.
    int SurfacesInBound(const tAABB& box, PHYSICS::tLevelSurface* out, int capacity) override;

    static constexpr int MAX_SURFACE_LEAFS = 32;

private:
    cBspTree& m_tree;
};
