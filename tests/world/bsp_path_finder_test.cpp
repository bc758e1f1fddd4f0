#include "world_level.h"

#include "quorblet/area_path_sol.h"
#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// The two rooms and the corner with area path data over their floors.
std::string WithPathGrid()
{
    return std::string(test::kTwoRoomsAndCorner) + "pathgrid 0.5 8\n";
}

struct Level
{
    explicit Level(const std::string& text, int flags = LOAD_GEOMETRY | LOAD_PATH)
    {
        map = dir.File("level.bsp");
        EXPECT_EQ(1, mapbuilder::WriteLevel(test::Describe(text), map.c_str()));
        loaded = tree.Load(map.c_str(), flags);
    }
    test::TempDir dir;
    std::string map;
    cBspTree tree;
    int loaded = 0;
};
} // namespace

TEST(BspPathFinder, TheLevelMakesItsFinderFromItsMap)
{
    Level level(WithPathGrid());
    ASSERT_EQ(level.loaded, 1);
    cPathFinderInterface* finder = level.tree.GetPathFinder();
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->GetType(), 1);
    // From room A through the corridor into room B.
    std::unique_ptr<cPathSolInterface> path(finder->CreateSolution(-1));
    ASSERT_EQ(finder->FindSolution({2.0f, 1.0f, 2.0f}, {38.0f, 1.0f, 8.0f}, path.get()), 1);
    for (int frame = 0; frame < 20 && !path->Completed(); ++frame)
        finder->Update();
    ASSERT_EQ(static_cast<cAreaPathSol*>(path.get())->GoalReached(), 1);
    for (int i = 0; i < path->GetNodeCount(); ++i)
    {
        const tVect3 p = path->GetNode(i);
        EXPECT_GE(level.tree.GetLeaf(p + tVect3{0.0f, 0.5f, 0.0f}), 0) << "point " << i << " in open space";
    }
    path.reset();

    // Without LOAD_PATH the level keeps no finder; freeing the level drops it.
    Level withoutPaths(WithPathGrid(), LOAD_GEOMETRY);
    EXPECT_EQ(withoutPaths.tree.GetPathFinder(), nullptr);
    level.tree.Free();
    EXPECT_EQ(level.tree.GetPathFinder(), nullptr);
    Level none(test::kTwoRoomsAndCorner);
    EXPECT_EQ(none.tree.GetPathFinder(), nullptr);
}

TEST(BspPathFinder, RefusedDataLeaveTheLevelWithoutAFinder)
{
    Level level(WithPathGrid());
    ASSERT_EQ(level.loaded, 1);
    // Damage the area data's signature in the written map: the level loads and warns.
    std::string bytes = test::ReadWholeFile(level.map);
    const size_t at = bytes.find("PathGen 3.2");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';
    test::WriteWholeFile(level.map, bytes);
    test::LogCapture log;
    cBspTree tree;
    ASSERT_EQ(tree.Load(level.map.c_str(), LOAD_GEOMETRY | LOAD_PATH), 1);
    EXPECT_EQ(tree.GetPathFinder(), nullptr);
    EXPECT_NE(log.Text().find("WARNING: failed loading new pathgrid !"), std::string::npos);
}
