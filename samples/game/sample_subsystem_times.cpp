/*
 * Keeps a stopwatch that charges wall time to one running subsystem at a time. Scope timers and
 * the level's four draw callbacks all go through SwitchTo, which closes the current interval and
 * opens the next, so no moment is counted twice. The state is one file-level recording that Start
 * resets and Stop closes; outside a recording the timers and callbacks change nothing.
 */
#include "sample_subsystem_times.h"

#include "quorblet/bsp_tree.h"

#include <array>
#include <chrono>

namespace
{
using tClock = std::chrono::steady_clock;

struct tRecording
{
    bool on = false;
    std::array<double, size_t(eSubsystem::COUNT)> seconds{};
    eSubsystem current = eSubsystem::OTHER;
    tClock::time_point since;
    cBspTree* hooked = nullptr; // the level whose draw callbacks are ours
};

tRecording g_recording;

// Charges the time since the last switch to the running subsystem and makes another one run.
void SwitchTo(eSubsystem next)
{
    // One reading ends the old interval and starts the new one, so no time is lost between them.
    const tClock::time_point now = tClock::now();
    g_recording.seconds[size_t(g_recording.current)] +=
        std::chrono::duration<double>(now - g_recording.since).count();
    g_recording.since = now;
    g_recording.current = next;
}

// The draw stages between the level's callbacks; both passes (reflection and main) run them.
void AfterSky()
{
    // Unhooking can leave callbacks in place, so they check for themselves that a recording runs.
    if (g_recording.on) SwitchTo(eSubsystem::TERRAIN);
}
void AfterTerrain()
{
    if (g_recording.on) SwitchTo(eSubsystem::MODELS);
}
void BeforeGrass()
{
    if (g_recording.on) SwitchTo(eSubsystem::GRASS);
}
void AfterGrass()
{
    if (g_recording.on) SwitchTo(eSubsystem::WORLD_DRAW);
}

void HookDrawCallbacks()
{
    cBspTree* tree = g_bsp;
    // If even one callback is taken, all four are left alone and the draw time stays with the
    // timer around it.
    if (!tree || tree->GetDrawAfterSkyCallback() || tree->GetDrawAfterTerrainCallback() ||
        tree->GetDrawBeforeGrassCallback() || tree->GetDrawAfterGrassCallback())
        return;
    tree->SetDrawAfterSkyCallback(&AfterSky);
    tree->SetDrawAfterTerrainCallback(&AfterTerrain);
    tree->SetDrawBeforeGrassCallback(&BeforeGrass);
    tree->SetDrawAfterGrassCallback(&AfterGrass);
    g_recording.hooked = tree;
}

void UnhookDrawCallbacks()
{
    cBspTree* tree = g_recording.hooked;
    g_recording.hooked = nullptr;
    // The remembered pointer is compared with g_bsp before it is used, because the level it
    // pointed to may be gone.
    if (!tree || tree != g_bsp || tree->GetDrawAfterSkyCallback() != &AfterSky) return;
    tree->SetDrawAfterSkyCallback(nullptr);
    tree->SetDrawAfterTerrainCallback(nullptr);
    tree->SetDrawBeforeGrassCallback(nullptr);
    tree->SetDrawAfterGrassCallback(nullptr);
}
} // namespace

namespace sample_times
{
void Start()
{
    // Must come before the reset, which forgets the hooked level: our old callbacks would then
    // look like someone else's and would not be removed again.
    UnhookDrawCallbacks();
    g_recording = tRecording{};
    g_recording.on = true;
    g_recording.since = tClock::now();
    HookDrawCallbacks();
}

void Stop()
{
    if (!g_recording.on) return;
    // Charges the interval still open, which SwitchTo would otherwise never add to the sums.
    SwitchTo(eSubsystem::OTHER);
    g_recording.on = false;
    UnhookDrawCallbacks();
}

bool Recording()
{
    return g_recording.on;
}

double Seconds(eSubsystem subsystem)
{
    // During a recording the interval still running is not included yet.
    return subsystem < eSubsystem::COUNT ? g_recording.seconds[size_t(subsystem)] : 0.0;
}

const char* Name(eSubsystem subsystem)
{
    // In the order of eSubsystem; a new value there needs its name at the same place here.
    constexpr std::array<const char*, size_t(eSubsystem::COUNT)> kNames = {
        "other",   "world", "terrain", "models", "grass",  "effects",
        "physics", "sound", "scripts", "post",   "present"};
    return subsystem < eSubsystem::COUNT ? kNames[size_t(subsystem)] : "?";
}
} // namespace sample_times

// Remembers what was running so the destructor can return to it: a 3 ms sound timer inside a 10 ms
// script timer leaves 7 ms for scripts and 3 ms for sound.
cSubsystemTimer::cSubsystemTimer(eSubsystem subsystem)
    : m_outer(g_recording.current), m_active(g_recording.on)
{
    if (m_active) SwitchTo(subsystem);
}

cSubsystemTimer::~cSubsystemTimer()
{
    // A recording started or stopped inside the scope leaves the clock to the level it began at.
    if (m_active && g_recording.on) SwitchTo(m_outer);
}
