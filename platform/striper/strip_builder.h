// Greedy strips of the Striper over faces with known neighbours.
#pragma once

#include "striper/striper_faces.h"

#include <cstdint>
#include <vector>

namespace striper
{
// The most indices one strip may hold: a 16-bit count.
constexpr uint32_t MAX_STRIP_INDICES = 0xFFFF;

// Strips covering every face once. Each starts at the unused face with the fewest unused
// neighbours and grows across the edge of its last two indices while the next face is unused
// (one-sided: and wound to suit its position in the strip). With sgi the first step heads for the
// least connected neighbour; otherwise the longest of the three ways from the start face is kept.
std::vector<std::vector<uint16_t>> BuildStrips(const std::vector<tFace>& faces, bool oneSided, bool sgi);
} // namespace striper
