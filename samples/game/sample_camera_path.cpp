/*
 * Flies the camera along a fixed table of poses and measures how long the frames take. The caller
 * starts a path, then calls BeforeFrame and AfterFrame around each frame; the first places the
 * camera, the second records the time and reports after the last frame. The pose depends on the
 * frame's number and not on the clock, so a slow run shows the same views as a fast one. m_path is
 * 0 when nothing is flying.
 */
#include "sample_camera_path.h"

#include "sample_subsystem_times.h"

#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/render.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

namespace
{
constexpr int kAppChannel = 4;
constexpr float kFramesPerSecond = 60.0f;

// A pose the camera passes at a time (seconds from the path's start). A cut key is jumped to: the
// camera holds the pose before it until its time.
struct tCameraKey
{
    // Keys must be in rising order of time, since PoseAt stops its search at the first later one;
    // two may share a time when the second is a cut.
    float time;
    tVect3 position;
    float yaw; // degrees, 90 looks along +x; keys unwrap it so that it turns the intended way
    float pitch;
    bool cut = false;
};

// Yaw is blended as a plain number, so 90 to 450 is one full turn on the spot, and 630 adds
// another half turn in the same sense.
constexpr tCameraKey kRoomsPath[] = {
    {0.0f, {2.0f, 1.7f, 2.0f}, 45.0f, 0.0f},     {1.5f, {5.0f, 1.7f, 5.0f}, 90.0f, 0.0f},
    {3.0f, {9.0f, 1.7f, 5.0f}, 90.0f, 0.0f},     {5.0f, {16.0f, 1.7f, 5.0f}, 90.0f, 0.0f},
    {6.0f, {21.0f, 1.7f, 5.0f}, 90.0f, 0.0f},    {8.5f, {25.0f, 1.7f, 5.0f}, 450.0f, 0.0f},
    {10.0f, {21.0f, 2.0f, 5.0f}, 630.0f, -5.0f},
};
// At 5.5 seconds the camera glides to the first of the two keys and then jumps to the second,
// which is marked as a cut.
constexpr tCameraKey kOutdoorPath[] = {
    {0.0f, {5.0f, 1.7f, 7.0f}, 0.0f, 0.0f},        {1.5f, {5.0f, 2.2f, 9.5f}, 0.0f, 0.0f},
    {2.5f, {5.0f, 2.5f, 12.0f}, 0.0f, -10.0f},     {4.5f, {10.0f, 3.0f, 17.0f}, 30.0f, -25.0f},
    {5.5f, {14.0f, 3.0f, 27.0f}, 150.0f, -15.0f},  {5.5f, {82.0f, 9.0f, 20.0f}, 90.0f, -20.0f, true},
    {8.0f, {100.0f, 10.0f, 20.0f}, 90.0f, -25.0f}, {10.0f, {110.0f, 11.0f, 30.0f}, 135.0f, -40.0f},
};
constexpr tCameraKey kLightsPath[] = {
    {0.0f, {5.0f, 1.7f, 2.0f}, -60.0f, -15.0f},      {3.5f, {4.0f, 1.7f, 6.0f}, 110.0f, -20.0f},
    {3.5f, {61.0f, 1.7f, 1.0f}, 45.0f, -5.0f, true}, {6.0f, {64.0f, 1.7f, 2.0f}, 35.0f, -15.0f},
    {8.0f, {68.5f, 1.7f, 6.0f}, 250.0f, -10.0f},     {10.0f, {62.0f, 2.0f, 8.5f}, 130.0f, -15.0f},
};

// An unknown number gives an empty span, which Valid uses to refuse a path and DefaultFrames to
// answer 0.
std::span<const tCameraKey> PathKeys(int path)
{
    switch (path)
    {
    case 1:
        return kRoomsPath;
    case 2:
        return kOutdoorPath;
    case 3:
        return kLightsPath;
    default:
        return {};
    }
}

tCameraKey PoseAt(std::span<const tCameraKey> keys, float time)
{
    // Finds the last key already reached; the keys must not be empty. Of two keys at the same time
    // the later one wins, which is what makes a cut take effect on its moment.
    size_t k = 0;
    while (k + 1 < keys.size() && keys[k + 1].time <= time)
        ++k;
    if (k + 1 >= keys.size() || keys[k + 1].cut) return keys[k];
    const tCameraKey &from = keys[k], &to = keys[k + 1];
    // The next key is later than the time and this one is not, so the divisor is above zero. On
    // path 1 at 4 seconds, between the keys at 3 and 5, t is 0.5 and x is 12.5.
    const float t = (time - from.time) / (to.time - from.time);
    return {time, from.position + (to.position - from.position) * t, from.yaw + (to.yaw - from.yaw) * t,
            from.pitch + (to.pitch - from.pitch) * t};
}

// The camera is moved only through console commands, so without a console it stays where it is.
void PlaceCamera(const tCameraKey& pose)
{
    if (!console) return;
    char line[160];
    std::snprintf(line, sizeof line, "campos %.4f %.4f %.4f", pose.position.x, pose.position.y,
                  pose.position.z);
    console->RealExec(line);
    std::snprintf(line, sizeof line, "camlook %.4f %.4f", pose.yaw, pose.pitch);
    console->RealExec(line);
}

double Milliseconds(double seconds, int frames)
{
    return frames > 0 ? 1000.0 * seconds / frames : 0.0;
}
} // namespace

int cSampleCameraPath::DefaultFrames(int path)
{
    const std::span<const tCameraKey> keys = PathKeys(path);
    // Adding a half rounds to the nearest frame: a path of 10 seconds takes 600.
    return keys.empty() ? 0 : int(keys.back().time * kFramesPerSecond + 0.5f);
}

bool cSampleCameraPath::Valid(int path, int frames)
{
    // At least 2 frames are needed because BeforeFrame divides by the frame count less one.
    return !PathKeys(path).empty() && (frames == 0 || (frames >= 2 && frames <= kMaxFrames));
}

cSampleCameraPath::~cSampleCameraPath()
{
    RemoveCommands();
    if (Running()) sample_times::Stop();
}

void cSampleCameraPath::AddCommands()
{
    // The flag keeps the commands from being added twice, and lets RemoveCommands skip an instance
    // that added none.
    if (!console || m_commands) return;
    console->AddMemberFunc("campath", this, &cSampleCameraPath::StartCommand);
    console->AddMemberFuncf(0, "campath", this, &cSampleCameraPath::StartFramesCommand);
    m_commands = true;
}

void cSampleCameraPath::RemoveCommands()
{
    if (!m_commands) return;
    if (console) console->RemoveSlot("campath");
    m_commands = false;
}

void cSampleCameraPath::StartCommand(int path)
{
    Start(path, 0, false);
}

void cSampleCameraPath::StartFramesCommand(int path, int frames)
{
    Start(path, frames, false);
}

bool cSampleCameraPath::Start(int path, int frames, bool quitAtEnd)
{
    if (!Valid(path, frames))
    {
        if (console)
            console->Print("campath wants a path from 1 to %d and 2 to %d frames (0: the path's own)",
                           kPathCount, kMaxFrames);
        return false;
    }
    // A path still flying is dropped without a report, and its recording is stopped before the new
    // one begins.
    if (Running()) sample_times::Stop();
    // A fly-through: the walker would hold the camera to the floor.
    if (console) console->RealExec("freecam");
    m_path = path;
    m_frames = frames ? frames : DefaultFrames(path);
    m_frame = 0;
    m_quitAtEnd = quitAtEnd;
    m_frameSeconds.clear();
    // Room is made now, so that storing a time never has to reallocate in the middle of the
    // measured run.
    m_frameSeconds.reserve(size_t(m_frames));
    return true;
}

void cSampleCameraPath::BeforeFrame()
{
    if (!Running()) return;
    // Runs from -10 to -1 during the warm-up and is 0 on the first measured frame, where the
    // recording and the total clock start.
    const int timed = m_frame - kWarmUpFrames;
    if (timed == 0)
    {
        sample_times::Start();
        m_start = tClock::now();
    }
    // Taken before the camera is placed, so the cost of the two console commands counts toward the
    // frame.
    m_frameStart = tClock::now();
    const std::span<const tCameraKey> keys = PathKeys(m_path);
    // Dividing by one less than the count puts the last frame exactly on the final key: of 600
    // frames, number 599 gets the full 10 seconds.
    const float time = timed <= 0 ? 0.0f : keys.back().time * float(timed) / float(m_frames - 1);
    PlaceCamera(PoseAt(keys, time));
}

bool cSampleCameraPath::AfterFrame()
{
    if (!Running()) return false;
    // m_frame still has this frame's number here; it is raised just below. A path of 600 frames
    // ends when it reaches 610.
    if (m_frame >= kWarmUpFrames)
        m_frameSeconds.push_back(std::chrono::duration<double>(tClock::now() - m_frameStart).count());
    if (++m_frame < kWarmUpFrames + m_frames) return false;
    // The report prints m_path and so has to come before it is cleared.
    Report();
    m_path = 0;
    return m_quitAtEnd;
}

void cSampleCameraPath::Report()
{
    // Read before the sorting and printing, so they are not counted. It also spans the time
    // between frames, which the single frame times leave out.
    const double total = std::chrono::duration<double>(tClock::now() - m_start).count();
    sample_times::Stop();
    const int frames = int(m_frameSeconds.size());
    std::vector<double> sorted = m_frameSeconds;
    std::sort(sorted.begin(), sorted.end());
    // With an even count this is the upper of the two middle values: index 300 of 600.
    const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    const double slowest = sorted.empty() ? 0.0 : sorted.back();
    const tVect3 end = render ? render->GetCameraPos() : tVect3{0, 0, 0};
    std::string times;
    for (int s = 0; s < int(eSubsystem::COUNT); ++s)
    {
        char item[48];
        // Each subsystem's total is averaged over the measured frames.
        std::snprintf(item, sizeof item, " %s %.3f", sample_times::Name(eSubsystem(s)),
                      Milliseconds(sample_times::Seconds(eSubsystem(s)), frames));
        times += item;
    }
    char summary[320];
    std::snprintf(summary, sizeof summary,
                  "campath %d: %d frames in %.3f s, %.2f fps, median frame %.3f ms, slowest %.3f ms; "
                  "reached its end at %.2f %.2f %.2f",
                  m_path, frames, total, total > 0 ? frames / total : 0.0, median * 1000.0, slowest * 1000.0,
                  end.x, end.y, end.z);
    for (const std::string& line :
         {std::string(summary), "campath " + std::to_string(m_path) + " ms a frame:" + times})
    {
        if (console) console->Print("%s", line.c_str());
        cDebugSystem::SendToLog(kAppChannel, "%s\n", line.c_str());
    }
}
