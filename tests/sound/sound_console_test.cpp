// The console entries of the sound engine: registered by Init, removed by the destructor.
#include "quorblet/console.h"
#include "quorblet/sound_driver.h"

#include "sound_fixture.h"

namespace
{
using test::SoundTest;

// The list is a selection. Of the per-class gains it names only classes 0 and 7, though classes 3
// and 5 have entries too, used by other tests.
const char* const kEntries[] = {"snd_useSound",   "snd_useEAX",    "snd_useEnvMorphing", "snd_gain",
                                "snd_issound",    "snd_iseax",     "snd_apply",          "snd_Report",
                                "snd_gainClass0", "snd_gainClass7"};

TEST_F(SoundTest, ConsoleEntriesLiveAsLongAsTheEngine)
{
    // The names are looked up in a console that the fixture keeps alive longer than the engine.
    // The same lookup can therefore be repeated after the engine is gone.
    for (const char* name : kEntries)
        EXPECT_NE(console->FindSlot(name), nullptr) << name;
    // The 50 is taken over from the device: the fixture's driver reports -6.0206 dB, and 100 *
    // 10^(-6.0206 / 20) is 50.
    EXPECT_EQ(console->FindSlot("snd_gain")->GetNumber(), 50.0f);
    EXPECT_EQ(console->FindSlot("snd_useEAX")->GetNumber(), 0.0f);
    EXPECT_TRUE(console->FindSlot("snd_gain")->IsFlagSet(CSF_SAVE));
    engine.reset();
    for (const char* name : kEntries)
        EXPECT_EQ(console->FindSlot(name), nullptr) << name;
}

TEST_F(SoundTest, ReadOnlyEntriesRefuseTypedValues)
{
    EXPECT_EQ(console->FindSlot("snd_issound")->GetNumber(), 1.0f);
    console->Exec("snd_issound 0", 1);
    console->Update();
    EXPECT_EQ(console->FindSlot("snd_issound")->GetNumber(), 1.0f);
}

TEST_F(SoundTest, KeptSettingsSurviveARestartOfTheSoundSystem)
{
    console->RealExec("snd_gain 30; snd_gainClass5 25");
    engine.reset();
    test::RecordingDriver::initResult = 0; // no device volume to take over
    // The destructor has removed the entries, so they are created again by hand before the new
    // engine exists, as settings kept from an earlier run would be. Init has to adopt 30 and 25
    // instead of setting its own values.
    console->RealExec("addvar snd_gain int; snd_gain = 30; addvar snd_gainClass5 float; snd_gainClass5 = 25");
    engine = std::make_unique<cSoundEngine>(new test::ManualClock(now));
    engine->Init(nullptr);
    EXPECT_EQ(console->FindSlot("snd_gain")->GetNumber(), 30.0f);
    EXPECT_FLOAT_EQ(engine->GainClassGain(5), 25.0f);
    // An adopted entry must also stay tied to the engine: the new value is read back without a
    // refresh in between.
    console->RealExec("snd_gainClass5 = 60");
    EXPECT_FLOAT_EQ(engine->GainClassGain(5), 60.0f);
}

TEST_F(SoundTest, ApplyRecreatesTheDriverOnlyWhenTheSwitchesChanged)
{
    test::RecordingDriver* first = &Driver();
    console->RealExec("snd_apply");
    EXPECT_EQ(&Driver(), first);
    test::RecordingDriver::eaxAvailable = 1;
    console->RealExec("snd_useEAX 1; snd_useEnvMorphing 1; snd_apply");
    // The replacement is recognised by its EnableEAX call and not by comparing addresses, because
    // memory freed by the old driver may be handed out again.
    ASSERT_NE(test::RecordingDriver::last, nullptr);
    EXPECT_EQ(Driver().Calls("EnableEAX"), std::vector<std::string>{"EnableEAX(1,1)"});
    test::RecordingDriver* second = &Driver();
    // Nothing has changed since the last snd_apply, so the second driver has to stay.
    console->RealExec("snd_apply");
    EXPECT_EQ(&Driver(), second);
    // Switching to real sound where it cannot start leaves the null driver and the switch at 0.
    console->RealExec("snd_useSound 0; snd_apply");
    EXPECT_NE(dynamic_cast<cSndDrvNULL*>(engine->GetDriver()), nullptr);
    test::RecordingDriver::initResult = 0;
    console->RealExec("snd_useSound 1; snd_apply");
    EXPECT_NE(dynamic_cast<cSndDrvNULL*>(engine->GetDriver()), nullptr);
    EXPECT_EQ(console->FindSlot("snd_useSound")->GetNumber(), 0.0f);
}

TEST_F(SoundTest, DriverReplacementKeepsSourcesAndReloadsWavesAndEnvironments)
{
    ASSERT_TRUE(DefineSound("hum", test::OneSample("hum.wav", "Loopable()")));
    engine->LoadEnvironmentScript("env.lua");
    // This is the same script in other letter case. The engine must remember it once, so the new
    // driver is asked to load it a single time.
    engine->LoadEnvironmentScript("ENV.LUA");
    const int proto = engine->LoadSound("hum");
    const int source = engine->NewSource(proto);
    engine->Pause(1);
    console->RealExec("snd_useEAX 1");
    test::RecordingDriver::eaxAvailable = 1;
    console->RealExec("snd_apply");
    // Driver() now returns the replacement, whose call list started empty, so these calls come
    // from the reload alone. Its sound numbers begin again at 1.
    const std::vector<std::string> expected = {"LoadEnvironmentScript(env.lua)", "GetWaveLength(hum.wav)=2",
                                               "NewSound(hum.wav,120,-1,0)=1"};
    for (const std::string& call : expected)
        EXPECT_EQ(Driver().Calls(call).size(), 1u) << call;
    // The source index handed out before the replacement has to remain valid, since callers still
    // hold it.
    EXPECT_EQ(engine->CheckLoaded(source), 1);
    engine->DeleteSource(source);
    engine->ReleaseSound(proto);
}

TEST_F(SoundTest, ReportListsPrototypesAndSources)
{
    ASSERT_TRUE(DefineSound("hum", test::OneSample("hum.wav")));
    const int proto = engine->LoadSound("hum");
    const int source = engine->NewSource(proto);
    log.Clear();
    console->RealExec("snd_Report");
    const std::string text = log.Text();
    for (const char* line :
         {"/-- Begin Sound Engine Report --\\\n", "-- total:   1 prototypes --\n", "source   0: hum",
          "-- total:   1 sources --\n", "\\-- End Sound Engine Report --/\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // The count is 2 because LoadSound holds one reference and the source holds another.
    EXPECT_NE(text.find("proto: ref:   2: hum"), std::string::npos) << text;
    engine->DeleteSource(source);
    engine->ReleaseSound(proto);
}

TEST(SoundTables, ExportedSizes)
{
    EXPECT_EQ(snd_maxNumPrototypes, 256);
    EXPECT_EQ(snd_maxNumSources, 512);
    EXPECT_EQ(snd_maxNumWaves, 256);
    EXPECT_EQ(snd_maxNumInstances, 512);
    EXPECT_EQ(snd_useStreaming, 1);
}
} // namespace
