// The fan index table of the node border patterns.
#include "quorblet/terrain_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// Reads the fans that a terrain looks up by an 8-bit border pattern. Fan turns one table entry
// into index triples, and both tests go through it: one walks all 256 patterns and adds up their
// counts, the other pins chosen patterns to exact triangles or to none.
std::vector<std::vector<int>> Fan(const cTerrain& terrain, int pattern)
{
    const cTerrain::tFanEntry& entry = terrain.GetFan(pattern);
    std::vector<std::vector<int>> triangles;
    for (int t = 0; t < entry.count; ++t)
    {
        // first counts indices, not triangles, so triangle t starts 3 * t further on.
        const uint16_t* i = terrain.GetFanIndices().data() + entry.first + 3 * t;
        triangles.push_back({i[0], i[1], i[2]});
    }
    return triangles;
}

TEST(TerrainFanTable, FortySixPatternsMakeTwoHundredTwentyTriangles)
{
    cColormapTerrain terrain;
    int valid = 0, triangles = 0;
    for (int pattern = 0; pattern < 256; ++pattern)
    {
        const int count = terrain.GetFan(pattern).count;
        valid += count > 0;
        triangles += count;
        // Every triangle fans from the centre over two present border vertices.
        const int present = __builtin_popcount(unsigned(pattern));
        for (const auto& t : Fan(terrain, pattern))
        {
            EXPECT_EQ(0, t[0]);
            // Index 0 is the centre and the present border vertices follow without gaps: 0x55 has
            // four bits set, so its fan uses 1 to 4.
            EXPECT_GE(t[1], 1);
            EXPECT_LE(t[1], present);
            EXPECT_GE(t[2], 1);
            EXPECT_LE(t[2], present);
        }
    }
    EXPECT_EQ(46, valid);
    EXPECT_EQ(220, triangles);
    EXPECT_EQ(size_t(3 * 220), terrain.GetFanIndices().size());
}

TEST(TerrainFanTable, CornersAloneAllVerticesAndCrackingPatterns)
{
    cColormapTerrain terrain;
    const std::vector<std::vector<int>> corners{{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}};
    EXPECT_EQ(corners, Fan(terrain, 0x55));
    EXPECT_EQ(8, terrain.GetFan(0xFF).count);
    for (int cracking : {0x00, 0x01, 0x03, 0x05, 0x07})
        EXPECT_EQ(0, terrain.GetFan(cracking).count) << cracking;
}
} // namespace
