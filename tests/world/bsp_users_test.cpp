// Query users: the log-in stack, refused and unbalanced log-outs, the counters and both reports.
#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
// The log-in stack and the counters are static, so they are cleared before each test and again
// after it, to keep tests from seeing each other's log-ins.
class BspUsers : public ::testing::Test
{
protected:
    void SetUp() override { cBspUsers::Reset(); }
    void TearDown() override { cBspUsers::Reset(); }
};

TEST_F(BspUsers, NestedLogInsPopBackToAnonymous)
{
    cBspTree::LogIn(BSP_USER_PHYSICS);
    cBspTree::LogIn(BSP_USER_PATHFIND);
    cBspTree::LogOut(BSP_USER_PATHFIND);
    EXPECT_EQ(BSP_USER_PHYSICS, cBspTree::user);
    {
        test::LogCapture log;
        // Only the user on top can log out; SOUND is not, so the call changes nothing and leaves a
        // line in the log.
        cBspTree::LogOut(BSP_USER_SOUND);
        EXPECT_NE(std::string::npos,
                  log.Text().find("invalid logout attempted by SOUND; current login PHYSICS !!!"));
    }
    EXPECT_EQ(BSP_USER_PHYSICS, cBspTree::user);
    cBspTree::LogOut(BSP_USER_PHYSICS);
    EXPECT_EQ(BSP_USER_ANONYMOUS, cBspTree::user);
    // Sessions count log-ins and do not go down at the log-out.
    EXPECT_EQ(1, cBspTree::users[BSP_USER_PATHFIND].sessions);
}

TEST_F(BspUsers, UsersOutsideTheTableAndPushesPastTheStackChangeNothing)
{
    for (int bad : {-1, 8, 1 << 20})
    {
        cBspTree::LogIn(bad);
        EXPECT_EQ(BSP_USER_ANONYMOUS, cBspTree::user);
    }
    // Even steps push LIGHT and odd ones AI, so the full stack of 1024 ends with AI at step 1023
    // and LIGHT right below it.
    for (int i = 0; i < cBspUsers::STACK_SIZE; ++i)
        cBspTree::LogIn(i & 1 ? BSP_USER_AI : BSP_USER_LIGHT);
    cBspTree::LogIn(BSP_USER_SHOOT); // the 1025th: ignored, and so is its log-out
    EXPECT_EQ(BSP_USER_AI, cBspTree::user);
    cBspTree::LogOut(BSP_USER_SHOOT);
    cBspTree::LogOut(BSP_USER_AI);
    EXPECT_EQ(BSP_USER_LIGHT, cBspTree::user);
    EXPECT_EQ(0, cBspTree::users[BSP_USER_SHOOT].sessions);
}

TEST_F(BspUsers, QueriesCountUnderTheCurrentUserAndReportTheirShares)
{
    cBspTree tree;
    cBspTree::LogIn(BSP_USER_SOUND);
    tree.GetLeaf({0, 0, 0});
    tree.GetLeaf({0, 0, 0});
    tree.GetLeaf({0, 0, 0});
    cBspTree::LogOut(BSP_USER_SOUND);
    // A zone query counts a GetLeaf too, here under ANONYMOUS. Together with the three above that
    // makes 4, of which SOUND has 75%.
    tree.GetZone({0, 0, 0});
    EXPECT_EQ(3, cBspTree::users[BSP_USER_SOUND].count[BSP_QUERY_GET_LEAF]);
    EXPECT_EQ(1, cBspTree::users[BSP_USER_ANONYMOUS].count[BSP_QUERY_GET_LEAF]);
    test::LogCapture log;
    cBspTree::UsersReport();
    EXPECT_NE(std::string::npos, log.Text().find(" *** GetLeaf() = 4"));
    EXPECT_NE(std::string::npos, log.Text().find("SOUND = 75.00%"));
    EXPECT_NE(std::string::npos, log.Text().find("ANONYMOUS = 25.00%"));
    EXPECT_EQ(std::string::npos, log.Text().find("RayHit")) << "a counter at 0 prints nothing";
    EXPECT_NE(std::string::npos, log.Text().find(" SOUND = 1"));
    // Each delta report shows what was counted since the one before: the first prints 4 and 1, the
    // second, with no query in between, prints zeros.
    cBspTree::DeltaUsersReport();
    cBspTree::DeltaUsersReport();
    EXPECT_NE(std::string::npos, log.Text().find("LOG:  GetLeaf()=4  GetZone()=1"));
    EXPECT_NE(std::string::npos, log.Text().find("LOG:  GetLeaf()=0  GetZone()=0"));
    cBspTree::ClearUser(BSP_USER_SOUND);
    EXPECT_EQ(0, cBspTree::users[BSP_USER_SOUND].count[BSP_QUERY_GET_LEAF]);
}
} // namespace
