// The cell lookup, inline for the search and the segment walk, which make it for every cell they
// look at.
#pragma once

#include "quorblet/area_path_finder.h"

inline int cAreaPathFinder::LookUpCell(int x, int z, int layer, int& inCell, int& cellIndex)
{
    // Most lookups stay in the area of the last one: a range test then replaces the divisions.
    unsigned dx = unsigned(x - m_cache.originX), dz = unsigned(z - m_cache.originZ);
    if (layer != m_cache.layer || m_cache.area < 0 || dx >= unsigned(m_areaSize) ||
        dz >= unsigned(m_areaSize))
    {
        if (x < 0 || x >= m_xCells || z < 0 || z >= m_zCells || layer < 0 || layer >= m_layers) return -1;
        const int ax = m_areaShift >= 0 ? x >> m_areaShift : x / m_areaSize;
        const int az = m_areaShift >= 0 ? z >> m_areaShift : z / m_areaSize;
        // Cells past the last whole area belong to no area record.
        if (ax >= m_areasX || az >= m_areasZ) return -1;
        FillLookupCache(ax, az, layer);
        dx = unsigned(x - m_cache.originX);
        dz = unsigned(z - m_cache.originZ);
    }
    const tPathArea& record = *m_cache.record;
    if (record.fill == AREA_FILL_EMPTY) return -1;
    inCell = int(dz) * m_areaSize + int(dx);
    if (record.fill != AREA_FILL_OPEN && m_cache.block[inCell] == 255) return -1;
    cellIndex = CellIndex(x, z, layer);
    return m_cache.area;
}
