// Query users: a stack of log-ins and one counter per user and query kind.
#include "quorblet/bsp_users.h"

#include "quorblet/debug_system.h"

#include <cstring>

namespace
{
// Indexed by user number, so the order has to match the BSP_USER values. An entry left out at the
// end would become a null pointer, which the reports pass to %s.
const char* const kUserNames[NUM_BSP_USERS] = {"AI",       "PHYSICS", "LIGHT", "SOUND",
                                               "PATHFIND", "SHOOT",   "BSP",   "ANONYMOUS"};

// Indexed by query number, in the same order as the count array of tBspUser.
const char* const kQueryNames[NUM_BSP_QUERIES] = {"Draw()",
                                                  "GetLeaf()",
                                                  "GetZone()",
                                                  "GetContent()",
                                                  "EntSeeEnt()",
                                                  "EntSeeEnt(eyes)",
                                                  "EntsInBound()",
                                                  "AIsInBound()",
                                                  "ModelsInBound()",
                                                  "BreakableInBound()",
                                                  "LeafsInBound()",
                                                  "SurfsInBound()",
                                                  "LightSurfsInBound()",
                                                  "ProjSurfsInBound()",
                                                  "CollSurfsInBound()",
                                                  "CollDataInBound()",
                                                  "EntInWater()",
                                                  "RayHit(in)",
                                                  "RayHit(in,out)",
                                                  "Point2Point(flags)",
                                                  "Point2Point(bsp)",
                                                  "PointInSolid()",
                                                  "SetHitCache()",
                                                  "HitCache()",
                                                  "DirShadow()",
                                                  "PointShadowFake()",
                                                  "CircleShadow()",
                                                  "BoxShadow()"};

bool ValidUser(int user)
{
    return user >= 0 && user < NUM_BSP_USERS;
}

// Sums one query over every user. The query is used as an index unchecked, so callers keep it
// below NUM_BSP_QUERIES.
int32_t Total(int query)
{
    int32_t total = 0;
    for (const tBspUser& user : cBspUsers::users)
        total += user.count[query];
    return total;
}
} // namespace

// Starts at the same value LogOut falls back to when the stack runs empty.
int cBspUsers::user = BSP_USER_ANONYMOUS;
tBspUser cBspUsers::users[NUM_BSP_USERS];
int cBspUsers::s_stack[STACK_SIZE];
int cBspUsers::s_stackPtr = 0;
int cBspUsers::s_ignoredLogIns = 0;
int32_t cBspUsers::s_lastTotals[NUM_BSP_QUERIES];

// Any number may be passed in, which lets LogOut name a bad user in its message.
const char* cBspUsers::UserName(int index)
{
    return ValidUser(index) ? kUserNames[index] : "UNKNOWN";
}

const char* cBspUsers::QueryName(int query)
{
    return query >= 0 && query < NUM_BSP_QUERIES ? kQueryNames[query] : "UNKNOWN";
}

// Pushes the user and makes it current. Log-ins nest: each accepted one needs a LogOut by the same
// user, in reverse order.
void cBspUsers::LogIn(int newUser)
{
    if (!ValidUser(newUser))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "invalid login by user %d !!!\n", newUser);
        return;
    }
    // A full stack drops the log-in but counts it, and the current user stays. With two log-ins
    // too many, the next two LogOut calls only bring the counter back to 0 and the third pops the
    // stack.
    if (s_stackPtr == STACK_SIZE)
    {
        ++s_ignoredLogIns;
        return;
    }
    s_stack[s_stackPtr++] = newUser;
    user = newUser;
    ++users[newUser].sessions;
}

// Undoes the latest log-in. Dropped log-ins are the innermost ones, so they are paid off first,
// without comparing the user.
void cBspUsers::LogOut(int oldUser)
{
    if (s_ignoredLogIns > 0)
    {
        --s_ignoredLogIns;
        return;
    }
    // Only the current user may log out. The depth test also catches an anonymous log-out on an
    // empty stack, where the names would match.
    if (oldUser != user || s_stackPtr == 0)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "invalid logout attempted by %s; current login %s !!!\n",
                                UserName(oldUser), UserName(user));
        return;
    }
    --s_stackPtr;
    // The user below takes over again: after AI then SOUND, logging SOUND out makes AI current.
    user = s_stackPtr ? s_stack[s_stackPtr - 1] : BSP_USER_ANONYMOUS;
}

// Wipes the counts and sessions of one user; the log-in stack is untouched.
void cBspUsers::ClearUser(int index)
{
    if (ValidUser(index)) users[index] = tBspUser{};
}

// Drops open log-ins as well as counts, so a LogOut still due from before is reported as invalid.
void cBspUsers::Reset()
{
    s_stackPtr = 0;
    s_ignoredLogIns = 0;
    user = BSP_USER_ANONYMOUS;
    for (tBspUser& record : users)
        record = tBspUser{};
    std::memset(s_lastTotals, 0, sizeof(s_lastTotals));
}

void cBspUsers::UsersReport()
{
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "=========== bsp users report ==========\n");
    for (int i = 0; i < NUM_BSP_QUERIES; ++i)
    {
        const int32_t total = Total(i);
        // Skips unused queries and keeps the percentage below from dividing by zero.
        if (!total) continue;
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, " *** %s = %d\n", kQueryNames[i], total);
        // Shares are of this query alone: 3 calls out of 12 print as 25.00%. The factor 100.0
        // comes first, so the division is done in floating point.
        for (int u = 0; u < NUM_BSP_USERS; ++u)
            if (users[u].count[i])
                cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "\t%s = %.2f%%\n", kUserNames[u],
                                        100.0 * users[u].count[i] / total);
    }
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, " log sessions:\n");
    for (int u = 0; u < NUM_BSP_USERS; ++u)
        if (users[u].sessions)
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, " %s = %d\n", kUserNames[u], users[u].sessions);
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "==========================================\n");
}

// Prints on one line how far each query's total has moved since the previous call; the newline is
// sent once, at the end.
void cBspUsers::DeltaUsersReport()
{
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "LOG:");
    for (int i = 0; i < NUM_BSP_QUERIES; ++i)
    {
        const int32_t total = Total(i);
        if (!total) continue;
        // With 40 remembered and 55 now it prints 15, and 55 becomes the next base. A query used
        // earlier but not since prints 0.
        cDebugSystem::SendToLog(LOG_NO_PREFIX, "  %s=%d", kQueryNames[i], total - s_lastTotals[i]);
        s_lastTotals[i] = total;
    }
    cDebugSystem::SendToLog(LOG_NO_PREFIX, "\n");
}
