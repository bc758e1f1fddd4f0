#include "path_grid_level.h"

#include <gtest/gtest.h>

namespace
{
using test::cGridLevel;
using test::tFloorPlan;

// An agent's centre a unit above the floor at a node's place.
tVect3 Above(int x, int z)
{
    return {static_cast<float>(x), 1.0f, static_cast<float>(z)};
}

class PathGridSearch : public ::testing::Test
{
protected:
    void SetUp() override { cPathGrid::m_called = 0; }
    void TearDown() override { cPathGrid::m_called = 0; }

    static int Find(cGridLevel& level, _tPathSeek& seek, tVect3 from, tVect3 to, uint8_t flags = 0)
    {
        cPathGrid::m_called = 0;
        seek.start = from;
        seek.goal = to;
        return level.grid.FindSolution(seek, -1, -1, flags);
    }
    static int BeaconNode(cGridLevel& level, const _tPathSeek& seek, int k)
    {
        return level.graph.beacons[static_cast<size_t>(seek.beacons[static_cast<size_t>(k)])].node;
    }
};

tFloorPlan PillarRoom()
{
    tFloorPlan plan;
    plan.width = 16;
    plan.pillars = {{6, 2, 9, 5}};
    return plan;
}

TEST_F(PathGridSearch, PathsInOneSectorAreShortestAndLinked)
{
    cGridLevel level(PillarRoom());
    const struct
    {
        int x0, z0, x1, z1;
    } pairs[] = {{2, 3, 13, 4}, {1, 1, 15, 7}, {3, 6, 12, 2}, {7, 1, 8, 7}};
    for (const auto& p : pairs)
    {
        SCOPED_TRACE(testing::Message() << p.x0 << "," << p.z0 << " -> " << p.x1 << "," << p.z1);
        _tPathSeek seek;
        ASSERT_EQ(1, Find(level, seek, Above(p.x0, p.z0), Above(p.x1, p.z1), PATH_SEEK_NO_SMOOTH));
        EXPECT_EQ(0, seek.beaconCount);
        ASSERT_GE(seek.nodeCount, 2);
        EXPECT_EQ(level.Node(p.x0, p.z0), seek.nodes.front());
        EXPECT_EQ(level.Node(p.x1, p.z1), seek.nodes[static_cast<size_t>(seek.nodeCount - 1)]);
        double length = 0.0;
        for (int k = 1; k < seek.nodeCount; ++k)
        {
            const int a = seek.nodes[static_cast<size_t>(k - 1)], b = seek.nodes[static_cast<size_t>(k)];
            EXPECT_TRUE(level.Linked(a, b));
            length += VectLen(level.grid.NodePos(a) - level.grid.NodePos(b));
        }
        EXPECT_NEAR(level.Dijkstra(seek.nodes.front(), seek.nodes.back(), {0}), length, 1e-4);
        EXPECT_FLOAT_EQ(1.0f, seek.start.y); // put on the ground and raised by the agent's height
    }
}

TEST_F(PathGridSearch, LegsFollowTheBeaconsToTheGoal)
{
    tFloorPlan plan;
    plan.sectorStarts = {0, 8, 16};
    cGridLevel level(plan);
    _tPathSeek seek;
    ASSERT_EQ(1, Find(level, seek, Above(2, 2), Above(21, 6)));
    ASSERT_GE(seek.beaconCount, 1);
    EXPECT_EQ(BeaconNode(level, seek, seek.cursor), seek.nodes.back());
    int legs = 1;
    while (seek.beaconCount > 0 && legs < 10)
    {
        cPathGrid::m_called = 0;
        ASSERT_EQ(1, level.grid.ContinueSolution(seek, -1, -1, 0));
        ++legs;
    }
    EXPECT_EQ(level.Node(21, 6), seek.nodes.back());
    EXPECT_LE(legs, 4);
    // A finished path has nothing more to give.
    EXPECT_EQ(0, level.grid.ContinueSolution(seek, -1, -1, 0));
    EXPECT_EQ(0, seek.nodeCount);
}

// The start stands on the first beacon and the next beacon is two nodes away: the short leg is
// extended to the goal instead of towards the beacon it already reached.
TEST_F(PathGridSearch, AShortLegFromABeaconStillReachesTheGoal)
{
    tFloorPlan plan;
    plan.width = 20;
    plan.sectorStarts = {0, 8, 10};
    cGridLevel level(plan);
    _tPathSeek seek;
    ASSERT_EQ(1, Find(level, seek, Above(7, 4), Above(17, 4), PATH_SEEK_NO_SMOOTH));
    EXPECT_EQ(0, seek.beaconCount);
    EXPECT_EQ(level.Node(7, 4), seek.nodes.front());
    EXPECT_EQ(level.Node(17, 4), seek.nodes.back());
    for (int k = 1; k < seek.nodeCount; ++k)
        EXPECT_TRUE(level.Linked(seek.nodes[static_cast<size_t>(k - 1)], seek.nodes[static_cast<size_t>(k)]));
}

TEST_F(PathGridSearch, FailuresReportTheirCode)
{
    tFloorPlan plan;
    plan.sectorStarts = {0, 8, 16};
    cGridLevel level(plan);
    _tPathSeek seek;
    EXPECT_EQ(0, Find(level, seek, Above(3, 3), Above(3, 3)));
    EXPECT_EQ(PATH_GRID_NO_NODE_PATH, level.grid.GetLastResult());
    EXPECT_EQ(0, Find(level, seek, {3.0f, -50.0f, 3.0f}, Above(3, 3)));
    EXPECT_EQ(PATH_GRID_NO_START, level.grid.GetLastResult());
    EXPECT_EQ(0, Find(level, seek, Above(3, 3), {3.0f, -50.0f, 3.0f}));
    EXPECT_EQ(PATH_GRID_NO_GOAL, level.grid.GetLastResult());

    // A goal whose neighbours are all blocked cannot be entered.
    const int goal = level.Node(5, 5);
    const _tPathNod& node = level.graph.nodes[static_cast<size_t>(goal)];
    level.grid.BlockNodes(level.graph.nodeLinks.data() + node.firstLink, node.linkCount);
    EXPECT_EQ(0, Find(level, seek, Above(2, 2), Above(5, 5)));
    EXPECT_EQ(PATH_GRID_NO_NODE_PATH, level.grid.GetLastResult());
    level.grid.UnBlockAll();
    EXPECT_EQ(1, Find(level, seek, Above(2, 2), Above(5, 5)));

    // Sectors labelled apart are never searched.
    level.grid.Graph().labels = {0, 0, 1};
    EXPECT_EQ(0, Find(level, seek, Above(2, 2), Above(20, 5)));
    EXPECT_EQ(PATH_GRID_NO_BEACON_PATH, level.grid.GetLastResult());
    EXPECT_EQ(0, seek.nodeCount);
    EXPECT_EQ(1, Find(level, seek, Above(2, 2), Above(12, 5)));

    cPathGrid unplaced;
    EXPECT_EQ(0, unplaced.FindSolution(seek, -1, -1, 0));
    EXPECT_EQ(PATH_GRID_NO_LEVEL, unplaced.GetLastResult());
}

TEST_F(PathGridSearch, BudgetFlagsAndDefaults)
{
    tFloorPlan plan;
    plan.sectorStarts = {0, 8, 16};
    cGridLevel level(plan);
    _tPathSeek seek;
    seek.dims.height = -1.0f;
    ASSERT_EQ(1, Find(level, seek, Above(2, 2), Above(21, 6), PATH_SEEK_BEACONS_ONLY));
    EXPECT_GE(seek.beaconCount, 1);
    EXPECT_EQ(0, seek.nodeCount);
    EXPECT_FLOAT_EQ(0.42f, seek.dims.halfWidth);
    EXPECT_FLOAT_EQ(1.0f, seek.dims.height);
    EXPECT_FLOAT_EQ(0.55f, seek.dims.reach);
    EXPECT_EQ(1, cPathGrid::m_called);

    // Three full searches, then one-node answers until the host grants more.
    ASSERT_EQ(1, Find(level, seek, Above(2, 2), Above(21, 6)));
    cPathGrid::m_called = 3;
    ASSERT_EQ(1, level.grid.ContinueSolution(seek, -1, -1, 0));
    EXPECT_EQ(1, seek.nodeCount);
    EXPECT_EQ(BeaconNode(level, seek, seek.cursor), seek.nodes[0]);
    seek.start = Above(4, 4);
    ASSERT_EQ(1, level.grid.FindSolution(seek, -1, -1, 0));
    EXPECT_EQ(1, seek.nodeCount);
    EXPECT_EQ(level.Node(4, 4), seek.nodes[0]);
    EXPECT_EQ(0, seek.beaconCount);
    EXPECT_EQ(3, cPathGrid::m_called);
}

TEST_F(PathGridSearch, SmoothedPathsKeepTheirEndsAndStayClear)
{
    cGridLevel level(PillarRoom());
    _tPathSeek seek;
    ASSERT_EQ(1, Find(level, seek, Above(2, 1), Above(14, 7), PATH_SEEK_NO_SMOOTH));
    const std::vector<int> raw(seek.nodes.begin(), seek.nodes.begin() + seek.nodeCount);
    ASSERT_GE(raw.size(), 5u);
    for (int mode : {1, 4, 32})
    {
        SCOPED_TRACE(mode);
        std::vector<int> out;
        int count = 0;
        ASSERT_EQ(1, level.grid.AdjustPath(raw, out, count, seek.dims, mode));
        ASSERT_GE(count, 2);
        EXPECT_LT(count, static_cast<int>(raw.size()));
        EXPECT_EQ(raw.front(), out.front());
        EXPECT_EQ(raw.back(), out.back());
        for (int k = 1; k < count; ++k)
            EXPECT_EQ(1, level.tree.Point2Point(level.grid.NodePos(out[static_cast<size_t>(k - 1)]),
                                                level.grid.NodePos(out[static_cast<size_t>(k)]),
                                                cPathGrid::LEVEL_FLAGS));
    }
    // Across open floor the smoothed path is the straight line; short paths stay as they are.
    ASSERT_EQ(1, Find(level, seek, Above(1, 7), Above(15, 7)));
    EXPECT_EQ(2, seek.nodeCount);
    ASSERT_EQ(1, Find(level, seek, Above(1, 7), Above(4, 7)));
    EXPECT_EQ(4, seek.nodeCount);
}
} // namespace
