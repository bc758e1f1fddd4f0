// Exact overlap of an upright cylinder and a box: the box clipped to the cylinder's height slab,
// seen from above, must come within the radius of the cylinder's axis. The clipped box is convex,
// so its view from above is the convex hull of its vertices' shadows.
#include "physics/collision/cylinder_box_overlap.h"

#include "physics/collision/collision_constants.h"
#include "physics/collision/horizontal.h"

#include <algorithm>
#include <cmath>

using collision::kNoValue;

namespace
{
// A shadow on the horizontal plane: (x, z).
struct tFlat
{
    float x;
    float z;
};

constexpr int kMaxShadows = 8 + 12 * 2; // corners, and edges crossing either cap plane

// Box edges as pairs of corner numbers (corner order of TransformBox).
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

float CrossZ(const tFlat& o, const tFlat& a, const tFlat& b)
{
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

// The vertices of the box clipped to low <= y <= high, flattened; their count.
int ClippedShadows(const _tBox& box, float low, float high, tFlat out[kMaxShadows])
{
    int count = 0;
    for (const tVect3& c : box.corner)
        if (c.y >= low && c.y <= high) out[count++] = {c.x, c.z};
    for (const auto& edge : kBoxEdges)
    {
        const tVect3& p = box.corner[edge[0]];
        const tVect3& q = box.corner[edge[1]];
        for (const float level : {low, high})
        {
            if ((p.y - level) * (q.y - level) >= 0.0f) continue; // no strict crossing
            const float t = (level - p.y) / (q.y - p.y);
            out[count++] = {p.x + t * (q.x - p.x), p.z + t * (q.z - p.z)};
        }
    }
    return count;
}

// Monotone-chain convex hull, counter-clockwise, in place; its vertex count.
int ConvexHull(tFlat points[kMaxShadows], int count)
{
    if (count < 3) return count;
    std::sort(points, points + count,
              [](const tFlat& a, const tFlat& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    tFlat hull[2 * kMaxShadows];
    int size = 0;
    for (int i = 0; i < count; ++i)
    {
        while (size >= 2 && CrossZ(hull[size - 2], hull[size - 1], points[i]) <= 0.0f)
            --size;
        hull[size++] = points[i];
    }
    for (int i = count - 2, lower = size + 1; i >= 0; --i)
    {
        while (size >= lower && CrossZ(hull[size - 2], hull[size - 1], points[i]) <= 0.0f)
            --size;
        hull[size++] = points[i];
    }
    --size; // the last point repeats the first
    std::copy(hull, hull + size, points);
    return size;
}

float SquaredDistanceToSegment(const tFlat& p, const tFlat& a, const tFlat& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float length2 = dx * dx + dz * dz;
    float t = length2 > 0.0f ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x;
    const float ez = a.z + t * dz - p.z;
    return ex * ex + ez * ez;
}

// Squared distance from p to the convex polygon (0 inside it).
float SquaredDistanceToPolygon(const tFlat& p, const tFlat* polygon, int count)
{
    bool inside = count >= 3;
    float nearest = SquaredDistanceToSegment(p, polygon[0], polygon[0]);
    for (int i = 0; i < count; ++i)
    {
        const tFlat& a = polygon[i];
        const tFlat& b = polygon[(i + 1) % count];
        if (CrossZ(a, b, p) < 0.0f) inside = false;
        nearest = std::min(nearest, SquaredDistanceToSegment(p, a, b));
    }
    return inside ? 0.0f : nearest;
}

// The farthest point of the box along a direction; along an axis square to the direction, the
// point nearest `towards` (so a face-on box gives the face point facing `towards`).
tVect3 BoxSupport(const _tBox& box, const tVect3& direction, const tVect3& towards)
{
    constexpr float kSquare = 1e-4f;
    tVect3 p = box.center;
    for (int k = 0; k < 3; ++k)
    {
        const float along = Dot(box.axis[k], direction);
        const float half = box.halfSize[k];
        const float reach = std::fabs(along) > kSquare
                                ? (along > 0.0f ? half : -half)
                                : std::clamp(Dot(towards - box.center, box.axis[k]), -half, half);
        p += reach * box.axis[k];
    }
    return p;
}

// The farthest point of the upright cylinder along a direction.
tVect3 CylinderSupport(const _tCylinder& cylinder, const tVect3& direction)
{
    const float cap = direction.y > 0.0f   ? cylinder.halfHeight
                      : direction.y < 0.0f ? -cylinder.halfHeight
                                           : 0.0f;
    return cylinder.center + cap * yAxis + cylinder.radius * collision::HorizontalUnit(direction);
}
} // namespace

namespace collision
{
bool CylinderOverlapsBox(const _tCylinder& cylinder, const _tBox& box)
{
    tFlat shadows[kMaxShadows];
    const float y = cylinder.center.y;
    int count = ClippedShadows(box, y - cylinder.halfHeight, y + cylinder.halfHeight, shadows);
    if (count == 0) return false;
    count = ConvexHull(shadows, count);
    const tFlat axis{cylinder.center.x, cylinder.center.z};
    return SquaredDistanceToPolygon(axis, shadows, count) <= cylinder.radius * cylinder.radius;
}

void LeastOverlapContact(const _tCylinder& cylinder, const _tBox& box, _tColision& out)
{
    const tVect3 offset = cylinder.center - box.center;
    float least = kNoValue;
    for (int k = 0; k < 3; ++k)
    {
        const tVect3& n = box.axis[k];
        const float side = std::sqrt(std::max(0.0f, 1.0f - n.y * n.y));
        const float cylinderReach = cylinder.halfHeight * std::fabs(n.y) + cylinder.radius * side;
        const float along = Dot(offset, n);
        const float overlap = box.halfSize[k] + cylinderReach - std::fabs(along);
        if (overlap < least)
        {
            least = overlap;
            out.normal = along > 0.0f ? -n : n;
            out.point = CylinderSupport(cylinder, out.normal);
        }
    }
    float boxReach = 0.0f;
    for (int k = 0; k < 3; ++k)
        boxReach += box.halfSize[k] * std::fabs(box.axis[k].y);
    const float overlap = boxReach + cylinder.halfHeight - std::fabs(offset.y);
    if (overlap < least)
    {
        least = overlap;
        out.normal = offset.y > 0.0f ? yNegAxis : yAxis;
        out.point = BoxSupport(box, -out.normal, cylinder.center);
    }
    out.depth = least;
}
} // namespace collision
