#include "area_grid.h"

#include "quorblet/area_path_sol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <queue>
#include <random>

using test::tAreaGrid;

namespace
{
tAreaGrid Layer(std::vector<std::string> rows)
{
    tAreaGrid grid;
    grid.layers = {{std::move(rows), 0, 0}};
    return grid;
}

tAreaGrid WallGrid()
{
    return Layer({"................", "................", "................", "......#.........",
                  "......#.........", "......#.........", "......#.........", "......#.........",
                  "......#.........", "......#.........", "......#.........", "......#.........",
                  "......#.........", "................", "................", "................"});
}

struct Finder
{
    explicit Finder(const tAreaGrid& g) : grid(g) { EXPECT_EQ(test::LoadGrid(finder, grid.Bytes()), 1); }

    std::unique_ptr<cAreaPathSol> Solution(int owner = -1)
    {
        return std::unique_ptr<cAreaPathSol>(static_cast<cAreaPathSol*>(finder.CreateSolution(owner)));
    }
    // Runs frames until the solution completes; the number of frames it took.
    int Run(cAreaPathSol& solution, int maxFrames = 1000)
    {
        int frames = 0;
        while (!solution.Completed() && frames < maxFrames)
        {
            finder.Update();
            ++frames;
        }
        return frames;
    }
    char At(int x, int z, int layer = 0) const
    {
        if (x < 0 || z < 0 || x >= grid.XCells() || z >= grid.ZCells()) return '#';
        return grid.layers[layer].rows[z][x];
    }

    tAreaGrid grid;
    cAreaPathFinder finder;
};

// The cells a straight step between two path points passes, walked as the finder's line check
// walks them: every one must be open on the plan.
void ExpectClearSegments(const Finder& f, cAreaPathSol& solution)
{
    for (int i = 0; i + 1 < solution.GetNodeCount(); ++i)
    {
        if (solution.GetLinkType(i + 1) != 1) continue;
        const tVect3 a = solution.GetNode(i), b = solution.GetNode(i + 1);
        const int x0 = int(a.x), z0 = int(a.z), x1 = int(b.x), z1 = int(b.z);
        const int n = std::max(std::abs(x1 - x0), std::abs(z1 - z0));
        for (int k = 0; k <= n; ++k)
        {
            const float t = n ? float(k) / float(n) : 0.0f;
            const int x = int(x0 + 0.5f + (x1 - x0) * t), z = int(z0 + 0.5f + (z1 - z0) * t);
            EXPECT_NE(f.At(x, z), '#') << "segment " << i << " crosses the wall at " << x << "," << z;
        }
    }
}

// The shortest eight-way walk over the open cells of one layer.
float ShortestWalk(const Finder& f, int sx, int sz, int gx, int gz)
{
    const int w = f.grid.XCells(), h = f.grid.ZCells();
    std::vector<float> best(static_cast<size_t>(w * h), 1e30f);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    best[sx + sz * w] = 0.0f;
    open.push({0.0f, sx + sz * w});
    while (!open.empty())
    {
        const auto [cost, cell] = open.top();
        open.pop();
        if (cost > best[cell]) continue;
        const int x = cell % w, z = cell / w;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
            {
                if ((!dx && !dz) || f.At(x + dx, z + dz) == '#') continue;
                const int next = x + dx + (z + dz) * w;
                const float step = cost + ((dx && dz) ? std::sqrt(2.0f) : 1.0f);
                if (step < best[next]) best[next] = step, open.push({step, next});
            }
    }
    return best[gx + gz * w];
}
} // namespace

TEST(AreaPathSearch, FindsAClearPathAroundAWall)
{
    Finder f(WallGrid());
    auto solution = f.Solution();
    ASSERT_EQ(f.finder.FindSolution({2.0f, 0.0f, 8.0f}, {12.0f, 0.0f, 8.0f}, solution.get()), 1);
    EXPECT_EQ(solution->Completed(), 0);
    EXPECT_EQ(solution->Empty(), 1);
    f.Run(*solution);
    ASSERT_EQ(solution->GoalReached(), 1);
    ASSERT_GE(solution->GetNodeCount(), 3);
    // Each end snaps one cell towards the other: the path runs between the snapped ends.
    const tVect3 start = solution->GetStart(), goal = solution->GetGoal();
    EXPECT_EQ(start.x, 3.0f);
    EXPECT_EQ(goal.x, 11.0f);
    EXPECT_EQ(solution->GetNode(0).x, start.x);
    EXPECT_EQ(solution->GetNode(solution->GetNodeCount() - 1).x, goal.x);
    ExpectClearSegments(f, *solution);
    // Straightened, the path may take any angle: the eight-way walk is at most 8.3 % longer than
    // the shortest line around the wall.
    const float shortest = ShortestWalk(f, int(start.x), int(start.z), int(goal.x), int(goal.z));
    EXPECT_GE(solution->GetLength(), shortest / 1.0824f);
    EXPECT_LE(solution->GetLength(), 1.5f * shortest);
}

TEST(AreaPathSearch, EachUpdateTakesTheBudgetAndOneNode)
{
    Finder f(WallGrid());
    f.finder.MaxFrameNodes(5);
    auto solution = f.Solution();
    ASSERT_EQ(f.finder.FindSolution({2.0f, 0.0f, 8.0f}, {12.0f, 0.0f, 8.0f}, solution.get()), 1);
    f.finder.Update();
    EXPECT_EQ(f.finder.GetFrameNodes(), 6);
    EXPECT_EQ(solution->GetState(), AREA_PATH_SEARCHING);
    const int frames = f.Run(*solution);
    EXPECT_GT(frames, 2);
    EXPECT_EQ(solution->GoalReached(), 1);
}

TEST(AreaPathSearch, EndsWithoutAPathOrShortOfTheGoal)
{
    Finder f(Layer(
        {"........", "........", "........", "........", "....###.", "....#.#.", "....###.", "........"}));
    // Start and goal in one cell: the first node is the goal, no points.
    auto same = f.Solution();
    ASSERT_EQ(f.finder.FindSolution({1.0f, 0.0f, 1.0f}, {1.2f, 0.0f, 0.9f}, same.get()), 1);
    f.Run(*same);
    EXPECT_EQ(same->GetState(), AREA_PATH_IDLE);
    EXPECT_EQ(same->Empty(), 1);
    EXPECT_EQ(same->GoalReached(), 0);

    // A walled-in goal: every reachable cell is taken, and the path ends at the last one.
    auto walled = f.Solution();
    ASSERT_EQ(f.finder.FindSolution({1.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 5.0f}, walled.get()), 1);
    f.Run(*walled);
    EXPECT_EQ(walled->Completed(), 1);
    EXPECT_EQ(walled->GoalReached(), 0);
    EXPECT_GE(walled->GetNodeCount(), 2);
    ExpectClearSegments(f, *walled);

    // Nothing free near the start: refused at once.
    Finder blocked(Layer({"####", "####", "####", "####"}));
    auto none = blocked.Solution();
    EXPECT_EQ(blocked.finder.FindSolution({1.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}, none.get()), 0);
    EXPECT_EQ(none->Completed(), 1);
}

TEST(AreaPathSearch, QueuedSearchesRunInOrder)
{
    Finder f(WallGrid());
    auto first = f.Solution(), second = f.Solution();
    ASSERT_EQ(f.finder.FindSolution({2.0f, 0.0f, 8.0f}, {12.0f, 0.0f, 8.0f}, first.get()), 1);
    ASSERT_EQ(f.finder.FindSolution({1.0f, 0.0f, 1.0f}, {14.0f, 0.0f, 14.0f}, second.get()), 1);
    EXPECT_EQ(second->GetState(), AREA_PATH_QUEUED);
    f.finder.Update(); // the budget covers both
    EXPECT_EQ(first->GoalReached(), 1);
    EXPECT_EQ(second->GoalReached(), 1);
}

TEST(AreaPathSearch, ALayerLinkLeadsUpstairs)
{
    // The lower floor is x 0 to 7, the upper x 8 to 11; the stair cell (7, 1) leads up in
    // direction 4 (+x). The goal is asked a cell above the upper floor, as an agent's centre would
    // be: on the exact floor height the snapping's height terms tie between the floors.
    tAreaGrid grid;
    grid.height = 40.0f;
    grid.layers = {{{"........####", "........####", "........####", "........####"}, 0, 0},
                   {{"############", "########....", "########....", "########...."}, 100, 100}};
    grid.links = {{7, 1, 0, 0x10, 1}};
    Finder f(grid);
    auto up = f.Solution();
    const tVect3 top = test::CellCentre(grid, 10, 2, 1);
    ASSERT_EQ(f.finder.FindSolution({1.0f, 0.0f, 1.0f}, top + yAxis, up.get()), 1);
    f.Run(*up);
    ASSERT_EQ(up->GoalReached(), 1);
    EXPECT_NEAR(up->GetNode(0).y, 0.0f, 1e-3f);
    EXPECT_NEAR(up->GetNode(up->GetNodeCount() - 1).y, top.y, 1e-3f);
}

// A link closing a step on its own layer stops a straight walk as a wall does, also on the walk's
// last step: a point kept only by that closed step stays in the path. The ends snap a cell towards
// each other, to (1, 2) and (4, 2); two links close the step between (1, 2) and (2, 2) both ways,
// the last step of the straight walks back from the goal's side to the start.
TEST(AreaPathSearch, StraighteningKeepsOffAStepALinkCloses)
{
    tAreaGrid grid = Layer(std::vector<std::string>(8, std::string(8, '.')));
    grid.links = {{1, 2, 0, 0x10, 0}, {2, 2, 0, 0x01, 0}};
    Finder f(grid);
    auto solution = f.Solution();
    ASSERT_EQ(f.finder.FindSolution({0.0f, 0.0f, 2.0f}, {5.0f, 0.0f, 2.0f}, solution.get()), 1);
    f.Run(*solution);
    ASSERT_EQ(solution->GoalReached(), 1);
    EXPECT_EQ(solution->GetGoal().x, 4.0f);
    ASSERT_GE(solution->GetNodeCount(), 3);
    for (int i = 0; i + 1 < solution->GetNodeCount(); ++i)
    {
        const tVect3 a = solution->GetNode(i), b = solution->GetNode(i + 1);
        const int n = int(std::max(std::abs(b.x - a.x), std::abs(b.z - a.z)));
        for (int k = 1; k <= n; ++k)
        {
            auto cellX = [&](int s) { return int(a.x + 0.5f + (b.x - a.x) * float(s) / float(n)); };
            auto cellZ = [&](int s) { return int(a.z + 0.5f + (b.z - a.z) * float(s) / float(n)); };
            const bool acrossClosed = cellZ(k - 1) == 2 && cellZ(k) == 2 &&
                                      std::min(cellX(k - 1), cellX(k)) == 1 &&
                                      std::max(cellX(k - 1), cellX(k)) == 2;
            EXPECT_FALSE(acrossClosed) << "segment " << i << " steps between (1, 2) and (2, 2)";
        }
    }
}

TEST(AreaPathSearch, AJumpLinkCrossesAWall)
{
    tAreaGrid grid;
    grid.layers = {{{"....##......", "....##......", "....##......", "....##......"}, 0, 0}};
    grid.jumps = {{3, 2, 0, 7, 2, 0, 4}};
    Finder f(grid);
    auto jump = f.Solution();
    ASSERT_EQ(f.finder.FindSolution({1.0f, 0.0f, 2.0f}, {10.0f, 0.0f, 2.0f}, jump.get()), 1);
    f.Run(*jump);
    ASSERT_EQ(jump->GoalReached(), 1);
    bool jumped = false;
    for (int i = 0; i < jump->GetNodeCount(); ++i)
        jumped |= jump->GetLinkType(i) == 2;
    EXPECT_TRUE(jumped);
}

TEST(AreaPathSearch, ALongSearchKeepsWithinItsNodePool)
{
    // A pocket open towards the start and closed towards the goal: the greedy search fills it.
    const int size = 128;
    std::vector<std::string> rows(size, std::string(size, '.'));
    for (int i = 20; i < 108; ++i)
    {
        rows[100][i] = '#';
        rows[i][20] = '#';
        rows[i][107] = '#';
    }
    tAreaGrid grid = Layer(rows);
    grid.areaSize = 8;
    Finder f(grid);
    auto solution = f.Solution();
    ASSERT_EQ(f.finder.FindSolution({64.0f, 0.0f, 30.0f}, {64.0f, 0.0f, 120.0f}, solution.get()), 1);
    f.Run(*solution, 100000);
    ASSERT_EQ(solution->Completed(), 1);
    ExpectClearSegments(f, *solution);
}

// Walking steps across area edges, for area sizes that do and do not divide the plan: a block of
// wall fills whole areas at size 5 (empty areas), and the cells past the last whole area belong to
// no area however open the plan draws them. The wall at x 17 has one gap; where the gap's row lies
// past the last whole area the goal cannot be reached.
TEST(AreaPathSearch, StepsAcrossAreaEdgesStayInWholeAreas)
{
    struct tCase
    {
        int areaSize, gapZ;
        bool reachable;
    };
    for (const tCase c : {tCase{5, 12, true}, tCase{5, 15, false}, tCase{4, 15, true}, tCase{3, 15, false},
                          tCase{3, 12, true}})
    {
        SCOPED_TRACE(testing::Message() << "area size " << c.areaSize << ", gap at z " << c.gapZ);
        std::vector<std::string> rows(17, std::string(23, '.'));
        for (int z = 0; z < 10; ++z)
            for (int x = 5; x < 10; ++x)
                rows[z][x] = '#';
        for (int z = 0; z < 17; ++z)
            if (z != c.gapZ) rows[z][17] = '#';
        tAreaGrid grid = Layer(rows);
        grid.areaSize = c.areaSize;
        Finder f(grid);
        const int wholeX = 23 / c.areaSize * c.areaSize, wholeZ = 17 / c.areaSize * c.areaSize;
        auto solution = f.Solution();
        ASSERT_EQ(f.finder.FindSolution({2.0f, 0.0f, 2.0f}, {19.0f, 0.0f, 2.0f}, solution.get()), 1);
        f.Run(*solution);
        ASSERT_EQ(solution->Completed(), 1);
        EXPECT_EQ(solution->GoalReached(), c.reachable ? 1 : 0);
        for (int i = 0; i < solution->GetNodeCount(); ++i)
        {
            const tVect3 p = solution->GetNode(i);
            EXPECT_LT(p.x, float(wholeX)) << "point " << i;
            EXPECT_LT(p.z, float(wholeZ)) << "point " << i;
        }
        ExpectClearSegments(f, *solution);
        if (!c.reachable) continue;
        for (int z = 0; z < 17; ++z)
            for (int x = 0; x < 23; ++x)
                if (x >= wholeX || z >= wholeZ) rows[z][x] = '#';
        tAreaGrid whole = Layer(rows);
        whole.areaSize = c.areaSize;
        const Finder wholeAreas(whole);
        const tVect3 start = solution->GetStart(), goal = solution->GetGoal();
        const float shortest = ShortestWalk(wholeAreas, int(start.x), int(start.z), int(goal.x), int(goal.z));
        EXPECT_LE(solution->GetLength(), 1.5f * shortest);
    }
}

TEST(AreaPathSearch, WalkDistanceFollowsTheLine)
{
    Finder f(Layer({"........", "...#....", "........", "........"}));
    EXPECT_EQ(f.finder.WalkDist({0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, -1), 0.0f);
    EXPECT_FLOAT_EQ(f.finder.WalkDist({0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, -1), 5.0f);
    // Cells 0 to 2 of row 1 are open, 3 is the wall: (3 - 1) / 5 of the way.
    EXPECT_FLOAT_EQ(f.finder.WalkDist({0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f}, -1), 2.0f);
    ASSERT_NE(f.finder.SetPosCache({0.0f, 0.0f, 1.0f}, -1), nullptr);
    EXPECT_FLOAT_EQ(f.finder.WalkDistCache({5.0f, 0.0f, 0.0f}), 2.0f);
    EXPECT_FLOAT_EQ(f.finder.WalkDistCache({0.0f, 0.0f, 0.0f}), 0.0f);
    const tVect3 valid = f.finder.GetValidPos({3.0f, 0.0f, 1.0f}, -1);
    EXPECT_NE(f.At(int(valid.x), int(valid.z)), '#');
}

// The line check against the plain cell-by-cell walk on the plan, for area sizes that do and do not
// divide it: walls only in a checkerboard of 7-cell squares, so that open areas, described areas
// with closed cells, all-walkable described areas and cells past the last whole area all meet the
// lines, which cross area edges at every slope.
TEST(AreaPathSearch, TheLineCheckWalksAsTheCellsDo)
{
    constexpr int kWidth = 23, kDepth = 17;
    std::mt19937 random(14);
    std::vector<std::string> rows(kDepth, std::string(kWidth, '.'));
    for (int z = 0; z < kDepth; ++z)
        for (int x = 0; x < kWidth; ++x)
            if ((x / 7 + z / 7) % 2 == 0 && random() % 10 < 3) rows[z][x] = '#';
    for (const int areaSize : {3, 4, 5})
        for (const bool open : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "area size " << areaSize << (open ? ", open areas" : ""));
            tAreaGrid grid = Layer(rows);
            grid.areaSize = areaSize;
            grid.openAreas = open;
            Finder f(grid);
            const int wholeX = kWidth / areaSize * areaSize, wholeZ = kDepth / areaSize * areaSize;
            auto walkable = [&](int x, int z)
            { return x >= 0 && z >= 0 && x < wholeX && z < wholeZ && f.At(x, z) != '#'; };
            for (int i = 0; i < 300; ++i)
            {
                const int x0 = int(random() % wholeX), z0 = int(random() % wholeZ);
                if (!walkable(x0, z0)) continue;
                const int dx = int(random() % (2 * kWidth)) - kWidth,
                          dz = int(random() % (2 * kDepth)) - kDepth;
                if (dx * dx + dz * dz < 1) continue;
                // The cells the walk passes, stepping one cell along the longer axis at a time.
                const int x1 = x0 + int(float(dx) + 0.5f), z1 = z0 + int(float(dz) + 0.5f);
                const int n = std::max(std::abs(x1 - x0), std::abs(z1 - z0));
                const bool alongX = std::abs(x1 - x0) > std::abs(z1 - z0);
                const float stepX = alongX ? (x1 > x0 ? 1.0f : -1.0f) : float(x1 - x0) / float(n);
                const float stepZ = alongX ? float(z1 - z0) / float(n) : (z1 > z0 ? 1.0f : -1.0f);
                float fx = x0 + 0.5f, fz = z0 + 0.5f;
                int k = 0;
                for (; k <= n && walkable(int(fx), int(fz)); ++k)
                    fx += stepX, fz += stepZ;
                const float fraction = n == 0 ? 1.0f : k > 0 ? float(k - 1) / float(n) : 0.0f;
                const float ox = float(x1 - x0), oz = float(z1 - z0);
                const tVect3 from = test::CellCentre(grid, x0, z0);
                EXPECT_FLOAT_EQ(f.finder.WalkDist(from, {float(dx), 0.0f, float(dz)}, -1),
                                fraction * std::sqrt(ox * ox + oz * oz))
                    << "from " << x0 << "," << z0 << " by " << dx << "," << dz;
            }
        }
}

namespace
{
// The finder's line tests, reached from a test: the walk on the open-cell masks, the answer the
// straightening takes, and the cell-by-cell walk through the lookup.
struct tLineProbe : cAreaPathFinder
{
    int OpenWalk(int x0, int z0, int x1, int z1, int layer) const
    {
        return WalkOpenCells(x0, z0, x1, z1, layer);
    }
    bool Clear(int x0, int z0, int x1, int z1, int layer) { return SegmentClear(x0, z0, x1, z1, layer); }
    bool LookupWalkClear(int x0, int z0, int x1, int z1, int layer)
    {
        int n = 0;
        return WalkSegment(x0, z0, x1, z1, layer, n) > n;
    }
    static constexpr int kClear = OPEN_WALK_CLEAR, kBlocked = OPEN_WALK_BLOCKED;
};

// A random plan of scattered walls with a few whole areas walled and a few links, on one or two
// layers; the second layer's links lead back down, some of the first's lead up.
tAreaGrid RandomMaze(std::mt19937& random, int width, int depth, int layers, int areaSize, int links)
{
    tAreaGrid grid;
    grid.areaSize = areaSize;
    for (int layer = 0; layer < layers; ++layer)
    {
        std::vector<std::string> rows(static_cast<size_t>(depth),
                                      std::string(static_cast<size_t>(width), '.'));
        for (std::string& row : rows)
            for (char& c : row)
                c = random() % 100 < 12 ? '#' : random() % 10 == 0 ? char('1' + random() % 9) : '.';
        for (int i = 0; i < 3; ++i)
        {
            const int ax = int(random() % unsigned(width / areaSize)),
                      az = int(random() % unsigned(depth / areaSize));
            for (int z = az * areaSize; z < (az + 1) * areaSize; ++z)
                for (int x = ax * areaSize; x < (ax + 1) * areaSize; ++x)
                    rows[z][x] = '#';
        }
        grid.layers.push_back({rows, uint16_t(layer * 60), uint16_t(layer * 60 + 50)});
    }
    for (int i = 0; i < links; ++i)
    {
        const int layer = int(random() % unsigned(layers));
        const int target = random() % 3 == 0 ? int(random() % unsigned(layers)) : layer;
        // Links belong to areas: only cells of whole areas carry them.
        const unsigned wholeX = unsigned(width / areaSize * areaSize),
                       wholeZ = unsigned(depth / areaSize * areaSize);
        grid.links.push_back({int(random() % wholeX), int(random() % wholeZ), layer,
                              uint8_t(1u << (random() % 8) | 1u << (random() % 8)), target});
    }
    return grid;
}
} // namespace

// The straightening's line test on the open-cell masks against the walk through the cell lookup,
// for area sizes that get masks (1, 2, 4, 8) and sizes that do not (3, 16), plans whose size the
// areas do and do not divide, open areas, links of both kinds, and ends outside the grid.
TEST(AreaPathSearch, TheMaskWalkAnswersAsTheLookupWalk)
{
    struct tCase
    {
        int areaSize, width, depth, layers, links;
        bool open, masks;
    };
    const tCase cases[] = {{8, 64, 48, 2, 12, false, true}, {8, 70, 45, 1, 0, true, true},
                           {4, 38, 30, 2, 20, false, true}, {2, 25, 21, 1, 8, false, true},
                           {1, 12, 10, 2, 6, false, true},  {3, 31, 26, 2, 10, false, false},
                           {16, 64, 40, 1, 6, true, false}};
    std::mt19937 random(913);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "area size " << c.areaSize << ", " << c.width << " x " << c.depth);
        tAreaGrid grid = RandomMaze(random, c.width, c.depth, c.layers, c.areaSize, c.links);
        grid.openAreas = c.open;
        tLineProbe probe;
        ASSERT_EQ(test::LoadGrid(probe, grid.Bytes()), 1);
        int answered[2] = {0, 0};
        for (int i = 0; i < 4000; ++i)
        {
            const int x0 = int(random() % unsigned(c.width + 4)) - 2,
                      z0 = int(random() % unsigned(c.depth + 4)) - 2;
            const int x1 = int(random() % unsigned(c.width + 4)) - 2,
                      z1 = int(random() % unsigned(c.depth + 4)) - 2;
            const int layer = int(random() % unsigned(c.layers));
            SCOPED_TRACE(testing::Message()
                         << x0 << "," << z0 << " to " << x1 << "," << z1 << " on " << layer);
            const bool clear = probe.LookupWalkClear(x0, z0, x1, z1, layer);
            const int walk = probe.OpenWalk(x0, z0, x1, z1, layer);
            if (walk == tLineProbe::kClear || walk == tLineProbe::kBlocked)
            {
                ASSERT_TRUE(c.masks);
                ASSERT_EQ(walk == tLineProbe::kClear, clear);
                ++answered[walk == tLineProbe::kClear ? 0 : 1];
            }
            ASSERT_EQ(probe.Clear(x0, z0, x1, z1, layer), clear);
        }
        if (!c.masks) continue;
        EXPECT_GT(answered[0], 50);
        EXPECT_GT(answered[1], 500);
    }
}

// Whole searches on random plans with the line test on masks and with the lookup walk, which a
// finder holding any blocker takes (a disabled one closes nothing): the same points, bit for bit.
TEST(AreaPathSearch, PathsAreTheSameWithTheLookupWalk)
{
    std::mt19937 random(1491);
    for (const int areaSize : {4, 8})
    {
        SCOPED_TRACE(testing::Message() << "area size " << areaSize);
        const tAreaGrid grid = RandomMaze(random, 96, 80, 2, areaSize, 16);
        Finder masks(grid), lookup(grid);
        lookup.finder.DisableBlocker(lookup.finder.AddBlocker({{1.2f, 0.0f, 1.2f}, {1.8f, 1.0f, 1.8f}}));
        auto a = masks.Solution(), b = lookup.Solution();
        int compared = 0;
        for (int i = 0; i < 150; ++i)
        {
            const tVect3 from{float(random() % 96), 0.0f, float(random() % 80)};
            const tVect3 to{float(random() % 96), 0.0f, float(random() % 80)};
            const int queued = masks.finder.FindSolution(from, to, a.get());
            ASSERT_EQ(lookup.finder.FindSolution(from, to, b.get()), queued);
            if (!queued) continue;
            masks.Run(*a, 100000);
            lookup.Run(*b, 100000);
            ASSERT_EQ(a->GetNodeCount(), b->GetNodeCount()) << i;
            for (int k = 0; k < a->GetNodeCount(); ++k)
            {
                const tVect3 p = a->GetNode(k), q = b->GetNode(k);
                ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "query " << i << ", point " << k;
            }
            compared += a->GetNodeCount() > 2;
        }
        EXPECT_GT(compared, 50);
    }
}

// The open list's pop runs the hole to the bottom and lifts the last entry back, and a push into a
// full list removes in the same pass; with many equal keys every position must hold what the plain
// sifts (right child on a tie, moving down while not below the child, up while strictly below the
// parent) would have put there, because the list's cap removes by position.
TEST(AreaPathSearch, TheOpenListKeepsEveryEntryWhereThePlainSiftsPutIt)
{
    struct tReference
    {
        std::vector<tPathNode*> cells{nullptr};
        void Push(tPathNode* node)
        {
            cells.push_back(node);
            for (size_t hole = cells.size() - 1; hole > 1 && node->key < cells[hole / 2]->key; hole /= 2)
                std::swap(cells[hole], cells[hole / 2]);
        }
        void Take(size_t hole)
        {
            tPathNode* last = cells.back();
            cells.pop_back();
            if (hole >= cells.size()) return;
            for (size_t child = 2 * hole; child < cells.size(); child = 2 * hole)
            {
                if (child + 1 < cells.size() && cells[child]->key >= cells[child + 1]->key) ++child;
                if (!(last->key >= cells[child]->key)) break;
                cells[hole] = cells[child];
                hole = child;
            }
            cells[hole] = last;
        }
        // The last entry first climbs from the position, else sinks as in a pop.
        void RemoveAt(size_t position)
        {
            if (cells.size() - 1 <= position)
            {
                cells.pop_back();
                return;
            }
            tPathNode* last = cells.back();
            size_t hole = position;
            cells.pop_back();
            while (hole > 1 && last->key < cells[hole / 2]->key)
            {
                cells[hole] = cells[hole / 2];
                hole /= 2;
            }
            if (hole != position)
                cells[hole] = last;
            else
            {
                cells.push_back(last);
                Take(position);
            }
        }
        int Count() const { return static_cast<int>(cells.size()) - 1; }
    } reference;

    std::vector<tPathNode> nodes(6000);
    cPathNodeHeap heap;
    std::mt19937 random(91);
    for (size_t step = 0; step < nodes.size(); ++step)
    {
        // Pushes outnumber removals, so the list grows through every depth the search's cap allows.
        const unsigned action = heap.Count() == 0 ? 0 : random() % 6;
        nodes[step].key = float(random() % 5);
        if (action < 3)
        {
            heap.Push(&nodes[step]);
            reference.Push(&nodes[step]);
        }
        else if (action == 3)
        {
            tPathNode* out = nullptr;
            heap.Pop(out);
            ASSERT_EQ(reference.cells[1], out) << step;
            reference.Take(1);
        }
        else if (action == 4)
        {
            const int position = heap.Count() > 1 ? heap.Count() - 1 : 1; // as the cap removes
            heap.RemoveAt(position);
            reference.RemoveAt(size_t(position));
        }
        else
        {
            // A cap above the count, at it, or below, as the search meets it.
            const int limit = std::max(2, heap.Count() + 2 - int(random() % 4));
            heap.PushWithin(&nodes[step], limit);
            reference.Push(&nodes[step]);
            if (reference.Count() >= limit) reference.RemoveAt(size_t(reference.Count() - 1));
        }
        ASSERT_EQ(reference.Count(), heap.Count()) << step;
        for (int position = 1; position <= heap.Count(); ++position)
            ASSERT_EQ(reference.cells[size_t(position)], heap.Get(position)) << step;
    }
}
