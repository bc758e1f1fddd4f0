// A sphere swept along a segment against the one-sided planes of the level polygons near its
// path; a plane hit stays on the stack only when the point where the sphere meets the plane lies
// over the polygon. Also the column test.
#include "quorblet/physics_object_overlap.h"

#include "quorblet/bsp_tree.h"

#include <algorithm>
#include <cmath>

namespace
{
// Gathers contacts for a moving sphere in a stack that the caller supplies and that is not emptied
// here. SweptSphereOnLeafs boxes the whole sweep, collects the leaves in that box and tries their
// surfaces and brush sides. Each valid candidate goes through SweptSphereOnPlane, which pushes a
// hit, and then PointInPolygonByEdges, whose refusal pops it again. PointInPolygonByAngles and
// ColumnInBox stand apart from that path.
constexpr int kMaxPolygon = 1024;
constexpr int kMaxLeaves = 32;
constexpr int32_t kSurfaceSkipped = 0x20;
constexpr float kFullTurn = 6.2831855f;
constexpr float kTurnTolerance = 0.001f;
constexpr float kWorldMargin = 0.1f;
constexpr float kBrushMargin = 0.5f;

// The first kMaxPolygon vertex positions of the surface; their number.
int SurfacePolygon(const tBspLevel& level, int surface, tVect3* out)
{
    const tSurfaceBsp& surf = level.surfs[static_cast<size_t>(surface)];
    const int n = std::min(surf.numVerts, kMaxPolygon);
    const size_t first = static_cast<size_t>(level.surfVertStarts[static_cast<size_t>(surface)]);
    for (int i = 0; i < n; ++i)
        out[i] = level.surfVerts[first + static_cast<size_t>(i)].pos;
    return std::max(n, 0);
}

bool ValidSurface(const tBspLevel& level, int surface)
{
    return surface >= 0 && static_cast<size_t>(surface) < level.surfs.size() &&
           !(level.surfs[static_cast<size_t>(surface)].flags & kSurfaceSkipped);
}

// The plane test, then the polygon test at the point where the sphere meets the plane; a hit
// over no polygon is taken back.
bool AcceptedHit(const cBspTree& tree, const tVect3& start, const tVect3& end, float r, const _tPlane& plane,
                 int surface, float margin, cPlaneHitStack& hits)
{
    // A full stack also ends here, so the Pop below can only remove the hit just pushed.
    if (!SweptSphereOnPlane(start, end, r, plane, hits)) return false;
    const int top = hits.count - 1;
    const tVect3 q = hits.points[top] - hits.normals[top] * r;
    if (PointInPolygonByEdges(tree, surface, margin, q)) return true;
    hits.Pop();
    return false;
}
} // namespace

int cPlaneHitStack::Push(float depth, const tVect3& point, const _tPlane& plane)
{
    if (count >= kCapacity) return 0;
    depths[count] = depth;
    points[count] = point;
    normals[count] = plane.normal;
    ++count;
    return 1;
}

int cPlaneHitStack::Pop()
{
    if (count == 0) return 0;
    --count;
    return 1;
}

float PlaneDistance(const tVect3& p, const _tPlane& plane)
{
    return Dot(plane.normal, p) - plane.d;
}

int SweptSphereOnPlane(const tVect3& start, const tVect3& end, float r, const _tPlane& plane,
                       cPlaneHitStack& hits)
{
    const float dA = PlaneDistance(start, plane), dB = PlaneDistance(end, plane);
    // A start within r of the front side is a hit of depth r - dA, recorded with end as its point.
    // A start on or behind the plane gives no hit, which makes the planes one-sided.
    if (dA > 0.0f && dA <= r) return hits.Push(r - dA, end, plane);
    if (dA > r && dB < r)
    {
        // The divisor is positive because dA > r > dB. With dA = 3, dB = 0 and r = 1, t is 2/3 and
        // the centre is then exactly 1 from the plane.
        const float t = (dA - r) / (dA - dB);
        return hits.Push(0.0f, start + (end - start) * t, plane);
    }
    return 0;
}

int PointInPolygonByEdges(const cBspTree& tree, int surface, float margin, const tVect3& p)
{
    const tBspLevel& level = tree.Level();
    if (!ValidSurface(level, surface)) return 0;
    const int32_t planeIndex = level.surfs[static_cast<size_t>(surface)].plane;
    if (planeIndex < 0 || static_cast<size_t>(planeIndex) >= level.planes.size()) return 0;
    const tVect3 n = level.planes[static_cast<size_t>(planeIndex)].normal;
    tVect3 v[kMaxPolygon];
    const int k = SurfacePolygon(level, surface, v);
    if (k == 0) return 0;
    tVect3 c = nullVect;
    for (int i = 0; i < k; ++i)
        c = c + v[i];
    c = c / float(k);
    for (int i = 0; i < k; ++i)
    {
        const tVect3& a = v[i];
        const tVect3& b = v[(i + 1) % k];
        tVect3 m = Cross(n, a - b);
        VectNor(m);
        // The vertex average lies inside a convex polygon, so turning m away from it makes m point
        // outward whatever the winding.
        if (!(Dot(a - c, m) > 0.0f)) m = -m;
        const float d = Dot(m, a) + margin;
        // The margin enters twice, in d and here, so p may lie up to 2 * margin outside an edge:
        // with r = 1, that is 0.2 for a world surface and 1.0 for a brush side. Height off the
        // plane does not count, since m is perpendicular to n.
        if (Dot(m, p) - d > margin) return 0;
    }
    return 1;
}

int PointInPolygonByAngles(const cBspTree& tree, const tVect3& p, int surface)
{
    const tBspLevel& level = tree.Level();
    if (surface < 0 || static_cast<size_t>(surface) >= level.surfs.size()) return 0;
    tVect3 v[kMaxPolygon];
    const int k = SurfacePolygon(level, surface, v);
    float sum = 0.0f;
    for (int i = 0; i < k; ++i)
    {
        tVect3 a = v[i] - p, b = v[(i + 1) % k] - p;
        VectNor(a);
        VectNor(b);
        // Rounding can take the dot product just past 1, where acos gives NaN, hence the clamp.
        sum += std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f));
    }
    // From inside the polygon and in its plane, the edges span a full turn; from beside or above a
    // convex polygon, the angles sum to less. Surfaces flagged as skipped are still tested here,
    // unlike in PointInPolygonByEdges.
    return std::fabs(sum - kFullTurn) <= kTurnTolerance ? 1 : 0;
}

int SweptSphereOnLeafs(cBspTree* tree, const tVect3& start, const tVect3& end, float r, cPlaneHitStack& hits)
{
    if (!tree) return 0;
    tAABB bound;
    for (int k = 0; k < 3; ++k)
    {
        bound.min[k] = std::min(start[k], end[k]) - r;
        bound.max[k] = std::max(start[k], end[k]) + r;
    }
    int leaves[kMaxLeaves];
    // Goes in as the room in leaves and is then read as the number found.
    int count = kMaxLeaves;
    tree->LeafsInBound(bound, leaves, count);
    const tBspLevel& level = tree->Level();
    int result = 0;
    for (int l = 0; l < count; ++l)
    {
        const tBspLeaf& leaf = level.leafs[static_cast<size_t>(leaves[l])];
        // A surface listed by two leaves is tested for each and can be pushed twice.
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
            if (ValidSurface(level, s) &&
                AcceptedHit(*tree, start, end, r,
                            level.planes[static_cast<size_t>(level.surfs[static_cast<size_t>(s)].plane)], s,
                            kWorldMargin * r, hits))
                result = 1;
        for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
        {
            const tBspBrushGroup& group = level.brushGroups[g];
            for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
            {
                const tBspBrush& brush = level.brushes[static_cast<size_t>(b)];
                for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
                {
                    const tBspBrushSide& side = level.brushSides[static_cast<size_t>(k)];
                    // The plane comes from the side but the outline from its surface, so a side
                    // without a valid surface cannot be hit.
                    if (ValidSurface(level, side.surf) &&
                        AcceptedHit(*tree, start, end, r, level.planes[static_cast<size_t>(side.plane)],
                                    side.surf, kBrushMargin * r, hits))
                        result = 1;
                }
            }
        }
    }
    return result;
}

int ColumnInBox(const tVect3& p, const tAABB& box, float low, float high)
{
    // Strict in x and z but inclusive in y: a column from 0 to 2 meets a box whose bottom is at 2,
    // while one exactly on a side face does not.
    return box.min.x < p.x && p.x < box.max.x && box.min.z < p.z && p.z < box.max.z && high >= box.min.y &&
                   low <= box.max.y
               ? 1
               : 0;
}
