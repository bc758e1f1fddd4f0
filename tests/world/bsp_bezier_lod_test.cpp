// Bezier patch level of detail on builder-made arcs and tubes: the surfaces rebuilt from the grid
// and the packed attributes, the column error levels, and the columns a viewer's distance picks
// through the threshold table.
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A half tube of radius 2 (17 points a row), a closed tube and a two-point arc.
const char* const kPatchRoom = R"(
open 0 0 0 20 6 10
arc 1 0 1 5 4 5
tube 8 0 1 12 4 5 1
arc 14 0 1 18 4 5 0 2
)";
constexpr int kArc = 0, kTube = 1, kFlat = 2;
constexpr int kAllColumns = (1 << 17) - 1;
constexpr float kFov = 90.0f;

class BspBezierLod : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = dir.File("patches.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(kPatchRoom), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY));
        ASSERT_EQ(3u, tree.Level().beziers.size());
    }
    void TearDown() override { cBspTree::SetBezierLodError(1.0f / 480.0f); }
    const tBezierPath& Patch(int p) const { return tree.Level().beziers[size_t(p)]; }
    int RowSurface(int p, int row) const
    {
        return tree.Level().bezierRowSurfs[size_t(tree.Level().bezierFirstRow[size_t(p)]) + row];
    }
    const tVect3& GridPoint(int p, int row, int column) const
    {
        return tree.Level().bezierGrid[size_t(tree.Level().bezierFirstGridPoint[size_t(p)]) +
                                       size_t(row) * Patch(p).pointsPerRow + column];
    }
    // The viewer straight out from the arc's middle at distance d from its bound.
    tVect3 Away(float d) const { return {3.0f, 2.0f, Patch(kArc).bound.min.z - d}; }

    test::TempDir dir;
    std::string map;
    cBspTree tree;
};

TEST_F(BspBezierLod, LoadBuildsEverySurfaceAtFullDetailFromTheGridAndAttributes)
{
    EXPECT_EQ(kAllColumns, Patch(kTube).enableBits & kAllColumns);
    int numVerts = 0, numIndices = 0;
    const uint16_t* indexes = nullptr;
    const tVXBsp* cap = tree.GetBezierSurfVerts(Patch(kTube).secondCapSurf, numVerts, numIndices, indexes);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(18, numVerts);
    EXPECT_EQ(48, numIndices);
    EXPECT_EQ(indexes, cBspTree::bezierCapIndexes[1]) << "the tube winds reversed";
    EXPECT_EQ(Patch(kTube).capCentres[1].y, cap[0].pos.y);
    EXPECT_NEAR(1.0f, cap[0].nor.y, 1e-6f);
    EXPECT_EQ(GridPoint(kTube, 4, 5).x, cap[6].pos.x);
    const tVXBsp* row = tree.GetBezierSurfVerts(RowSurface(kArc, 2), numVerts, numIndices, indexes);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(34, numVerts);
    EXPECT_EQ(96, numIndices);
    EXPECT_EQ(indexes, cBspTree::bezierRowIndexes[0]);
    // Column 4 of rows 2 and 3: texture u 4 x 64 / 1024, v row / 4, lightmap u 4 x 4000 / 65535.
    for (int k = 0; k < 2; ++k)
    {
        const tVXBsp& v = row[8 + k];
        EXPECT_EQ(GridPoint(kArc, 2 + k, 4).z, v.pos.z);
        EXPECT_FLOAT_EQ(0.25f, v.u);
        EXPECT_FLOAT_EQ((2 + k) * 0.25f, v.v);
        EXPECT_FLOAT_EQ(16000.0f / 65535.0f, v.u2);
        EXPECT_NEAR(std::cos(3.14159265f / 4.0f), v.nor.x, 0.01f);
    }
    EXPECT_EQ(nullptr, tree.GetBezierSurfVerts(0, numVerts, numIndices, indexes)) << "a wall surface";
}

TEST_F(BspBezierLod, ColumnsKeepTheirErrorLevelsAndTheMiddleOneCarriesTheLargest)
{
    // The middle column of a half circle of radius 2 lies 2 from the chord of the ends; the
    // closed tube's middle parents coincide, so its error is 0.
    EXPECT_NEAR(2.0f, tree.GetBezierMaxError(), 1e-5f);
    EXPECT_GE(tree.GetBezierColumnLevel(kArc, 8), 254) << "the top of the table, give or take a rounding";
    for (int c : {1, 3, 5, 15})
        EXPECT_LT(tree.GetBezierColumnLevel(kArc, c), tree.GetBezierColumnLevel(kArc, 2)) << c;
    EXPECT_EQ(tree.GetBezierColumnLevel(kArc, 4), tree.GetBezierColumnLevel(kArc, 12));
    EXPECT_FLOAT_EQ(1.0f, Patch(kArc).lodInterval[0]);
    EXPECT_FLOAT_EQ(-1.0f, Patch(kArc).lodInterval[1]);
}

TEST_F(BspBezierLod, TheViewerDistancePicksColumnsThroughTheThresholds)
{
    tree.UpdateBezierLodError(kFov);
    // Column 8 is drawn while the squared distance stays below (2 / (2 x 1/480) x k)², k = 1 /
    // tan(33.75 degrees).
    const float k = 1.0f / std::tan(kFov * 0.375f * 0.017453292f);
    const float middle = 2.0f / (2.0f / 480.0f) * k;
    const struct
    {
        float distance;
        bool middleDrawn;
    } cases[] = {{0.0f, true}, {middle * 0.95f, true}, {middle * 1.01f, false}, {2000.0f, false}};
    for (const auto& c : cases)
    {
        tree.BezierUpdate(kArc, Away(c.distance));
        const int bits = Patch(kArc).enableBits;
        EXPECT_EQ(c.middleDrawn, (bits >> 8 & 1) != 0) << c.distance;
        EXPECT_EQ(0x10001, bits & 0x10001) << "the ends are always drawn";
        const float d2 = c.distance * c.distance;
        EXPECT_LE(Patch(kArc).lodInterval[0], d2);
        EXPECT_GE(Patch(kArc).lodInterval[1], d2);
        int numVerts = 0, numIndices = 0;
        const uint16_t* indexes = nullptr;
        tree.GetBezierSurfVerts(RowSurface(kArc, 0), numVerts, numIndices, indexes);
        EXPECT_EQ(2 * __builtin_popcount(unsigned(bits)), numVerts);
    }
    EXPECT_EQ(0x10001, Patch(kArc).enableBits) << "far away only the ends";
    tree.BezierUpdate(kFlat, Away(0.0f));
    EXPECT_EQ(0x3, Patch(kFlat).enableBits);
    EXPECT_FLOAT_EQ(0.0f, Patch(kFlat).lodInterval[0]);
    EXPECT_FLOAT_EQ(9999999.0f, Patch(kFlat).lodInterval[1]);
}

TEST_F(BspBezierLod, WithinItsIntervalOrWithTheSameBitsNothingIsRebuilt)
{
    tree.UpdateBezierLodError(kFov);
    tree.BezierUpdate(kArc, Away(1.0f));
    int numVerts = 0, numIndices = 0;
    const uint16_t* indexes = nullptr;
    tVXBsp* first =
        const_cast<tVXBsp*>(tree.GetBezierSurfVerts(RowSurface(kArc, 0), numVerts, numIndices, indexes));
    const int bits = Patch(kArc).enableBits;
    first->u = 99.0f;
    tree.BezierUpdate(kArc, Away(1.0f));
    tree.BezierSetEnableBits(kArc, bits);
    EXPECT_EQ(99.0f, first->u);
    // A new error bound empties every interval, so the next update computes its columns again.
    cBspTree::SetBezierLodError(1.0f / 200.0f);
    EXPECT_EQ(1, cBspTree::updateBezierLodError);
    tree.UpdateBezierLodError(kFov);
    EXPECT_GT(Patch(kArc).lodInterval[0], Patch(kArc).lodInterval[1]);
    tree.BezierSetEnableBits(kArc, 0x10001);
    EXPECT_EQ(0.0f, first->u) << "rebuilt from the attributes";
}

TEST_F(BspBezierLod, IndexTablesFollowTheWinding)
{
    const uint16_t cap[3] = {0, 3, 4}, capReversed[3] = {0, 4, 3};
    const uint16_t row[6] = {4, 6, 7, 7, 5, 4}, rowReversed[6] = {4, 5, 7, 7, 6, 4};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(cap[k], cBspTree::bezierCapIndexes[0][2 * 3 + k]);
        EXPECT_EQ(capReversed[k], cBspTree::bezierCapIndexes[1][2 * 3 + k]);
    }
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(row[k], cBspTree::bezierRowIndexes[0][2 * 6 + k]);
        EXPECT_EQ(rowReversed[k], cBspTree::bezierRowIndexes[1][2 * 6 + k]);
    }
}

TEST(BspBinarySearchFloat, ReturnsTheEntryAtOrBelowTheValue)
{
    const float table[5] = {0.0f, 1.0f, 2.0f, 4.0f, 8.0f};
    const struct
    {
        float value;
        int index;
    } cases[] = {{-1.0f, 0}, {0.5f, 0}, {2.0f, 2}, {3.0f, 2}, {7.9f, 3}, {8.0f, 4}, {100.0f, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, cBspTree::BinarySearchFloat(table, c.value, 0, 4)) << c.value;
}
} // namespace
