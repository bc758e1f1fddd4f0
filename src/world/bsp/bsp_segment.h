// Segment tests shared by the ray casts, line of sight and bound queries of the level.
#pragma once

#include "quorblet/box.h"
#include "quorblet/plane.h"

#include <cmath>

// Planes closer than this to a segment end leave it where it is.
constexpr float BSP_EPSILON = 0.001f;

inline float PlaneDist(const _tPlane& plane, const tVect3& v)
{
    return plane.axis < 3 ? v[plane.axis] - plane.d : Dot(plane.normal, v) - plane.d;
}

inline bool Finite(const tVect3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// True when every bound of the box is a finite number; else false after a log line naming the
// query. A box of no numbers passes the plane tests of the leaf descent and no bound overlap, so
// the queries would disagree about it.
bool BoxIsFinite(const tAABB& box, const char* query);

inline bool StrictlyInside(const tAABB& box, const tVect3& p)
{
    return p.x > box.min.x && p.x < box.max.x && p.y > box.min.y && p.y < box.max.y && p.z > box.min.z &&
           p.z < box.max.z;
}

inline tVect3 Crossing(const tVect3& a, const tVect3& b, float da, float db)
{
    return a + (b - a) * (da / (da - db));
}

// True when some part of the segment lies in the box (slab by slab: min planes, then max planes).
bool SegmentVsAABB(tVect3 a, tVect3 b, const tAABB& box);

// Where the segment enters the box: 1 with point set, 0 when it misses, -1 when a lies inside.
int RayEnterAABB(const tAABB& box, tVect3 a, tVect3 b, tVect3& point);

// The segment against a convex solid given as planes (inside behind every one): 1 when it enters,
// with point and the index of the entering plane; 0 when it misses; -1 when a lies inside.
template <class tPlaneAt>
int SegmentEntersConvex(int count, const tPlaneAt& planeAt, tVect3 a, tVect3 b, tVect3& point, int& entering)
{
    entering = -1;
    for (int i = 0; i < count; ++i)
    {
        const _tPlane& plane = planeAt(i);
        const float da = PlaneDist(plane, a), db = PlaneDist(plane, b);
        if (da > BSP_EPSILON)
        {
            if (db > -BSP_EPSILON) return 0;
            a = Crossing(a, b, da, db);
            entering = i;
        }
        else if (da < -BSP_EPSILON && db >= BSP_EPSILON)
            b = Crossing(a, b, da, db);
    }
    if (entering < 0) return -1;
    point = a;
    return 1;
}

// True when p lies inside the polygon projected on axes u and v: the first edge's winding decides,
// no later edge may turn the other way (zero passes).
template <class tVertexAt>
bool InsidePolygon(int count, const tVertexAt& vertexAt, const tVect3& p, int u, int v)
{
    if (count < 3) return false;
    int winding = 0;
    for (int i = 0; i < count; ++i)
    {
        const tVect3& e0 = vertexAt(i);
        const tVect3& e1 = vertexAt((i + 1) % count);
        const float cross = (e1[u] - e0[u]) * (p[v] - e0[v]) - (e1[v] - e0[v]) * (p[u] - e0[u]);
        const int sign = cross > 0.0f ? 1 : cross < 0.0f ? -1 : 0;
        if (i == 0)
            winding = sign > 0 ? 1 : -1;
        else if (sign == -winding)
            return false;
    }
    return true;
}
