// Conversions of world values to cell numbers shared by the area finder's files.
#pragma once

#include <cmath>
#include <limits>

// Truncation towards zero that stays defined for every float: NaN gives 0 and values beyond the
// int range give its ends, so a wild position clamps to the grid's edge instead of wrapping.
inline int TruncateCell(float value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// A displacement in world units rounded to whole cells, kept within a range no grid reaches so that
// adding it to a cell number never overflows.
inline int CellOffset(float displacement, float cellSize)
{
    constexpr int kLimit = 1 << 24;
    const int cells = TruncateCell(displacement / cellSize + 0.5f);
    return cells < -kLimit ? -kLimit : cells > kLimit ? kLimit : cells;
}
