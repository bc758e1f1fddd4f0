// cClock: elapsed milliseconds since construction, with a lockable last reading.
#include "quorblet/clock.h"

namespace
{
constexpr float kSecondsPerMillisecond = 0.001f;
}

cClock::cClock() : m_nStartTime(SystemTimeMs()) {}

int cClock::TimeMs()
{
    m_nLastTime = static_cast<int>(SystemTimeMs() - m_nStartTime);
    return m_nLastTime;
}

float cClock::Time()
{
    return static_cast<float>(TimeMs()) * kSecondsPerMillisecond;
}

// A clock runs from its construction: Reset clears the readings, not the time base.
void cClock::Reset()
{
    m_nLastTime = 0;
    m_nLockedTime = 0;
}
