// The game's clock for the sound engine.
#include "sound/sound_clock.h"

#include "quorblet/clock.h"

#include <chrono>
#include <thread>

namespace
{
// Gives the engine cClock's time and a Sleep that blocks the calling thread. The object comes from
// new, so whoever calls NewSystemSoundClock has to see to its deletion.
class cSystemSoundClock final : public cSoundClock
{
public:
    void Reset() override { m_clock.Reset(); }
    float Time() override { return m_clock.Time(); }
    void Sleep(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    cClock m_clock;
};
} // namespace

cSoundClock* NewSystemSoundClock()
{
    return new cSystemSoundClock;
}
