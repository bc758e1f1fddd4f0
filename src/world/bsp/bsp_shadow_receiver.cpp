// cTriangleShadowReceiver: a triangle set on an x-z grid of cells, each listing the triangles whose
// bound reaches it; a query stamps triangles so one listed in several cells is added once.
#include "quorblet/bsp_clip.h"
#include "quorblet/bsp_shadows.h"

#include <algorithm>
#include <cmath>

namespace
{
// The cap bounds the grid at 1024 x 1024 cells. The constructor raises the cell size to fit under
// it, so a long thin set gets coarser cells instead of losing its far end.
constexpr int MAX_CELLS_PER_AXIS = 1024;
// Cutting a convex polygon by one plane adds at most one corner. The six box planes and six planes
// from a caller turn a triangle into at most 3 + 12 = 15 corners; a longer plane list must still
// fit in 24.
constexpr int RECEIVER_POLY_CAPACITY = 24;

// The comparisons include equality, so boxes that merely touch still meet. A flat floor triangle,
// whose bound has no height, would otherwise be lost on the box's face.
bool BoundsMeet(const tAABB& a, const tAABB& b)
{
    return a.max.x >= b.min.x && a.min.x <= b.max.x && a.max.y >= b.min.y && a.min.y <= b.max.y &&
           a.max.z >= b.min.z && a.min.z <= b.max.z;
}

// The six faces of a box as planes that keep its inside.
void BoxPlanes(const tAABB& box, _tPlane planes[6])
{
    for (int axis = 0; axis < 3; ++axis)
    {
        tVect3 n(0, 0, 0);
        n[axis] = 1.0f;
        // A point is inside where Dot(normal, point) - d is not positive. For a box from x = 2 to
        // 5, plane 0 gives x - 5 and plane 3 gives 2 - x, both negative in between.
        planes[axis] = {n, box.max[axis], uint16_t(axis), 0};
        planes[axis + 3] = {-n, -box.min[axis], uint16_t(axis), 0};
    }
}

// Appends a fan of the polygon; false when it does not fit.
bool AppendFan(const tVect3* poly, int count, tTerBuffer& out)
{
    // A polygon clipped away counts as success, since false is kept for a full buffer and would
    // end the query.
    if (count < 3) return true;
    // Room is checked before anything is written, so a polygon goes in whole or not at all. Five
    // corners need 5 vertices and 9 indices. The 0x10000 limit keeps vertex numbers within 16-bit
    // indices.
    if (out.numVerts + count > out.maxVerts || out.numIndices + 3 * (count - 2) > out.maxIndices ||
        out.numVerts + count > 0x10000)
        return false;
    const int first = out.numVerts;
    for (int k = 0; k < count; ++k)
        out.vertices[out.numVerts++] = poly[k];
    for (int k = 0; k + 2 < count; ++k)
    {
        out.indices[out.numIndices++] = uint16_t(first);
        out.indices[out.numIndices++] = uint16_t(first + k + 1);
        out.indices[out.numIndices++] = uint16_t(first + k + 2);
    }
    return true;
}

// True when all three corners lie on or beyond one plane. A triangle that is outside but straddles
// several planes gets false, so this is a quick rejection and not an exact test.
bool TriangleInFront(const tVect3* tri, const _tPlane& plane)
{
    for (int k = 0; k < 3; ++k)
        if (Dot(plane.normal, tri[k]) - plane.d < 0.0f) return false;
    return true;
}
} // namespace

cTriangleShadowReceiver::cTriangleShadowReceiver(std::vector<tVect3> positions,
                                                 const std::vector<uint32_t>& triangles)
    : m_positions(std::move(positions))
{
    m_bound.Init();
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const uint32_t* tri = &triangles[t];
        // One index out of range drops the whole triangle here, which lets the queries read
        // m_positions unchecked.
        if (tri[0] >= m_positions.size() || tri[1] >= m_positions.size() || tri[2] >= m_positions.size())
            continue;
        tAABB bound;
        bound.Init();
        for (int k = 0; k < 3; ++k)
            bound.Add(m_positions[tri[k]]);
        // m_triangles grows by three and m_bounds by one, so triangle t has its indices at 3 * t
        // and its bound and stamp at t. Skipped triangles leave no gap.
        m_triangles.insert(m_triangles.end(), tri, tri + 3);
        m_bounds.push_back(bound);
        m_bound.Add(bound);
    }
    const size_t count = m_bounds.size();
    m_stamps.assign(count, 0);
    if (!count) return;
    // About two triangles a cell.
    const float width = std::max(m_bound.max.x - m_bound.min.x, 1e-3f);
    // The small floor keeps a set that is flat in x or z, such as one wall, from giving a zero
    // area and a zero cell size.
    const float depth = std::max(m_bound.max.z - m_bound.min.z, 1e-3f);
    // A set of 200 triangles over 100 x 100 units gives sqrt(10000 * 2 / 200) = 10 units a cell.
    m_cellSize = std::max(std::sqrt(width * depth * 2.0f / float(count)), 1e-3f);
    m_cellSize = std::max({m_cellSize, width / MAX_CELLS_PER_AXIS, depth / MAX_CELLS_PER_AXIS});
    // The extra cell takes points on the far edge: 100 / 10 gives 10, and a point at 100 falls in
    // cell 10, the eleventh.
    m_cellsX = std::clamp(int(width / m_cellSize) + 1, 1, MAX_CELLS_PER_AXIS);
    m_cellsZ = std::clamp(int(depth / m_cellSize) + 1, 1, MAX_CELLS_PER_AXIS);
    m_cells.resize(size_t(m_cellsX) * size_t(m_cellsZ));
    for (uint32_t t = 0; t < count; ++t)
    {
        int range[4];
        if (!CellRange(m_bounds[t], range)) continue;
        for (int z = range[2]; z <= range[3]; ++z)
            for (int x = range[0]; x <= range[1]; ++x)
                m_cells[size_t(z) * size_t(m_cellsX) + size_t(x)].push_back(t);
    }
}

// Fills range with the first and last x cell, then the first and last z cell. False means an empty
// grid or a box beside it; the negated comparison also turns away NaN bounds.
bool cTriangleShadowReceiver::CellRange(const tAABB& box, int range[4]) const
{
    if (m_cells.empty() || !(box.max.x >= m_bound.min.x && box.min.x <= m_bound.max.x &&
                             box.max.z >= m_bound.min.z && box.min.z <= m_bound.max.z))
        return false;
    // Clamping lets a box that hangs over the grid's edge use the edge cells.
    auto cell = [this](float v, float origin, int cells)
    { return std::clamp(int(std::floor((v - origin) / m_cellSize)), 0, cells - 1); };
    range[0] = cell(box.min.x, m_bound.min.x, m_cellsX);
    range[1] = cell(box.max.x, m_bound.min.x, m_cellsX);
    range[2] = cell(box.min.z, m_bound.min.z, m_cellsZ);
    range[3] = cell(box.max.z, m_bound.min.z, m_cellsZ);
    return true;
}

int cTriangleShadowReceiver::GetDrawTrisInBound(const tAABB& box, tTerBuffer& out, int clip)
{
    return GetDrawTrisInVolume(box, nullptr, 0, out, clip);
}

// Returns 0 when the buffer fills up, with the triangles added so far left in it, and 1 otherwise.
// It appends at the counts found in out, so the caller sets those first.
int cTriangleShadowReceiver::GetDrawTrisInVolume(const tAABB& box, const _tPlane* planes, int planeCount,
                                                 tTerBuffer& out, int clip)
{
    int range[4];
    if (!CellRange(box, range)) return 1;
    // A new stamp makes earlier marks stale without clearing them. When the counter wraps to 0 the
    // marks are wiped, or one from an old query could match and hide a triangle.
    if (++m_stamp == 0)
    {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_stamp = 1;
    }
    _tPlane boxPlanes[6];
    BoxPlanes(box, boxPlanes);
    for (int z = range[2]; z <= range[3]; ++z)
        for (int x = range[0]; x <= range[1]; ++x)
            for (uint32_t t : m_cells[size_t(z) * size_t(m_cellsX) + size_t(x)])
            {
                if (m_stamps[t] == m_stamp) continue;
                m_stamps[t] = m_stamp;
                // Cells know nothing of height and may reach past the box, so the triangle's own
                // bound is tested in all three axes.
                if (!BoundsMeet(m_bounds[t], box)) continue;
                tVect3 poly[RECEIVER_POLY_CAPACITY], next[RECEIVER_POLY_CAPACITY];
                for (int k = 0; k < 3; ++k)
                    poly[k] = m_positions[m_triangles[3 * t + k]];
                bool outside = false;
                // The caller's planes reject triangles even when clip is 0; clip decides only
                // whether the survivors are cut.
                for (int p = 0; p < planeCount && !outside; ++p)
                    outside = TriangleInFront(poly, planes[p]);
                if (outside) continue;
                int count = 3;
                if (clip)
                {
                    for (int p = 0; p < 6 + planeCount && count >= 3; ++p)
                    {
                        count = ClipPolyByPlane(poly, count, p < 6 ? boxPlanes[p] : planes[p - 6], next,
                                                RECEIVER_POLY_CAPACITY);
                        std::copy(next, next + count, poly);
                    }
                }
                if (!AppendFan(poly, count, out)) return 0;
            }
    return 1;
}
