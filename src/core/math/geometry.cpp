// Ray and sphere builders and the line-of-sight crossing test.
#include "quorblet/geometry.h"

#include "quorblet/matrix.h"

// Builds rays and spheres, and tests in the x-z plane whether a viewer's heading line crosses the
// segment p1 to p2 in front of the viewer.
void MakeRay(const tVect3& p1, const tVect3& p2, _tRay& ray)
{
    ray.origin = p1;
    ray.dir = p2 - p1;
    VectNor(ray.dir);
}

void MakeSphere(float radius, _tSphere& sphere)
{
    sphere.centre = nullVect;
    sphere.radius = radius;
}

namespace
{
// The x-z part of a vector, seen from above.
tVect2 Flat(const tVect3& v)
{
    return {v.x, v.z};
}
} // namespace

int RaySeparated(const tVect3& origin, const tVect3& angles, const tVect3& p1, const tVect3& p2)
{
    m3x3 orientation;
    tVect2 heading = Flat(orientation.AnglesToMat3x3(angles.z, angles.x, angles.y).Row(2));
    VectNor(heading);

    const tVect2 across(-heading.y, heading.x);
    // t1 and t2 are signed offsets from the heading line; equal signs mean the segment stays on
    // one side.
    const float t1 = Dot(across, Flat(origin - p1));
    const float t2 = Dot(across, Flat(origin - p2));
    if (FloatSign(t1) == FloatSign(t2)) return 0;

    tVect2 along = Flat(p2 - p1);
    VectNor(along);
    // k is the distance from p1 along the segment to the crossing.
    const float k = t1 / Dot(across, along);
    return Dot(heading, Flat(p1 - origin)) + k * Dot(heading, along) > 0.0f;
}
