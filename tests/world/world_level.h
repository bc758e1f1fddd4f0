// Builder-made levels shared by the world tests.
#pragma once

#include "../../tools/map_builder/level_builder.h"

#include <string>

namespace test
{
// Room A (zone 0) with a pillar, a straight corridor (zone 1) to room B (zone 2) with water on its
// floor, and from B a corridor turning the corner (zone 3) into room C (zone 4), out of A's sight.
inline const char* kTwoRoomsAndCorner = R"(
open 0 0 0 10 4 10 0
open 10 0 4 30 4 6 1
open 30 0 0 40 4 10 2
water 30 0 0 40 1 10 2
open 34 0 10 36 4 30 3
open 10 0 28 36 4 30 3
open 0 0 24 10 4 34 4
solid 4 0 7 6 4 9
model 20 0 4.5 21 3 5.5
)";

inline mapbuilder::tDescription Describe(const std::string& text)
{
    mapbuilder::tDescription description;
    std::string error;
    mapbuilder::Parse(text, description, error);
    return description;
}

// A row of n unit cells, one leaf each.
inline std::string CellRow(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "open " + std::to_string(i) + " 0 0 " + std::to_string(i + 1) + " 1 1\n";
    return text;
}

// n unit cells a cell apart, one leaf each; none sees another, so their vis is quick to build.
inline std::string SeparateCells(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "open " + std::to_string(2 * i) + " 0 0 " + std::to_string(2 * i + 1) + " 1 1\n";
    return text;
}
} // namespace test
