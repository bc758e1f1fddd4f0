#include "area_grid.h"

#include "quorblet/area_path_sol.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

using test::tAreaGrid;

namespace
{
// A room of two halves joined by one doorway at (7, 1).
tAreaGrid Doorway()
{
    tAreaGrid grid;
    grid.layers = {{{".......#........", ".......#........", ".......#........", ".......#........",
                     ".......#........", ".......#........", ".......#........", ".......#........"},
                    0,
                    100}};
    grid.layers[0].rows[1][7] = '.';
    return grid;
}

struct Loaded
{
    explicit Loaded(const tAreaGrid& grid) { EXPECT_EQ(test::LoadGrid(finder, grid.Bytes()), 1); }
    std::unique_ptr<cAreaPathSol> Path(tVect3 from, tVect3 to, int owner = -1)
    {
        std::unique_ptr<cAreaPathSol> solution(static_cast<cAreaPathSol*>(finder.CreateSolution(owner)));
        if (finder.FindSolution(from, to, solution.get()))
            for (int frame = 0; frame < 100 && !solution->Completed(); ++frame)
                finder.Update();
        return solution;
    }
    bool Free(int x, int z)
    {
        cAreaPathFinder::m_nodeSearchRadius = 0;
        tVect3 p{float(x), 0.0f, float(z)};
        tAreaInfo info{};
        return finder.GetAreaInfo(p, info) == 1;
    }
    cAreaPathFinder finder;
};

const tAABB kDoorBox{{6.6f, 0.0f, 0.6f}, {7.4f, 2.0f, 1.4f}}; // covers (7, 1) only
const tVect3 kLeft{2.0f, 0.0f, 4.0f}, kRight{13.0f, 0.0f, 4.0f};
} // namespace

TEST(AreaPathBlockers, SlotsAreReusedLowestFirst)
{
    Loaded l(Doorway());
    EXPECT_EQ(l.finder.AddBlocker(kDoorBox), 0);
    EXPECT_EQ(l.finder.AddBlocker(kDoorBox), 1);
    EXPECT_EQ(l.finder.AddBlocker(kDoorBox), 2);
    l.finder.RemoveBlocker(0);
    EXPECT_EQ(l.finder.AddBlocker(kDoorBox), 0);
    l.finder.UnBlockAll();
    EXPECT_EQ(l.finder.AddBlocker(kDoorBox), 0);
    EXPECT_EQ(l.finder.AddDeflector(kLeft, 2.0f, 1.0f), 0);
    // Ids that name no slot are ignored.
    l.finder.RemoveBlocker(7);
    l.finder.DisableBlocker(-3);
    l.finder.UpdateBlocker(99, kDoorBox);
    EXPECT_EQ(l.finder.GetBlocker(99).id, -1);
    EXPECT_EQ(l.finder.GetDeflector(-2).id, -1);
}

TEST(AreaPathBlockers, ABlockerClosesTheDoorwayExceptForItsOwner)
{
    Loaded l(Doorway());
    EXPECT_EQ(l.Path(kLeft, kRight)->GoalReached(), 1);
    const int door = l.finder.AddBlocker(kDoorBox);
    EXPECT_FALSE(l.Free(7, 1));
    EXPECT_EQ(l.Path(kLeft, kRight)->GoalReached(), 0);
    // The owner's own blocker never closes its path, and is on again afterwards.
    EXPECT_EQ(l.Path(kLeft, kRight, door)->GoalReached(), 1);
    EXPECT_EQ(l.finder.GetBlocker(door).disabled, 0);
    // Switched off it stops closing at once, on again it closes without a rebuild.
    l.finder.DisableBlocker(door);
    EXPECT_TRUE(l.Free(7, 1));
    l.finder.EnableBlocker(door);
    EXPECT_FALSE(l.Free(7, 1));
    l.finder.RemoveBlocker(door);
    EXPECT_TRUE(l.Free(7, 1));
}

TEST(AreaPathBlockers, AreasAreChosenByTheHeightBandAndAtMostEight)
{
    tAreaGrid grid;
    grid.layers = {{std::vector<std::string>(16, std::string(16, '.')), 0, 100}};
    Loaded l(grid);
    // Over the whole grid: 16 areas, of which the first 8 (area rows 0 and 1) are recorded.
    const int wide = l.finder.AddBlocker({{0.0f, 0.0f, 0.0f}, {15.0f, 2.0f, 15.0f}});
    EXPECT_EQ(l.finder.GetBlocker(wide).areaCount, 8);
    EXPECT_FALSE(l.Free(2, 2));
    EXPECT_FALSE(l.Free(14, 7));
    EXPECT_TRUE(l.Free(2, 8));
    l.finder.RemoveBlocker(wide);
    // Above every area's height range (the top is 100/255 of 10 units): nothing is closed.
    const int high = l.finder.AddBlocker({{0.0f, 5.0f, 0.0f}, {3.0f, 6.0f, 3.0f}});
    EXPECT_EQ(l.finder.GetBlocker(high).areaCount, 0);
    EXPECT_TRUE(l.Free(1, 1));
    // Moved with the same cells but another height, it keeps its areas.
    l.finder.UpdateBlocker(high, {{0.0f, 0.0f, 0.0f}, {3.0f, 6.0f, 3.0f}});
    EXPECT_EQ(l.finder.GetBlocker(high).areaCount, 0);
    // Wholly off the grid: no area, rectangle (0, 0, 0, 0).
    l.finder.UpdateBlocker(high, {{-9.0f, 0.0f, -9.0f}, {-5.0f, 1.0f, -5.0f}});
    EXPECT_EQ(l.finder.GetBlocker(high).areaCount, 0);
    EXPECT_EQ(l.finder.GetBlocker(high).x1, 0);
    // Non-finite boxes clamp to the grid's edges instead of wrapping.
    const float nan = std::nanf("");
    l.finder.UpdateBlocker(high, {{nan, nan, nan}, {nan, nan, nan}});
    EXPECT_LE(l.finder.GetBlocker(high).areaCount, 8);

    // A flat floor at the grid's base: its height range is the single value 0, which a crate
    // standing on it overlaps.
    tAreaGrid flat;
    flat.layers = {{std::vector<std::string>(8, std::string(8, '.')), 0, 0}};
    Loaded base(flat);
    const int crate = base.finder.AddBlocker({{2.6f, 0.0f, 2.6f}, {3.4f, 1.0f, 3.4f}});
    EXPECT_EQ(base.finder.GetBlocker(crate).areaCount, 1);
    EXPECT_FALSE(base.Free(3, 3));
    EXPECT_TRUE(base.Free(4, 3));
}

TEST(AreaPathBlockers, ADeflectorSendsThePathTheOtherWayAround)
{
    // A wall across the middle of a field with a way round each end; straightening removes any
    // bend in open ground, so a deflector shows in which way the search takes.
    tAreaGrid grid;
    grid.layers = {{std::vector<std::string>(16, std::string(32, '.')), 0, 100}};
    for (int z = 3; z < 13; ++z)
        grid.layers[0].rows[z][15] = '#';
    Loaded l(grid);
    const tVect3 from{2.0f, 0.0f, 8.0f}, to{29.0f, 0.0f, 8.0f};
    // Which end of the wall the path passes: -1 the low-z end, +1 the high-z end.
    auto side = [](cAreaPathSol& path)
    {
        EXPECT_EQ(path.GoalReached(), 1);
        for (int i = 0; i < path.GetNodeCount(); ++i)
        {
            if (path.GetNode(i).z < 3.0f) return -1;
            if (path.GetNode(i).z > 12.0f) return 1;
        }
        return 0;
    };
    const int usual = side(*l.Path(from, to));
    ASSERT_NE(usual, 0);
    const tVect3 wallEnd{15.0f, 0.0f, usual < 0 ? 1.0f : 14.0f};
    const int id = l.finder.AddDeflector(wallEnd, 5.0f, 200.0f);
    EXPECT_EQ(side(*l.Path(from, to)), -usual);
    // Retuned in place: the new strength takes effect at once.
    l.finder.UpdateDeflector(id, wallEnd, 5.0f, 0.0f);
    EXPECT_EQ(l.finder.GetDeflector(id).strength, 0.0f);
    EXPECT_EQ(side(*l.Path(from, to)), usual);
    // Switched off it bends nothing.
    l.finder.UpdateDeflector(id, wallEnd, 5.0f, 200.0f);
    l.finder.EnableDeflector(id, 0);
    EXPECT_EQ(side(*l.Path(from, to)), usual);
    // A deflector of no radius covers nothing and divides by nothing.
    const int point = l.finder.AddDeflector(wallEnd, 0.0f, 5.0f);
    EXPECT_EQ(l.finder.GetDeflector(point).weight, 0.0f);
}
