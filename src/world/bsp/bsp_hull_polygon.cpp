// Hull polygons: a plane's quad across a box, clipped by the hull's other planes.
#include "world/bsp/bsp_hull_polygon.h"

#include "quorblet/bsp_clip.h"

#include <cmath>

namespace bsp
{
namespace
{
// Cutting a convex polygon by a plane adds at most one corner, so the starting quad can take 60
// cuts before it could outgrow this.
constexpr int kMaxPoints = 64;

int DominantAxis(const tVect3& n)
{
    const float a[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    return a[0] >= a[1] && a[0] >= a[2] ? 0 : (a[1] >= a[2] ? 1 : 2);
}

bool Near(const tVect3& a, const tVect3& b)
{
    return std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f;
}
} // namespace

std::vector<tVect3> HullPolygon(const _tPlane& face, const tAABB& bound, const std::vector<_tPlane>& cutters,
                                size_t faceIndex)
{
    const int axis = DominantAxis(face.normal);
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float n[3] = {face.normal.x, face.normal.y, face.normal.z};
    // The dominant component is zero only when the whole normal is, and it is the divisor below.
    if (n[axis] == 0.0f) return {};
    tVect3 points[2][kMaxPoints];
    int count = 0;
    const float corners[4][2] = {{bound.min[u], bound.min[v]},
                                 {bound.max[u], bound.min[v]},
                                 {bound.max[u], bound.max[v]},
                                 {bound.min[u], bound.max[v]}};
    for (const auto& c : corners)
    {
        float p[3];
        p[u] = c[0];
        p[v] = c[1];
        // Solves dot(n, p) = d for the dominant coordinate. With normal (0.6, 0, 0.8), d = 4 and x
        // = 2, z is (4 - 1.2) / 0.8 = 3.5.
        p[axis] = (face.d - n[u] * c[0] - n[v] * c[1]) / n[axis];
        points[0][count++] = {p[0], p[1], p[2]};
    }
    int from = 0;
    for (size_t k = 0; k < cutters.size() && count >= 3; ++k)
    {
        // The quad lies in its own plane, so clipping by it would hang on rounding.
        if (k == faceIndex) continue;
        count = ClipPolyByPlane(points[from], count, cutters[k], points[1 - from], kMaxPoints);
        // The two buffers swap roles after each cut, so from names the latest polygon.
        from = 1 - from;
    }
    std::vector<tVect3> kept;
    for (int i = 0; i < count; ++i)
    {
        bool duplicate = false;
        // Checks every kept point, not just the previous one, so a last point that meets the first
        // is dropped too.
        for (const tVect3& earlier : kept)
            duplicate = duplicate || Near(earlier, points[from][i]);
        if (!duplicate) kept.push_back(points[from][i]);
    }
    if (kept.size() < 3) kept.clear();
    return kept;
}
} // namespace bsp
