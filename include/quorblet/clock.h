// cClock, the millisecond timer of the game, and SystemTimeMs, the system timer beneath it.
#pragma once

// Milliseconds of the system's monotonic timer. A 32-bit count that wraps after about 49 days:
// compare readings by unsigned difference only.
unsigned int SystemTimeMs();

// Elapsed time since construction, in milliseconds of the system timer. Time and TimeMs take a
// new reading and keep it as the last elapsed time; Lock keeps the last elapsed time aside and
// Unlock makes it the last one again. Reset clears both but never restarts the time base of a
// constructed clock.
class cClock
{
public:
    cClock();
    virtual ~cClock() = default;

    float Time();
    int TimeMs();
    void Lock() { m_nLockedTime = m_nLastTime; }
    void Unlock() { m_nLastTime = m_nLockedTime; }
    void Reset();

    int GetLastTimeMs() const { return m_nLastTime; }
    int GetLockedTimeMs() const { return m_nLockedTime; }

private:
    unsigned int m_nStartTime;
    int m_nLastTime = 0;
    int m_nLockedTime = 0;
};
