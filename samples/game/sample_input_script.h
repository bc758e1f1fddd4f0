// Scripted input for headless runs: held keys and mouse buttons fed into the engine's input state
// frame by frame, as a player's hands would, so that the game reads them where it reads the real
// ones. Console commands: "hold KEYS FRAMES" holds the keys (names as the input system gives them,
// e.g. w, lshift, space, mouse1; joined by "+"; "-" for none) for that many frames after what is
// queued before it; "look DX DY FRAMES" moves the mouse by DX, DY pixels each frame for that
// many frames (right and down positive); "after COMMANDS" runs the console commands (quoted when more than a
// word, "," between them) once the holds queued before it have been played.
#pragma once

#include "quorblet/class.h"

#include <deque>
#include <string>
#include <vector>

class cSampleInputScript : public cClass
{
public:
    cSampleInputScript() = default;
    ~cSampleInputScript() override;
    cSampleInputScript(const cSampleInputScript&) = delete;
    cSampleInputScript& operator=(const cSampleInputScript&) = delete;

    // Once the console and the input system are up.
    void Start();
    // Each frame, after the input system's refresh and the console: presses, holds and lets go.
    void Apply();
    void Stop();

private:
    struct tStep
    {
        std::vector<int> keys;  // held for the frames
        int motion[2] = {0, 0}; // mouse pixels each frame
        int frames = 0;
        std::string command; // or run once, when reached
    };

    void Hold(const char* keys, const char* frames);
    void Look(const char* dx, const char* dy, const char* frames);
    void After(const char* command);
    // Lets go of the held keys that the step does not hold, presses those it adds.
    void HoldOnly(const std::vector<int>& keys);

    std::deque<tStep> m_steps;
    std::vector<int> m_held;
    bool m_started = false;
};
