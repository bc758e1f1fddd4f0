// 32 playing 3D sounds moved, turned up or down and re-pitched every frame through the playing
// driver, against the same OpenAL calls made directly on sources of the same device. Only as many
// play as the driver has channels (24 with reverb): both sides move that many, all of them playing. The ratio
// printed is the bare calls' time over the driver's: the goal is 0.67 (1.5 times) and above.
#include "dsound/ds_device.h"
#include "quorblet/file_manager.h"
#include "sound/ds_driver.h"
#include "sound/wave_writer.h"
#include "support/test_support.h"

#include "ratio_reporter.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSounds = 32;
constexpr int kFrames = 16;
constexpr float kFrame = 0.0625f;

// One second of a mono 16-bit tone, looped by every sound.
std::vector<int16_t> Tone()
{
    return test::Sine(441.0, 22050, 22050, 8000.0);
}

tVect3 Where(int sound, int frame)
{
    const float angle = 0.1f * static_cast<float>(frame) + static_cast<float>(sound);
    return {10.0f * std::cos(angle), 1.0f, 10.0f * std::sin(angle)};
}

// The driver on the loopback device with its sounds playing; OpenAL sources alike beside it.
struct tSetup
{
    tSetup()
    {
        InitPakFileManager(".zip", 2);
        fileManager->AddHomeDirectory(dir.Path().c_str(), 0);
        test::WriteWholeFile(dir.File("tone.wav"), test::PcmWave(Tone(), 22050));
        platform::ds::UseLoopbackOutput(44100);
        driver = std::make_unique<cSndDrvDS>();
        driver->Init(nullptr);
        count = std::min(kSounds, driver->ChannelCount());
        for (int i = 0; i < count; ++i)
        {
            sounds.push_back(driver->NewSound("tone.wav", 120, 1, 0));
            driver->SetSound(sounds.back(), FLS_LOOP, 1.0f);
            driver->Play(sounds.back(), 1);
        }
        alGenSources(count, bare);
        alGenBuffers(1, &buffer);
        const std::vector<int16_t> tone = Tone();
        alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(2 * tone.size()), 22050);
        for (int i = 0; i < count; ++i)
        {
            const ALuint source = bare[i];
            alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
            alSourcei(source, AL_LOOPING, AL_TRUE);
            alSourcePlay(source);
        }
    }
    ~tSetup()
    {
        alDeleteSources(count, bare);
        alDeleteBuffers(1, &buffer);
        driver.reset();
        platform::ds::UseSystemOutput();
        DonePakFileManager();
    }

    test::TempDir dir;
    std::unique_ptr<cSndDrvDS> driver;
    std::vector<int> sounds;
    int count = 0;
    ALuint bare[kSounds] = {};
    ALuint buffer = 0;
};

tSetup& Setup()
{
    static tSetup setup;
    return setup;
}

void ThroughDriver(benchmark::State& state)
{
    tSetup& setup = Setup();
    int frame = 0;
    for (auto _ : state)
    {
        for (int f = 0; f < kFrames; ++f, ++frame)
        {
            for (int i = 0; i < setup.count; ++i)
            {
                const int sound = setup.sounds[i];
                const tVect3 velocity{0.1f * static_cast<float>(frame % 7), 0.0f, 1.0f};
                setup.driver->SetSound(sound, FLS_POSITION, Where(i, frame));
                setup.driver->SetSound(sound, FLS_VELOCITY, velocity);
                setup.driver->SetSound(sound, FLS_VOLUME, -0.01f * static_cast<float>(frame % 50));
                setup.driver->SetSound(sound, FLS_PITCH, 1.0f + 0.01f * static_cast<float>(frame % 13));
            }
            setup.driver->Update(kFrame);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames * setup.count);
}

void BareCalls(benchmark::State& state)
{
    tSetup& setup = Setup();
    int frame = 0;
    for (auto _ : state)
    {
        for (int f = 0; f < kFrames; ++f, ++frame)
            for (int i = 0; i < setup.count; ++i)
            {
                const ALuint source = setup.bare[i];
                float v[3];
                platform::ds::ToOpenAl(Where(i, frame), v);
                alSourcefv(source, AL_POSITION, v);
                platform::ds::ToOpenAl(tVect3{0.1f * static_cast<float>(frame % 7), 0.0f, 1.0f}, v);
                alSourcefv(source, AL_VELOCITY, v);
                alSourcef(source, AL_GAIN, std::pow(10.0f, -static_cast<float>(frame % 50) / 2000.0f));
                alSourcef(source, AL_PITCH, 1.0f + 0.01f * static_cast<float>(frame % 13));
            }
    }
    state.SetItemsProcessed(state.iterations() * kFrames * setup.count);
}

BENCHMARK(ThroughDriver)->Apply(bench::Repeated);
BENCHMARK(BareCalls)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"ThroughDriver", "BareCalls", "3D sounds on every channel a frame, bare OpenAL over the driver"}});
}
