// The segment tests shared by the terrain's rays, line of sight and hit cache, and the walk over
// the squares (or cells) a segment's xz projection passes through.
#pragma once

#include "quorblet/box.h"
#include "quorblet/terrain.h"
#include "quorblet/vector.h"

#include <algorithm>
#include <cmath>
#include <utility>

// A segment shorter than this along x and z (in the units walked) is tested as vertical.
constexpr float kTerVerticalEpsilon = 1.1920929e-7f;

// A segment in grid or block space with its direction, the direction's reciprocals and its xz
// direction quadrant (bit 0 dx < 0, bit 1 dz < 0).
struct cTerrain::tSegment
{
    tVect3 s, e, d, inv;
    int quadrant;

    tSegment(const tVect3& start, const tVect3& end, int q)
        : s(start), e(end), d(end - start), inv{1.0f / d.x, 1.0f / d.y, 1.0f / d.z}, quadrant(q)
    {
    }
    // The same segment moved by -origin.
    tSegment Shifted(const tVect3& origin) const
    {
        tSegment moved = *this;
        moved.s -= origin;
        moved.e -= origin;
        return moved;
    }
    // Whether the segment may meet a node of height bounds bottom..top whose cells are x · size ..
    // (x + 1) · size and likewise in z: the part of it within all three slabs is not empty.
    // Inlined, and without a branch until the answer: the descents call it for every node they
    // reach, and whether a node is met is guessed no better than a coin.
    [[gnu::always_inline]] bool MeetsNode(int x, int z, int size, float bottom, float top) const
    {
        float first = 0.0f, last = 1.0f;
        const int inside = int(Slab(s.y, d.y, inv.y, bottom, top, first, last)) &
                           int(Slab(s.x, d.x, inv.x, float(x * size), float((x + 1) * size), first, last)) &
                           int(Slab(s.z, d.z, inv.z, float(z * size), float((z + 1) * size), first, last));
        return (inside & int(first <= last)) != 0;
    }

private:
    // Narrows first..last (along the segment) to the part between the planes lo and hi of one
    // axis; false when the segment runs parallel to them outside.
    [[gnu::always_inline]] static bool Slab(float start, float delta, float invDelta, float lo, float hi,
                                            float& first, float& last)
    {
        if (delta == 0.0f) return (int(start >= lo) & int(start <= hi)) != 0;
        const float t0 = (lo - start) * invDelta, t1 = (hi - start) * invDelta;
        first = std::max(first, std::min(t0, t1));
        last = std::min(last, std::max(t0, t1));
        return true;
    }
};

namespace terrain_segment
{
// Clips the xz segment a-b to [0, width] x [0, depth]; false when it misses.
bool ClipSegment2D(tVect2& a, tVect2& b, float width, float depth);

// Whether s-e enters triangle a, b, c from above: s strictly above its plane, e on or below it,
// the crossing inside the triangle's xz projection within 0.00001. point and normal on a hit.
bool SegmentHitsTriangle(const tVect3& s, const tVect3& e, const tVect3& a, const tVect3& b, const tVect3& c,
                         tVect3& point, tVect3& normal);

// The same crossing from either side.
bool SegmentCrossesTriangle(const tVect3& s, const tVect3& e, const tVect3& a, const tVect3& b,
                            const tVect3& c);

// The 2D cross products that place p inside triangle a, b, c (all >= -0.00001).
bool InsideTriangleXZ(const tVect3& p, const tVect3& a, const tVect3& b, const tVect3& c);

} // namespace terrain_segment

// Visits, in order from a, the squares the segment a-b passes through, each sharing an edge with
// the previous one, until visit(col, row) returns true; true when one did. Along the major axis
// (x when |dx| > |dz|) one step a square, a corner square first where the segment changes row.
template <class tVisit> bool WalkMajor(float ax, float az, float bx, float bz, bool swapped, tVisit& visit)
{
    auto at = [&](int col, int row) { return swapped ? visit(row, col) : visit(col, row); };
    const float dx = bx - ax, dz = bz - az;
    const float slope = dz / std::fabs(dx);
    const int step = dx < 0 ? -1 : 1;
    const int n = int(std::floor(std::fabs(dx)));
    const bool opposite = (dx < 0) != (dz < 0);
    int col = int(std::floor(ax)), prevCol = col, prevRow = int(std::floor(az));
    float zpos = az;
    // The square the segment reaches first when it leaves (prevCol, prevRow) for row.
    auto corner = [&](int toCol, int toRow)
    {
        const float c = (float(prevCol + (dx >= 0)) - ax) * dz - (float(prevRow + (dz >= 0)) - az) * dx;
        return (c < 0) == opposite ? at(prevCol, toRow) : at(toCol, prevRow);
    };
    for (int k = 0; k <= n; ++k)
    {
        const int row = int(std::floor(zpos));
        if (row != prevRow && corner(col, row)) return true;
        if (at(col, row)) return true;
        zpos += slope;
        prevCol = col;
        col += step;
        prevRow = row;
    }
    const float r = 1.0f - (std::fabs(dx) - float(n));
    if (r >= 1.0f) return false;
    zpos -= r * slope;
    const int endCol = int(std::floor(bx)), endRow = int(std::floor(zpos));
    if (endRow != prevRow && corner(endCol, endRow)) return true;
    return endCol != prevCol && at(endCol, endRow);
}

template <class tVisit> bool WalkSquares(const tVect2& a, const tVect2& b, tVisit&& visit)
{
    if (std::fabs(b.x - a.x) > std::fabs(b.y - a.y)) return WalkMajor(a.x, a.y, b.x, b.y, false, visit);
    return WalkMajor(a.y, a.x, b.y, b.x, true, visit);
}
