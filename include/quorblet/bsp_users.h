// Who spends the level's query budget: every spatial query counts itself under the current user,
// a small fixed set of game subsystems logged in and out around batches of queries.
#pragma once

#include <cstdint>

enum eBspUser
{
    BSP_USER_AI,
    BSP_USER_PHYSICS,
    BSP_USER_LIGHT,
    BSP_USER_SOUND,
    BSP_USER_PATHFIND,
    BSP_USER_SHOOT,
    BSP_USER_BSP,
    BSP_USER_ANONYMOUS,
    NUM_BSP_USERS
};

enum eBspQuery
{
    BSP_QUERY_DRAW,
    BSP_QUERY_GET_LEAF,
    BSP_QUERY_GET_ZONE,
    BSP_QUERY_GET_CONTENT,
    BSP_QUERY_ENT_SEE_ENT,
    BSP_QUERY_ENT_SEE_ENT_EYES,
    BSP_QUERY_ENTS_IN_BOUND,
    BSP_QUERY_AIS_IN_BOUND,
    BSP_QUERY_MODELS_IN_BOUND,
    BSP_QUERY_BREAKABLE_IN_BOUND,
    BSP_QUERY_LEAFS_IN_BOUND,
    BSP_QUERY_SURFS_IN_BOUND,
    BSP_QUERY_LIGHT_SURFS_IN_BOUND,
    BSP_QUERY_PROJ_SURFS_IN_BOUND,
    BSP_QUERY_COLL_SURFS_IN_BOUND,
    BSP_QUERY_COLL_DATA_IN_BOUND,
    BSP_QUERY_ENT_IN_WATER,
    BSP_QUERY_RAY_HIT,
    BSP_QUERY_RAY_HIT_IN_OUT,
    BSP_QUERY_POINT2POINT_FLAGS,
    BSP_QUERY_POINT2POINT,
    BSP_QUERY_POINT_IN_SOLID,
    BSP_QUERY_SET_HIT_CACHE,
    BSP_QUERY_HIT_CACHE,
    BSP_QUERY_DIR_SHADOW,
    BSP_QUERY_POINT_SHADOW_FAKE,
    BSP_QUERY_CIRCLE_SHADOW,
    BSP_QUERY_BOX_SHADOW,
    NUM_BSP_QUERIES
};

struct tBspUser
{
    int32_t sessions;
    int32_t count[NUM_BSP_QUERIES];
};

// Process-wide statistics; game thread only.
class cBspUsers
{
public:
    static constexpr int STACK_SIZE = 1024;

    static int user;
    static tBspUser users[NUM_BSP_USERS];

    // Pushes user and makes it current. Users outside 0 to 7 are refused with a log line; a push
    // past the stack's 1024 entries is ignored, and so is the log-out that pairs with it.
    static void LogIn(int user);
    // Pops when user is the current one, else logs the attempt and changes nothing.
    static void LogOut(int user);
    static void ClearUser(int user);
    // Empties the stack, makes 7 current and zeroes every counter.
    static void Reset();
    static void Count(eBspQuery query) { ++users[user].count[query]; }
    static void UsersReport();
    // One line: each counter's growth since the last delta report.
    static void DeltaUsersReport();
    static const char* UserName(int user);
    static const char* QueryName(int query);

private:
    static int s_stack[STACK_SIZE];
    static int s_stackPtr;
    static int s_ignoredLogIns;
    static int32_t s_lastTotals[NUM_BSP_QUERIES];
};
