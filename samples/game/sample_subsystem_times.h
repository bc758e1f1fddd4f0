// Where the sample's frame goes: the wall time spent in each engine subsystem the sample calls,
// summed while a recording runs (a camera path records one). Timers nest and a nested one stops
// its parent's clock, so the times are exclusive and add up to the frame; what no timer covers is
// "other". While recording, the level's draw callbacks split the world draw into its terrain,
// surfaces-and-models and grass stages (the engine has no timers of its own for them).
#pragma once

enum class eSubsystem
{
    OTHER,
    WORLD_DRAW, // marking, sky, reflection set-up, debug and the level's flushes outside the stages below
    TERRAIN,
    MODELS, // world surfaces, entities, static models, billboards, water and rain
    GRASS,
    EFFECTS,
    PHYSICS,
    SOUND,
    SCRIPTS, // the entities' updates, where their script classes run
    POST,
    PRESENT, // frame begin and end: on llvmpipe most rasterising happens here
    COUNT
};

namespace sample_times
{
// Zeroes the sums and starts recording; hooks the level's draw callbacks when g_bsp has none.
void Start();
// Stops recording and gives the draw callbacks back.
void Stop();
bool Recording();
// Seconds summed for the subsystem since Start.
double Seconds(eSubsystem subsystem);
const char* Name(eSubsystem subsystem);
} // namespace sample_times

// Charges the time of its scope to the subsystem while a recording runs.
class cSubsystemTimer
{
public:
    explicit cSubsystemTimer(eSubsystem subsystem);
    ~cSubsystemTimer();
    cSubsystemTimer(const cSubsystemTimer&) = delete;
    cSubsystemTimer& operator=(const cSubsystemTimer&) = delete;

private:
    eSubsystem m_outer;
    bool m_active;
};
