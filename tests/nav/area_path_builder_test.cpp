#include "area_grid.h"

#include "../../tools/map_builder/area_path_builder.h"
#include "quorblet/area_path_sol.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Two storeys: the ground floor at 0 under a ceiling at 6, a slab from x = 8 whose top (3.2) is
// the upper floor, and a flight of eight 0.4-high steps, half a unit deep, up to it along z < 2.
bool Solid(const tVect3& p)
{
    if (p.y < 0.0f || p.y >= 6.0f || p.x < 0.0f || p.x >= 16.0f || p.z < 0.0f || p.z >= 8.0f) return true;
    if (p.x >= 8.0f && p.y >= 3.0f && p.y < 3.2f) return true;
    if (p.x >= 4.0f && p.x < 8.0f && p.z < 2.0f) return p.y < 0.4f * (std::floor((p.x - 4.0f) / 0.5f) + 1.0f);
    return false;
}

std::set<float> Heights()
{
    std::set<float> heights{0.0f, 3.0f, 6.0f};
    for (int k = 1; k <= 8; ++k)
        heights.insert(0.4f * k);
    return heights;
}

mapbuilder::tAreaPathSettings Settings()
{
    mapbuilder::tAreaPathSettings settings;
    settings.cellSize = 0.5f;
    settings.areaSize = 8;
    return settings;
}

std::unique_ptr<cAreaPathSol> Walk(cAreaPathFinder& finder, tVect3 from, tVect3 to)
{
    std::unique_ptr<cAreaPathSol> path(static_cast<cAreaPathSol*>(finder.CreateSolution(-1)));
    if (finder.FindSolution(from, to, path.get()))
        for (int frame = 0; frame < 100 && !path->Completed(); ++frame)
            finder.Update();
    return path;
}
} // namespace

TEST(AreaPathBuilder, TheStairsLeadToTheUpperFloor)
{
    const tAABB bounds{{0.0f, 0.0f, 0.0f}, {16.0f, 6.0f, 8.0f}};
    mapbuilder::cAreaPathBuilder builder(Solid, bounds, Heights(), Settings());
    cAreaPathFinder finder;
    ASSERT_EQ(test::LoadGrid(finder, builder.Build()), 1);
    // Agents ask from their centre, a unit above the floor.
    auto path = Walk(finder, {1.0f, 1.0f, 6.0f}, {12.0f, 4.2f, 6.0f});
    ASSERT_EQ(path->GoalReached(), 1);
    EXPECT_NEAR(path->GetNode(path->GetNodeCount() - 1).y, 3.2f, 0.05f);
    bool climbed = false;
    for (int i = 0; i < path->GetNodeCount(); ++i)
    {
        const tVect3 p = path->GetNode(i);
        climbed |= p.x >= 4.0f && p.x < 8.0f && p.z < 2.0f;
        // Every point stands on a floor: solid just below, open just above.
        EXPECT_TRUE(Solid({p.x, p.y - 0.06f, p.z}) && !Solid({p.x, p.y + 0.06f, p.z})) << i;
    }
    EXPECT_TRUE(climbed);
    // Under the slab the ground floor goes on.
    EXPECT_EQ(Walk(finder, {1.0f, 1.0f, 6.0f}, {12.0f, 1.0f, 6.0f})->GoalReached(), 1);
}

TEST(AreaPathBuilder, AJumpJoinsCellsNoWalkReaches)
{
    const tAABB bounds{{0.0f, 0.0f, 0.0f}, {16.0f, 6.0f, 8.0f}};
    auto walled = [](const tVect3& p) { return Solid(p) || (p.x >= 2.0f && p.x < 3.0f && p.y < 6.0f); };
    mapbuilder::cAreaPathBuilder builder(walled, bounds, Heights(), Settings());
    cAreaPathFinder finder;
    ASSERT_EQ(test::LoadGrid(finder, builder.Build()), 1);
    EXPECT_EQ(Walk(finder, {1.0f, 1.0f, 6.0f}, {5.0f, 1.0f, 6.0f})->GoalReached(), 0);
    cAreaPathFinder jumping;
    ASSERT_EQ(test::LoadGrid(jumping, builder.Build({{{1.5f, 0.0f, 6.0f}, {3.5f, 0.0f, 6.0f}}})), 1);
    auto path = Walk(jumping, {1.0f, 1.0f, 6.0f}, {5.0f, 1.0f, 6.0f});
    ASSERT_EQ(path->GoalReached(), 1);
    bool jumped = false;
    for (int i = 0; i < path->GetNodeCount(); ++i)
        jumped |= path->GetLinkType(i) == 2;
    EXPECT_TRUE(jumped);
}
