// The object physics benchmarks' level for Bullet: the level's drawn surfaces as triangles of a
// mesh, for a static triangle-mesh shape.
#pragma once

#include "quorblet/bsp_tree.h"

#include <btBulletCollisionCommon.h>

#include <vector>

namespace bench
{
inline void AddLevelTriangles(const cBspTree& tree, btTriangleMesh& mesh)
{
    const tBspLevel& level = tree.Level();
    for (size_t s = 0; s < level.surfs.size(); ++s)
    {
        const size_t verts = static_cast<size_t>(level.surfVertStarts[s]);
        const size_t indices = static_cast<size_t>(level.surfIndexStarts[s]);
        for (int k = 0; k + 2 < level.surfs[s].numIndices; k += 3)
        {
            btVector3 corner[3];
            for (int c = 0; c < 3; ++c)
            {
                const tVect3& p = level.surfVerts[verts + level.surfIndices[indices + size_t(k + c)]].pos;
                corner[c] = btVector3(p.x, p.y, p.z);
            }
            mesh.addTriangle(corner[0], corner[1], corner[2]);
        }
    }
}

// Where each Bullet body's centre of mass ended up (bodies held by pointer, dynamics included by
// the caller).
template <class tBodies> std::vector<tVect3> BulletCentres(const tBodies& bodies)
{
    std::vector<tVect3> ends;
    for (const auto& body : bodies)
    {
        const btVector3& p = body->getCenterOfMassPosition();
        ends.push_back({p.x(), p.y(), p.z()});
    }
    return ends;
}
} // namespace bench
