// Integer steps of the grass grid: blades from world positions, cells and window origins from
// blades (floor division, so that cells left of 0 are as wide as the others).
#pragma once

#include <cmath>

// Blade coordinates stay well inside int, so that cell and slot arithmetic cannot overflow.
constexpr double GRASS_BLADE_LIMIT = double(1 << 28);

inline int GrassBlade(float world, float spacing)
{
    const double b = std::trunc(double(world) / double(spacing));
    if (!(b > -GRASS_BLADE_LIMIT)) return -int(GRASS_BLADE_LIMIT);
    if (!(b < GRASS_BLADE_LIMIT)) return int(GRASS_BLADE_LIMIT);
    return int(b);
}

inline int GrassFloorDiv(int a, int n)
{
    return a >= 0 ? a / n : -((-a + n - 1) / n);
}

inline int GrassCeilDiv(int a, int n)
{
    return -GrassFloorDiv(-a, n);
}
