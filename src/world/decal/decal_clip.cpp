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

// Keeps the part where dot(v - origin, inward) >= 0; returns the count written, or -1 when every
// vertex is kept (nothing is written then: most edges of a surface lie wholly outside the decal).
int ClipByEdge(const tVXColor* in, int count, const tVect3& origin, const tVect3& inward, tVXColor* out)
{
    float distance[DECAL_MAX_CLIPPED];
    bool allIn = true;
    for (int i = 0; i < count; ++i)
    {
        distance[i] = Dot(in[i].pos - origin, inward);
        allIn = allIn && distance[i] >= 0.0f;
    }
    if (allIn) return -1;
    int written = 0;
    for (int i = 0, previous = count - 1; i < count; previous = i++)
    {
        const float da = distance[previous], db = distance[i];
        if ((da >= 0.0f) != (db >= 0.0f) && written < DECAL_MAX_CLIPPED)
            out[written++] = Crossing(in[previous], in[i], da, db);
        if (db >= 0.0f && written < DECAL_MAX_CLIPPED) out[written++] = in[i];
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
    for (int i = 0, last = pointCount - 1; i < pointCount && count >= 3; last = i++)
    {
        const tVect3 inward = Cross(points[last] - points[i], q);
        const int kept = ClipByEdge(work[current], count, points[last], inward, work[current ^ 1]);
        if (kept < 0) continue;
        count = kept;
        current ^= 1;
    }
    if (count < 3) return count;
    std::copy(work[current], work[current] + count, out);
    return count;
}
