// Fixed camera paths through the level "rooms" for measuring the frame rate: the camera follows
// the chosen path frame by frame (placed through the level's "campos" and "camlook" commands),
// the frames are timed and the subsystems' times recorded (sample_subsystem_times.h), and at the
// path's end the report goes to the console: frames, frames per second, the slowest frame, the
// milliseconds a frame each subsystem took and where the camera ended.
//   1: room A, the corridor and its door, room B
//   2: out of room A's window over the pool, then the hill's terrain and grass
//   3: past room A's crates and torch fire, then room D's lights, lamp and character
// Console command: "campath N [FRAMES]". The game's "-campath N[:FRAMES]" runs one and ends.
#pragma once

#include "quorblet/class.h"
#include "quorblet/vector.h"

#include <chrono>
#include <vector>

class cSampleCameraPath : public cClass
{
public:
    static constexpr int kPathCount = 3;
    static constexpr int kMaxFrames = 100000;
    // The frames a path takes when none are given: its length at sixty frames a second.
    static int DefaultFrames(int path);
    // A path number and frame count the game accepts (frames 0: the path's default).
    static bool Valid(int path, int frames);

    cSampleCameraPath() = default;
    ~cSampleCameraPath() override;
    cSampleCameraPath(const cSampleCameraPath&) = delete;
    cSampleCameraPath& operator=(const cSampleCameraPath&) = delete;

    void AddCommands();
    void RemoveCommands();
    // Starts the path over frames (0: its default); quitAtEnd asks the game to end after it. False
    // (with a console message) for a bad path or frame count.
    bool Start(int path, int frames, bool quitAtEnd);
    // Before a frame: the camera placed for it. After the frame: true when the game should end.
    void BeforeFrame();
    bool AfterFrame();
    bool Running() const { return m_path > 0; }

private:
    // A few untimed frames at the start pose: the level's shaders get compiled there.
    static constexpr int kWarmUpFrames = 10;

    void StartCommand(int path);
    void StartFramesCommand(int path, int frames);
    void Report();

    using tClock = std::chrono::steady_clock;
    int m_path = 0;
    int m_frames = 0;
    int m_frame = 0; // counts the warm-up frames first
    bool m_quitAtEnd = false;
    bool m_commands = false;
    tVect3 m_lastPosition{0, 0, 0};
    tClock::time_point m_start;
    tClock::time_point m_frameStart;
    std::vector<double> m_frameSeconds;
};
