#include "path_grid_level.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using test::Above;
using test::cGridLevel;
using test::tFloorPlan;

// Boxes from x0 to x1 and z0 to z1, two units tall from the floor.
tAABB Box(float x0, float z0, float x1, float z1, float y0 = 0.0f, float y1 = 2.0f)
{
    return {{x0, y0, z0}, {x1, y1, z1}};
}

// The room's graph built 60 times larger and scaled back, so the blocker grid has a step of one
// unit with its lines half-way between the nodes.
class PathGridBlockers : public ::testing::Test
{
protected:
    PathGridBlockers() : level(Plan(), 60.0f) { level.grid.Scale(1.0f / 60.0f); }

    static tFloorPlan Plan()
    {
        tFloorPlan plan;
        plan.sectorStarts = {0, 8, 16};
        return plan;
    }
    int Count(int x, int z) { return level.graph.blockCounts.empty() ? 0 : Counter(level.Node(x, z)); }
    int Counter(int node) { return level.grid.Graph().blockCounts[static_cast<size_t>(node)]; }
    bool Blocked(int x, int z)
    {
        return (level.grid.Graph().nodes[static_cast<size_t>(level.Node(x, z))].flags & PATH_NODE_BLOCKED) !=
               0;
    }
    int BlockedTotal()
    {
        const auto& counts = level.grid.Graph().blockCounts;
        return static_cast<int>(std::count_if(counts.begin(), counts.end(), [](int c) { return c > 0; }));
    }

    cGridLevel level;
};

TEST(PathGridSnap, SnapsOutwardToTheGrid)
{
    cPathGrid grid;
    const struct
    {
        float x, min, max;
    } cases[] = {{45.0f, 30.0f, 90.0f}, {30.0f, 30.0f, 30.0f}, {29.0f, -30.0f, 30.0f}, {31.0f, 30.0f, 90.0f}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(c.min, grid.SnapToGridMin(c.x)) << c.x;
        EXPECT_FLOAT_EQ(c.max, grid.SnapToGridMax(c.x)) << c.x;
    }
    grid.Scale(0.5f);
    EXPECT_FLOAT_EQ(15.0f, grid.SnapToGridMin(20.0f));
}

TEST_F(PathGridBlockers, ABlockerCoversTheNodesOfItsSnappedBox)
{
    EXPECT_NEAR(2.0f, level.grid.NodePos(level.Node(2, 3)).x, 1e-4f);
    const int slot = level.grid.AddBlocker(Box(0, 0, 0, 0));
    ASSERT_EQ(0, slot);
    EXPECT_EQ(0, BlockedTotal());
    level.grid.UpdateBlocker(slot, Box(2.2f, 2.2f, 3.7f, 3.7f));
    EXPECT_EQ(9, level.grid.GetBlocker(slot)->count);
    for (int x = 1; x <= 5; ++x)
        for (int z = 1; z <= 5; ++z)
        {
            const bool inside = x >= 2 && x <= 4 && z >= 2 && z <= 4;
            EXPECT_EQ(inside ? 1 : 0, Count(x, z)) << x << "," << z;
            EXPECT_EQ(inside, Blocked(x, z));
        }

    // A move inside the same cells recomputes nothing; a new height band does.
    level.grid.UnBlockAll();
    level.grid.UpdateBlocker(slot, Box(2.4f, 2.3f, 3.6f, 3.9f));
    EXPECT_EQ(0, BlockedTotal());
    level.grid.UpdateBlocker(slot, Box(2.4f, 2.3f, 3.6f, 3.9f, -0.5f, 2.0f));
    EXPECT_EQ(9, BlockedTotal());
    // A box above the nodes' reach covers none.
    level.grid.UpdateBlocker(slot, Box(2.4f, 2.3f, 3.6f, 3.9f, 2.6f, 4.0f));
    EXPECT_EQ(0, BlockedTotal());
    // A box over the whole floor takes the first fifty nodes only.
    level.grid.UpdateBlocker(slot, Box(0, 0, 24, 8));
    EXPECT_EQ(cBlocker::MAX_NODES, level.grid.GetBlocker(slot)->count);
    EXPECT_EQ(cBlocker::MAX_NODES, BlockedTotal());
}

TEST_F(PathGridBlockers, RemovingABlockerWithdrawsOnlyItsShare)
{
    const int a = level.grid.AddBlocker(Box(0, 0, 0, 0));
    const int b = level.grid.AddBlocker(Box(0, 0, 0, 0));
    level.grid.UpdateBlocker(a, Box(2.2f, 2.2f, 3.7f, 3.7f)); // x, z 2 .. 4
    level.grid.UpdateBlocker(b, Box(4.2f, 4.2f, 5.7f, 5.7f)); // x, z 4 .. 6
    EXPECT_EQ(2, Count(4, 4));
    level.grid.RemoveBlocker(a);
    EXPECT_EQ(nullptr, level.grid.GetBlocker(a));
    EXPECT_EQ(1, Count(4, 4));
    EXPECT_TRUE(Blocked(4, 4));
    EXPECT_FALSE(Blocked(2, 2));
    level.grid.RemoveBlocker(b);
    EXPECT_EQ(0, BlockedTotal());
    level.grid.RemoveBlocker(b); // an emptied slot is ignored
    level.grid.UpdateBlocker(7, Box(1, 1, 2, 2));

    // Unblocking a free node keeps its counter at 0.
    level.grid.UnBlockNode(level.Node(3, 3));
    EXPECT_EQ(0, Count(3, 3));

    // The lowest emptied slot is reused first.
    EXPECT_EQ(0, level.grid.AddBlocker(Box(0, 0, 0, 0)));
    EXPECT_EQ(1, level.grid.AddBlocker(Box(0, 0, 0, 0)));
    EXPECT_EQ(2, level.grid.AddBlocker(Box(0, 0, 0, 0)));
    EXPECT_EQ(3, level.grid.AddBlocker(Box(0, 0, 0, 0)));
    level.grid.RemoveBlocker(3);
    level.grid.RemoveBlocker(1);
    EXPECT_EQ(1, level.grid.AddBlocker(Box(0, 0, 0, 0)));
}

TEST_F(PathGridBlockers, SearchesLiftTheirBlockersAndPutThemBack)
{
    const int own = level.grid.AddBlocker(Box(0, 0, 0, 0));
    const int target = level.grid.AddBlocker(Box(0, 0, 0, 0));
    level.grid.UpdateBlocker(own, Box(1.2f, 1.2f, 2.7f, 2.7f));      // x, z 2 .. 3
    level.grid.UpdateBlocker(target, Box(19.2f, 4.2f, 20.7f, 5.7f)); // x 20 .. 21, z 5 .. 6
    const std::vector<int> before = level.grid.Graph().blockCounts;
    _tPathSeek seek;
    const struct
    {
        tVect3 from, to;
        int result;
    } requests[] = {
        {Above(2, 2), Above(20, 5), 1}, {Above(3, 3), Above(3, 3), 0}, {Above(2, 2), Above(21, 6), 1}};
    for (const auto& r : requests)
    {
        cPathGrid::m_called = 0;
        seek.start = r.from;
        seek.goal = r.to;
        EXPECT_EQ(r.result, level.grid.FindSolution(seek, own, target, 0));
        EXPECT_EQ(before, level.grid.Graph().blockCounts);
    }
    // The agent's own box holds its start: the search starts from one of its nodes.
    cPathGrid::m_called = 0;
    seek.start = Above(2, 2);
    seek.goal = Above(12, 4);
    ASSERT_EQ(1, level.grid.FindSolution(seek, own, -1, PATH_SEEK_NO_SMOOTH));
    const cBlocker* mine = level.grid.GetBlocker(own);
    EXPECT_NE(mine->nodes.begin() + mine->count,
              std::find(mine->nodes.begin(), mine->nodes.begin() + mine->count, seek.nodes.front()));
    cPathGrid::m_called = 0;
}

TEST_F(PathGridBlockers, QueriesFindNodesUnderPositions)
{
    const int node = level.Node(5, 5);
    EXPECT_EQ(node, level.grid.SeekNode(Above(5, 5), 1));
    level.grid.BlockNode(node);
    EXPECT_EQ(node, level.grid.SeekNode(Above(5, 5), 0));
    const int other = level.grid.SeekNode(Above(5, 5), 1);
    ASSERT_GE(other, 0);
    EXPECT_NE(node, other);
    EXPECT_EQ(-1, level.grid.SeekNode({5.0f, -50.0f, 5.0f}, 0));

    // The farthest-first beacon search answers with a beacon beyond the threshold.
    int beacon = -1;
    const int from = level.Node(2, 4);
    ASSERT_EQ(1, level.grid.GetBotNod(from, -10.0f, beacon));
    EXPECT_GT(level.grid.GetHeuristic(from, level.graph.beacons[static_cast<size_t>(beacon)].node), 10.0f);

    for (int k = 0; k < 20; ++k)
    {
        const tVect3 p = level.grid.GetValidPos(Above(3, 3), -1);
        const int at = level.grid.SeekNode(p + tVect3{0.0f, 0.5f, 0.0f}, 0);
        ASSERT_GE(at, 0);
        EXPECT_NEAR(0.0f, VectLen(level.grid.NodePos(at) - p), 1e-4f);
    }
    cPathGrid empty;
    EXPECT_EQ(0.0f, VectLen(empty.GetValidPos(Above(3, 3), -1)));
}
} // namespace
