// The eight directions of the area grid, shared by links, the search and the segment walk.
#pragma once

#include <cstdint>

inline constexpr int kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
inline constexpr int kStepZ[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// The directions that may follow a step in direction d: after a straight step the same direction
// and its two diagonal neighbours, after a diagonal step also the next straight ones on each side.
inline constexpr uint8_t kSuccessorMask[8] = {0x83, 0x8F, 0x0E, 0x3E, 0x38, 0xF8, 0xE0, 0xE3};

// The direction of a step of -1, 0 or +1 in x and z; -1 for no step.
inline int DirectionOf(int dx, int dz)
{
    for (int d = 0; d < 8; ++d)
        if (kStepX[d] == dx && kStepZ[d] == dz) return d;
    return -1;
}
