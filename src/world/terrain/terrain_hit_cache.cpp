// The terrain's hit cache: the cells under a small box, recorded once with the ones that can be
// hit at all, their corners and planes prepared on first use for the many short rays a physics
// step casts inside the box. Larger boxes and rays leaving the grid fall back to RayHit.
#include "quorblet/bsp_ray_hit.h"
#include "world/terrain/terrain_surface.h"
#include "world/terrain/terrain_walk.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each cell has two bits, sixteen cells to a word: the upper says it can be hit, the lower that
// its corners are prepared. Every A digit is binary 1010, so two cells start as testable and
// unprepared.
constexpr uint32_t kAllTestable = 0xAAAAAAAAu;
constexpr int kPlaneComputed = 1;  // bits 0, 1 by triangle
constexpr int kNormalComputed = 4; // bits 2, 3 by triangle

// floor or ceil of a float into an int, clamped first so that no value overflows the cast. A
// lower bound of no number (an infinite box over a huge height step) bounds nothing: lo; an upper
// one hi.
int FloorClamped(float v, int lo, int hi)
{
    return std::isnan(v) ? lo : int(std::clamp(std::floor(v), float(lo), float(hi)));
}
int CeilClamped(float v, int lo, int hi)
{
    return std::isnan(v) ? hi : int(std::clamp(std::ceil(v), float(lo), float(hi)));
}
} // namespace

void cTerrain::SetHitCache(const tAABB& box)
{
    for (int i = 0; i < 6; ++i)
        if (std::isnan(box.v(i)))
        {
            // Marking the cache empty makes HitCache report a miss at once, so the ranges left
            // from an earlier box are not read.
            m_hitCacheEmpty = 1;
            return;
        }
    const int width = GetXUnits(), depth = GetZUnits();
    const float minX = (box.min.x - m_pos.x) * m_invUnitSize.x,
                maxX = (box.max.x - m_pos.x) * m_invUnitSize.x;
    const float minZ = (box.min.z - m_pos.z) * m_invUnitSize.z,
                maxZ = (box.max.z - m_pos.z) * m_invUnitSize.z;
    // Clamped just outside the grid, so that a box missing it is still seen to miss it.
    const int x0 = FloorClamped(minX, -1, width), x1 = CeilClamped(maxX, 0, width + 1);
    const int z0 = FloorClamped(minZ, -1, depth), z1 = CeilClamped(maxZ, 0, depth + 1);
    // A box wholly below the grid with maxX = -3.2 has x1 clamped to 0 and is caught here, before
    // the clamps below would pull it onto the border cells.
    if (x0 >= width || x1 <= 0 || z0 >= depth || z1 <= 0)
    {
        m_hitCacheEmpty = 1;
        return;
    }
    m_hitX0 = std::clamp(x0, 0, width - 1);
    m_hitX1 = std::clamp(x1, m_hitX0, width);
    m_hitZ0 = std::clamp(z0, 0, depth - 1);
    m_hitZ1 = std::clamp(z1, m_hitZ0, depth);
    const int columns = m_hitX1 - m_hitX0;
    // Too many cells for the fixed array: neither valid nor empty, which sends HitCache to RayHit.
    if (columns * (m_hitZ1 - m_hitZ0) > TER_HIT_CACHE_CELLS)
    {
        m_hitCacheValid = 0;
        m_hitCacheEmpty = 0;
        return;
    }
    m_hitCacheValid = 1;
    m_hitCellBits.fill(kAllTestable);
    // Assumed empty until one cell proves testable.
    m_hitCacheEmpty = 1;
    // Brings world heights to the 0 to 255 scale of the node bounds. The box is rounded outwards:
    // a sample height of 32768 becomes 127.5, so it gives 128 as an upper bound and 127 as a lower
    // one.
    const float toBytes = m_invUnitSize.y * 255.0f / 65536.0f;
    const int hi = CeilClamped((box.max.y - m_pos.y) * toBytes, -1, 257);
    const int lo = FloorClamped((box.min.y - m_pos.y) * toBytes, -1, 257);
    const int cellMask = (1 << m_levels) - 1;
    for (int cz = m_hitZ0; cz < m_hitZ1; ++cz)
        for (int cx = m_hitX0; cx < m_hitX1; ++cx)
        {
            const int cell = (cz - m_hitZ0) * columns + (cx - m_hitX0);
            const uint16_t block = m_blockGrid[size_t((cx >> m_levels) + (cz >> m_levels) * m_blocksX)];
            bool testable = block != TER_EMPTY_SQUARE && !IsCutOut(cx, cz);
            if (testable)
            {
                // The deepest nodes span two cells each way, hence the halving. With m_levels = 4,
                // column 21 lies in block column 1 at local cell 5, which is node 2.
                const tTerNode& node =
                    GetNode(block, m_levels - 1, (cx & cellMask) >> 1, (cz & cellMask) >> 1);
                testable = node.minHeight < hi && node.maxHeight > lo;
            }
            if (testable)
                m_hitCacheEmpty = 0;
            else
                m_hitCellBits[size_t(cell / 16)] &= ~(2u << (2 * (cell % 16)));
        }
}

void cTerrain::PrepareHitCell(tHitCell& cell, int cx, int cz) const
{
    // The slot may still hold planes of a cell from an earlier box, so they must be marked stale
    // before new corners go in.
    cell.computed = 0;
    // The grid entry is used unchecked: HitCacheSquare calls this only for testable cells, and
    // SetHitCache has ruled out empty squares for those.
    const tTerBlock& block = m_blocks[m_blockGrid[size_t((cx >> m_levels) + (cz >> m_levels) * m_blocksX)]];
    const int cellMask = (1 << m_levels) - 1;
    for (int c = 0; c < 4; ++c)
    {
        // Bit 0 of c steps in x and bit 1 in z. A block stores the samples on its far edges too,
        // so the last cell needs no neighbouring block.
        const int lx = (cx & cellMask) + (c & 1), lz = (cz & cellMask) + (c >> 1);
        const tVect3 grid{float(cx + (c & 1)), float(block.heights[size_t(lz * m_blockSize + lx)]),
                          float(cz + (c >> 1))};
        cell.corner[c] = grid * m_unitSize + m_pos;
    }
}

int cTerrain::HitCacheSquare(const tVect3& start, const tVect3& end, int cx, int cz, tRayHitInfo& hit)
{
    // A ray may run beyond the cached box; squares out there count as misses.
    if (cx < m_hitX0 || cx >= m_hitX1 || cz < m_hitZ0 || cz >= m_hitZ1) return 0;
    const int i = (cz - m_hitZ0) * (m_hitX1 - m_hitX0) + (cx - m_hitX0);
    uint32_t& bits = m_hitCellBits[size_t(i / 16)];
    const int shift = 2 * (i % 16);
    if (!((bits >> shift) & 2)) return 0;
    tHitCell& cell = m_hitCells[size_t(i)];
    if (!((bits >> shift) & 1))
    {
        bits |= 1u << shift;
        PrepareHitCell(cell, cx, cz);
    }
    // The diagonal alternates between neighbouring squares like a chessboard, so the parity picks
    // the corner order.
    const int parity = (cx + cz) & 1;
    for (int t = 0; t < 2; ++t)
    {
        const int* tri = kSquareTriVerts[parity][t];
        const tVect3 &a = cell.corner[tri[0]], &b = cell.corner[tri[1]], &c = cell.corner[tri[2]];
        if (!(cell.computed & (kPlaneComputed << t)))
        {
            // The plane normal stays unnormalised: the side tests need only signs, and its length
            // cancels in f / (f - g). The square root is left until a triangle is really hit.
            cell.plane[t] = TriangleNormal(a, b, c);
            cell.planeDist[t] = Dot(cell.plane[t], a);
            cell.computed |= kPlaneComputed << t;
        }
        const float f = Dot(cell.plane[t], start) - cell.planeDist[t];
        // Only rays from the front count: the start must be strictly above the plane and the end
        // on or behind it. The negated tests also reject NaN.
        if (!(f > 0)) continue;
        const float g = Dot(cell.plane[t], end) - cell.planeDist[t];
        if (!(g <= 0)) continue;
        // Since f > 0 and g <= 0, the divisor is positive. With f = 3 and g = -1 the crossing is
        // at u = 0.75.
        const float u = f / (f - g);
        const tVect3 p = start + u * (end - start);
        if (!terrain_segment::InsideTriangleXZ(p, a, b, c)) continue;
        if (!(cell.computed & (kNormalComputed << t)))
        {
            cell.unitNormal[t] = Unit(cell.plane[t]);
            cell.computed |= kNormalComputed << t;
        }
        hit.point = p;
        hit.normal = cell.unitNormal[t];
        return 1;
    }
    return 0;
}

int cTerrain::HitCache(const tVect3& start, const tVect3& end, tRayHitInfo& hit)
{
    // Tested before the valid flag, because the early exits of SetHitCache leave that flag as an
    // earlier box set it.
    if (m_hitCacheEmpty) return 0;
    if (!m_hitCacheValid) return RayHit(start, end, hit);
    const tVect3 s = ToGrid(start), e = ToGrid(end);
    const float lastX = float(GetXUnits() - 1), lastZ = float(GetZUnits() - 1);
    auto inside = [&](const tVect3& p) { return p.x >= 0 && p.x <= lastX && p.z >= 0 && p.z <= lastZ; };
    // NaN fails every comparison in the test, so such a ray also goes to RayHit.
    if (!inside(s) || !inside(e)) return RayHit(start, end, hit);
    auto visit = [&](int cx, int cz) { return HitCacheSquare(start, end, cx, cz, hit) != 0; };
    const bool found =
        std::fabs(e.x - s.x) < kTerVerticalEpsilon && std::fabs(e.z - s.z) < kTerVerticalEpsilon
            ? visit(int(std::floor(s.x)), int(std::floor(s.z)))
            : WalkSquares({s.x, s.z}, {e.x, e.z}, visit);
    if (!found) return 0;
    hit.surface = -1;
    return 1;
}
