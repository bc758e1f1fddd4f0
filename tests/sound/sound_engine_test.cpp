// The engine as a whole: prototypes by name, the time base, gains, fades, the leak report.
#include "quorblet/console.h"
#include "quorblet/sound_driver.h"

#include "sound_fixture.h"
#include "support/vfs_fixture.h"

namespace
{
using test::OneSample;
using test::SoundTest;

// Init has made its driver through the factory set in SetUp, so the engine must hold the instance
// that the recording class remembers as the last one.
TEST_F(SoundTest, InitPicksTheRealDriverAndBuildsTheGainTable)
{
    EXPECT_EQ(engine->GetDriver(), test::RecordingDriver::last);
    EXPECT_EQ(console->FindSlot("snd_useSound")->GetNumber(), 1.0f);
    // Levels are hundredths of a decibel, 2000 * log10(gain / 100): gain 10 gives -2000 and gain
    // 50 gives -602.06, stored as -602. Zero has no logarithm and takes the floor of -10000. Gains
    // outside 0 to 100 are held at the ends, so 150 gives 0 and -5 gives -10000.
    const struct
    {
        float gain;
        int level;
    } cases[] = {{0, -10000}, {1, -4000}, {10, -2000}, {50, -602}, {100, 0}, {150, 0}, {-5, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(engine->GainTableEntry(c.gain), c.level) << c.gain;
}

TEST_F(SoundTest, SameNameLoadsOnceAndNeedsAReleaseForEachLoad)
{
    ASSERT_TRUE(test::SoundTest::DefineSound("boom", OneSample("boom.wav")));
    const int first = engine->LoadSound("boom");
    ASSERT_NE(first, -1);
    // Names are matched without regard to case. The second load only adds a reference, which is
    // why the wave length is asked for once.
    EXPECT_EQ(engine->LoadSound("BOOM"), first);
    EXPECT_EQ(Driver().Calls("GetWaveLength(boom.wav)").size(), 1u);
    // Two loads need two releases. The prototype survives the first and gives its wave back at the
    // second.
    engine->ReleaseSound(first);
    EXPECT_NE(engine->GetPrototype(first), nullptr);
    engine->ReleaseSound(first);
    EXPECT_EQ(engine->GetPrototype(first), nullptr);
    EXPECT_EQ(Driver().Calls("ReleaseWave(boom.wav)").size(), 1u);
    // One release too many must be logged and do no more. An index outside the table, as below,
    // gets a different message.
    engine->ReleaseSound(first);
    EXPECT_NE(log.Text().find("'m_sound[protoIndex] != NULL' : 'sound already released ?'"),
              std::string::npos);
    engine->ReleaseSound(9999);
    EXPECT_NE(log.Text().find("'Invalid sound index for release'"), std::string::npos);
}

TEST_F(SoundTest, SoundsThatCannotBeBuiltLeaveNoPrototype)
{
    // Loading the script only defines the functions. Their bodies run when LoadSound calls them,
    // so the script loads successfully and the errors show up later, one for each name.
    ASSERT_TRUE(LoadScriptText("function broken() BeginSound() GainClass(99) EndSound() end\n"
                               "function nowave()\n" +
                               OneSample("missing.wav") + "\nend\n"));
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"undefined", "********Sound: Cannot execute function 'undefined' (a nil value)*******"},
        {"broken", "ERROR in function 'broken': LUA_ERRRUN"},
        {"nowave", "Wave 'missing.wav' could not be loaded - from sound 'nowave'"},
        {"", "'!ISSTREMPTY(szName)' : 'Invalid sound name'"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        EXPECT_EQ(engine->LoadSound(c.name), -1) << c.name;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        // A failure may come after building has begun, so the whole table is searched for a
        // prototype left half built.
        for (int i = 0; i < engine->GetPrototypeCount(); ++i)
            EXPECT_EQ(engine->GetPrototype(i), nullptr);
    }
    EXPECT_EQ(engine->LoadSound(nullptr), -1);
}

TEST_F(SoundTest, FullPrototypeTableRefusesNewNames)
{
    std::string script;
    // The loop runs one step past the table size, which gives one function more than there are
    // slots.
    for (int i = 0; i <= engine->GetPrototypeCount(); ++i)
        script += "function s" + std::to_string(i) + "() BeginSound() EndSound() end\n";
    ASSERT_TRUE(LoadScriptText(script));
    // Slots are filled from 0 upwards, so the index returned equals the number in the name. The
    // extra name then finds no free slot and gets -1.
    for (int i = 0; i < engine->GetPrototypeCount(); ++i)
        ASSERT_EQ(engine->LoadSound(("s" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(engine->LoadSound(("s" + std::to_string(engine->GetPrototypeCount())).c_str()), -1);
    for (int i = 0; i < engine->GetPrototypeCount(); ++i)
        engine->ReleaseSound(i);
}

TEST_F(SoundTest, RefreshStepsAtMostEveryFiftiethOfASecondUnlessForced)
{
    // This puts a refresh at a known time, from which the next interval is measured. The fractions
    // used below are powers of two, so they add up exactly and can be compared as text.
    Advance(1.0f);
    ClearCalls();
    Advance(0.03125f);
    EXPECT_TRUE(Driver().Calls("Update").empty());
    // No time passes here, yet the step is 0.03125 long: the refresh that was held back left its
    // time pending. The later 0.0625 is long enough to step without force.
    Advance(0.0f, 1);
    EXPECT_EQ(Driver().Calls("Update"), std::vector<std::string>{"Update(0.03125)"});
    Advance(0.0625f);
    EXPECT_EQ(Driver().Calls("Update").size(), 2u);
    // A long gap only moves the time base.
    ClearCalls();
    Advance(5.0f);
    EXPECT_TRUE(Driver().Calls("Update").empty());
    // Had the 5 seconds been kept pending, this step would be 5.125 long. It covers only the time
    // since the gap.
    Advance(0.125f);
    EXPECT_EQ(Driver().Calls("Update"), std::vector<std::string>{"Update(0.125)"});
}

TEST_F(SoundTest, EngineLevelValues)
{
    // A pitch of 0.05 is accepted but raised to the lower limit of 0.1.
    EXPECT_EQ(engine->Set(FLS_PITCH, 0.05f), 1);
    EXPECT_FLOAT_EQ(engine->PitchFactor(), 0.1f);
    // FLS_GAINCLASS selects the class that FLS_GAINCLASSGAIN then reads or writes, so the
    // selection must come first.
    EXPECT_EQ(engine->Set(FLS_GAINCLASS, 3.0f), 1);
    EXPECT_EQ(engine->Set(FLS_GAINCLASSGAIN, 40.0f), 1);
    EXPECT_EQ(console->FindSlot("snd_gainClass3")->GetNumber(), 40.0f);
    EXPECT_FLOAT_EQ(engine->GainClassGain(3), 40.0f);
    float value = -1.0f;
    engine->Get(FLS_GAINCLASS, value);
    EXPECT_EQ(value, 3.0f);
    engine->Get(FLS_GAINCLASSGAIN, value);
    EXPECT_EQ(value, 40.0f);
    // The 77 is a marker. The call reports success but must leave the output as it was.
    value = 77.0f;
    EXPECT_EQ(engine->Get(FLS_VOLUME, value), 1);
    EXPECT_EQ(value, 77.0f);
    ClearCalls();
    EXPECT_EQ(engine->Set(FLS_LOOP, 1.0f), 1);
    EXPECT_TRUE(Driver().calls.empty());
    // Gain 10 is a tenth of full volume, 20 * log10(0.1) = -20 dB, and it is sent during the call
    // without waiting for a refresh.
    engine->Set(FLS_MASTERGAIN, 10.0f);
    EXPECT_EQ(Driver().calls, std::vector<std::string>{"Set(27,-20)"});
    EXPECT_EQ(console->FindSlot("snd_gain")->GetNumber(), 10.0f);
}

TEST_F(SoundTest, ChangedGainReachesTheDriverAtTheNextRefresh)
{
    Advance(1.0f);
    ClearCalls();
    // A value typed at the console does not reach the driver by itself; the next refresh that
    // makes a step picks it up. The 0.1 seconds below are long enough for one.
    console->RealExec("snd_gain 10");
    Advance(0.1f);
    EXPECT_EQ(Driver().Calls("Set(27"), std::vector<std::string>{"Set(27,-20)"});
}

TEST_F(SoundTest, FadesRampTheMasterGainAndFadeOutIsUndoneAtTheEnd)
{
    engine->Set(FLS_MASTERGAIN, 80.0f);
    // The ramp runs to its end inside the call, as no Advance is needed before the gain reads 0.
    // Five or more volumes show a gradual change, and the last is the floor of -100 dB that stands
    // for gain 0.
    engine->FadeOut(0.1f);
    EXPECT_EQ(console->FindSlot("snd_gain")->GetNumber(), 0.0f);
    const auto volumes = Driver().Calls("Set(27");
    ASSERT_GE(volumes.size(), 5u);
    EXPECT_EQ(volumes.back(), "Set(27,-100)");
    // FadeIn has to bring back the 80 that was in force before FadeOut, although snd_gain reads 0
    // at this point.
    engine->FadeIn(0.1f);
    EXPECT_EQ(console->FindSlot("snd_gain")->GetNumber(), 80.0f);
}

TEST_F(SoundTest, DestructorReportsWhatWasNeverReleased)
{
    ASSERT_TRUE(DefineSound("engine_hum", OneSample("hum.wav")));
    const int proto = engine->LoadSound("engine_hum");
    // The source and the listener are left alive on purpose. They share one index range, hence
    // Source 0, Listener 1 and a total of 2. The prototype is reported with 1 active reference,
    // that of LoadSound, so the source's own reference has been dropped by then.
    engine->NewSource(proto);
    engine->NewListener();
    log.Clear();
    engine.reset();
    const std::string text = log.Text();
    for (const char* line :
         {"==============================================\n",
          "Source 0 ('engine_hum')has not been released\n", "Listener 1 has not been released\n",
          "2 source(s) have not been released\n", "Prototype 'engine_hum' has not been released (1 active)\n",
          "1 sound prototype(s) have not been released\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(test::Occurrences(text, "=============================================="), 2u);
}

TEST_F(SoundTest, CleanShutdownReportsNothing)
{
    // Clearing the log keeps output from SetUp out of the search, so only what the destructor
    // writes is judged.
    log.Clear();
    engine.reset();
    EXPECT_EQ(log.Text().find("has not been released"), std::string::npos);
    EXPECT_EQ(log.Text().find("====="), std::string::npos);
}

TEST_F(SoundTest, StopWithSecondsStopsEverySourceAndRestoresGainAndPitch)
{
    const int source = SourceOf("loop", OneSample("loop.wav", "Loopable()"));
    ASSERT_NE(source, -1);
    // With auto-release set, the source has to disappear by itself once it is silent, without a
    // DeleteSource.
    engine->Set(source, FLS_AUTORELEASE, 1.0f);
    engine->Play(source);
    Advance(0.1f);
    engine->Set(FLS_PITCH, 2.0f);
    engine->Set(FLS_MASTERGAIN, 60.0f);
    // The gain returns to the 60 set just before, while the pitch ends at 1 and not at the earlier
    // 2.
    EXPECT_EQ(engine->Stop(0.2f), 1);
    EXPECT_EQ(engine->CheckLoaded(source), 0); // released: auto-release and silent
    EXPECT_FLOAT_EQ(engine->PitchFactor(), 1.0f);
    EXPECT_EQ(console->FindSlot("snd_gain")->GetNumber(), 60.0f);
}
} // namespace
