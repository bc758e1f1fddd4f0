// The segment tests of the terrain's rays, line of sight and hit cache.
#include "world/terrain/terrain_walk.h"

namespace
{
constexpr float kEdgeTolerance = -0.00001f;

float CrossXZ(const tVect3& a, const tVect3& b)
{
    return a.x * b.z - a.z * b.x;
}

// Where s-e crosses the plane n · p = k, given the signed distances f of s and g of e.
tVect3 Crossing(const tVect3& s, const tVect3& e, float f, float g)
{
    return s + (f / (f - g)) * (e - s);
}
} // namespace

namespace terrain_segment
{
bool ClipSegment2D(tVect2& a, tVect2& b, float width, float depth)
{
    // Signed distances inside each line: x >= 0, z >= 0, x <= width, z <= depth.
    for (int line = 0; line < 4; ++line)
    {
        const int axis = line & 1;
        const float limit = line < 2 ? 0.0f : (axis ? depth : width);
        const float sign = line < 2 ? 1.0f : -1.0f;
        const float da = sign * ((axis ? a.y : a.x) - limit), db = sign * ((axis ? b.y : b.x) - limit);
        tVect2* moved = nullptr;
        if (da > 0 && db < 0)
            moved = &b;
        else if (da < 0)
        {
            if (!(db > 0)) return false;
            moved = &a;
        }
        // From the line straight out: it only touches the grid, and b would stay unbounded.
        else if (da == 0 && db < 0)
            return false;
        if (!moved) continue;
        const tVect2 onLine = a + (da / (da - db)) * (b - a);
        *moved = onLine;
        (axis ? moved->y : moved->x) = limit;
    }
    return true;
}

bool InsideTriangleXZ(const tVect3& p, const tVect3& a, const tVect3& b, const tVect3& c)
{
    return CrossXZ(a - p, a - b) >= kEdgeTolerance && CrossXZ(b - p, b - c) >= kEdgeTolerance &&
           CrossXZ(c - p, c - a) >= kEdgeTolerance;
}

bool SegmentHitsTriangle(const tVect3& s, const tVect3& e, const tVect3& a, const tVect3& b, const tVect3& c,
                         tVect3& point, tVect3& normal)
{
    const tVect3 n = Cross(a - b, b - c);
    const float k = Dot(n, a);
    const float f = Dot(n, s) - k, g = Dot(n, e) - k;
    if (!(f > 0 && g <= 0)) return false;
    const tVect3 p = Crossing(s, e, f, g);
    if (!InsideTriangleXZ(p, a, b, c)) return false;
    point = p;
    normal = n;
    return true;
}

bool SegmentCrossesTriangle(const tVect3& s, const tVect3& e, const tVect3& a, const tVect3& b,
                            const tVect3& c)
{
    const tVect3 n = Cross(a - b, b - c);
    const float k = Dot(n, a);
    const float f = Dot(n, s) - k, g = Dot(n, e) - k;
    if (f * g > 0 || f == g) return false;
    return InsideTriangleXZ(Crossing(s, e, f, g), a, b, c);
}
} // namespace terrain_segment
