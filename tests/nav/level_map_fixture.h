// Level map files written byte by byte, independently of the map's own writer.
#pragma once

#include "quorblet/level_map.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
// What a level map file holds, array by array.
struct tLevelMapSpec
{
    tAABB bound{{0.0f, -1.0f, 0.0f}, {10.0f, 3.0f, 10.0f}};
    float extentX = 10.0f, extentZ = 10.0f;
    float further[2] = {4.0f, 8.0f};
    std::vector<tVect3> points;
    std::vector<uint8_t> edgeCounts;
    std::vector<int32_t> firstEdges;
    std::vector<int32_t> edgeTargets;
    std::vector<uint8_t> edgeMarks;
    std::vector<tLevelMapLevel> levels;
    std::vector<tVect3> agents;
    std::vector<_tInfoArea> infos;
    std::vector<_tExitArea> exits;
};

// Level 0 (band -1 .. 1): the square (0,0)-(10,10) as four edges round its corners 0-3, agents 0-1,
// info 0, exit 0. Level 1 (band 1 .. 3): points 4 and 5 with the edges 4 -> 5 and 5 -> 0, agent 2,
// info 1, no exits.
tLevelMapSpec TwoLevelMap();
std::vector<uint8_t> LevelMapBytes(const tLevelMapSpec& map, bool withEdgeMarks);
// Loads bytes through a memory file; the map's result.
int LoadLevelMap(cLevelMap& map, const std::vector<uint8_t>& bytes, int flags);
} // namespace test
