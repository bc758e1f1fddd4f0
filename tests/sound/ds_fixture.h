// The playing driver on OpenAL Soft's loopback device: what it plays is rendered into memory,
// stereo float frames, and measured. Wave files are written into a temporary folder that the
// file manager serves.
#pragma once

#include "sound/ds_driver.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test
{
constexpr int kRenderRate = 44100;

struct tRendered
{
    std::vector<float> left, right;
};

class DSDriverTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Renders seconds of output.
    tRendered Render(double seconds);
    // Writes a file into the served folder.
    void Write(const std::string& name, const std::string& bytes);
    // A 16-bit mono wave of a sine.
    void WriteTone(const std::string& name, double hertz, double seconds, int rate = 22050);

    TempDir dir;
    LogCapture log;
    std::unique_ptr<cSndDrvDS> driver;
};

double Rms(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX);
// Frequency from the rising zero crossings.
double Frequency(const std::vector<float>& samples, int rate);
} // namespace test
