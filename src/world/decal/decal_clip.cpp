// The decal polygon clipped to a convex surface polygon, edge by edge.
#include "quorblet/decal_projection.h"

#include <algorithm>

namespace
{
tVXColor Crossing(const tVXColor& a, const tVXColor& b, float da, float db)
{
    const float t = da / (da - db);
    tVXColor c;
    c.pos = a.pos + (b.pos - a.pos) * t;
    c.color = a.color;
    c.u = a.u + (b.u - a.u) * t;
    c.v = a.v + (b.v - a.v) * t;
    return c;
}

// Keeps the part where dot(v - origin, inward) >= 0; returns the count written.
int ClipByEdge(const tVXColor* in, int count, const tVect3& origin, const tVect3& inward, tVXColor* out)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const tVXColor& a = in[(i + count - 1) % count];
        const tVXColor& b = in[i];
        const float da = Dot(a.pos - origin, inward);
        const float db = Dot(b.pos - origin, inward);
        if ((da >= 0.0f) != (db >= 0.0f) && written < DECAL_MAX_CLIPPED)
            out[written++] = Crossing(a, b, da, db);
        if (db >= 0.0f && written < DECAL_MAX_CLIPPED) out[written++] = b;
    }
    return written;
}
} // namespace

int ClipDecalPolygon(const tVect3* points, int pointCount, const tVXColor* decal, int decalCount,
                     tVXColor* out)
{
    pointCount = std::min(pointCount, DECAL_MAX_SURFACE_POINTS);
    decalCount = std::min(decalCount, DECAL_MAX_CLIPPED);
    if (pointCount < 3 || decalCount < 3) return 0;
    const tVect3 q = Unit(Cross(points[0] - points[1], points[0] - points[2]));
    tVXColor work[2][DECAL_MAX_CLIPPED];
    std::copy(decal, decal + decalCount, work[0]);
    int count = decalCount;
    int current = 0;
    for (int i = 0; i < pointCount && count >= 3; ++i)
    {
        const tVect3& previous = points[(i + pointCount - 1) % pointCount];
        const tVect3 inward = Cross(previous - points[i], q);
        count = ClipByEdge(work[current], count, previous, inward, work[current ^ 1]);
        current ^= 1;
    }
    if (count < 3) return count;
    std::copy(work[current], work[current] + count, out);
    return count;
}
