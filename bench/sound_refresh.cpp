// Refresh3d of the sound engine with 256 playing 3D sources of two samples each, moving, with
// fades, against a loop that makes the same driver calls directly with the same values; both
// drive a driver that only counts what it receives, and each run shows its calls per frame. Before
// it times anything, the bare loop's run checks that both sides send the same calls in the same
// order with the same values over whole fade cycles. The ratio printed is the bare loop's time over
// the engine's: the engine's bookkeeping is within its goal at 0.67 (1.5 times) and above.
#include "quorblet/sound_driver.h"
#include "ratio_reporter.h"
#include "sound/manual_clock.h"
#include "sound/memory_script.h"
#include "sound/sound_engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kSources = 256;
constexpr int kVoices = 2;
constexpr float kFrame = 0.0625f; // exact in binary: every frame steps

// Takes every call and keeps a sum, so that none is optimised away.
class CountingDriver : public cSndDrvNULL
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

// Writes down every call besides, for the check that both sides send the same.
class TracingDriver final : public CountingDriver
{
public:
    struct tCall
    {
        char kind;
        int sound;
        int what;
        tVect3 value;
        bool operator==(const tCall& other) const
        {
            return kind == other.kind && sound == other.sound && what == other.what &&
                   value.x == other.value.x && value.y == other.value.y && value.z == other.value.z;
        }
    };

    int Play(int sound, int restart) override
    {
        m_calls.push_back({'P', sound, restart, {}});
        return CountingDriver::Play(sound, restart);
    }
    int Stop(int sound) override
    {
        m_calls.push_back({'S', sound, 0, {}});
        return CountingDriver::Stop(sound);
    }
    int GetStatus(int sound) override
    {
        m_calls.push_back({'G', sound, 0, {}});
        return CountingDriver::GetStatus(sound);
    }
    int Update(float step) override
    {
        m_calls.push_back({'U', 0, 0, {step, 0, 0}});
        return CountingDriver::Update(step);
    }
    int SetSound(int sound, FLS_ENUMS what, const tVect3& value) override
    {
        m_calls.push_back({'V', sound, what, value});
        return CountingDriver::SetSound(sound, what, value);
    }
    int SetSound(int sound, FLS_ENUMS what, float value) override
    {
        m_calls.push_back({'F', sound, what, {value, 0, 0}});
        return CountingDriver::SetSound(sound, what, value);
    }
    const std::vector<tCall>& Calls() const { return m_calls; }
    void Forget() { m_calls.clear(); }

private:
    std::vector<tCall> m_calls;
};

void ReportCalls(benchmark::State& state, long calls)
{
    state.counters["calls/frame"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}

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

// The engine with the hum playing from every source, through a driver of the given class.
template <class Driver> class EngineScene
{
public:
    EngineScene()
    {
        SetSoundDriverFactory([]() -> cSndDrvBase* { return new Driver; });
        m_engine.Init(nullptr);
        test::LoadMemoryScript(m_engine, kScript, "bench.lua");
        m_listener = m_engine.NewListener();
        m_engine.Set(m_listener, FLS_POSITION, tVect3{0, 0, 0});
        m_proto = m_engine.LoadSound("hum");
        for (int i = 0; i < kSources; ++i)
        {
            m_sources.push_back(m_engine.NewSource(m_proto));
            m_engine.Play(m_sources.back());
        }
    }
    ~EngineScene()
    {
        for (int source : m_sources)
            m_engine.DeleteSource(source);
        m_engine.ReleaseSound(m_proto);
        m_engine.DeleteListener(m_listener);
        SetSoundDriverFactory(nullptr);
    }
    EngineScene(const EngineScene&) = delete;
    EngineScene& operator=(const EngineScene&) = delete;

    void Frame()
    {
        ++m_frame;
        for (int i = 0; i < kSources; ++i)
            m_engine.Set(m_sources[i], FLS_POSITION, PositionOf(i, m_frame));
        m_now += kFrame;
        m_engine.Refresh3d(0);
    }
    Driver& GetDriver() { return static_cast<Driver&>(*m_engine.GetDriver()); }

private:
    float m_now = 0.0f;
    cSoundEngine m_engine{new test::ManualClock(m_now)};
    int m_listener = -1;
    int m_proto = -1;
    std::vector<int> m_sources;
    int m_frame = 0;
};

// The fade cycle of the hum as the engine plays it from its second frame on (the first starts both
// voices): 17 frames, in eighths of full gain. The voice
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

// The same calls, made straight, in the order of the engine's refresh (its table from the last
// entry to the first): per audible voice volume, room level, pitch, position and velocity; a voice
// falling silent is stopped and one coming back asks the driver whether it still plays; then the
// driver's step.
class BareScene
{
public:
    explicit BareScene(cSndDrvBase& driver) : m_target(&driver)
    {
        benchmark::DoNotOptimize(m_target); // called through the interface, as the engine calls it
    }

    void Frame()
    {
        ++m_frame;
        const int step = (m_frame - 1) % kCycle;
        for (int i = kSources - 1; step != kLoopReturn && i >= 0; --i)
        {
            const tVect3 position = PositionOf(i, m_frame);
            const tVect3 velocity{0, 0, 0};
            for (int v = 0; v < kVoices; ++v)
            {
                const int sound = i * kVoices + v;
                const float gain = 100.0f * static_cast<float>(EighthsOf(v, step)) / 8.0f;
                if (gain <= 0.0f)
                {
                    if (!m_silent[sound]) m_target->Stop(sound);
                    m_silent[sound] = true;
                    continue;
                }
                m_target->SetSound(sound, FLS_VOLUME, cSoundEngine::DecibelOf(gain));
                m_target->SetSound(sound, FLS_ENVIRONMENT, static_cast<float>(kRoomLevel));
                m_target->SetSound(sound, FLS_PITCH, 1.0f);
                m_target->SetSound(sound, FLS_POSITION, position);
                m_target->SetSound(sound, FLS_VELOCITY, velocity);
                if (m_silent[sound] && !(m_target->GetStatus(sound) & SNDSTAT_PLAYING)) m_target->Play(sound, 0);
                m_silent[sound] = false;
            }
        }
        m_target->Update(kFrame);
    }

private:
    static constexpr int kRoomLevel = -10000;
    cSndDrvBase* m_target;
    bool m_silent[kSources * kVoices] = {};
    int m_frame = 0;
};

// Both sides' calls over whole fade cycles, once the first cycle (where the engine's play steps
// send calls of their own) is over.
bool SameCalls()
{
    EngineScene<TracingDriver> engine;
    TracingDriver bareDriver;
    BareScene bare(bareDriver);
    for (int frame = 0; frame < kCycle; ++frame)
    {
        engine.Frame();
        bare.Frame();
    }
    engine.GetDriver().Forget();
    bareDriver.Forget();
    for (int frame = 0; frame < 3 * kCycle; ++frame)
    {
        engine.Frame();
        bare.Frame();
    }
    return !bareDriver.Calls().empty() && engine.GetDriver().Calls() == bareDriver.Calls();
}

void EngineRefresh(benchmark::State& state)
{
    EngineScene<CountingDriver> scene;
    CountingDriver& driver = scene.GetDriver();
    const long callsBefore = driver.Calls();
    for (auto _ : state)
        scene.Frame();
    ReportCalls(state, driver.Calls() - callsBefore);
    benchmark::DoNotOptimize(driver.Sum());
    state.SetItemsProcessed(state.iterations() * kSources);
}

void BareCalls(benchmark::State& state)
{
    if (!SameCalls()) state.SkipWithError("the bare loop's calls differ from the engine's");
    CountingDriver driver;
    BareScene scene(driver);
    for (auto _ : state)
        scene.Frame();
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
