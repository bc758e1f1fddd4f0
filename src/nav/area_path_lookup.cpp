// The cell lookup and the snapping of world positions to free cells.
#include "quorblet/area_path_finder.h"

#include "nav/area_path_cell_lookup.h"
#include "nav/area_path_cells.h"
#include "nav/area_path_directions.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>

// Answers whether a cell can be entered and how high it is, and moves world positions onto a near
// free cell. Lookups go through m_cache, which holds the record, block and heights of one area
// until RefillLookupCache moves it to another. Snap searches square rings around the query cell
// layer by layer, passes the candidates to VisitRingCandidate and keeps the best in a tSnapBest.
// Candidates change the cache and the blocker list, so Snap sets both again for the winner at the
// end.
struct cAreaPathFinder::tSnapQuery
{
    int cx, cz;   // the query cell
    float qh;     // the query height in cells
    bool lean;    // leaning towards the other point
    float ox, oz; // the other point's cell
    float oh;     // and height
};

struct cAreaPathFinder::tSnapBest
{
    bool found = false;
    float distance;
    int x = 0, z = 0, layer = 0, area = -1, cell = -1;
    float height = 0.0f;
    tAreaCache cache{};
};

// Range checks are the caller's job. The block stays null for empty and open areas, which have no
// per-cell heights.
void cAreaPathFinder::FillLookupCache(int ax, int az, int layer)
{
    const int area = AreaIndex(ax, az, layer);
    const tPathArea& record = m_areas[area];
    m_cache.areaX = ax;
    m_cache.areaZ = az;
    m_cache.originX = ax * m_areaSize;
    m_cache.originZ = az * m_areaSize;
    m_cache.layer = layer;
    m_cache.area = area;
    m_cache.record = &record;
    m_cache.base = m_areaBase[area];
    m_cache.span = m_areaSpan[area];
    const bool described = record.fill != AREA_FILL_EMPTY && record.fill != AREA_FILL_OPEN;
    m_cache.block = described
                        ? m_cellBlocks.data() + static_cast<size_t>(record.block) * m_areaSize * m_areaSize
                        : nullptr;
}

bool cAreaPathFinder::RefillLookupCache(int x, int z, int layer)
{
    if (x < 0 || x >= m_xCells || z < 0 || z >= m_zCells || layer < 0 || layer >= m_layers) return false;
    // Shift and division agree because x and z are known to be non-negative here: 37 >> 4 and 37 /
    // 16 are both 2.
    const int ax = m_areaShift >= 0 ? x >> m_areaShift : x / m_areaSize;
    const int az = m_areaShift >= 0 ? z >> m_areaShift : z / m_areaSize;
    // Cells past the last whole area belong to no area record.
    if (ax >= m_areasX || az >= m_areasZ) return false;
    FillLookupCache(ax, az, layer);
    return true;
}

int cAreaPathFinder::CheckMask(int x, int z, int layer, int& inCell, int& cellIndex)
{
    return LookUpCell(x, z, layer, inCell, cellIndex);
}

float cAreaPathFinder::CachedCellHeight(int inCell) const
{
    if (!m_cache.block) return m_cache.base;
    return m_cache.base + CellHeightFraction(m_cache.block[inCell]) * m_cache.span;
}

int cAreaPathFinder::CellFree(int x, int z, int layer, int& inCell, int& cellIndex, float& height)
{
    const int area = LookUpCell(x, z, layer, inCell, cellIndex);
    if (area < 0) return -1;
    height = CachedCellHeight(inCell);
    return area;
}

// Reads the records directly and leaves m_cache alone, so building step tables does not disturb a
// lookup. In an area with a cell block, the byte 255 marks a cell that cannot be walked.
bool cAreaPathFinder::CellWalkable(int x, int z, int layer) const
{
    // Cells past the last whole area belong to no area record.
    if (x < 0 || z < 0 || x >= m_areasX * m_areaSize || z >= m_areasZ * m_areaSize) return false;
    const tPathArea& area = m_areas[static_cast<size_t>(AreaIndex(x / m_areaSize, z / m_areaSize, layer))];
    if (area.fill == AREA_FILL_EMPTY) return false;
    if (area.fill == AREA_FILL_OPEN) return true;
    const size_t inCell = static_cast<size_t>(z % m_areaSize * m_areaSize + x % m_areaSize);
    return m_cellBlocks[static_cast<size_t>(area.block) * m_areaSize * m_areaSize + inCell] != 255;
}

// Appends one byte per cell to the shared table, bit d set when the neighbour in direction d is
// walkable, also across the area's edge. The offset is kept instead of a pointer, since a later
// append may move the vector.
int cAreaPathFinder::BuildWalkableSteps(int area)
{
    int ax = 0, az = 0, layer = 0;
    AreaPosition(area, ax, az, layer);
    const int at = static_cast<int>(m_walkableSteps.size());
    m_walkableSteps.resize(m_walkableSteps.size() + static_cast<size_t>(m_areaSize) * m_areaSize);
    for (int lz = 0; lz < m_areaSize; ++lz)
        for (int lx = 0; lx < m_areaSize; ++lx)
        {
            const int x = ax * m_areaSize + lx, z = az * m_areaSize + lz;
            uint8_t steps = 0;
            for (int d = 0; d < 8; ++d)
                if (CellWalkable(x + kStepX[d], z + kStepZ[d], layer)) steps |= uint8_t(1u << d);
            m_walkableSteps[static_cast<size_t>(at + lz * m_areaSize + lx)] = steps;
        }
    m_walkableStepsAt[static_cast<size_t>(area)] = at;
    return at;
}

int cAreaPathFinder::CellOf(float value, float origin) const
{
    // Half a cell is added so that the result is the nearest cell: with origin 10 and cell size 2,
    // 12.9 gives 3.9 / 2, cell 1, and 13.1 gives 4.1 / 2, cell 2.
    return TruncateCell((value - origin + m_cellSize / 2) / m_cellSize);
}

int cAreaPathFinder::GetAreaInfo(tVect3& position, tAreaInfo& info)
{
    return Snap(position, info, nullptr);
}

int cAreaPathFinder::GetAreaInfo(tVect3& position, tAreaInfo& info, const tVect3& other)
{
    return Snap(position, info, &other);
}

void cAreaPathFinder::VisitRingCandidate(const tSnapQuery& query, int i, int j, int layer, tSnapBest& best)
{
    const int x = query.cx + i, z = query.cz + j;
    int inCell = 0, cell = 0;
    float h = 0.0f;
    const int area = CellFree(x, z, layer, inCell, cell, h);
    if (area < 0) return;
    float d = (h - query.qh) * (h - query.qh) + float(i * i) + float(j * j);
    if (query.lean)
        d += (h - query.oh) * (h - query.oh) + (x - query.ox) * (x - query.ox) +
             (z - query.oz) * (z - query.oz);
    // Strictly less, so the first candidate wins a tie and a corner visited twice changes nothing.
    // The test comes before the blockers, which are built only for cells that would win.
    if (!(d < best.distance)) return;
    const tAreaCache cache = m_cache;
    BuildAreaBlockers(area);
    if (CellBlocked(x, z)) return;
    best = {true, d, x, z, layer, area, cell, h, cache};
}

// Rings whose square meets only empty areas hold no free cell. The squares grow with the ring, so
// whether one meets a filled area only turns from no to yes: a binary search finds the first that
// does (radius + 1 for none).
int cAreaPathFinder::FirstRingMeetingAreas(int cx, int cz, int layer, int radius) const
{
    // Wide, so that no ring overflows a coordinate; the square is clamped to just past the grid.
    int64_t low = 0, high = int64_t{std::max(radius, -1)} + 1;
    auto edge = [](int64_t value, int limit)
    { return static_cast<int>(std::clamp<int64_t>(value, -1, limit)); };
    // Radius 4 with areas first met at ring 3: low 0 and high 5 try ring 2 (no), 4 (yes) and 3
    // (yes), ending at 3.
    while (low < high)
    {
        const int64_t ring = low + (high - low) / 2;
        if (AnyFilledArea(layer, edge(cx - ring, m_xCells), edge(cz - ring, m_zCells),
                          edge(cx + ring, m_xCells), edge(cz + ring, m_zCells)))
            high = ring;
        else
            low = ring + 1;
    }
    return static_cast<int>(std::min<int64_t>(low, std::numeric_limits<int>::max()));
}

int cAreaPathFinder::Snap(tVect3& position, tAreaInfo& info, const tVect3* other)
{
    if (m_areaSize <= 0) return 0;
    tSnapQuery query{};
    // A position outside the grid is pulled to its border cell; the inner max keeps clamp's upper
    // bound from falling below 0 on an empty grid.
    query.cx = std::clamp(CellOf(position.x, m_min.x), 0, std::max(m_xCells - 1, 0));
    query.cz = std::clamp(CellOf(position.z, m_min.z), 0, std::max(m_zCells - 1, 0));
    query.qh = (position.y - m_min.y) / m_cellSize;
    if (other)
    {
        query.lean = true;
        query.ox = float(CellOf(other->x, m_min.x));
        query.oz = float(CellOf(other->z, m_min.z));
        query.oh = (other->y - m_min.y) / m_cellSize;
    }
    info.cellX = query.cx;
    info.cellZ = query.cz;
    // Written before the search, so a failed snap still leaves x and z on the query cell, with y
    // unchanged.
    position.x = query.cx * m_cellSize + m_min.x;
    position.z = query.cz * m_cellSize + m_min.z;

    tSnapBest best;
    best.distance = other ? FLT_MAX : 16777215.0f;
    const int radius = m_nodeSearchRadius;
    for (int layer = 0; layer < m_layers; ++layer)
    {
        const int first = FirstRingMeetingAreas(query.cx, query.cz, layer, radius);
        // A cell on ring r is at least r * r away, so the loop ends once no farther ring can win:
        // a best of 4 stops it before ring 2. The best carries over from layer to layer.
        for (int r = first; r <= radius && float(r) * float(r) < best.distance; ++r)
        {
            auto visit = [&](int i, int j) { VisitRingCandidate(query, i, j, layer, best); };
            if (r == 0)
                visit(0, 0);
            else
            {
                for (const int side : {-r, r})
                {
                    for (int i = 0; i >= -r; --i)
                        visit(i, side);
                    for (int i = 1; i <= r; ++i)
                        visit(i, side);
                }
                for (const int side : {-r, r})
                {
                    for (int j = 0; j >= -r; --j)
                        visit(side, j);
                    for (int j = 1; j <= r; ++j)
                        visit(side, j);
                }
                // When leaning, a find ends the layer after the current ring. Ring 0 does not
                // break, so ring 1 may still beat it.
                if (other && best.found) break;
            }
        }
    }
    if (!best.found) return 0;
    info = {best.cache.areaX, best.cache.areaZ, best.x, best.z, best.layer, best.cell, best.area};
    position = {best.x * m_cellSize + m_min.x, best.height * m_cellSize + m_min.y,
                best.z * m_cellSize + m_min.z};
    m_cache = best.cache;
    BuildAreaBlockers(best.area);
    return 1;
}
