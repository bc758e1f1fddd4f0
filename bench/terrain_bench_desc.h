// The terrain benchmarks' scene: 16 x 16 blocks of 64 cells (1025 x 1025 samples), two units a
// cell, rolling hills of about 100 units around a height of 100.
#pragma once

#include "../tools/map_builder/terrain_builder.h"

#include <cmath>

namespace bench
{
constexpr int kTerrainBlocks = 16, kTerrainLevels = 6;

inline mapbuilder::tTerrainDesc HillsTerrain()
{
    mapbuilder::tTerrainDesc d;
    d.blocksX = d.blocksZ = kTerrainBlocks;
    d.levels = kTerrainLevels;
    d.unitSize = {2.0f, 0.005f, 2.0f};
    d.height = [](int gx, int gz)
    {
        const float side = float(kTerrainBlocks << kTerrainLevels);
        const float x = float(gx) / side, z = float(gz) / side;
        return 20000.0f + 9000.0f * std::sin(7.0f * x) * std::cos(5.0f * z) +
               4000.0f * std::sin(31.0f * x + 17.0f * z);
    };
    return d;
}
} // namespace bench
