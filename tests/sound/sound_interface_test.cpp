// The driver interface with the null driver, the bare manager, and the start and stop of sound.
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/sound_driver.h"
#include "quorblet/sound_manager.h"

#include "recording_driver.h"
#include "sound/sound_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
// Calls that start, change or read something return 1, so a caller cannot tell this driver from a
// working one by its results. The exceptions are the EAX query, the status, the environment
// indices and saving an environment script, which give 0.
TEST(SoundDriverInterface, NullDriverAnswersEveryCallAsAWorkingSilentDevice)
{
    cSndDrvNULL null;
    // Going through the base reference shows that the null driver really overrides each call; the
    // base versions would return 0.
    cSndDrvBase& driver = null;
    EXPECT_EQ(driver.Init(nullptr), 1);
    EXPECT_EQ(driver.IsEAXAvailable(), 0);
    EXPECT_EQ(driver.NewSound("any.wav", 120, -1, 0), 0);
    EXPECT_EQ(driver.NewStreamingSound("music.wav", 0, 0), 0);
    // The length is a fixed half second whatever the name, so no file is needed. The status below
    // is 0 even right after Play.
    EXPECT_FLOAT_EQ(driver.GetWaveLength("whatever.wav", 1), 0.5f);
    EXPECT_EQ(driver.Play(0, 0), 1);
    EXPECT_EQ(driver.GetStatus(0), 0);
    EXPECT_EQ(driver.Stop(0), 1);
    EXPECT_EQ(driver.Update(0.05f), 1);
    const tVect3 v{1, 2, 3};
    EXPECT_EQ(driver.SetListener(FLS_POSITION, v), 1);
    EXPECT_EQ(driver.Set(FLS_VOLUME, -6.0f), 1);
    EXPECT_EQ(driver.SetSound(0, FLS_POSITION, v), 1);
    EXPECT_EQ(driver.SetSound(0, FLS_PSEUDOSTEREO, 1.0f), 1);
    char block[kSoundEnvironmentBlockSize] = {};
    EXPECT_EQ(driver.SetData(FLS_EAXLISTENER, block, sizeof block), 1);
    EXPECT_EQ(driver.GetData(FLS_EAXLISTENER, block, sizeof block), 1);
    // Its Get operations succeed and leave their outputs alone.
    float value = 7.0f;
    tVect3 out{4, 5, 6};
    EXPECT_EQ(driver.Get(FLS_VOLUME, value), 1);
    EXPECT_EQ(driver.GetSound(0, FLS_DURATION, value), 1);
    EXPECT_EQ(driver.GetSound(0, FLS_POSITION, out), 1);
    EXPECT_EQ(driver.GetListener(FLS_POSITION, out), 1);
    EXPECT_FLOAT_EQ(value, 7.0f);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    EXPECT_EQ(driver.AddEnvironment("cave", block), 0);
    EXPECT_EQ(driver.FindEnvironment("cave"), 0);
    EXPECT_EQ(driver.LoadEnvironmentScript("env.lua"), 1);
    EXPECT_EQ(driver.SaveEnvironmentScript("env.lua"), 0);
}

// The base class can be created by itself and answers 0 throughout, so an operation that a driver
// does not override counts as failed and leaves its output unchanged.
TEST(SoundDriverInterface, BaseDriverAnswersZero)
{
    cSndDrvBase driver;
    EXPECT_EQ(driver.Init(nullptr), 0);
    EXPECT_EQ(driver.NewSound("a.wav", 1, 1, 1), 0);
    EXPECT_EQ(driver.GetWaveLength("a.wav", 0), 0.0f);
    EXPECT_EQ(driver.Play(0, 0), 0);
    EXPECT_EQ(driver.Update(0.1f), 0);
    float value = 3.0f;
    EXPECT_EQ(driver.Get(FLS_VOLUME, value), 0);
    EXPECT_EQ(value, 3.0f);
}

// Calls that return an index or an id give -1, because 0 would be a valid index. Calls that report
// success give 0.
TEST(SoundManagerInterface, BareManagerHearsNothing)
{
    cSoundManager manager;
    EXPECT_EQ(manager.Init(nullptr), 0);
    EXPECT_EQ(manager.LoadSound("boom"), -1);
    EXPECT_EQ(manager.NewSource(0), -1);
    EXPECT_EQ(manager.NewListener(), -1);
    EXPECT_EQ(manager.Play(0), 0);
    EXPECT_EQ(manager.GetByID(5), -1);
    EXPECT_EQ(manager.SourceGetId(0), -1);
    EXPECT_EQ(manager.ProtoGetPriority(0), -1);
    EXPECT_EQ(manager.GetDriver(), nullptr);
    float value = 2.0f;
    EXPECT_EQ(manager.Get(FLS_GAINCLASS, value), 0);
    EXPECT_EQ(value, 2.0f);
}

// Sound switched off: the game runs on the null driver.
TEST(SoundStart, InitSoundServesAGameWithSoundOffThroughTheNullDriver)
{
    test::LogCapture log;
    ConsoleRestart();
    // The entry must exist before InitSound runs. The engine then finds 0 in it and chooses the
    // null driver, although the factory could supply a working one.
    console->RealExec("addvar snd_useSound int; snd_useSound = 0");
    EXPECT_EQ(sound, nullptr);
    SetSoundDriverFactory(test::RecordingDriver::Make);
    InitSound(nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_NE(dynamic_cast<cSndDrvNULL*>(sound->GetDriver()), nullptr);
    // snd_issound tells whether a device could be used, and snd_useSound whether it is wanted, so
    // the first is 1 here while the second is 0.
    EXPECT_EQ(console->FindSlot("snd_issound")->GetNumber(), 1.0f); // the probe found the device
    EXPECT_EQ(sound->Refresh3d(1), 1);
    // InitSound has registered its own closing function, so running the shutdown functions
    // destroys the engine, sets the global pointer back to null and removes the console entries.
    cDebugSystem::CallShutdownFunctions();
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(console->FindSlot("snd_gain"), nullptr);
    // The factory is global and this test has no fixture to clean up after it, so it is cleared by
    // hand.
    SetSoundDriverFactory(nullptr);
    ConsoleShutDown();
    const std::string text = log.Text();
    EXPECT_NE(text.find("Initializing sound...\n"), std::string::npos);
    EXPECT_NE(text.find("Closing sound...\n"), std::string::npos);
    EXPECT_NE(text.find("Sound closed successfully\n"), std::string::npos);
}

// A real driver that cannot start leaves the null driver and "snd_useSound" at 0.
TEST(SoundStart, FailingRealDriverFallsBackToTheNullDriver)
{
    test::LogCapture log;
    ConsoleRestart();
    SetSoundDriverFactory(test::RecordingDriver::Make);
    test::RecordingDriver::initResult = 0;
    {
        // The inner block ends the engine's life before the console shuts down, since the
        // destructor still has to remove its entries there.
        cSoundEngine engine;
        engine.Init(nullptr);
        EXPECT_NE(dynamic_cast<cSndDrvNULL*>(engine.GetDriver()), nullptr);
        EXPECT_EQ(console->FindSlot("snd_useSound")->GetNumber(), 0.0f);
        // Unlike in the test above, the probe fails too, so snd_issound is 0 as well.
        EXPECT_EQ(console->FindSlot("snd_issound")->GetNumber(), 0.0f);
    }
    // The result is static, so it is set back to 1 for tests that run later and expect a working
    // driver.
    test::RecordingDriver::initResult = 1;
    SetSoundDriverFactory(nullptr);
    ConsoleShutDown();
}
} // namespace
