// Values (constant, keyed, random) evaluated per frame, and the steps of play procedures.
#include "sound_fixture.h"

#include <cmath>

namespace
{
using test::OneSample;
using test::SoundTest;

// The helpers read results from the driver's recorded calls, so these tests check what a device
// would be told and not the engine's inner state.
class ProcedureTest : public test::ListenedTest
{
protected:
    // The gain in percent of the last volume sent to a driver sound.
    float LastGain(int sound)
    {
        // The text is matched against the start of each recorded call. With nothing sent yet the
        // answer is -1, which no real gain can be.
        const auto sent = Driver().Calls("SetSound(" + std::to_string(sound) + ",27,");
        if (sent.empty()) return -1.0f;
        // The value follows the last comma, and stof stops at the closing bracket. Decibels are
        // turned back into percent, so -6.02 gives about 50.
        const float decibels = std::stof(sent.back().substr(sent.back().rfind(',') + 1));
        return 100.0f * std::pow(10.0f, decibels / 20.0f);
    }
    // The comma after the number keeps sound 1 from also counting the starts of sound 10.
    size_t Starts(int sound) { return Driver().Calls("Play(" + std::to_string(sound) + ",").size(); }
};

TEST(SoundValues, KeyedValueInterpolatesAndHoldsItsEnds)
{
    cSoundValueKey value(FP_TIME);
    value.AddKey(0.0f, 0.0f);
    value.AddKey(2.0f, 100.0f);
    value.AddKey(4.0f, 60.0f);
    // Between two keys the value runs in a straight line: input 3 lies halfway between 100 and 60
    // and gives 80. Before the first key and after the last, the end values hold, so -1 gives 0
    // and 9 gives 60.
    const struct
    {
        float input;
        float result;
    } cases[] = {{-1, 0}, {0, 0}, {1, 50}, {2, 100}, {3, 80}, {4, 60}, {9, 60}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(value.Get(c.input), c.result) << c.input;
    EXPECT_FLOAT_EQ(cSoundValueConst(7.0f).Get(123.0f), 7.0f);
    // One key leaves no interval to interpolate over, so its value holds for all inputs. NaN
    // compares false with everything and could slip through a range test; the value of the first
    // key is expected for it, here 5 and for the three keys above 0.
    cSoundValueKey single(FP_TIME);
    single.AddKey(1.0f, 5.0f);
    for (float input : {std::nanf(""), 0.0f, 1.0f, 3.0f})
        EXPECT_FLOAT_EQ(single.Get(input), 5.0f) << input;
    EXPECT_FLOAT_EQ(value.Get(std::nanf("")), 0.0f);
}

TEST_F(ProcedureTest, KeyedGainFollowsTheTimeSincePlayAndTheParameters)
{
    // The constant 0.5 scales a key curve that rises from 0 to 200 in one second, so the gain in
    // percent is 100 times the seconds since Play: 25 after 0.25 s and 75 after 0.75 s.
    const int timed = SourceOf(
        "rise", OneSample("a.wav", "Loopable() Gain(SF_CONSTANT, 0.5, SF_KEY, FP_TIME, 2, 0, 0, 1, 200)"));
    const int byParam =
        SourceOf("engine", OneSample("b.wav", "Loopable() Gain(SF_KEY, FP_PARAM1, 2, 0, 20, 10, 80)"));
    engine->Play(timed);
    engine->Play(byParam);
    // The curve runs from 20 at parameter 0 to 80 at 10, so 5 gives 50. The value 10, set further
    // down, takes effect at the refresh that follows it.
    engine->Set(byParam, FLS_PARAM1, 5.0f);
    Advance(0.25f);
    EXPECT_NEAR(LastGain(1), 25.0f, 0.05f);
    EXPECT_NEAR(LastGain(2), 50.0f, 0.05f);
    Advance(0.25f);
    engine->Set(byParam, FLS_PARAM1, 10.0f);
    Advance(0.25f);
    EXPECT_NEAR(LastGain(1), 75.0f, 0.05f);
    EXPECT_NEAR(LastGain(2), 80.0f, 0.05f);
    // At 1.75 s the time is past the last key. The curve holds 200, and half of that is 100.
    Advance(1.0f);
    EXPECT_NEAR(LastGain(1), 100.0f, 0.05f);
}

// Constant values (gain in percent, pitch as a factor) are multiplied once the sample is
// defined; the last Gain or Pitch of a sample replaces both values of the earlier one, varying
// or not.
TEST_F(ProcedureTest, ConstantValuesMultiplyAndTheLastDescriptionCounts)
{
    // With PARAM1 at 5 the keyed gain is 50 and the keyed pitch is 2. In the fourth case a
    // surviving 40 would pull the gain down to 20, and in the last a surviving 3 would turn the
    // pitch of 0.5 * 2 = 1 into 3.
    const struct
    {
        const char* settings;
        float gain;
        float pitch;
    } cases[] = {
        {"", 100.0f, 1.0f},
        {"Gain(SF_CONSTANT, 50, SF_CONSTANT, 0.5) Pitch(SF_CONSTANT, 2, SF_CONSTANT, 0.75)", 25.0f, 1.5f},
        {"Gain(SF_KEY, FP_PARAM1, 2, 0, 20, 10, 80) Gain(40)", 40.0f, 1.0f},
        {"Gain(40) Gain(SF_KEY, FP_PARAM1, 2, 0, 20, 10, 80)", 50.0f, 1.0f},
        {"Pitch(3) Pitch(SF_CONSTANT, 0.5, SF_KEY, FP_PARAM1, 2, 0, 1, 10, 3)", 100.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        // The position in the table makes the name, so each case has a function of its own.
        const std::string name = "sound" + std::to_string(&c - cases);
        const int source =
            SourceOf(name.c_str(), OneSample("a.wav", std::string("Loopable() ") + c.settings));
        engine->Set(source, FLS_PARAM1, 5.0f);
        engine->Play(source);
        Advance(0.1f);
        // The driver numbers its sounds upwards, so the newest one belongs to the source just
        // created.
        const int sound = Driver().nextSound - 1;
        EXPECT_NEAR(LastGain(sound), c.gain, 0.01f) << c.settings;
        const auto pitch =
            Driver().Calls("SetSound(" + std::to_string(sound) + "," + std::to_string(FLS_PITCH) + ",");
        ASSERT_FALSE(pitch.empty()) << c.settings;
        EXPECT_FLOAT_EQ(std::stof(pitch.back().substr(pitch.back().rfind(',') + 1)), c.pitch) << c.settings;
        engine->DeleteSource(source);
    }
}

TEST_F(ProcedureTest, RandomValueWalksInsideItsBoundsAndRepeatsWithTheSeed)
{
    const std::string body = OneSample("a.wav", "Loopable() Gain(SF_RANDOM, 20, 80, 0.1, 0.3, 200)");
    auto run = [&](unsigned seed)
    {
        // The seed is set before the source is created, so that every random draw of the run, from
        // the first on, comes from the same sequence.
        engine->SetSeed(seed);
        const int source = SourceOf("random", body);
        engine->Play(source);
        std::vector<float> gains;
        for (int frame = 0; frame < 40; ++frame)
        {
            Advance(0.1f);
            gains.push_back(LastGain(Driver().nextSound - 1));
        }
        engine->DeleteSource(source);
        return gains;
    };
    const std::vector<float> first = run(7);
    // The limits are 0.1 wider than 20 and 80 because the gain has been through decibels and text
    // and comes back slightly rounded.
    for (float gain : first)
    {
        EXPECT_GE(gain, 19.9f);
        EXPECT_LE(gain, 80.1f);
    }
    // A gain stuck at one value would pass the bounds check, so the values must also spread over
    // more than 10 percent.
    EXPECT_GT(*std::max_element(first.begin(), first.end()) - *std::min_element(first.begin(), first.end()),
              10.0f);
    // The engine's clock has moved on since the first run. Equal results therefore show that the
    // walk depends on the seed and the time since the start, not on absolute time.
    const std::vector<float> again = run(7);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR(first[i], again[i], 0.01f) << i;
}

TEST_F(ProcedureTest, LoopsRunTheirBodyTheirCount)
{
    const struct
    {
        const char* loop;
        size_t starts;
    } cases[] = {{"BeginLoop(3)", 3}, {"BeginLoop(2, 2)", 2}, {"BeginLoop(1)", 1}};
    // Twenty frames of 0.1 s leave ample time for three rounds with a wait of 0.1 s each. After
    // the loop SetStopped ends the source, which is why IsPlaying has to be 0.
    for (const auto& c : cases)
    {
        const int source = SourceOf("looped", OneSample("a.wav", "",
                                                        std::string("BeginPlayProcedure() ") + c.loop +
                                                            " Play(0) Wait(0.1) Stop(0) EndLoop() "
                                                            "SetStopped() EndPlayProcedure()"));
        const int sound = Driver().nextSound - 1;
        engine->Play(source);
        for (int frame = 0; frame < 20; ++frame)
            Advance(0.1f);
        EXPECT_EQ(Starts(sound), c.starts) << c.loop;
        EXPECT_EQ(engine->IsPlaying(source), 0) << c.loop;
        // The same name is defined again for the next case. The old prototype must be gone by
        // then, or LoadSound would return it with the old loop count.
        engine->DeleteSource(source);
    }
}

TEST_F(ProcedureTest, EndlessLoopRunsUntilTheSourceIsStopped)
{
    const int source = SourceOf("siren", OneSample("a.wav", "",
                                                   "BeginPlayProcedure() BeginLoop(-1) Play(0) "
                                                   "Wait(0.1) Stop(0) EndLoop() EndPlayProcedure()"));
    engine->Play(source);
    for (int frame = 0; frame < 40; ++frame)
        Advance(0.1f);
    // The bound is loose because a round may take more than one frame; 40 frames leave room for
    // that.
    EXPECT_GE(Starts(1), 10u);
    EXPECT_EQ(engine->IsPlaying(source), 1);
    engine->Stop(source, 1);
    // The count is taken after the stop, so any further start would mean that the procedure kept
    // running.
    const size_t starts = Starts(1);
    Advance(0.5f);
    EXPECT_EQ(Starts(1), starts);
}

TEST_F(ProcedureTest, WaitEndWaitsForTheSample)
{
    const int source = SourceOf("shot", OneSample("a.wav", "",
                                                  "BeginPlayProcedure() Play(0) WaitEnd(0) SetStopped() "
                                                  "EndPlayProcedure()"));
    engine->Play(source);
    // The recording driver gives a wave 2 seconds unless told otherwise. At 1.9 s WaitEnd still
    // holds the procedure back, and at 2.15 s the sample is over and SetStopped has run.
    Advance(0.1f);
    Advance(1.8f);
    EXPECT_EQ(engine->IsPlaying(source), 1);
    Advance(0.25f);
    EXPECT_EQ(engine->IsPlaying(source), 0);
}

TEST_F(ProcedureTest, SetSingleKeepsNewSourcesBackForItsTimePlusThePlayTime)
{
    ASSERT_TRUE(DefineSound("bell", OneSample("a.wav", "",
                                              "BeginPlayProcedure() Play(0) SetSingle(5) "
                                              "EndPlayProcedure()")));
    const int proto = engine->LoadSound("bell");
    const int source = engine->NewSource(proto);
    engine->Play(source);
    // The procedure has to run once before SetSingle takes effect. From then on NewSource answers
    // -1 until the 5 seconds plus the 2 seconds of the wave are over: still at 6.6 s, no longer at
    // 7.6 s.
    Advance(0.1f);
    EXPECT_EQ(engine->NewSource(proto), -1);
    Advance(6.5f);
    EXPECT_EQ(engine->NewSource(proto), -1);
    Advance(1.0f);
    const int later = engine->NewSource(proto);
    EXPECT_NE(later, -1);
    engine->DeleteSource(later);
    engine->DeleteSource(source);
    engine->ReleaseSound(proto);
}

TEST_F(ProcedureTest, RandomPlayNeverPicksTheSameSampleTwiceInARow)
{
    std::string body = "BeginSound()";
    for (const char* wave : {"a.wav", "b.wav", "c.wav"})
        body += std::string(" BeginSample() WaveName('") + wave + "') EndSample()";
    body +=
        " BeginPlayProcedure() BeginLoop(-1) Play(0, 2) Wait(0.1) EndLoop() EndPlayProcedure() EndSound()";
    const int source = SourceOf("steps", body);
    engine->Play(source);
    for (int frame = 0; frame < 60; ++frame)
        Advance(0.1f);
    std::vector<std::string> starts = Driver().Calls("SetSound(");
    std::vector<char> picks;
    // Each start first sets the sound back to position 0, and that call marks a pick. Index 9 is
    // the character right after the opening bracket, which is enough as long as the sound numbers
    // have one digit; here they run from 1 to 3.
    for (const std::string& call : starts)
        if (call.find(",21,0)") != std::string::npos) picks.push_back(call[9]);
    // With too few picks the comparison of neighbours would prove little, or nothing at all.
    ASSERT_GE(picks.size(), 20u);
    for (size_t i = 1; i < picks.size(); ++i)
        EXPECT_NE(picks[i], picks[i - 1]) << i;
    // Sound 3 belongs to sample 2, so finding it shows that the upper end of Play(0, 2) is
    // included.
    EXPECT_NE(std::count(picks.begin(), picks.end(), '3'), 0);
}

TEST_F(ProcedureTest, RandomPosPlacesTheSourceAroundTheListener)
{
    // The listener is moved away from the origin, so that a position chosen around the origin
    // would fail.
    engine->Set(listener, FLS_POSITION, tVect3{100, 0, 0});
    const int source = SourceOf("bird", OneSample("a.wav", "",
                                                  "BeginPlayProcedure() RandomPos(2, 3) Play(0) "
                                                  "EndPlayProcedure()"));
    engine->Play(source);
    Advance(0.1f);
    tVect3 position{};
    engine->GetSource(source)->GetVector(FLS_POSITION, position);
    // The distance is drawn for each axis separately and may have either sign: x may be 102.5 or
    // 97.5, and both give an offset of 2.5.
    const float offsets[] = {std::fabs(position.x - 100.0f), std::fabs(position.y), std::fabs(position.z)};
    for (float offset : offsets)
    {
        EXPECT_GE(offset, 2.0f);
        EXPECT_LE(offset, 3.0f);
    }
}

TEST_F(ProcedureTest, RewindAndStopLoopingReachTheDriver)
{
    const int source = SourceOf("rev", OneSample("a.wav", "Loopable()",
                                                 "BeginPlayProcedure() Play(0) Wait(0.1) "
                                                 "Rewind(0) StopLooping() EndPlayProcedure()"));
    engine->Play(source);
    Advance(0.1f);
    // Play has already sent a position of 0 for this sound, so the calls are cleared. What the
    // next refresh records then comes from the Rewind and StopLooping that follow the wait.
    ClearCalls();
    Advance(0.1f);
    EXPECT_EQ(Driver().Calls("SetSound(1,21"), std::vector<std::string>{"SetSound(1,21,0)"});
    EXPECT_EQ(Driver().Calls("SetSound(1,10"), std::vector<std::string>{"SetSound(1,10,0)"});
}
} // namespace
