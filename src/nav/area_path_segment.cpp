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
    int n = 0;
    return WalkSegment(x0, z0, x1, z1, layer, n) > n;
}

int cAreaPathFinder::WalkSegment(int x0, int z0, int x1, int z1, int layer, int& n)
{
    const int dx = x1 - x0, dz = z1 - z0;
    float stepX, stepZ;
    if (std::abs(dx) > std::abs(dz))
    {
        n = std::abs(dx);
        stepX = dx > 0 ? 1.0f : -1.0f;
        stepZ = float(dz) / float(n);
    }
    else
    {
        if (dz == 0)
        {
            n = 0;
            return 1;
        }
        n = std::abs(dz);
        stepZ = dz > 0 ? 1.0f : -1.0f;
        stepX = float(dx) / float(n);
    }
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
