// A stand-in for the level's collision queries, built by hand from convex polygons and convex
// brushes (boxes, stairs, slanted blocks). It answers the solvers' queries over everything whose
// bound meets the box asked about, casts rays against the same polygons and brushes, and counts
// the queries it gets.
#pragma once

#include "quorblet/phys_level.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace contact_test
{
class cHandLevel : public PHYSICS::cPhysLevel
{
public:
    struct tPolygon
    {
        std::vector<tVect3> points;
        tVect3 normal;
        int water = 0;
        tAABB bound;
    };
    struct tBrush
    {
        std::vector<_tPlane> planes;
        tAABB bound;
    };

    // A convex polygon, counter-clockwise seen from the front (its normal follows).
    void AddPolygon(std::vector<tVect3> points, int water = 0)
    {
        tPolygon polygon{std::move(points), nullVect, water, {}};
        polygon.normal =
            Unit(Cross(polygon.points[1] - polygon.points[0], polygon.points[2] - polygon.points[0]));
        polygon.bound.Init();
        for (const tVect3& p : polygon.points)
            polygon.bound.Add(p);
        polygons.push_back(std::move(polygon));
    }
    // A floor quad at height y over [x0, x1] x [z0, z1], facing up.
    void AddFloor(float y, float x0, float x1, float z0, float z1)
    {
        AddPolygon({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
    }
    // An axis-aligned solid box as a brush of six planes.
    void AddBoxBrush(const tVect3& lo, const tVect3& hi)
    {
        tBrush brush;
        for (int axis = 0; axis < 3; ++axis)
        {
            tVect3 n = nullVect;
            n[axis] = 1.0f;
            brush.planes.push_back(Plane(n, hi[axis]));
            brush.planes.push_back(Plane(-n, -lo[axis]));
        }
        brush.bound = tAABB(lo, hi);
        brushes.push_back(std::move(brush));
    }

    void CollDataInBound(const tAABB& box, PHYSICS::cCollDataSet& data, uint32_t) override
    {
        ++collQueries;
        data.Clear();
        for (const tPolygon& polygon : polygons)
            if (Meets(polygon.bound, box))
                data.AddPolygon(polygon.points.data(), int(polygon.points.size()), polygon.normal);
        for (const tBrush& brush : brushes)
            if (Meets(brush.bound, box)) data.AddBrush(brush.planes.data(), int(brush.planes.size()));
    }
    void SetHitCache(const tAABB& box, uint32_t) override
    {
        ++cacheFills;
        cachedBox = box;
    }
    int RayHit(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal, uint32_t) override
    {
        ++rayCasts;
        return Cast(start, end, point, normal);
    }
    int HitCache(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal) override
    {
        ++cacheCasts;
        return Cast(start, end, point, normal);
    }
    int SurfacesInBound(const tAABB& box, PHYSICS::tLevelSurface* out, int capacity) override
    {
        int n = 0;
        for (const tPolygon& polygon : polygons)
        {
            if (n == capacity) break;
            if (!Meets(polygon.bound, box)) continue;
            out[n++] = {Plane(polygon.normal, Dot(polygon.normal, polygon.points[0])), polygon.water};
        }
        return n;
    }

    // How deep a point lies in the deepest brush holding it (0 outside all).
    float Depth(const tVect3& p) const
    {
        float deepest = 0.0f;
        for (const tBrush& brush : brushes)
        {
            float least = 1e30f;
            for (const _tPlane& plane : brush.planes)
                least = std::min(least, plane.d - Dot(plane.normal, p));
            deepest = std::max(deepest, least);
        }
        return deepest;
    }

    std::vector<tPolygon> polygons;
    std::vector<tBrush> brushes;
    int collQueries = 0, cacheFills = 0, rayCasts = 0, cacheCasts = 0;
    tAABB cachedBox{0, 0, 0, 0, 0, 0};

private:
    static _tPlane Plane(const tVect3& n, float d)
    {
        _tPlane plane{n, d, 3, 0};
        plane.SetOct();
        return plane;
    }
    static bool Meets(const tAABB& a, const tAABB& b)
    {
        for (int i = 0; i < 3; ++i)
            if (a.max[i] < b.min[i] || a.min[i] > b.max[i]) return false;
        return true;
    }
    // The nearest front-side crossing of a polygon or entry into a brush along the segment.
    int Cast(const tVect3& start, const tVect3& end, tVect3& point, tVect3& normal) const
    {
        const tVect3 d = end - start;
        float best = 2.0f;
        for (const tPolygon& polygon : polygons)
        {
            const float denom = Dot(polygon.normal, d);
            if (!(denom < 0.0f)) continue;
            const float t = Dot(polygon.normal, polygon.points[0] - start) / denom;
            if (t < 0.0f || t > 1.0f || t >= best) continue;
            const tVect3 p = start + d * t;
            if (!InsidePolygon(polygon, p)) continue;
            best = t;
            point = p;
            normal = polygon.normal;
        }
        for (const tBrush& brush : brushes)
        {
            float enter = -1.0f, leave = 1.0f;
            tVect3 enterNormal = nullVect;
            for (const _tPlane& plane : brush.planes)
            {
                const float s0 = Dot(plane.normal, start) - plane.d, denom = Dot(plane.normal, d);
                if (denom == 0.0f)
                {
                    if (s0 > 0.0f) enter = 2.0f;
                    continue;
                }
                const float t = -s0 / denom;
                if (denom < 0.0f && t > enter) enter = t, enterNormal = plane.normal;
                if (denom > 0.0f) leave = std::min(leave, t);
            }
            if (enter < 0.0f || enter > leave || enter >= best) continue;
            best = enter;
            point = start + d * enter;
            normal = enterNormal;
        }
        return best <= 1.0f ? 1 : 0;
    }
    static bool InsidePolygon(const tPolygon& polygon, const tVect3& p)
    {
        const size_t n = polygon.points.size();
        for (size_t i = 0; i < n; ++i)
        {
            const tVect3 edge = polygon.points[(i + 1) % n] - polygon.points[i];
            if (Dot(Cross(edge, p - polygon.points[i]), polygon.normal) < -1e-6f) return false;
        }
        return true;
    }
};
} // namespace contact_test
