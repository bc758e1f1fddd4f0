// The time base of the sound engine: seconds since Reset, and the pause between the steps of the
// blocking fades. Tests give the engine a clock they move by hand.
#pragma once

class cSoundClock
{
public:
    virtual ~cSoundClock() = default;
    virtual void Reset() = 0;
    virtual float Time() = 0;
    virtual void Sleep(int milliseconds) = 0;
};

// The game's clock: cClock, and a real sleep.
cSoundClock* NewSystemSoundClock();
