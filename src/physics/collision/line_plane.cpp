// Segments and lines against a plane.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"

#include <cmath>

namespace
{
bool NearlyParallel(float cosine)
{
    return cosine > -collision::kParallel && cosine < collision::kParallel;
}
} // namespace

int PlaneVsSegment(const _tPlane& plane, const _tSegment& segment, tVect3& out)
{
    tVect3 dir = segment.end - segment.start;
    const float length = VectLen(dir);
    VectNor(dir);
    const float cosine = Dot(dir, plane.normal);
    if (NearlyParallel(cosine)) return 0;
    // The plane is the points whose dot product with the normal is d. For normal (0, 1, 0), d = 2,
    // a start at y = 5 and a direction straight down, t = (2 - 5) / -1 = 3.
    const float t = (plane.d - Dot(plane.normal, segment.start)) / cosine;
    if (t < 0.0f) return 0;
    out = segment.start + t * dir;
    // Past the segment's end, out still receives the crossing although the result is 0.
    return t <= length ? 1 : 0;
}

int PlaneVsRay(const _tPlane& plane, const _tRay& ray, tVect3& out)
{
    const float cosine = Dot(ray.dir, plane.normal);
    if (NearlyParallel(cosine)) return 0;
    const float t = (plane.d - Dot(plane.normal, ray.origin)) / cosine;
    // t may be negative, so crossings behind the origin count too.
    out = ray.origin + t * ray.dir;
    return 1;
}
