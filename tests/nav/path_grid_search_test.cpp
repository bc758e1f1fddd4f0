#include "path_grid_level.h"

#include <gtest/gtest.h>

namespace
{
using test::Above;
using test::cGridLevel;
using test::tFloorPlan;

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

// Three sectors side by side, joined by beacons at their borders.
tFloorPlan ThreeSectors()
{
    tFloorPlan plan;
    plan.sectorStarts = {0, 8, 16};
    return plan;
}

tFloorPlan PillarRoom()
{
    tFloorPlan plan;
    plan.width = 16;
    plan.pillars = {{6, 2, 9, 5}};
    return plan;
}

// Also on a graph built small and scaled up to the room: the search must measure its links anew.
class PathGridShortest : public PathGridSearch, public testing::WithParamInterface<float>
{
};

TEST_P(PathGridShortest, PathsInOneSectorAreShortestAndLinked)
{
    cGridLevel level(PillarRoom(), 1.0f / GetParam());
    if (GetParam() != 1.0f) level.grid.Scale(GetParam());
    const struct
    {
        int x0, z0, x1, z1;
    } pairs[] = {{2, 3, 13, 4}, {1, 1, 15, 7}, {3, 6, 12, 2}, {7, 1, 8, 7}, {5, 3, 10, 4}};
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
        // The test's own copy of the graph keeps the size it was built at.
        EXPECT_NEAR(GetParam() * level.Dijkstra(seek.nodes.front(), seek.nodes.back(), {0}), length, 1e-4);
        EXPECT_FLOAT_EQ(1.0f, seek.start.y); // put on the ground and raised by the agent's height
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PathGridShortest, testing::Values(1.0f, 60.0f));

// On open ground many nodes share the lowest key; a search that takes them in the wrong order, or
// estimates short of the open-ground cost, opens a whole band of them for one path.
TEST_P(PathGridShortest, OpenGroundSearchesOpenLittleMoreThanTheirPath)
{
    tFloorPlan plan;
    plan.width = 48;
    plan.depth = 24;
    cGridLevel level(plan, 1.0f / GetParam());
    if (GetParam() != 1.0f) level.grid.Scale(GetParam());
    const struct
    {
        int x0, z0, x1, z1;
    } pairs[] = {{1, 1, 46, 22}, {2, 20, 45, 3}, {1, 12, 47, 12}, {5, 3, 40, 9}, {30, 22, 3, 1}};
    for (const auto& p : pairs)
    {
        SCOPED_TRACE(testing::Message() << p.x0 << "," << p.z0 << " -> " << p.x1 << "," << p.z1);
        _tPathSeek seek;
        const int64_t before = level.grid.Effort().taken;
        ASSERT_EQ(1, Find(level, seek, Above(p.x0, p.z0), Above(p.x1, p.z1), PATH_SEEK_NO_SMOOTH));
        EXPECT_LE(level.grid.Effort().taken - before, 2 * seek.nodeCount);
        // And still the shortest path.
        double length = 0.0;
        for (int k = 1; k < seek.nodeCount; ++k)
            length += VectLen(level.grid.NodePos(seek.nodes[static_cast<size_t>(k)]) -
                              level.grid.NodePos(seek.nodes[static_cast<size_t>(k - 1)]));
        EXPECT_NEAR(GetParam() * level.Dijkstra(seek.nodes.front(), seek.nodes.back(), {0}), length, 1e-4);
    }
}

TEST_F(PathGridSearch, LegsFollowTheBeaconsToTheGoal)
{
    cGridLevel level(ThreeSectors());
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
    cGridLevel level(ThreeSectors());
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
    cGridLevel level(ThreeSectors());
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

namespace
{
TEST_F(PathGridSearch, HandlesAnswerThroughTheFinderInterface)
{
    cGridLevel level(ThreeSectors());
    cPathFinderInterface& finder = level.grid;
    EXPECT_EQ(0, finder.GetType());
    cPathSolInterface* solution = finder.CreateSolution(7);
    ASSERT_NE(nullptr, solution);
    EXPECT_EQ(7, solution->GetOwner());
    EXPECT_EQ(0, solution->GetNodeCount());
    EXPECT_EQ(0, finder.FindSolution(Above(2, 2), Above(21, 6), nullptr));
    ASSERT_EQ(1, finder.FindSolution(Above(2, 2), Above(21, 6), solution));
    ASSERT_GE(solution->GetNodeCount(), 2);
    EXPECT_NEAR(0.0f, VectLen(solution->GetNode(0) - level.grid.NodePos(level.Node(2, 2))), 1e-5f);
    EXPECT_EQ(0.0f, VectLen(solution->GetNode(solution->GetNodeCount())));
    EXPECT_EQ(0.0f, VectLen(solution->GetNode(-1)));
    EXPECT_EQ(1, solution->Completed());
    cPathGrid::m_called = 0;
    EXPECT_EQ(1, solution->ContinueSolution());
    EXPECT_EQ(0, solution->Empty());
    EXPECT_EQ(0, solution->GetNodeCount());
    finder.DestroySolution(solution);
    EXPECT_EQ(nullptr, solution);
}

// One sector of 130 by 130 nodes and a goal pair linked only to each other: the node search
// gives up after 15,000 queued entries with the path to the closed node that promised least,
// which under a distance estimate is where the search began.
TEST_F(PathGridSearch, AHopelessNodeSearchStopsWithAPartialPath)
{
    cGridLevel level(PillarRoom());
    cPathGridGraph& graph = level.grid.Graph();
    graph.Reset();
    constexpr int side = 130;
    const auto id = [](int x, int z) { return x * side + z + 1; };
    graph.nodes.push_back({});
    for (int x = 0; x < side; ++x)
        for (int z = 0; z < side; ++z)
        {
            _tPathNod node{};
            node.position = {static_cast<float>(x), 0.5f, static_cast<float>(z)};
            node.firstLink = static_cast<int32_t>(graph.nodeLinks.size());
            for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                if (x + dx >= 0 && x + dx < side && z + dz >= 0 && z + dz < side)
                {
                    graph.nodeLinks.push_back(id(x + dx, z + dz));
                    ++node.linkCount;
                }
            graph.nodes.push_back(node);
        }
    const int goal = static_cast<int>(graph.nodes.size());
    for (int k = 0; k < 2; ++k)
    {
        _tPathNod node{};
        node.position = {static_cast<float>(side + 5 + k), 0.5f, 0.0f};
        node.linkCount = 1;
        node.firstLink = static_cast<int32_t>(graph.nodeLinks.size());
        graph.nodeLinks.push_back(goal + 1 - k);
        graph.nodes.push_back(node);
    }
    graph.leaves = {{1, 1}, {goal, 1}};
    graph.sectors = {{0, 0}};
    graph.blockCounts.assign(graph.nodes.size(), 0);
    level.grid.BindGraph();

    _tPathSeek seek;
    seek.start = {0.0f, 0.5f, 0.0f};
    seek.goal = graph.nodes[static_cast<size_t>(goal)].position;
    seek.startLeaf = 0;
    seek.goalLeaf = 1;
    ASSERT_EQ(1, level.grid.FindSolution(seek, -1, -1, PATH_SEEK_ON_GROUND | PATH_SEEK_NO_SMOOTH));
    ASSERT_GE(seek.nodeCount, 1);
    EXPECT_EQ(id(0, 0), seek.nodes.front());
    EXPECT_NE(goal, seek.nodes.back());
    for (int k = 1; k < seek.nodeCount; ++k)
        EXPECT_TRUE(level.Linked(seek.nodes[static_cast<size_t>(k - 1)], seek.nodes[static_cast<size_t>(k)]));
    // The containers are empty again: the next search in the field succeeds.
    seek.goal = graph.nodes[static_cast<size_t>(id(3, 3))].position;
    seek.goalLeaf = 2;
    graph.leaves.push_back({id(3, 3), 1});
    ASSERT_EQ(1, level.grid.FindSolution(seek, -1, -1, PATH_SEEK_ON_GROUND | PATH_SEEK_NO_SMOOTH));
    EXPECT_EQ(id(3, 3), seek.nodes.back());
}
} // namespace

namespace
{
// Without component labels a hopeless sector pair is remembered: mending the graph afterwards
// does not help that pair until it is pushed out of the cache.
TEST_F(PathGridSearch, HopelessSectorPairsAreRemembered)
{
    cGridLevel level(ThreeSectors());
    std::vector<int32_t>& links = level.grid.Graph().sectorLinks;
    ASSERT_EQ(2, links[2]); // the beacon of sector 1 into sector 2
    links[2] = 0;
    _tPathSeek seek;
    EXPECT_EQ(0, Find(level, seek, Above(2, 2), Above(20, 5)));
    EXPECT_EQ(PATH_GRID_NO_BEACON_PATH, level.grid.GetLastResult());
    links[2] = 2;
    EXPECT_EQ(0, Find(level, seek, Above(3, 3), Above(21, 4)));
    EXPECT_EQ(PATH_GRID_NO_BEACON_PATH, level.grid.GetLastResult());
    // Other pairs are searched, and labels take the cache's place.
    EXPECT_EQ(1, Find(level, seek, Above(10, 3), Above(21, 4)));
    level.grid.Graph().labels = {0, 0, 0};
    EXPECT_EQ(1, Find(level, seek, Above(3, 3), Above(21, 4)));
    // A newly loaded graph starts with an empty cache.
    ASSERT_EQ(1, test::LoadGraph(level.grid, level.graph));
    EXPECT_EQ(1, Find(level, seek, Above(3, 3), Above(21, 4)));
}
} // namespace

namespace
{
TEST_F(PathGridSearch, TheGraphFileLoadsBackAndSearches)
{
    cGridLevel level(ThreeSectors());
    const std::string path = level.dir.File("grid.path");
    level.grid.Save(path.c_str());
    cPathGrid copy;
    EXPECT_EQ(0, copy.Load(level.dir.File("missing").c_str()));
    ASSERT_EQ(1, copy.Load(path.c_str()));
    EXPECT_EQ(level.grid.NodeCount(), copy.NodeCount());
    copy.SetBSP(&level.tree);
    _tPathSeek seek;
    seek.start = Above(2, 2);
    seek.goal = Above(21, 6);
    EXPECT_EQ(1, copy.FindSolution(seek, -1, -1, 0));
}
} // namespace

TEST(PathGridHandle, HandlesOutliveTheirGridSafely)
{
    auto* grid = new cPathGrid;
    cPathSolInterface* handle = grid->CreateSolution(0);
    cPathHandle moved(1, grid);
    moved.SetGrid(nullptr);
    delete grid; // the level went first
    EXPECT_EQ(handle->ContinueSolution(), 0);
    EXPECT_EQ(handle->GetNode(0).x, nullVect.x);
    delete handle;
}
