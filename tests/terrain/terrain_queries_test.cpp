// Height, normal, local sample and map queries of builder terrains against their height
// functions.
#include "terrain_fixture.h"

#include <cmath>

namespace
{
using mapbuilder::tTerrainDesc;

// The factors 40 and 20 keep sample values even, so storage that rounds to even values loses
// nothing and the plane stays exact. Per column the surface climbs 0.002 * 40 = 0.08 over 1.5, a
// slope of about 0.053. Only the block size changes with the argument: 2 cells a side for 1 level,
// 16 for 4.
tTerrainDesc Tilted(int levels)
{
    tTerrainDesc d;
    d.blocksX = 3;
    d.blocksZ = 2;
    d.levels = levels;
    d.pos = {5.0f, 1.0f, -3.0f};
    d.unitSize = {1.5f, 0.002f, 1.5f};
    d.height = mapbuilder::TiltedHeights(1000.0f, 40.0f, 20.0f);
    return d;
}

TEST(TerrainHeights, TiltedPlaneIsExactEverywhereWithItsNormal)
{
    for (int levels : {1, 4})
    {
        const tTerrainDesc d = Tilted(levels);
        const auto terrain = test::MakeTerrain(d);
        ASSERT_TRUE(terrain);
        // A plane y = sx * x + sz * z has the upward normal (-sx, 1, -sz) before scaling to unit
        // length, which is why the two slopes are negated below.
        const float sx = d.unitSize.y * 40.0f / d.unitSize.x, sz = d.unitSize.y * 20.0f / d.unitSize.z;
        const tVect3 expectedNormal = Unit(tVect3{-sx, 1.0f, -sz});
        // The steps 0.37 and 0.41 drift through the cells, so the samples land in both triangles
        // of a cell and not just on vertices. The bound is strict because the far edge itself gets
        // no answer.
        for (float gx = 0.0f; gx < float(terrain->GetXUnits()); gx += 0.37f)
            for (float gz = 0.0f; gz < float(terrain->GetZUnits()); gz += 0.41f)
            {
                const float x = d.pos.x + gx * d.unitSize.x, z = d.pos.z + gz * d.unitSize.z;
                const float expected = d.pos.y + d.unitSize.y * (1000.0f + 40.0f * gx + 20.0f * gz);
                float h = 0.0f;
                tVect3 n;
                ASSERT_EQ(1, terrain->GetHeightAndNormal(x, z, h, n)) << gx << ", " << gz;
                EXPECT_NEAR(expected, h, 1e-3f) << gx << ", " << gz;
                EXPECT_NEAR(0.0f, VectLen(n - expectedNormal), 1e-5f);
                // The height-only query has to agree with the combined one at the same point.
                float alone = 0.0f;
                ASSERT_EQ(1, terrain->GetHeight(x, z, alone));
                EXPECT_NEAR(h, alone, 1e-3f);
            }
    }
}

// Cells of the cut-out node are not skipped: height queries still answer there, whereas rays pass
// through.
TEST(TerrainHeights, HillMatchesItsSamplesAndStaysInsideEachTriangle)
{
    const tTerrainDesc d = test::HillWithHole();
    const auto terrain = test::MakeTerrain(d);
    for (int gz = 0; gz < 32; ++gz)
        for (int gx = 0; gx < 32; ++gx)
        {
            if (gx >= 16 && gz >= 16) continue; // the empty square
            const float x = d.pos.x + float(gx) * d.unitSize.x, z = d.pos.z + float(gz) * d.unitSize.z;
            float h = 0.0f;
            ASSERT_EQ(1, terrain->GetHeight(x, z, h));
            // Samples are quantised to even values.
            EXPECT_NEAR(d.pos.y + d.height(gx, gz) * d.unitSize.y, h, 2.0f * d.unitSize.y + 1e-3f);
            // Inside a triangle the height is a weighted mean of its three vertices, so it cannot
            // leave the range of the cell's four corners, whichever diagonal cuts the cell. The
            // half unit of slack covers rounding.
            const float corners[4] = {
                float(terrain->GetLocalHeight(gx, gz)), float(terrain->GetLocalHeight(gx + 1, gz)),
                float(terrain->GetLocalHeight(gx, gz + 1)), float(terrain->GetLocalHeight(gx + 1, gz + 1))};
            float mid = 0.0f;
            ASSERT_EQ(1, terrain->GetHeight(x + 0.3f * d.unitSize.x, z + 0.6f * d.unitSize.z, mid));
            const float units = (mid - d.pos.y) / d.unitSize.y;
            EXPECT_GE(units, *std::min_element(corners, corners + 4) - 0.5f);
            EXPECT_LE(units, *std::max_element(corners, corners + 4) + 0.5f);
            tVect3 n;
            ASSERT_EQ(1, terrain->GetNormal(x + 0.5f, z + 0.25f, n));
            EXPECT_GT(n.y, 0.0f);
            EXPECT_NEAR(1.0f, VectLen(n), 1e-5f);
        }
}

// One raised vertex on a flat terrain shows which diagonal each cell is cut along.
TEST(TerrainHeights, CellsAreCutAlongAlternatingDiagonals)
{
    tTerrainDesc d;
    d.levels = 2;
    d.height = mapbuilder::FlatHeights(0.0f);
    d.unitSize = {1.0f, 1.0f, 1.0f};
    const auto terrain = test::MakeTerrain(d);
    // Only this vertex is raised, so each expected height is 400 times the weight of (1, 1) in the
    // triangle that holds the point.
    terrain->SetLocalHeight(1, 1, 400);
    struct
    {
        // Each point tells the two possible cuts apart, except the one on the diagonal. At (1.25,
        // 0.75) the cut from (2, 0) to (1, 1) gives (1, 1) a weight of 0.75, hence 300; the other
        // diagonal would give 0.5, hence 200.
        float x, z, expected;
    } cases[] = {
        {0.25f, 0.75f, 100.0f},                         // parity 0: the diagonal through (1, 1)
        {0.75f, 0.25f, 100.0f}, {1.25f, 0.75f, 300.0f}, // parity 1: the diagonal from (2, 0) to (1, 1)
        {1.75f, 0.75f, 100.0f}, {0.5f, 0.5f, 200.0f},   // on the diagonal both triangles agree
    };
    for (const auto& c : cases)
    {
        float h = -1.0f;
        ASSERT_EQ(1, terrain->GetHeight(c.x, c.z, h));
        EXPECT_NEAR(c.expected, h, 1e-3f) << c.x << ", " << c.z;
    }
}

TEST(TerrainHeights, OutsideTheGridOrOnAnEmptySquareNothingIsAnswered)
{
    const tTerrainDesc d = test::HillWithHole();
    const auto terrain = test::MakeTerrain(d);
    const float w = float(terrain->GetXUnits()) * d.unitSize.x,
                depth = float(terrain->GetZUnits()) * d.unitSize.z;
    // Marker values: a refused query must leave its outputs untouched, which is checked after the
    // loop. The accepted query at the end overwrites h, so it has to come after that check.
    float h = 123.0f;
    tVect3 n{7, 7, 7};
    for (const tVect2& p :
         {tVect2{d.pos.x + w, d.pos.z + 1}, tVect2{d.pos.x + 1, d.pos.z + depth},
          tVect2{d.pos.x - 1.01f * d.unitSize.x, d.pos.z + 1},
          tVect2{d.pos.x + 0.75f * w, d.pos.z + 0.75f * depth}, tVect2{NAN, 0.0f}, tVect2{1e30f, 1e30f}})
    {
        EXPECT_EQ(0, terrain->GetHeightAndNormal(p.x, p.y, h, n));
        EXPECT_EQ(0, terrain->GetHeight(p.x, p.y, h));
    }
    EXPECT_EQ(123.0f, h);
    EXPECT_EQ((tVect3{7, 7, 7}), n);
    // Less than a cell before the origin the first cell's plane is extended.
    EXPECT_EQ(1, terrain->GetHeight(d.pos.x - 0.5f * d.unitSize.x, d.pos.z + 1.0f, h));
}

// With 2 levels a block has 4 cells and 5 samples a side, so the 2 by 2 blocks span vertices 0 to
// 8 and (4, 4) is the corner where all four meet.
TEST(TerrainLocalHeights, SharedVerticesChangeInEveryBlockThatHoldsThem)
{
    tTerrainDesc d = Tilted(2);
    d.blocksX = 2;
    d.blocksZ = 2;
    const auto terrain = test::MakeTerrain(d);
    // The last valid vertex: 1000 + 40 * 8 + 20 * 8 = 1480. One column further the answer is -1.
    EXPECT_EQ(mapbuilder::TerrainSample(d.height, 8, 8), terrain->GetLocalHeight(8, 8));
    EXPECT_EQ(-1, terrain->GetLocalHeight(9, 0));
    EXPECT_EQ(-1, terrain->GetLocalHeight(-1, 0));
    terrain->SetLocalHeight(4, 4, 777);
    for (int b = 0; b < 4; ++b)
    {
        const tTerBlock& block = terrain->GetBlock(b);
        // Turns the grid vertex into the block's own row and column: block (0, 0) holds it at 4 *
        // 5 + 4 = 24, its last sample, and block (1, 1) at index 0.
        EXPECT_EQ(777, block.heights[(4 - 4 * block.z) * 5 + (4 - 4 * block.x)]);
    }
    // The outer edge exists in its own blocks only.
    terrain->SetLocalHeight(8, 4, 555);
    EXPECT_EQ(555, terrain->GetLocalHeight(8, 4));
    EXPECT_EQ(555, terrain->GetBlock(1).heights[4 * 5 + 4]);
    EXPECT_EQ(555, terrain->GetBlock(3).heights[0 * 5 + 4]);
    // Column 9 lies past the last vertex; the query after it must still find 777 at (4, 4).
    terrain->SetLocalHeight(9, 4, 1);
    float h = 0.0f;
    ASSERT_EQ(1, terrain->GetHeight(d.pos.x + 4 * d.unitSize.x, d.pos.z + 4 * d.unitSize.z, h));
    EXPECT_NEAR(d.pos.y + 777 * d.unitSize.y, h, 1e-4f); // queries read the samples at once
}

TEST(TerrainMaps, DirectionMapBlendsItsCellsAndFallsBackToOne)
{
    const tTerrainDesc d = test::HillWithHole();
    const auto terrain = test::MakeTerrain(d);
    auto at = [&](float cx, float cz)
    { return terrain->GetDirMap(d.pos.x + cx * d.unitSize.x, d.pos.z + cz * d.unitSize.z); };
    EXPECT_NEAR(0.0f, at(3.5f, 3.5f), 1e-6f);           // stored tile of zeros
    EXPECT_NEAR(0.333f, at(20.0f, 4.0f), 1e-6f);        // uniform tile 1 (0x4000)
    EXPECT_NEAR(0.666f, at(4.0f, 20.0f), 1e-6f);        // uniform tile 2 (0x8000)
    EXPECT_NEAR(0.333f * 2, at(17.0f, 17.0f), 1e-6f);   // stored tile: (1 + 1) & 3
    EXPECT_NEAR(0.333f * 0.5f, at(15.5f, 4.0f), 1e-6f); // halfway from a 0 cell to a 1 cell
    EXPECT_NEAR(0.333f * 2, at(31.5f, 31.5f), 1e-5f);   // the last cell blends with itself: (15 + 15) & 3
    EXPECT_EQ(1.0f, at(32.5f, 3.0f));
    EXPECT_EQ(1.0f, at(-1.5f, 3.0f));
    // Tilted sets no maps. The point is inside its grid, at column 0.67 and row 2, so the 1 does
    // not come from being outside.
    const auto bare = test::MakeTerrain(Tilted(2));
    EXPECT_EQ(1.0f, bare->GetDirMap(6.0f, 0.0f));
}

TEST(TerrainMaps, WaterMapNeedsAllFourSamplesAndAStoredTile)
{
    const tTerrainDesc d = test::HillWithHole();
    const auto terrain = test::MakeTerrain(d);
    float h = -1.0f;
    auto at = [&](float cx, float cz)
    { return terrain->GetWaterMap(d.pos.x + cx * d.unitSize.x, d.pos.z + cz * d.unitSize.z, h); };
    EXPECT_EQ(1, at(5.5f, 5.5f));
    EXPECT_NEAR(3.0f, h, 1e-4f);
    // Clears the 3 left by the hit; the refused queries below must then leave -1 in place.
    h = -1.0f;
    EXPECT_EQ(0, at(0.5f, 0.5f));  // touches the dry sample at (0, 0)
    EXPECT_EQ(0, at(5.0f, 20.0f)); // a tile of index 0
    EXPECT_EQ(0, at(40.0f, 5.0f));
    EXPECT_EQ(-1.0f, h);
    EXPECT_EQ(0, test::MakeTerrain(Tilted(2))->GetWaterMap(6.0f, 0.0f, h));
}
} // namespace
