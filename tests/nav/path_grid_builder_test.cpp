#include "../world/world_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string WithPathNodes()
{
    return std::string(test::kTwoRoomsAndCorner) + "pathnodes 0.5 16\n";
}

struct tNodeLevel
{
    explicit tNodeLevel(const std::string& text)
    {
        map = dir.File("level.bsp");
        EXPECT_EQ(1, mapbuilder::WriteLevel(test::Describe(text), map.c_str()));
        loaded = tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_PATH);
    }
    cPathGrid* Grid() const { return dynamic_cast<cPathGrid*>(tree.GetPathFinder()); }

    test::TempDir dir;
    std::string map;
    cBspTree tree;
    int loaded = 0;
};

// Every leg of a request, its node positions end to end; empty when a leg fails.
std::vector<tVect3> WalkLegs(cPathGrid& grid, tVect3 start, tVect3 goal)
{
    _tPathSeek seek;
    seek.start = start;
    seek.goal = goal;
    cPathGrid::m_called = 0;
    std::vector<tVect3> points;
    int answer = grid.FindSolution(seek, -1, -1, 0);
    for (int leg = 0; answer == 1 && leg < 64; ++leg)
    {
        for (int i = 0; i < seek.nodeCount; ++i)
            points.push_back(grid.NodePos(seek.nodes[static_cast<size_t>(i)]));
        if (seek.beaconCount == 0) return points;
        cPathGrid::m_called = 0; // a frame later
        answer = grid.ContinueSolution(seek, -1, -1, 0);
    }
    return {};
}
} // namespace

TEST(PathGridBuilder, TheLevelMakesItsGridFromTheBuiltGraph)
{
    tNodeLevel level(WithPathNodes());
    ASSERT_EQ(level.loaded, 1);
    cPathGrid* grid = level.Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetType(), 0);
    const cPathGridGraph& graph = grid->Graph();
    ASSERT_GT(graph.NodeCount(), 500);
    // Each leaf's run holds exactly the nodes whose floor lies in it.
    ASSERT_EQ(static_cast<int>(graph.leaves.size()), level.tree.GetNumLeafs());
    const tVect3 nodeToFloor{0.0f, mapbuilder::kAboveFloor - mapbuilder::tPathGridSettings{}.nodeLift, 0.0f};
    int placed = 0;
    for (size_t leaf = 0; leaf < graph.leaves.size(); ++leaf)
        for (int k = 0; k < graph.leaves[leaf].count; ++k, ++placed)
            EXPECT_EQ(level.tree.GetLeaf(grid->NodePos(graph.leaves[leaf].first + k) + nodeToFloor),
                      static_cast<int>(leaf));
    EXPECT_EQ(placed, graph.NodeCount());
    // Links join neighbouring cells both ways.
    for (int n = 0; n < graph.NodeCount(); ++n)
    {
        const _tPathNod& node = graph.nodes[static_cast<size_t>(n)];
        for (int k = 0; k < node.linkCount; ++k)
        {
            const int m = graph.nodeLinks[static_cast<size_t>(node.firstLink + k)];
            const tVect3 d = grid->NodePos(m) - node.position;
            EXPECT_LE(std::max(std::fabs(d.x), std::fabs(d.z)), 0.5f + 1e-4f);
            const _tPathNod& back = graph.nodes[static_cast<size_t>(m)];
            bool linked = false;
            for (int j = 0; j < back.linkCount; ++j)
                linked |= graph.nodeLinks[static_cast<size_t>(back.firstLink + j)] == n;
            EXPECT_TRUE(linked) << n << " -> " << m;
        }
    }
    // All floors join: one label for every sector (chunk 14).
    ASSERT_EQ(graph.labels.size(), graph.sectors.size());
    for (const int8_t label : graph.labels)
        EXPECT_EQ(label, graph.labels[0]);
    // From room A round the pillar, along the corridors and round the corner into room C.
    const std::vector<tVect3> path = WalkLegs(*grid, {2.0f, 1.0f, 8.0f}, {5.0f, 1.0f, 30.0f});
    ASSERT_FALSE(path.empty()) << "result " << grid->GetLastResult();
    EXPECT_LT(VectLen(path.back() - tVect3{5.0f, 0.5f, 30.0f}), 0.75f);
    for (size_t i = 1; i < path.size(); ++i)
    {
        // Every stretch crosses open space only, half a unit above the floor.
        tRayHitInfo hit;
        const tVect3 d = path[i] - path[i - 1];
        if (VectLen(d) > 0.0f)
            EXPECT_NE(level.tree.RayHit(path[i - 1], Unit(d), VectLen(d), hit, cPathGrid::LEVEL_FLAGS), 1)
                << i;
    }
}

TEST(PathGridBuilder, TheGraphChunksSaveBackAndAMapHoldsOneKind)
{
    tNodeLevel level(WithPathNodes());
    ASSERT_EQ(level.loaded, 1);
    const std::string saved = level.dir.File("saved.bsp");
    cBspTree::inCompiler = 1;
    ASSERT_EQ(level.tree.Save(saved.c_str(), SAVE_LEVEL), 1);
    cBspTree::inCompiler = 0;
    cBspTree again;
    ASSERT_EQ(again.Load(saved.c_str(), LOAD_GEOMETRY | LOAD_PATH), 1);
    auto* grid = dynamic_cast<cPathGrid*>(again.GetPathFinder());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->NodeCount(), level.Grid()->NodeCount());
    EXPECT_EQ(grid->Graph().labels, level.Grid()->Graph().labels);

    mapbuilder::tDescription description;
    std::string error;
    EXPECT_FALSE(mapbuilder::Parse(WithPathNodes() + "pathgrid 0.5 8\n", description, error));
    EXPECT_FALSE(mapbuilder::Parse(
        std::string(test::kTwoRoomsAndCorner) + "pathgrid 0.5 8\npathnodes 0.5 16\n", description, error));
}

// Two low steps cut room A's air at 0.22 and 0.44, below the nodes' height: a walk from the room
// still finds the nodes of the floor it starts on.
TEST(PathGridBuilder, LowStepsBetweenFloorAndNodesLeaveTheFloorsNodesFound)
{
    tNodeLevel level(std::string(test::kTwoRoomsAndCorner) +
                     "solid 7 0 1 9 0.22 3\nsolid 8 0 1 9 0.44 3\npathnodes 0.5 16\n");
    ASSERT_EQ(level.loaded, 1);
    cPathGrid* grid = level.Grid();
    ASSERT_NE(grid, nullptr);
    for (const tVect3 start : {tVect3{2.0f, 1.0f, 8.0f}, tVect3{8.0f, 1.0f, 6.0f}, tVect3{2.0f, 1.0f, 2.0f}})
        EXPECT_FALSE(WalkLegs(*grid, start, {5.0f, 1.0f, 30.0f}).empty())
            << start.x << " " << start.z << ": result " << grid->GetLastResult();
}
