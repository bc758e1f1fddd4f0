// The straight-line walk over the cells and the position queries built on it.
#include "quorblet/area_path_finder.h"

#include "nav/area_path_cell_lookup.h"
#include "nav/area_path_cells.h"
#include "nav/area_path_directions.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The steps a walk takes from an accepted cell while it stays in the same area and on walkable cells,
// at most limit; the walk's point moves past them. The caller makes sure the area has no links and no
// blockers, so no cell inside needs the full lookup. block is null for an open area.
int StepsWithinArea(float& fx, float& fz, float stepX, float stepZ, int limit, int originX, int originZ,
                    int areaSize, const uint8_t* block)
{
    int steps = 0;
    do
    {
        ++steps;
        fx += stepX;
        fz += stepZ;
        if (steps > limit) break;
        const unsigned dx = unsigned(static_cast<int>(fx) - originX),
                       dz = unsigned(static_cast<int>(fz) - originZ);
        if (dx >= unsigned(areaSize) || dz >= unsigned(areaSize)) break;
        if (block && block[dz * unsigned(areaSize) + dx] == 255) break;
    } while (true);
    return steps;
}

// A walk's step along each axis: one cell along the longer axis, n steps in all.
struct tSegmentSteps
{
    int n;
    float stepX, stepZ;
};

tSegmentSteps SegmentSteps(int dx, int dz)
{
    if (std::abs(dx) > std::abs(dz))
    {
        const int n = std::abs(dx);
        return {n, dx > 0 ? 1.0f : -1.0f, float(dz) / float(n)};
    }
    if (dz == 0) return {0, 0.0f, 0.0f};
    const int n = std::abs(dz);
    return {n, float(dx) / float(n), dz > 0 ? 1.0f : -1.0f};
}

// One layer's open-cell masks and the whole areas' extent in cells.
struct tMaskGrid
{
    const uint64_t* masks;
    unsigned wholeX, wholeZ, inArea, shift;
    size_t areasX;
};

// Where a walk on the masks stops.
struct tMaskStop
{
    enum
    {
        NONE,
        CLOSED,
        OUTSIDE,
    } kind;
    size_t area; // the closed cell's, within its layer
};

// The walk's first cell the masks close. The longer axis u steps by whole cells, so its cell is a
// plain count: u0 + 0.5 +- k is exact in a float and truncates to u0 +- k where that is not negative
// (a negative count is outside anyway). The shorter axis v keeps the float sum of the lookup walk.
template <bool alongX>
tMaskStop FirstClosedCell(const tMaskGrid& grid, int u0, float v, int stepU, float stepV, int n)
{
    unsigned u = unsigned(u0);
    for (int k = 0; k <= n; ++k, u += unsigned(stepU), v += stepV)
    {
        const unsigned w = unsigned(static_cast<int>(v));
        const unsigned cx = alongX ? u : w, cz = alongX ? w : u;
        if (cx >= grid.wholeX || cz >= grid.wholeZ) return {tMaskStop::OUTSIDE, 0};
        const size_t area = (cx >> grid.shift) + (cz >> grid.shift) * grid.areasX;
        const unsigned bit = ((cz & grid.inArea) << grid.shift) | (cx & grid.inArea);
        if (!((grid.masks[area] >> bit) & 1)) return {tMaskStop::CLOSED, area};
    }
    return {tMaskStop::NONE, 0};
}
} // namespace

float cAreaPathFinder::CheckSegment(int x0, int z0, int x1, int z1, int layer)
{
    int n = 0;
    const int k = WalkSegment(x0, z0, x1, z1, layer, n);
    if (n == 0) return 1.0f;
    return k > 0 ? float(k - 1) / float(n) : 0.0f;
}

bool cAreaPathFinder::SegmentClear(int x0, int z0, int x1, int z1, int layer)
{
    if (m_blockers.empty())
    {
        const eOpenCellWalk walk = WalkOpenCells(x0, z0, x1, z1, layer);
        if (walk != OPEN_WALK_NEEDS_LOOKUP) return walk == OPEN_WALK_CLEAR;
    }
    int n = 0;
    return WalkSegment(x0, z0, x1, z1, layer, n) > n;
}

// The cells are those WalkSegment passes, in the same order and from the same float sums. Without
// links and blockers a cell stops both walks exactly when the lookup rejects it, which its area's
// mask says; a link's area, or a cell outside the whole areas, is left to the full walk.
cAreaPathFinder::eOpenCellWalk cAreaPathFinder::WalkOpenCells(int x0, int z0, int x1, int z1, int layer) const
{
    if (m_openCellMasks.empty() || unsigned(layer) >= unsigned(m_layers)) return OPEN_WALK_NEEDS_LOOKUP;
    const tSegmentSteps steps = SegmentSteps(x1 - x0, z1 - z0);
    if (steps.n == 0) return OPEN_WALK_CLEAR;
    const tMaskGrid grid{m_openCellMasks.data() + static_cast<size_t>(layer) * m_areasPerLayer,
                         unsigned(m_areasX) << m_areaShift,
                         unsigned(m_areasZ) << m_areaShift,
                         unsigned(m_areaSize) - 1,
                         unsigned(m_areaShift),
                         size_t(m_areasX)};
    const tMaskStop stop =
        std::abs(x1 - x0) > std::abs(z1 - z0)
            ? FirstClosedCell<true>(grid, x0, z0 + 0.5f, x1 > x0 ? 1 : -1, steps.stepZ, steps.n)
            : FirstClosedCell<false>(grid, z0, x0 + 0.5f, z1 > z0 ? 1 : -1, steps.stepX, steps.n);
    if (stop.kind == tMaskStop::NONE) return OPEN_WALK_CLEAR;
    if (stop.kind == tMaskStop::OUTSIDE) return OPEN_WALK_NEEDS_LOOKUP;
    return m_areas[static_cast<size_t>(layer) * m_areasPerLayer + stop.area].linkCount
               ? OPEN_WALK_NEEDS_LOOKUP
               : OPEN_WALK_BLOCKED;
}

void cAreaPathFinder::BuildOpenCellMasks()
{
    m_openCellMasks.clear();
    if (m_areaShift < 0 || m_areaSize * m_areaSize > 64) return;
    m_openCellMasks.assign(m_areas.size(), 0);
    const size_t cells = static_cast<size_t>(m_areaSize) * m_areaSize;
    for (size_t i = 0; i < m_areas.size(); ++i)
    {
        const tPathArea& area = m_areas[i];
        // A link's area stays closed here: the walk asks the full lookup there.
        if (area.fill == AREA_FILL_EMPTY || area.linkCount) continue;
        const uint8_t* block =
            area.fill == AREA_FILL_OPEN ? nullptr : m_cellBlocks.data() + area.block * cells;
        uint64_t mask = 0;
        for (size_t cell = 0; cell < cells; ++cell)
            if (!block || block[cell] != 255) mask |= uint64_t{1} << cell;
        m_openCellMasks[i] = mask;
    }
}

int cAreaPathFinder::WalkSegment(int x0, int z0, int x1, int z1, int layer, int& n)
{
    const tSegmentSteps steps = SegmentSteps(x1 - x0, z1 - z0);
    n = steps.n;
    if (n == 0) return 1;
    const float stepX = steps.stepX, stepZ = steps.stepZ;
    float fx = x0 + 0.5f, fz = z0 + 0.5f;
    int k = 0;
    // The walk stays within the cells of its ends, so plain truncation is defined.
    while (k <= n)
    {
        const int cx = static_cast<int>(fx), cz = static_cast<int>(fz);
        int inCell = 0, cell = 0;
        const int area = LookUpCell(cx, cz, layer, inCell, cell);
        if (area < 0) break;
        if (!m_blockers.empty())
        {
            BuildAreaBlockers(area);
            if (CellBlocked(cx, cz)) break;
        }
        const tPathArea& record = m_areas[area];
        // Inside an area without links or blockers only the area's edge and its closed cells stop
        // the walk: the cells there need no lookup of their own.
        if (!record.linkCount && (m_blockers.empty() || m_areaBlockers.empty()))
        {
            k += StepsWithinArea(fx, fz, stepX, stepZ, n - k, m_cache.originX, m_cache.originZ, m_areaSize,
                                 m_cache.block);
            continue;
        }
        const float nextX = fx + stepX, nextZ = fz + stepZ;
        if (k < n && record.linkCount)
        {
            const int d = DirectionOf(static_cast<int>(nextX) - cx, static_cast<int>(nextZ) - cz);
            unsigned allowed = 0xFF;
            for (int i = FirstLinkAt(record, inCell);
                 i >= 0 && i < record.firstLink + record.linkCount && m_links[i].cell == inCell; ++i)
            {
                const tAreaLink& link = m_links[i];
                if (link.layer == layer)
                    allowed &= ~unsigned(link.directions);
                else if (d >= 0 && (link.directions & (1u << d)))
                {
                    layer = link.layer;
                    break;
                }
            }
            if (d >= 0 && !(allowed & (1u << d)))
            {
                ++k;
                break;
            }
        }
        ++k;
        fx = nextX;
        fz = nextZ;
    }
    return k;
}

float cAreaPathFinder::SegmentDistance(int x0, int z0, int x1, int z1, int layer)
{
    const float fraction = CheckSegment(x0, z0, x1, z1, layer);
    const float ox = float(x1 - x0), oz = float(z1 - z0);
    return fraction * std::sqrt(ox * ox + oz * oz) * m_cellSize;
}

tVect3 cAreaPathFinder::GetValidPos(tVect3 position, int blocker)
{
    SwitchBlocker(blocker, false);
    m_nodeSearchRadius = 100;
    tVect3 snapped = position;
    tAreaInfo info{};
    const int found = GetAreaInfo(snapped, info);
    SwitchBlocker(blocker, true);
    return found ? snapped : position;
}

float cAreaPathFinder::WalkDist(tVect3 from, tVect3 displacement, int blocker)
{
    if (VectLen(displacement) < m_cellSize) return 0.0f;
    if (!SetPosCache(from, blocker)) return 0.0f;
    SwitchBlocker(blocker, false);
    const int x1 = m_cache.cellX + CellOffset(displacement.x, m_cellSize);
    const int z1 = m_cache.cellZ + CellOffset(displacement.z, m_cellSize);
    const float distance = SegmentDistance(m_cache.cellX, m_cache.cellZ, x1, z1, m_cache.layer);
    SwitchBlocker(blocker, true);
    return distance;
}

tAreaCache* cAreaPathFinder::SetPosCache(tVect3 position, int blocker)
{
    SwitchBlocker(blocker, false);
    m_nodeSearchRadius = 4;
    tAreaInfo info{};
    const int found = GetAreaInfo(position, info);
    SwitchBlocker(blocker, true);
    if (!found) return nullptr;
    m_cache.cellX = info.cellX;
    m_cache.cellZ = info.cellZ;
    m_cache.blocker = blocker;
    m_cache.position = position;
    return &m_cache;
}

float cAreaPathFinder::WalkDistCache(tVect3 displacement)
{
    if (m_cache.layer < 0) return 0.0f; // nothing remembered
    const int blocker = m_cache.blocker;
    const int x0 = m_cache.cellX, z0 = m_cache.cellZ;
    const int x1 = x0 + CellOffset(displacement.x, m_cellSize);
    const int z1 = z0 + CellOffset(displacement.z, m_cellSize);
    SwitchBlocker(blocker, false);
    const float distance = SegmentDistance(x0, z0, x1, z1, m_cache.layer);
    SwitchBlocker(blocker, true);
    return distance;
}
