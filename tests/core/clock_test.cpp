// The clock against the system timer read around it: every expectation is a bound the readings
// prove, so a loaded machine cannot break it, and nothing sleeps (the few waits spin for a
// millisecond or three on the timer itself).
#include "quorblet/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// The standard steady clock in the system timer's unit and width; both read the monotonic clock.
unsigned SteadyMs()
{
    using namespace std::chrono;
    return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Spins until the system timer is at least milliseconds past from; returns its reading.
unsigned WaitPast(unsigned from, unsigned milliseconds)
{
    unsigned now = SystemTimeMs();
    while (now - from < milliseconds)
        now = SystemTimeMs();
    return now;
}

TEST(Clock, TheSystemTimerIsTheMonotonicClockInMilliseconds)
{
    const unsigned before = SteadyMs();
    const unsigned system = SystemTimeMs();
    const unsigned after = SteadyMs();
    EXPECT_LE(system - before, after - before) << before << " " << system << " " << after;
}

TEST(Clock, CountsMillisecondsFromConstruction)
{
    const unsigned before = SystemTimeMs();
    cClock clock;
    const unsigned after = SystemTimeMs();
    const unsigned readFrom = WaitPast(after, 3);
    const int elapsed = clock.TimeMs();
    const unsigned readTo = SystemTimeMs();
    EXPECT_GE(elapsed, static_cast<int>(readFrom - after));
    EXPECT_LE(elapsed, static_cast<int>(readTo - before));
    EXPECT_EQ(clock.GetLastTimeMs(), elapsed);
    const float seconds = clock.Time();
    EXPECT_NEAR(seconds, clock.GetLastTimeMs() * 0.001f, 1e-6f);
}

TEST(Clock, LockKeepsAReadingThatUnlockRestores)
{
    cClock clock;
    const int locked = clock.TimeMs();
    const unsigned lockedBy = SystemTimeMs();
    clock.Lock();
    WaitPast(lockedBy, 1);
    EXPECT_GT(clock.TimeMs(), locked);
    clock.Unlock();
    EXPECT_EQ(clock.GetLastTimeMs(), locked);
    EXPECT_EQ(clock.GetLockedTimeMs(), locked);
}

TEST(Clock, ResetClearsTheReadingsButKeepsTheTimeBase)
{
    cClock clock;
    const unsigned constructed = SystemTimeMs();
    WaitPast(constructed, 3);
    clock.TimeMs();
    clock.Lock();
    clock.Reset();
    EXPECT_EQ(clock.GetLastTimeMs(), 0);
    EXPECT_EQ(clock.GetLockedTimeMs(), 0);
    EXPECT_GE(clock.TimeMs(), 3);
}
} // namespace
