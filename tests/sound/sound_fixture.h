// A sound engine on the recording driver and a clock moved by hand, with a console, a file
// manager over a temporary folder for script files, and the log captured.
#pragma once

#include "quorblet/sound_manager.h"

#include "manual_clock.h"
#include "recording_driver.h"
#include "sound/sound_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test
{
class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes text as a script file and loads it into the engine.
    int LoadScriptText(const std::string& text, const std::string& name = "test.lua");
    // Loads a script that defines the one sound name by body (the inside of its function).
    int DefineSound(const std::string& name, const std::string& body);
    // Moves the clock and runs one refresh.
    void Advance(float seconds, int force = 0);
    RecordingDriver& Driver() { return *RecordingDriver::last; }
    void ClearCalls() { Driver().calls.clear(); }
    // A source of a sound defined by body, with a listener at the origin; -1 on failure.
    int SourceOf(const std::string& name, const std::string& body);

    TempDir dir;
    LogCapture log;
    float now = 0.0f;
    std::unique_ptr<cSoundEngine> engine;
};

// The same with a listener at the origin, one second into the engine's time.
class ListenedTest : public SoundTest
{
protected:
    void SetUp() override;

    int listener = -1;
};

// A script body: one 3D sample of the wave, then the rest.
std::string OneSample(const std::string& wave, const std::string& sampleExtra = "",
                      const std::string& after = "");
} // namespace test
