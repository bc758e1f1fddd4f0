// Refresh3d of the sound engine with 256 playing 3D sources of two samples each, moving, with
// fades, against a loop that makes the same driver calls directly with the same values; both
// drive a driver that only counts what it receives, and each run shows its calls per frame so
// that a difference between the two is seen. The ratio printed is the bare loop's time over the
// engine's: the engine's bookkeeping is within its goal at 0.67 (1.5 times) and above.
#include "quorblet/sound_driver.h"
#include "ratio_reporter.h"
#include "sound/manual_clock.h"
#include "sound/memory_script.h"
#include "sound/sound_engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int kSources = 256;
constexpr int kVoices = 2;
constexpr float kFrame = 0.0625f; // exact in binary: every frame steps

// Takes every call and keeps a sum, so that none is optimised away.
class CountingDriver final : public cSndDrvNULL
{
public:
    int NewSound(const char*, int, int, int) override { return m_nNext++; }
    float GetWaveLength(const char*, int) override { return 2.0f; }
    int Play(int sound, int) override
    {
        ++m_nCalls;
        m_sum += sound;
        return 1;
    }
    int Stop(int sound) override
    {
        ++m_nCalls;
        m_sum += sound;
        return 1;
    }
    int GetStatus(int) override
    {
        ++m_nCalls;
        return SNDSTAT_PLAYING;
    }
    int Update(float step) override
    {
        ++m_nCalls;
        m_sum += step;
        return 1;
    }
    int SetSound(int sound, FLS_ENUMS what, const tVect3& value) override
    {
        ++m_nCalls;
        m_sum += value.x + static_cast<float>(what + sound);
        return 1;
    }
    int SetSound(int sound, FLS_ENUMS what, float value) override
    {
        ++m_nCalls;
        m_sum += value + static_cast<float>(what + sound);
        return 1;
    }
    float Sum() const { return m_sum; }
    long Calls() const { return m_nCalls; }

private:
    int m_nNext = 0;
    long m_nCalls = 0;
    float m_sum = 0.0f;
};

void ReportCalls(benchmark::State& state, long calls)
{
    state.counters["calls/frame"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}

CountingDriver* g_driver = nullptr;

const char kScript[] =
    "function hum()\n"
    "  BeginSound()\n"
    "  BeginSample() WaveName('a.wav') Loopable() MaxDistance(100) EndSample()\n"
    "  BeginSample() WaveName('b.wav') Loopable() MaxDistance(100) EndSample()\n"
    "  BeginPlayProcedure() Play(0) Play(1) BeginLoop(-1)\n"
    "    FadeIn(0, 0.5) FadeOut(1, 0.5) Wait(0.5) FadeOut(0, 0.5) FadeIn(1, 0.5) Wait(0.5)\n"
    "  EndLoop() EndPlayProcedure()\n"
    "  EndSound()\n"
    "end\n";

tVect3 PositionOf(int source, int frame)
{
    const float angle = 0.01f * static_cast<float>(frame) + static_cast<float>(source);
    return {10.0f * std::cos(angle), 1.0f, 10.0f * std::sin(angle)};
}

void EngineRefresh(benchmark::State& state)
{
    SetSoundDriverFactory([]() -> cSndDrvBase* { return g_driver = new CountingDriver; });
    float now = 0.0f;
    cSoundEngine engine(new test::ManualClock(now));
    engine.Init(nullptr);
    test::LoadMemoryScript(engine, kScript, "bench.lua");
    const int listener = engine.NewListener();
    engine.Set(listener, FLS_POSITION, tVect3{0, 0, 0});
    const int proto = engine.LoadSound("hum");
    std::vector<int> sources;
    for (int i = 0; i < kSources; ++i)
    {
        sources.push_back(engine.NewSource(proto));
        engine.Play(sources.back());
    }
    int frame = 0;
    const long callsBefore = g_driver->Calls();
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kSources; ++i)
            engine.Set(sources[i], FLS_POSITION, PositionOf(i, frame));
        now += kFrame;
        engine.Refresh3d(0);
    }
    ReportCalls(state, g_driver->Calls() - callsBefore);
    benchmark::DoNotOptimize(g_driver->Sum());
    state.SetItemsProcessed(state.iterations() * kSources);
    for (int source : sources)
        engine.DeleteSource(source);
    engine.ReleaseSound(proto);
    engine.DeleteListener(listener);
    SetSoundDriverFactory(nullptr);
}

// The fade cycle of the hum as the engine plays it: 17 frames, in eighths of full gain. The voice
// that a fade-in starts is silent on that frame, rises an eighth a frame to 7/8, holds a frame
// while the other voice's fade starts, and falls back to silence; on the frame the loop jumps
// back nothing is sent.
constexpr int kCycle = 17;
constexpr int kLoopReturn = 16;

int EighthsOf(int voice, int step)
{
    const int rising = step < 8 ? step : step == 8 ? 7 : 15 - step;
    const int falling = step < 8 ? 7 - step : step == 8 ? 0 : step - 8;
    return voice == 0 ? rising : falling;
}

// The same calls, made straight: per audible voice volume, room level, pitch, position and
// velocity; a voice falling silent is stopped and one coming back asks the driver whether it
// still plays; then the driver's step.
void BareCalls(benchmark::State& state)
{
    CountingDriver driver;
    cSndDrvBase* target = &driver;
    benchmark::DoNotOptimize(target); // called through the interface, as the engine calls it
    const int roomLevel = -10000;
    bool silent[kSources * kVoices] = {};
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        const int step = frame % kCycle;
        for (int i = 0; step != kLoopReturn && i < kSources; ++i)
        {
            const tVect3 position = PositionOf(i, frame);
            const tVect3 velocity{0, 0, 0};
            for (int v = 0; v < kVoices; ++v)
            {
                const int sound = i * kVoices + v;
                const float gain = 100.0f * static_cast<float>(EighthsOf(v, step)) / 8.0f;
                if (gain <= 0.0f)
                {
                    if (!silent[sound]) target->Stop(sound);
                    silent[sound] = true;
                    continue;
                }
                target->SetSound(sound, FLS_VOLUME, cSoundEngine::DecibelOf(gain));
                target->SetSound(sound, FLS_ENVIRONMENT, static_cast<float>(roomLevel));
                target->SetSound(sound, FLS_PITCH, 1.0f);
                target->SetSound(sound, FLS_POSITION, position);
                target->SetSound(sound, FLS_VELOCITY, velocity);
                if (silent[sound] && !(target->GetStatus(sound) & SNDSTAT_PLAYING)) target->Play(sound, 0);
                silent[sound] = false;
            }
        }
        target->Update(kFrame);
    }
    ReportCalls(state, driver.Calls());
    benchmark::DoNotOptimize(driver.Sum());
    state.SetItemsProcessed(state.iterations() * kSources);
}

BENCHMARK(EngineRefresh)->Apply(bench::Repeated);
BENCHMARK(BareCalls)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv, {{"EngineRefresh", "BareCalls", "Refresh3d, bare driver calls over the engine"}});
}
