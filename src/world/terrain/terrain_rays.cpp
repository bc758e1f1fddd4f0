// Segment queries against the terrain surface: the first entry from above (RayHit) and line of
// sight (Point2Point). Both walk the grid squares along the segment and descend each block's
// quadtree by the node height bounds down to the cells whose triangles they test.
#include "quorblet/bsp_ray_hit.h"
#include "world/terrain/terrain_surface.h"
#include "world/terrain/terrain_walk.h"

namespace
{

// Both queries take their endpoints to grid space, where a cell is one unit wide in x and z and y
// is in sample units, clip the xz projection to the block grid and pass each square along it to a
// per-block function. That function shifts the segment into block space, tests the root node and
// recurses, handing each node's bounds down to its children. RayHit needs the first hit, so its
// squares and children must come in order along the segment; Point2Point may stop at whichever
// crossing it meets. Sloping rays hit only from above, while sloping sight lines are blocked from
// either side.
int Quadrant(const tVect3& d)
{
    return (d.x < 0) + 2 * (d.z < 0);
}
} // namespace

tVect3 cTerrain::ToGrid(const tVect3& p) const
{
    return (p - m_pos) * m_invUnitSize;
}

// Takes global cell coordinates and does no range check, so callers first need a successful height
// query there. With m_levels 4, cell (18, 3) is cell (2, 3) of block (1, 0): bit 2 + 48 = 50,
// which is bit 2 of byte 6.
bool cTerrain::IsCutOut(int gx, int gz) const
{
    const int bx = gx >> m_levels, bz = gz >> m_levels;
    const uint16_t index = m_blockGrid[size_t(bx + bz * m_blocksX)];
    if (index == TER_EMPTY_SQUARE || !m_blocks[index].holeBits) return false;
    const int cells = (1 << m_levels) - 1;
    const int bit = (gx & cells) + ((gz & cells) << m_levels);
    return (m_blocks[index].holeBits[bit >> 3] >> (bit & 7)) & 1;
}

// Inlined: every child of a node reached is tested.
[[gnu::always_inline]] inline bool cTerrain::SegmentMeetsNode(const tSegment& seg, int block, int depth,
                                                              int order, int x, int z, float& bottom,
                                                              float& top) const
{
    // Read by reference, a byte at a time: a copy of the pair went through the stack.
    const tRayBounds& bounds =
        m_rayBounds[size_t(block) * size_t(m_nodesPerBlock) + size_t(m_levelOffset[size_t(depth)] + order)];
    const int low = bounds.bottom, high = bounds.top;
    // Inverted bounds reject the node with its whole subtree, and leave bottom and top unwritten.
    if (low > high) return false;
    bottom = float(low) * TER_HEIGHT_BYTE;
    top = float(high) * TER_HEIGHT_BYTE;
    // x and z count nodes of this depth, so the size must match it: with m_levels 4 the root is 16
    // cells wide and a node at depth 3 is 2.
    return seg.MeetsNode(x, z, (1 << m_levels) >> depth, bottom, top);
}

bool cTerrain::CellCutOut(int block, int x, int z) const
{
    const uint8_t* holes = m_blocks[size_t(block)].holeBits;
    const int bit = x + (z << m_levels);
    return holes && ((holes[bit >> 3] >> (bit & 7)) & 1);
}

// Child i of node n has order 4n + i, so the grandchildren of node 3 are 48 to 63. The finest
// nodes are at depth m_levels - 1, hence the limit.
void cTerrain::PrefetchGrandchildren(int block, int depth, int order) const
{
    // A node's sixteen grandchildren lie side by side, in one cache line.
    if (depth + 2 < m_levels)
        __builtin_prefetch(&m_rayBounds[size_t(block) * size_t(m_nodesPerBlock) +
                                        size_t(m_levelOffset[size_t(depth + 2)] + 16 * order)]);
}

namespace
{
// The cell's corners in block space, y the samples.
void CellCorners(const tTerBlock& block, int blockSize, int x, int z, tVect3 corners[4])
{
    for (int c = 0; c < 4; ++c)
    {
        // The corner number is the vertex code of kSquareTriVerts, so the triangle tables index
        // corners directly.
        const int vx = x + (c & 1), vz = z + (c >> 1);
        corners[c] = {float(vx), float(block.heights[size_t(vz * blockSize + vx)]), float(vz)};
    }
}

// Whether the segment meets the box of the cell's corners, widened by a sample unit: the
// triangles lie inside it, and the widening is far above the rounding of the slab tests, so a
// cell left out here has no crossing. Most cells the parent's byte bounds let through end here.
template <class tSeg> bool MeetsCorners(const tSeg& seg, int x, int z, const tVect3 corners[4])
{
    constexpr float kMargin = 1.0f;
    const float low = std::min(std::min(corners[0].y, corners[1].y), std::min(corners[2].y, corners[3].y));
    const float high = std::max(std::max(corners[0].y, corners[1].y), std::max(corners[2].y, corners[3].y));
    return seg.MeetsNode(x, z, 1, low - kMargin, high + kMargin);
}

} // namespace

// Returns 1 with point and normal in world space. The octant and quadrant are written even when
// the ray then misses.
int cTerrain::RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit) const
{
    const tVect3 s = ToGrid(start), e = ToGrid(end), d = e - s;
    // NaN fails every comparison in the clip and would get through to the walk's conversions to
    // int.
    if (!IsFinite(s) || !IsFinite(e)) return 0;
    hit.octant = (d.x < 0) + 2 * (d.y < 0) + 4 * (d.z < 0);
    hit.quadrant = Quadrant(d);
    tVect2 a{s.x * m_invBlockCells, s.z * m_invBlockCells}, b{e.x * m_invBlockCells, e.z * m_invBlockCells};
    if (!terrain_segment::ClipSegment2D(a, b, float(m_blocksX), float(m_blocksZ))) return 0;
    if (std::fabs(b.x - a.x) < kTerVerticalEpsilon && std::fabs(b.y - a.y) < kTerVerticalEpsilon)
    {
        float h = 0.0f;
        if (!GetHeightAndNormal(start.x, start.z, h, hit.normal)) return 0;
        // Both comparisons are strict, so a start or end exactly at the surface height is no hit
        // here. The height query above has already established that the cell is inside the grid.
        if (!(start.y > h && h > end.y) || IsCutOut(int(s.x), int(s.z))) return 0;
        hit.point = {start.x, h, start.z};
        hit.surface = -1;
        return 1;
    }
    // Built from the unclipped ends: the clip only selects squares, and the triangle tests need
    // the real start and end heights.
    const tSegment seg{s, e, hit.quadrant};
    return WalkSquares(a, b, [&](int col, int row) { return RayHitPatch(col, row, seg, hit) != 0; });
}

int cTerrain::RayHitPatch(int col, int row, const tSegment& seg, tRayHitInfo& hit) const
{
    // A segment clipped to the far border can end at col == m_blocksX, one past the last block.
    if (col < 0 || row < 0 || col >= m_blocksX || row >= m_blocksZ) return 0;
    const uint16_t block = m_blockGrid[size_t(col + row * m_blocksX)];
    if (block == TER_EMPTY_SQUARE) return 0;
    const tVect3 origin{float(col << m_levels), 0.0f, float(row << m_levels)};
    const tSegment local = seg.Shifted(origin);
    float bottom = 0.0f, top = 0.0f;
    if (!SegmentMeetsNode(local, block, 0, 0, 0, 0, bottom, top) ||
        !RayHitRec(block, local, hit, 0, 0, 0, 0, bottom, top))
        return 0;
    // The recursion leaves the point in block space, so the origin is added before scaling to
    // world units.
    hit.point = (hit.point + origin) * m_unitSize + m_pos;
    // Normals scale by the inverse of the unit size: with unit size (2, 1, 2), the grid normal
    // (-1, 1, 0) becomes (-0.5, 1, 0), matching a slope stretched to half its steepness.
    hit.normal = Unit(hit.normal * m_invUnitSize);
    hit.surface = -1;
    return 1;
}

// Returns at the first child that reports a hit, so the quadTab order decides which hit is found.
// x and z are the node's position at its depth and order its index there: child 2 of node (1, 0)
// with order 1 is node (2, 1) with order 6.
int cTerrain::RayHitRec(int block, const tSegment& seg, tRayHitInfo& hit, int x, int z, int order, int depth,
                        float bottom, float top) const
{
    PrefetchGrandchildren(block, depth, order);
    const int* children = quadTab[seg.quadrant];
    if (depth + 1 == m_levels)
    {
        // A cell takes its parent's bounds: tested here, without a call of its own.
        for (int k = 0; k < 4; ++k)
            if (RayHitCell(block, seg, hit, 2 * x + (children[k] & 1), 2 * z + (children[k] >> 1), bottom,
                           top))
                return 1;
        return 0;
    }
    // Each child's bounds are tested before its call: most children are missed.
    for (int k = 0; k < 4; ++k)
    {
        const int i = children[k];
        const int cx = 2 * x + (i & 1), cz = 2 * z + (i >> 1);
        float childBottom = 0.0f, childTop = 0.0f;
        if (SegmentMeetsNode(seg, block, depth + 1, 4 * order + i, cx, cz, childBottom, childTop) &&
            RayHitRec(block, seg, hit, cx, cz, 4 * order + i, depth + 1, childBottom, childTop))
            return 1;
    }
    return 0;
}

// The hole bit and the parent's bounds are checked before any height sample is read.
int cTerrain::RayHitCell(int block, const tSegment& seg, tRayHitInfo& hit, int x, int z, float bottom,
                         float top) const
{
    if (CellCutOut(block, x, z) || !seg.MeetsNode(x, z, 1, bottom, top)) return 0;
    const tTerBlock& b = m_blocks[size_t(block)];
    tVect3 corners[4];
    CellCorners(b, m_blockSize, x, z, corners);
    if (!MeetsCorners(seg, x, z, corners)) return 0;
    // The parity comes from global cell coordinates, as in GetHeight, so rays meet the same
    // triangles that the height queries use.
    const int parity = ((b.x << m_levels) + x + (b.z << m_levels) + z) & 1;
    for (const auto& tri : kSquareTriVerts[parity])
        if (terrain_segment::SegmentHitsTriangle(seg.s, seg.e, corners[tri[0]], corners[tri[1]],
                                                 corners[tri[2]], hit.point, hit.normal))
            return 1;
    return 0;
}

// Returns 1 for a clear line and 0 for a blocked one. Non-finite ends, a segment off the grid and
// a cut-out cell under a vertical line all count as clear.
int cTerrain::Point2Point(const tVect3& start, const tVect3& end) const
{
    const tVect3 s = ToGrid(start), e = ToGrid(end);
    if (!IsFinite(s) || !IsFinite(e)) return 1;
    tVect2 a{s.x * m_invBlockCells, s.z * m_invBlockCells}, b{e.x * m_invBlockCells, e.z * m_invBlockCells};
    if (!terrain_segment::ClipSegment2D(a, b, float(m_blocksX), float(m_blocksZ))) return 1;
    if (std::fabs(b.x - a.x) < kTerVerticalEpsilon && std::fabs(b.y - a.y) < kTerVerticalEpsilon)
    {
        float h = 0.0f;
        if (!GetHeight(start.x, start.z, h) || IsCutOut(int(s.x), int(s.z))) return 1;
        return start.y > h && h > end.y ? 0 : 1;
    }
    const tSegment seg{s, e, Quadrant(e - s)};
    // The visitor returns true for a blocked square, which ends the walk, and the result is turned
    // back into 0 for blocked.
    return WalkSquares(a, b, [&](int col, int row) { return Point2PointPatch(col, row, seg) == 0; }) ? 0 : 1;
}

int cTerrain::Point2PointPatch(int col, int row, const tSegment& seg) const
{
    if (col < 0 || row < 0 || col >= m_blocksX || row >= m_blocksZ) return 1;
    const uint16_t block = m_blockGrid[size_t(col + row * m_blocksX)];
    if (block == TER_EMPTY_SQUARE) return 1;
    const tVect3 origin{float(col << m_levels), 0.0f, float(row << m_levels)};
    const tSegment local = seg.Shifted(origin);
    float bottom = 0.0f, top = 0.0f;
    return !SegmentMeetsNode(local, block, 0, 0, 0, 0, bottom, top) ||
           Point2PointHiRec(block, local, 0, 0, 0, 0, bottom, top);
}

// Returns 0 as soon as one cell blocks, and each caller passes that 0 straight up. The children go
// in plain order, without quadTab, because it does not matter which crossing is found.
int cTerrain::Point2PointHiRec(int block, const tSegment& seg, int x, int z, int order, int depth,
                               float bottom, float top) const
{
    PrefetchGrandchildren(block, depth, order);
    const bool cells = depth + 1 == m_levels;
    for (int i = 0; i < 4; ++i)
    {
        const int cx = 2 * x + (i & 1), cz = 2 * z + (i >> 1);
        if (cells)
        {
            if (Point2PointCellBlocks(block, seg, cx, cz, bottom, top)) return 0;
            continue;
        }
        float childBottom = 0.0f, childTop = 0.0f;
        if (SegmentMeetsNode(seg, block, depth + 1, 4 * order + i, cx, cz, childBottom, childTop) &&
            !Point2PointHiRec(block, seg, cx, cz, 4 * order + i, depth + 1, childBottom, childTop))
            return 0;
    }
    return 1;
}

bool cTerrain::Point2PointCellBlocks(int block, const tSegment& seg, int x, int z, float bottom,
                                     float top) const
{
    if (CellCutOut(block, x, z) || !seg.MeetsNode(x, z, 1, bottom, top)) return false;
    const tTerBlock& b = m_blocks[size_t(block)];
    tVect3 corners[4];
    CellCorners(b, m_blockSize, x, z, corners);
    if (!MeetsCorners(seg, x, z, corners)) return false;
    const int parity = ((b.x << m_levels) + x + (b.z << m_levels) + z) & 1;
    // A segment that ends exactly on a triangle's plane, inside the triangle, also blocks: the
    // product of the signed distances is then 0, not positive. One parallel to the plane does not.
    for (const auto& tri : kSquareTriVerts[parity])
        if (terrain_segment::SegmentCrossesTriangle(seg.s, seg.e, corners[tri[0]], corners[tri[1]],
                                                    corners[tri[2]]))
            return true;
    return false;
}
