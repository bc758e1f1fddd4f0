// A torch in the sample level's room A: a fire effect burning on it under a column of smoke, both
// particle systems of the effect scripts this writes into the data folder ("fx/scripts") with
// their sprite shaders. Console command "fire SECONDS" runs the effects on by that many seconds.
#pragma once

#include "quorblet/class.h"

#include <string>

class cFXBase;

class cSampleFire : public cClass
{
public:
    cSampleFire() = default;
    ~cSampleFire() override;
    cSampleFire(const cSampleFire&) = delete;
    cSampleFire& operator=(const cSampleFire&) = delete;

    // The scripts, the effect list and the shaders; before the effect manager starts.
    static void WriteFiles(const std::string& dataFolder);
    // Once the effect manager is up: the torch's effects, started.
    void Start();
    void Update(float seconds);
    // Inside the frame, after the level.
    void Draw();
    // Before the effect manager closes.
    void Stop();

private:
    void Step(const char* seconds);

    cFXBase* m_fire = nullptr;
    cFXBase* m_smoke = nullptr;
};
