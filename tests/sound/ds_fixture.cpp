/*
 * Sets up a sound driver whose output is rendered into memory, and measures what it played. SetUp
 * builds the surroundings in order (log channels, console, files, loopback output) before the
 * driver that uses them, and TearDown removes the driver first. A test then writes waves into its
 * own directory, plays them by bare name, and calls Render to move the device's time on. The two
 * measures at the end turn the samples into a level or a pitch.
 */
#include "ds_fixture.h"

#include "dsound/ds_device.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/sound_driver_ds.h"
#include "wave_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace test
{
void DSDriverTest::SetUp()
{
    for (auto [id, name] : {std::pair{0, "UNKNOWN"}, std::pair{10, "SOUND"}, std::pair{11, "DS"}})
    {
        if (!cDebugSystem::FindChannel(id)) cDebugSystem::AddChannel(id, name);
        cDebugSystem::OpenChannel(id, LOG_TO_FILE);
    }
    ConsoleRestart();
    InitPakFileManager(".zip", 2);
    fileManager->AddHomeDirectory(dir.Path().c_str(), 0);
    // Must come before the driver is initialised, so that it opens the loopback device and not the
    // system's.
    platform::ds::UseLoopbackOutput(kRenderRate);
    driver.reset(static_cast<cSndDrvDS*>(NewSndDrvDS()));
    ASSERT_EQ(driver->Init(nullptr), 1);
}

void DSDriverTest::TearDown()
{
    driver.reset();
    ds_waveMemoryLimit = INT_MAX; // the engine sets its limit
    platform::ds::UseSystemOutput();
    DonePakFileManager();
    ConsoleShutDown();
}

tRendered DSDriverTest::Render(double seconds)
{
    const int frames = static_cast<int>(seconds * kRenderRate);
    std::vector<float> both(2 * static_cast<size_t>(frames));
    platform::ds::RenderLoopback(both.data(), frames);
    tRendered out;
    for (int i = 0; i < frames; ++i)
    {
        // The rendered frames are interleaved, left sample first.
        out.left.push_back(both[2 * i]);
        out.right.push_back(both[2 * i + 1]);
    }
    return out;
}

void DSDriverTest::Write(const std::string& name, const std::string& bytes)
{
    WriteWholeFile(dir.File(name), bytes);
}

void DSDriverTest::WriteTone(const std::string& name, double hertz, double seconds, int rate)
{
    Write(name, PcmWave(Sine(hertz, rate, static_cast<int>(seconds * rate), 16000.0), rate));
}

double Rms(const std::vector<float>& samples, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += samples[i] * samples[i];
    // An empty range, such as a start past the end, gives 0 and not a division by zero.
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Counts whole periods between the first and the last rising zero crossing, so partial ones at the
// ends do not matter. Crossings at 50, 150 and 250 at 44100 Hz give 2 * 44100 / 200 = 441. Fewer
// than two crossings give 0.
double Frequency(const std::vector<float>& samples, int rate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first == -1)
                first = static_cast<int>(i);
            else
                ++crossings;
            last = static_cast<int>(i);
        }
    return crossings > 0 ? crossings * static_cast<double>(rate) / (last - first) : 0.0;
}
} // namespace test
