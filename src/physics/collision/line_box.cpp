// Lines against an oriented box, face by face in the box's frame.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"

#include <cmath>
#include <initializer_list>

namespace
{
// Calls visit(t, local hit point) for every face the line crosses within the face's extent, in
// the order +x, -x, +y, -y, +z, -z, until visit returns true. The axes of a direction component
// within the parallel threshold are skipped.
template <typename tVisit>
void VisitFaceCrossings(const tVect3& origin, const tVect3& dir, const _tBox& box, tVisit visit)
{
    for (int i = 0; i < 3; ++i)
    {
        const float slope = dir[i];
        if (std::fabs(slope) <= collision::kParallel) continue;
        for (const float side : {box.halfSize[i], -box.halfSize[i]})
        {
            const float t = (side - origin[i]) / slope;
            tVect3 hit = origin + t * dir;
            const int j = (i + 1) % 3;
            const int k = (i + 2) % 3;
            if (std::fabs(hit[j]) > box.halfSize[j] || std::fabs(hit[k]) > box.halfSize[k]) continue;
            hit[i] = side;
            if (visit(t, hit)) return;
        }
    }
}
} // namespace

int RayInBox(const _tRay& ray, const _tBox& box)
{
    tVect3 origin;
    tVect3 dir;
    World2Local(ray.origin, box.center, box.axis, origin);
    World2Local(ray.dir, box.axis, dir);
    int crosses = 0;
    VisitFaceCrossings(origin, dir, box,
                       [&crosses](float, const tVect3&)
                       {
                           crosses = 1;
                           return true;
                       });
    return crosses;
}

int RayInBox(const _tRay& ray, const _tBox& box, tVect3& out)
{
    tVect3 origin;
    tVect3 dir;
    World2Local(ray.origin, box.center, box.axis, origin);
    World2Local(ray.dir, box.axis, dir);
    VectNor(dir);
    bool found = false;
    float bestT = collision::kNoValue;
    tVect3 bestHit;
    VisitFaceCrossings(origin, dir, box,
                       [&](float t, const tVect3& hit)
                       {
                           if (!found || t < bestT)
                           {
                               found = true;
                               bestT = t;
                               bestHit = hit;
                           }
                           return false;
                       });
    if (!found) return 0;
    Local2World(bestHit, box.center, box.axis, out);
    return 1;
}
