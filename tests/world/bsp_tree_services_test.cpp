// The tree's services around a loaded level: loading from a pack, scaling, the select frame, the
// bezier detail setting and the draw callbacks.
#include "level_fixture.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"
#include "support/vfs_fixture.h"
#include "support/vfs_zip_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
constexpr int kFlags = LOAD_GEOMETRY | LOAD_VIS | LOAD_MODELS | LOAD_PORTALS;

class BspFromPack : public test::VfsTest
{
};

TEST_F(BspFromPack, MapAndPortalFileLoadFromAZipPack)
{
    const std::string built = dir.File("level.bsp");
    ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(test::kTwoRoomsAndCorner), built.c_str()));
    std::filesystem::create_directories(dir.File("game"));
    test::WriteWholeFile(dir.File("game/maps.zip"),
                         test::WriteZip({{"maps/level.bsp", test::ReadWholeFile(built)},
                                         {"maps/level.prt", test::ReadWholeFile(dir.File("level.prt"))}}));
    Mount(dir.File("game"));
    cBspTree fromPack, fromDisk;
    // The name is the entry's path inside the zip, which the mounted folder makes reachable; the
    // disk load uses a real path and leaves the third argument at its default.
    ASSERT_EQ(1, fromPack.Load("maps/level.bsp", kFlags, 1));
    ASSERT_EQ(1, fromDisk.Load(built.c_str(), kFlags));
    EXPECT_EQ(fromDisk.GetNumLeafs(), fromPack.GetNumLeafs());
    EXPECT_EQ(fromDisk.Level().portalPoints.size(), fromPack.Level().portalPoints.size());
    EXPECT_EQ(fromDisk.GetLeaf({35, 2, 20}), fromPack.GetLeaf({35, 2, 20}));
    EXPECT_EQ(0, fromPack.Load("maps/missing.bsp", kFlags, 1));
}

using BspTreeServices = test::BuiltLevelTest<kFlags>;

TEST_F(BspTreeServices, ScaleMovesPointsPlanesAndPortalsTogether)
{
    const std::vector<tVect3> inside = {{2, 2, 2}, {20, 2, 5}, {35, 0.5f, 5}, {5, 2, 30}};
    std::vector<int> leafs;
    for (const tVect3& p : inside)
        leafs.push_back(tree.GetLeaf(p));
    // Copies, not references: Scale changes the tree in place, and the old values are needed for
    // the comparison.
    const tVect3 portalPoint = tree.Level().portalPoints[3];
    const tAABB bound = tree.GetBound();
    const tVect3 vertex = tree.Level().surfVerts[2].pos;
    tree.Scale(2.5f);
    // A point scaled with the tree must land in the leaf it had before, for example {20, 2, 5} at
    // {50, 5, 12.5}. That holds only if the node planes moved by the same factor as the points.
    for (size_t i = 0; i < inside.size(); ++i)
        EXPECT_EQ(leafs[i], tree.GetLeaf(inside[i] * 2.5f));
    EXPECT_EQ(-1, tree.GetLeaf({5 * 2.5f, 2 * 2.5f, 8 * 2.5f})) << "the pillar stays solid";
    EXPECT_FLOAT_EQ(portalPoint.x * 2.5f, tree.Level().portalPoints[3].x);
    EXPECT_FLOAT_EQ(bound.max.z * 2.5f, tree.GetBound().max.z);
    EXPECT_FLOAT_EQ(vertex.y * 2.5f, tree.Level().surfVerts[2].pos.y);
}

TEST_F(BspTreeServices, SelectFrameStartsAtOneAndAWrapClearsTheStamps)
{
    EXPECT_EQ(0, tree.GetSelectFrame()) << "after the Reset of Load";
    EXPECT_EQ(1, tree.IncSelectFrame());
    EXPECT_EQ(2, tree.IncSelectFrame());
    tree.EditLevel().invBrushes.push_back(tBspInvBrush{0, 0, 0, 2, -1, {}});
    for (int i = 0; i < 3; ++i)
        tree.IncSelectFrame();
    // The frame numbers start again from 1, so a stamp kept from before would match a later frame
    // by accident; a brush stamped 2 would look selected at the second frame. The reset therefore
    // zeroes the stamps with the counter.
    tree.ResetSelectFrame();
    EXPECT_EQ(0, tree.Level().invBrushes[0].selectFrame);
    EXPECT_EQ(1, tree.IncSelectFrame());
}

TEST_F(BspTreeServices, BezierDetailIsClampedAndOnlyAChangeRaisesTheUpdate)
{
    const int detail = cBspTree::bezierDetail;
    const float error = cBspTree::bezierLodError;
    const int update = cBspTree::updateBezierLodError;
    const struct
    {
        int detail;
        float error;
    } cases[] = {{7, 1 / 600.0f}, {-2, 1 / 200.0f}, {1, 1 / 350.0f}, {2, 1 / 480.0f}};
    // 7 gives a finer error than 2, and -2 a coarser one than 1, so both ends of the range are
    // clamped. The last case is 2, which leaves the detail at the value the next check sets again.
    for (const auto& c : cases)
    {
        cBspTree::SetBezierDetail(c.detail);
        EXPECT_FLOAT_EQ(c.error, cBspTree::GetBezierLodError());
    }
    cBspTree::updateBezierLodError = 0;
    cBspTree::SetBezierDetail(2);
    EXPECT_EQ(0, cBspTree::updateBezierLodError);
    cBspTree::bezierDetail = detail;
    cBspTree::bezierLodError = error;
    cBspTree::updateBezierLodError = update;
}

int g_calls = 0;
void CountCall()
{
    ++g_calls;
}

TEST(BspTreeWithoutNodes, HasTheEmptyBoundAndNoLeaf)
{
    cBspTree empty;
    // With no nodes the bound is inside out, its minimum above its maximum, so it contains no
    // point.
    const tAABB& bound = empty.GetBound();
    EXPECT_GT(bound.min.x, bound.max.x);
    EXPECT_EQ(empty.GetLeaf({0, 0, 0}), -1);
}

TEST_F(BspTreeServices, CallbacksAreKeptUntilFree)
{
    tree.SetDrawAfterSkyCallback(CountCall);
    tree.SetDrawBeforeGrassCallback(CountCall);
    EXPECT_EQ(&CountCall, tree.GetDrawAfterSkyCallback());
    EXPECT_EQ(nullptr, tree.GetDrawAfterTerrainCallback());
    tree.Free();
    EXPECT_EQ(nullptr, tree.GetDrawAfterSkyCallback());
    EXPECT_EQ(nullptr, tree.GetDrawBeforeGrassCallback());
}
} // namespace

namespace
{
TEST_F(BspTreeServices, LeavesListTheBrushesThatShareAFaceAndModelsStayOutOfTheTree)
{
    const tBspLevel& level = tree.Level();
    // A brush borders a leaf when their boxes touch on one axis and overlap with area on the others.
    const auto borders = [](const tAABB& a, const tAABB& b)
    {
        // Touching is an exact comparison and overlap a strict one, so an axis that touches does
        // not overlap as well. A leaf from x 0 to 10 and a brush from 10 to 12 touch on x and must
        // overlap on y and z; boxes that meet at an edge touch twice and fail.
        int touching = 0, overlapping = 0;
        for (int k = 0; k < 3; ++k)
        {
            touching += a.max[k] == b.min[k] || b.max[k] == a.min[k];
            overlapping += a.min[k] < b.max[k] && b.min[k] < a.max[k];
        }
        return touching == 1 && overlapping == 2;
    };
    size_t listed = 0;
    for (const tBspLeaf& leaf : level.leafs)
    {
        // The vectors are compared whole, so a leaf's groups must list its brushes in ascending
        // order, with no duplicate and no brush that does not border it.
        std::vector<int> expected, found;
        for (size_t b = 0; b < level.brushes.size(); ++b)
            if (borders(leaf.bound, level.brushes[b].bound)) expected.push_back(static_cast<int>(b));
        for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
            for (int b = 0; b < level.brushGroups[g].numBrushes; ++b)
                found.push_back(level.brushGroups[g].firstBrush + b);
        EXPECT_EQ(expected, found);
        listed += found.size();
    }
    // Without this, a level whose leaves list nothing and border nothing would pass.
    EXPECT_GT(listed, 0u);
    EXPECT_NE(-1, tree.GetLeaf({20.5f, 1, 5})) << "the brush model's box is open space in the tree";
}
} // namespace
