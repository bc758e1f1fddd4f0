// Lines against an upright cylinder.
#include "quorblet/collision.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/horizontal.h"

#include <cmath>
#include <initializer_list>

using collision::Horizontal;
using collision::HorizontalUnit;

namespace
{
// A candidate crossing: the point and its parameter along the line.
struct tCrossing
{
    tVect3 point;
    float t;
};

// Crossings of a line that is not horizontal: its points on the two cap planes (with whether
// they lie strictly inside the disc) and its two points above the circle of the side, at the
// line's own height there (present only when the line is not vertical and passes within r).
struct tCylinderCrossings
{
    tCrossing cap[2]; // top, bottom
    bool capInDisc[2];
    tCrossing side[2];
    int sideCount;
};

bool IsHorizontal(const _tRay& ray)
{
    return std::fabs(ray.dir.y) < collision::kParallel;
}

float HorizontalDistance(const tVect3& a, const tVect3& b)
{
    return VectLen(Horizontal(a - b));
}

tCrossing CapCrossing(const _tRay& ray, float height)
{
    const float t = (height - ray.origin.y) / ray.dir.y;
    tVect3 point = ray.origin + t * ray.dir;
    point.y = height;
    return {point, t};
}

tCylinderCrossings CrossSloped(const _tRay& ray, const _tCylinder& cylinder)
{
    const tVect3& c = cylinder.center;
    const float r = cylinder.radius;
    const float h = cylinder.halfHeight;
    tCylinderCrossings out;
    out.cap[0] = CapCrossing(ray, c.y + h);
    out.cap[1] = CapCrossing(ray, c.y - h);
    for (int i = 0; i < 2; ++i)
        out.capInDisc[i] = HorizontalDistance(out.cap[i].point, c) < r;
    out.sideCount = 0;

    // Seen from above the line runs from the top crossing to the bottom one.
    const tVect3& top = out.cap[0].point;
    const tVect3 run = Horizontal(out.cap[1].point - top);
    const float runLength = VectLen(run);
    const tVect3 w = HorizontalUnit(run);
    const float along = Dot(Horizontal(c - top), w);
    const tVect3 closest = top + along * w;
    const float e = HorizontalDistance(closest, c);
    if (runLength == 0.0f || e >= r) return out;
    const float k = std::sqrt(r * r - e * e);
    const float drop = out.cap[1].point.y - top.y;
    for (const float s : {along - k, along + k})
    {
        tVect3 point = top + s * w;
        point.y = top.y + drop * (s / runLength);
        out.side[out.sideCount++] = {point, Dot(point - ray.origin, ray.dir)};
    }
    return out;
}

bool WithinHeight(const tVect3& point, const _tCylinder& cylinder)
{
    return std::fabs(point.y - cylinder.center.y) < cylinder.halfHeight;
}

// The point of a horizontal line nearest the axis, and its horizontal distance from it.
tVect3 NearestToAxis(const _tRay& ray, const _tCylinder& cylinder, float& e)
{
    const tVect3& c = cylinder.center;
    const float t = (c.x - ray.origin.x) * ray.dir.x + (c.z - ray.origin.z) * ray.dir.z;
    const tVect3 q = ray.origin + t * ray.dir;
    e = HorizontalDistance(q, c);
    return q;
}
} // namespace

int RayInCylinder(const _tRay& ray, const _tCylinder& cylinder)
{
    if (IsHorizontal(ray))
    {
        float e;
        const tVect3 q = NearestToAxis(ray, cylinder, e);
        return e < cylinder.radius && WithinHeight(q, cylinder) ? 1 : 0;
    }
    const tCylinderCrossings crossings = CrossSloped(ray, cylinder);
    if (crossings.capInDisc[0] || crossings.capInDisc[1]) return 1;
    for (int i = 0; i < crossings.sideCount; ++i)
        if (WithinHeight(crossings.side[i].point, cylinder)) return 1;
    return 0;
}

int RayInCylinder(const _tRay& ray, const _tCylinder& cylinder, tVect3& out)
{
    if (IsHorizontal(ray))
    {
        float e;
        const tVect3 q = NearestToAxis(ray, cylinder, e);
        if (e >= cylinder.radius || !WithinHeight(q, cylinder)) return 0;
        const float k = std::sqrt(cylinder.radius * cylinder.radius - e * e);
        out = tVect3(q.x - k * ray.dir.x, ray.origin.y, q.z - k * ray.dir.z);
        return 1;
    }
    const tCylinderCrossings crossings = CrossSloped(ray, cylinder);
    const tCrossing* best = nullptr;
    auto consider = [&best](const tCrossing& candidate)
    {
        if (!best || std::fabs(candidate.t) < std::fabs(best->t)) best = &candidate;
    };
    for (int i = 0; i < 2; ++i)
        if (crossings.capInDisc[i]) consider(crossings.cap[i]);
    for (int i = 0; i < crossings.sideCount; ++i)
        if (WithinHeight(crossings.side[i].point, cylinder)) consider(crossings.side[i]);
    if (!best) return 0;
    out = best->point;
    return 1;
}
