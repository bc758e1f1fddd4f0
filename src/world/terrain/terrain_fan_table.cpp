// The fan index table: for every pattern of border vertices a node may show, the triangles that
// fan out from its centre. Vertex 0 is the centre; the present border vertices are numbered 1 ..
// j in the order corner (0, 0), z-minimum middle, corner (2h, 0), x-maximum middle, corner
// (2h, 2h), z-maximum middle, corner (0, 2h), x-minimum middle.
#include "quorblet/debug_system.h"
#include "quorblet/terrain.h"

namespace
{
// The border vertices that may follow vertex k around the fan: a corner is followed by the
// middle after it or, when that is absent, by the next corner; a middle only by the next corner.
constexpr int kFollowers[8] = {6, 4, 24, 16, 96, 64, 129, 1};
constexpr int kSides[4][3] = {{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {6, 7, 0}};

// A side showing exactly one of its three vertices would leave a crack.
bool ValidPattern(int pattern)
{
    for (const auto& side : kSides)
    {
        int present = 0;
        for (int k : side)
            present += (pattern >> k) & 1;
        if (present == 1) return false;
    }
    return pattern != 0;
}
} // namespace

void cTerrain::MakeIndexTable()
{
    m_fanIndices.clear();
    int valid = 0;
    for (int pattern = 0; pattern < 256; ++pattern)
    {
        tFanEntry& entry = m_fanTable[size_t(pattern)];
        entry.first = int32_t(m_fanIndices.size());
        entry.count = 0;
        if (!ValidPattern(pattern)) continue;
        ++valid;
        int border[8], j = 0;
        for (int k = 0; k < 8; ++k)
            if ((pattern >> k) & 1) border[j++] = k;
        for (int m = 0; m < j; ++m)
        {
            const int next = (m + 1) % j;
            if (!((kFollowers[border[m]] >> border[next]) & 1)) continue;
            m_fanIndices.insert(m_fanIndices.end(), {uint16_t(0), uint16_t(next + 1), uint16_t(m + 1)});
            ++entry.count;
        }
    }
    cDebugSystem::SendToLog(0, "valid combos %d\n", valid);
}
