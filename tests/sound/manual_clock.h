// A clock for the sound engine that moves only when the test moves it; the blocking fades'
// sleeps move it too, so they end at once in real time.
#pragma once

#include "sound/sound_clock.h"

namespace test
{
class ManualClock final : public cSoundClock
{
public:
    explicit ManualClock(float& now) : m_now(now) {}
    void Reset() override {}
    float Time() override { return m_now; }
    void Sleep(int milliseconds) override { m_now += static_cast<float>(milliseconds) / 1000.0f; }

private:
    float& m_now;
};
} // namespace test
