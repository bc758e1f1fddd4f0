/*
 * Exercises the life of a path solution: a finder creates it, FindSolution accepts a request for
 * it, Update calls carry the search forward, and the finder destroys it. Most tests build their
 * own finder, and those that search first load the same uniform grid. The cases then vary who owns
 * the solution and when it is reset or freed relative to the search and the finder.
 */
#include "area_grid.h"

#include "quorblet/area_path_sol.h"
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
test::tAreaGrid Field()
{
    test::tAreaGrid grid;
    grid.layers = {{std::vector<std::string>(8, std::string(16, '.')), 0, 0}};
    return grid;
}
} // namespace

TEST(AreaPathSol, ANewSolutionIsCompleteAndEmpty)
{
    cAreaPathFinder finder;
    cPathSolInterface* solution = finder.CreateSolution(-1);
    EXPECT_EQ(solution->Completed(), 1);
    EXPECT_EQ(solution->Empty(), 1);
    EXPECT_EQ(solution->GetNodeCount(), 0);
    EXPECT_EQ(solution->GetLength(), 0.0f);
    // Completed does not mean successful: a solution that was never requested reports complete
    // while its goal counts as not reached.
    EXPECT_EQ(static_cast<cAreaPathSol*>(solution)->GoalReached(), 0);
    EXPECT_EQ(solution->GetNode(0).x, nullVect.x);
    // Index 5 is past the end of an empty solution, so the lookup must give -1.
    EXPECT_EQ(solution->GetLinkType(5), -1);
    EXPECT_EQ(solution->CheckBlockers(), 1);
    finder.DestroySolution(solution);
    // DestroySolution also clears the caller's pointer.
    EXPECT_EQ(solution, nullptr);
}

TEST(AreaPathSol, AStraightPathIsOneSegmentBetweenTheSnappedEnds)
{
    cAreaPathFinder finder;
    ASSERT_EQ(test::LoadGrid(finder, Field().Bytes()), 1);
    cPathSolInterface* solution = finder.CreateSolution(-1);
    ASSERT_EQ(finder.FindSolution({1.0f, 0.0f, 3.0f}, {12.0f, 0.0f, 3.0f}, solution), 1);
    finder.Update();
    EXPECT_EQ(solution->GetNodeCount(), 2);
    // Each end snaps one cell towards the other.
    EXPECT_FLOAT_EQ(solution->GetLength(), 9.0f);
    // The x distance is 12 - 1 = 11; one unit lost at each end leaves 9.
    EXPECT_EQ(solution->GetLinkType(1), 1);
    finder.DestroySolution(solution);
}

TEST(AreaPathSol, ResettingOrDeletingASearchingSolutionWithdrawsIt)
{
    cAreaPathFinder finder;
    ASSERT_EQ(test::LoadGrid(finder, Field().Bytes()), 1);
    // The smallest budget keeps the first search unfinished after one Update, which the state
    // check below depends on.
    finder.MaxFrameNodes(1);
    cPathSolInterface* first = finder.CreateSolution(-1);
    cPathSolInterface* second = finder.CreateSolution(-1);
    ASSERT_EQ(finder.FindSolution({1.0f, 0.0f, 3.0f}, {12.0f, 0.0f, 3.0f}, first), 1);
    ASSERT_EQ(finder.FindSolution({1.0f, 0.0f, 1.0f}, {12.0f, 0.0f, 6.0f}, second), 1);
    finder.Update();
    EXPECT_EQ(static_cast<cAreaPathSol*>(first)->GetState(), AREA_PATH_SEARCHING);
    finder.DestroySolution(first); // withdrawn while it searches
    // The frame cap turns a search that never completes into a failed check instead of a hang.
    for (int frame = 0; frame < 100 && !second->Completed(); ++frame)
        finder.Update();
    EXPECT_EQ(static_cast<cAreaPathSol*>(second)->GoalReached(), 1);
    second->Reset();
    EXPECT_EQ(second->Empty(), 1);
    finder.DestroySolution(second);
}

TEST(AreaPathSol, SolutionsOutliveTheirFinderSafely)
{
    auto* finder = new cAreaPathFinder;
    ASSERT_EQ(test::LoadGrid(*finder, Field().Bytes()), 1);
    cPathSolInterface* solution = finder->CreateSolution(-1);
    ASSERT_EQ(finder->FindSolution({1.0f, 0.0f, 3.0f}, {12.0f, 0.0f, 3.0f}, solution), 1);
    // No Update has run, so the request is still pending when its finder goes.
    delete finder; // the level went first
    solution->Reset();
    EXPECT_EQ(solution->Completed(), 1);
    // Deleted directly, since no finder remains to call DestroySolution on.
    delete solution;
}

TEST(AreaPathSol, AForeignSolutionIsRefused)
{
    cAreaPathFinder one, other;
    ASSERT_EQ(test::LoadGrid(one, Field().Bytes()), 1);
    cPathSolInterface* theirs = other.CreateSolution(-1);
    EXPECT_EQ(one.FindSolution({1.0f, 0.0f, 3.0f}, {12.0f, 0.0f, 3.0f}, theirs), 0);
    // Built without any finder, unlike theirs, which belongs to a different one; both must return
    // 0.
    cPathSolInterface plain;
    EXPECT_EQ(one.FindSolution({1.0f, 0.0f, 3.0f}, {12.0f, 0.0f, 3.0f}, &plain), 0);
    other.DestroySolution(theirs);
}

TEST(AreaPathSol, DestroyingNothingIsReported)
{
    test::LogCapture log;
    cDebugSystem::m_bInited = 1; // the tracked heap counts and reports only once started
    cAreaPathFinder finder;
    cPathSolInterface* none = nullptr;
    finder.DestroySolution(none);
    // The flag is static, so leaving it set would carry over into later tests.
    cDebugSystem::m_bInited = 0;
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(log.Text().find("Passed NULL pointer for delete"), std::string::npos);
}
