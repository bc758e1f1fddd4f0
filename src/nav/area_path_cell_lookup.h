// The cell lookup, inline for the search and the segment walk, which make it for every cell they
// look at.
#pragma once

#include "quorblet/area_path_finder.h"

#include <array>

// A described cell's height byte as a fraction of its area's span. Read from a table: a division
// per filled node showed in profiles, and the table holds the very floats the division gives.
inline float CellHeightFraction(uint8_t byte)
{
    static constexpr std::array<float, 256> kFractions = []
    {
        std::array<float, 256> fractions{};
        for (int b = 0; b < 256; ++b)
            fractions[b] = float(b) / 254.0f;
        return fractions;
    }();
    return kFractions[byte];
}

inline int cAreaPathFinder::LookUpCell(int x, int z, int layer, int& inCell, int& cellIndex)
{
    // Most lookups stay in the area of the last one: a range test then replaces the divisions.
    unsigned dx = unsigned(x - m_cache.originX), dz = unsigned(z - m_cache.originZ);
    if (layer != m_cache.layer || m_cache.area < 0 || dx >= unsigned(m_areaSize) ||
        dz >= unsigned(m_areaSize))
    {
        if (!RefillLookupCache(x, z, layer)) return -1;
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
