#include "quorblet/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
void SleepMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST(Clock, CountsMillisecondsFromConstruction)
{
    cClock clock;
    const int first = clock.TimeMs();
    SleepMs(50);
    const int second = clock.TimeMs();
    EXPECT_GE(second - first, 50);
    EXPECT_LT(second - first, 1000); // a loaded machine may oversleep, never by seconds
    EXPECT_NEAR(clock.Time(), clock.GetLastTimeMs() * 0.001f, 1e-6f);
}

TEST(Clock, LockKeepsAReadingThatUnlockRestores)
{
    cClock clock;
    SleepMs(5);
    const int locked = clock.TimeMs();
    clock.Lock();
    SleepMs(5);
    EXPECT_GT(clock.TimeMs(), locked);
    clock.Unlock();
    EXPECT_EQ(clock.GetLastTimeMs(), locked);
    EXPECT_EQ(clock.GetLockedTimeMs(), locked);
}

TEST(Clock, ResetClearsTheReadingsButKeepsTheTimeBase)
{
    cClock clock;
    SleepMs(30);
    clock.TimeMs();
    clock.Lock();
    clock.Reset();
    EXPECT_EQ(clock.GetLastTimeMs(), 0);
    EXPECT_EQ(clock.GetLockedTimeMs(), 0);
    EXPECT_GE(clock.TimeMs(), 30);
}
} // namespace
