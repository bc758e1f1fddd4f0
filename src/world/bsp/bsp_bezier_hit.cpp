// Segments against bezier patches: tubes of rows of points, each cell two triangles, with a fan
// cap at either end, walked at a column step of 2^lod.
#include "quorblet/bsp_tree.h"
#include "world/bsp/bsp_segment.h"

#include <cmath>
#include <functional>

namespace
{
// Tests segments and boxes against the triangles of bezier patches. VisitBezierTriangles makes the
// triangles of those caps and rows whose bound passes the caller's filter, and hands them to a
// visitor that ends the walk by returning false. RayHitBezier and BezierTrianglesInBound differ in
// the filter and visitor they supply. ColumnStep lowers the lod until the step is no longer than
// the row: 5 points at lod 3 give a step of 4. SelectBezier is separate and marks patches so that
// one is taken once per select frame.
int ColumnStep(int pointsPerRow, int lod)
{
    while (lod > 0 && pointsPerRow < (1 << lod))
        --lod;
    return 1 << lod;
}

// Whether x, on the triangle's plane, lies inside it (edges count as inside), seen along the
// normal's largest component.
bool InsideTriangle(const tBspTriangle& t, const tVect3& n, const tVect3& x)
{
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Dropping the largest component gives the projection with the most area, so a triangle seen
    // edge-on is avoided. The cyclic choice of u and v keeps the winding, and sign corrects it for
    // a normal that points the other way.
    const int drop = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    const float sign = n[drop] > 0.0f ? 1.0f : -1.0f;
    for (int i = 0; i < 3; ++i)
    {
        const tVect3& e0 = t.p[i];
        const tVect3& e1 = t.p[(i + 1) % 3];
        if (sign * ((e1[u] - e0[u]) * (x[v] - e0[v]) - (e1[v] - e0[v]) * (x[u] - e0[u])) < 0.0f) return false;
    }
    return true;
}

// One-sided: a strictly in front, b on or behind; the crossing in x.
bool SegmentEntersTriangle(const tBspTriangle& t, const tVect3& a, const tVect3& b, tVect3& x, tVect3& n)
{
    n = Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
    const float da = Dot(n, a - t.p[0]), db = Dot(n, b - t.p[0]);
    // A triangle without area has a zero normal, so da is 0 and it is rejected here without a
    // length test.
    if (!(da > 0.0f && db <= 0.0f)) return false;
    x = Crossing(a, b, da, db);
    return InsideTriangle(t, n, x);
}

// Two-sided: the ends lie on opposite sides by more than the tolerance.
bool SegmentCrossesTriangle(const tBspTriangle& t, const tVect3& a, const tVect3& b)
{
    const tVect3 n = Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
    const float length = VectLen(n);
    if (length == 0.0f) return false;
    // Dividing by the length turns both values into true distances, which BSP_EPSILON can be
    // compared with whatever the triangle's size.
    const float da = Dot(n, a - t.p[0]) / length, db = Dot(n, b - t.p[0]) / length;
    if (!((da < -BSP_EPSILON && db > BSP_EPSILON) || (da > BSP_EPSILON && db < -BSP_EPSILON))) return false;
    return InsideTriangle(t, n, Crossing(a, b, da, db));
}
} // namespace

template <class tReaches, class tVisit>
bool cBspTree::VisitBezierTriangles(int patchIndex, int lod, const tReaches& reaches,
                                    const tVisit& visit) const
{
    const tBezierPath& patch = m_level.beziers[patchIndex];
    // numRows counts the bands between rows of points, so the grid holds numRows + 1 rows of w
    // points, and the second cap lies on row numRows.
    const int w = patch.pointsPerRow, rows = patch.numRows, step = ColumnStep(w, lod);
    const tVect3* grid = m_level.bezierGrid.data() + m_level.bezierFirstGridPoint[patchIndex];
    const auto at = [&](int row, int column) { return grid[row * w + column]; };
    const bool reversed = patch.flags & 0x1;
    // Faces out of the tube when the rows do; the reversed winding turns every face.
    const auto emit = [&](tVect3 p0, tVect3 p1, tVect3 p2, int surface)
    {
        return reversed ? visit(tBspTriangle{{p0, p2, p1}}, surface)
                        : visit(tBspTriangle{{p0, p1, p2}}, surface);
    };
    // With 9 points and a step of 4 there are 2 cells, over columns 0, 4 and 8.
    const int cells = (w - 1) / step;
    const int caps[2][3] = {{patch.firstCapPresent != 0, patch.firstCapSurf, 0},
                            {patch.secondCapPresent != 0, patch.secondCapSurf, rows}};
    for (int c = 0; c < 2; ++c)
    {
        if (!caps[c][0] || !reaches(m_level.surfs[caps[c][1]].bound)) continue;
        for (int k = 0; k < cells; ++k)
        {
            const tVect3 p = at(caps[c][2], k * step), q = at(caps[c][2], (k + 1) * step);
            // The caps face opposite ways, so the first takes its rim points in swapped order.
            if (!(c ? emit(patch.capCentres[1], p, q, caps[c][1])
                    : emit(patch.capCentres[0], q, p, caps[c][1])))
                return false;
        }
    }
    for (int r = 0; r < rows; ++r)
    {
        const int surface = m_level.bezierRowSurfs[m_level.bezierFirstRow[patchIndex] + r];
        if (!reaches(m_level.surfs[surface].bound)) continue;
        for (int k = 0; k < cells; ++k)
        {
            const int c0 = k * step, c1 = (k + 1) * step;
            // Both triangles share the diagonal from (r, c1) to (r + 1, c0) and wind the same way,
            // so the cell has one facing.
            if (!emit(at(r, c0), at(r, c1), at(r + 1, c0), surface) ||
                !emit(at(r, c1), at(r + 1, c1), at(r + 1, c0), surface))
                return false;
        }
    }
    return true;
}

int cBspTree::RayHitBezier(int patch, const tVect3& a, const tVect3& b, int lod, tBezierHit* hit) const
{
    const auto reaches = [&](const tAABB& bound) { return SegmentVsAABB(a, b, bound); };
    // Without a hit record the first crossing, from either side, ends the walk. With one, only
    // entry through a front face counts, so the two forms can answer differently for the same
    // segment.
    if (!hit)
        return VisitBezierTriangles(patch, lod, reaches,
                                    [&](const tBspTriangle& t, int)
                                    { return !SegmentCrossesTriangle(t, a, b); })
                   ? 0
                   : 1;
    // Each hit shortens the segment the later triangles see.
    tVect3 end = b, x, n;
    int found = 0;
    VisitBezierTriangles(patch, lod, reaches,
                         [&](const tBspTriangle& t, int surface)
                         {
                             if (SegmentEntersTriangle(t, a, end, x, n))
                             {
                                 // If b is 10 units away and a hit lies at 6, a later triangle at
                                 // 8 no longer reaches the segment, while one at 4 replaces the
                                 // hit. The nearest remains, whatever the visiting order.
                                 end = x;
                                 *hit = {x, n, surface};
                                 found = 1;
                             }
                             return true;
                         });
    return found;
}

bool cBspTree::BezierTrianglesInBound(
    int patch, int lod, const tAABB& box,
    const std::function<bool(const tBspTriangle&, const tVect3&, int)>& add) const
{
    return VisitBezierTriangles(
        patch, lod, [&](const tAABB& bound) { return bound.Touch(box) != 0; },
        [&](const tBspTriangle& t, int surface)
        {
            tAABB bound;
            bound.Init();
            for (const tVect3& p : t.p)
                bound.Add(p);
            const tVect3 n = Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
            // Triangles without area have no normal for the plane test below.
            if (!bound.Touch(box) || VectLen(n) == 0.0f) return true;
            _tPlane plane{Unit(n), Dot(Unit(n), t.p[0]), PLANE_ANY_AXIS, 0};
            plane.SetOct();
            // Overlapping bounds are not enough: a slanted triangle can miss a box in the corner
            // of its bound. Returning true moves on to the next triangle; a false from add stops
            // the walk and becomes the result.
            if (box.InFront(plane) || box.Behind(plane)) return true;
            return add(t, plane.normal, surface);
        });
}

bool cBspTree::BezierPermitted(int32_t patchFlags, uint32_t flags)
{
    // Each permission bit set on the patch must also be in flags. Patch bits 011 against flags 001
    // leave 010, so the patch is refused; one without permission bits passes.
    return (static_cast<uint32_t>(patchFlags) & RAY_BEZIER_PERMISSIONS & ~flags) == 0;
}

bool cBspTree::SelectBezier(int patch, uint32_t flags)
{
    tBezierPath& record = m_level.beziers[patch];
    // A refused patch is not stamped, so a later call in the same select frame with wider flags
    // can still take it.
    if (record.selectFrame == m_selectFrame || !BezierPermitted(record.flags, flags)) return false;
    record.selectFrame = m_selectFrame;
    return true;
}
