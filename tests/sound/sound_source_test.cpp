// Sources and voices against the recording driver: what a played, faded, culled, muted, moved
// and stopped sound makes the driver do, and the checks of source handles.
#include "quorblet/console.h"

#include "sound_fixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace
{
using test::OneSample;
using test::SoundTest;

// Looks at the engine from the driver's side, through the calls the recording driver keeps as
// text. Driver sounds are numbered from 1 in the order they are made, one per sample, and those
// numbers are separate from the source handles the engine gives out.
class SourceTest : public test::ListenedTest
{
protected:
    // The values one driver sound received for a selector, in order.
    std::vector<std::string> Sent(int sound, int what)
    {
        // The comma after each number is part of the search text: without it sound 1 would also
        // match sound 10, and selector 2 would match 20.
        return Driver().Calls("SetSound(" + std::to_string(sound) + "," + std::to_string(what) + ",");
    }
    float LastVolume(int sound)
    {
        // Looks back as far as the last ClearCalls. Volumes are in decibels, at most 0 in these
        // tests, so 999 can stand for nothing sent. The number is cut out after the last comma,
        // and std::stof stops at the closing bracket.
        const auto sent = Sent(sound, FLS_VOLUME);
        return sent.empty() ? 999.0f : std::stof(sent.back().substr(sent.back().rfind(',') + 1));
    }
};

TEST_F(SourceTest, NewSourceMakesOneDriverSoundPerSampleWithItsSettings)
{
    // The first sample changes the numeric settings and the second the switches, so each shows the
    // other's defaults.
    const int source =
        SourceOf("shot", "BeginSound() BeginSample() WaveName('a.wav') Priority(77) ReverbGain(10) "
                         "MinDistance(2) MaxDistance(30) PseudoStereo(1) EndSample() "
                         "BeginSample() WaveName('b.wav') Streaming() Use3D(0) Hrtf() Loopable() "
                         "EndSample() EndSound()");
    ASSERT_NE(source, -1);
    // The list is exact in content and order: a sample's sound is made and fully set up before the
    // next one is made. Reverb gain arrives in hundredths of a decibel: 10 % is 20 * log10(0.1) =
    // -20 dB, sent as -2000, and the default of 0 is sent as the floor, -10000. Looping is sent as
    // -1, playing once as 0.
    const std::vector<std::string> expected = {"NewSound(a.wav,77,-1,0)=1", "SetSound(1,10,0)",
                                               "SetSound(1,9,0)",           "SetSound(1,7,-2000)",
                                               "SetSound(1,20,1)",          "SetSound(1,11,2)",
                                               "SetSound(1,12,30)",         "SetSound(1,23,77)",
                                               "SetSound(1,35,1)",          "NewStreamingSound(b.wav,0)=2",
                                               "SetSound(2,10,-1)",         "SetSound(2,9,0)",
                                               "SetSound(2,7,-10000)",      "SetSound(2,20,1)",
                                               "SetSound(2,11,1)",          "SetSound(2,12,20)",
                                               "SetSound(2,23,120)",        "SetSound(2,35,0)"};
    // Calls from before the first NewSound belong to the fixture's setup and are cut off. If that
    // call is missing, the range is empty and the comparison fails.
    std::vector<std::string> made(std::find(Driver().calls.begin(), Driver().calls.end(), expected[0]),
                                  Driver().calls.end());
    EXPECT_EQ(made, expected);
    EXPECT_EQ(engine->GetProto(source), 0);
    EXPECT_EQ(engine->FindSource(0), source);
    EXPECT_EQ(engine->IsPlaying(source), 0); // made stopped
    engine->DeleteSource(source);
    EXPECT_EQ(Driver().Calls("DeleteSound").size(), 2u);
    EXPECT_EQ(engine->GetPrototype(0), nullptr); // the source held the last reference
}

TEST_F(SourceTest, PlayedSoundStartsAtTheNextRefreshAndFollowsItsSource)
{
    const int source = SourceOf("shot", OneSample("a.wav"));
    engine->Set(source, FLS_POSITION, tVect3{1, 2, 3});
    engine->Play(source);
    // Drops the calls from making the source, so that the list below is one frame's work.
    ClearCalls();
    Advance(0.1f);
    // Play comes after the settings, so the voice starts at its place and with its own values
    // instead of jumping there a frame later. The first call puts the wave back to its beginning.
    const std::vector<std::string> expected = {
        "SetSound(1,21,0)", "SetSound(1,10,0)",     "SetSound(1,27,0)",     "SetSound(1,7,-10000)",
        "SetSound(1,20,1)", "SetSound(1,22,1,2,3)", "SetSound(1,26,0,0,0)", "Play(1,0)"};
    std::vector<std::string> sent(Driver().calls.begin(),
                                  Driver().calls.end() - 1); // the driver's Update last
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(engine->IsPlaying(source), 1);
    EXPECT_EQ(engine->SourceGetIsPlaying(source), 1);
    int playing = 0;
    float position = 0, length = 0;
    // The position and length are those the test driver reports: 0.25 s into a wave of 2 s.
    EXPECT_EQ(engine->SourceGetPlayingStatus(source, playing, position, length), 1);
    EXPECT_EQ(playing, 1);
    EXPECT_FLOAT_EQ(position, 0.25f);
    EXPECT_FLOAT_EQ(length, 2.0f);
    // Moving the source reaches the driver each frame.
    ClearCalls();
    engine->Set(source, FLS_POSITION, tVect3{4, 0, 0});
    Advance(0.1f);
    // Exactly one position per frame, and the new one.
    EXPECT_EQ(Sent(1, FLS_POSITION), std::vector<std::string>{"SetSound(1,22,4,0,0)"});
    EXPECT_TRUE(Driver().Calls("Play(").empty()); // already playing
}

TEST_F(SourceTest, FadeInRaisesTheVolumeOverItsDuration)
{
    // The fade takes 1 s and the frames last 0.25 s, so the level rises by 25 % a frame. Both
    // steps of the procedure run in the first frame, which leaves the level at 0.
    const int source =
        SourceOf("swell", OneSample("a.wav", "Loopable()",
                                    "BeginPlayProcedure() Play(0) FadeIn(0, 1) EndPlayProcedure()"));
    engine->Play(source);
    // At fade level 0 the voice is muted: nothing is sent and nothing starts.
    Advance(0.25f);
    EXPECT_TRUE(Sent(1, FLS_VOLUME).empty());
    EXPECT_TRUE(Driver().Calls("Play(").empty());
    std::vector<float> volumes;
    for (int frame = 0; frame < 4; ++frame)
    {
        Advance(0.25f);
        volumes.push_back(LastVolume(1));
    }
    // The start that the muted first frame held back is made up for once the level rises above 0,
    // and it happens once.
    EXPECT_EQ(Driver().Calls("Play(1"), std::vector<std::string>{"Play(1,0)"});
    // Decibels are 20 * log10(level): 0.25 gives -12.04, 0.5 gives -6.02, 0.75 gives -2.50 and 1
    // gives 0.
    EXPECT_NEAR(volumes[0], -12.04f, 0.01f); // 25 %
    EXPECT_NEAR(volumes[1], -6.02f, 0.01f);  // 50 %
    EXPECT_NEAR(volumes[2], -2.50f, 0.01f);  // 75 %
    EXPECT_FLOAT_EQ(volumes[3], 0.0f);
}

// A fade of no length, of less than none, or too short to divide by, ends by the next frame.
TEST_F(SourceTest, FadesTooShortToTimeEndAtOnce)
{
    // 1e-40 is above zero, but its reciprocal, 1e40, is beyond the largest float, about 3.4e38. A
    // test for zero or less would not catch it.
    for (const char* seconds : {"0", "-1", "1e-40"})
    {
        // The number of the next driver sound grows with each round, which gives each round a
        // sound name of its own.
        const std::string name = std::string("swell") + std::to_string(Driver().nextSound);
        const int source = SourceOf(name, OneSample("a.wav", "Loopable()",
                                                    std::string("BeginPlayProcedure() Play(0) FadeIn(0, ") +
                                                        seconds + ") EndPlayProcedure()"));
        // The source has one sample, so its sound is the last one the driver numbered.
        const int sound = Driver().nextSound - 1;
        engine->Play(source);
        // The first frame begins the fade at level 0, the second has to end it at full volume.
        Advance(0.1f);
        Advance(0.1f);
        EXPECT_FLOAT_EQ(LastVolume(sound), 0.0f) << seconds;
        EXPECT_EQ(Driver().Calls("Play(" + std::to_string(sound) + ",").size(), 1u) << seconds;
        engine->DeleteSource(source);
    }
}

TEST_F(SourceTest, CulledBeyondItsDistanceAndBackWithoutANewPlay)
{
    // With a range of 20 the fall begins at 15 and ends at 20. At 17.5 the gain is (20 - 17.5) / 5
    // = 50 %.
    const int source = SourceOf("hum", OneSample("a.wav", "Loopable() MaxDistance(20)"));
    engine->Set(source, FLS_POSITION, tVect3{10, 0, 0});
    engine->Play(source);
    Advance(0.1f);
    EXPECT_EQ(Driver().Calls("Play(1"), std::vector<std::string>{"Play(1,0)"});
    EXPECT_FLOAT_EQ(LastVolume(1), 0.0f);
    // Beyond three quarters of the distance the gain falls linearly.
    engine->Set(source, FLS_POSITION, tVect3{17.5f, 0, 0});
    Advance(0.1f);
    EXPECT_NEAR(LastVolume(1), cSoundEngine::DecibelOf(50.0f), 0.01f);
    ClearCalls();
    engine->Set(source, FLS_POSITION, tVect3{25, 0, 0});
    Advance(0.1f);
    // Out of range the driver sound is stopped, but the source goes on playing as far as the
    // engine is concerned. That is why coming back into range starts the sound again without
    // another call to Play on the source.
    EXPECT_EQ(Driver().Calls("Stop(1)").size(), 1u);
    EXPECT_TRUE(Sent(1, FLS_VOLUME).empty()); // muted: nothing sent
    // A second frame out of range shows that the voice stays silent instead of starting and
    // stopping in turn.
    Advance(0.1f);
    EXPECT_TRUE(Driver().Calls("Play(").empty());
    engine->Set(source, FLS_POSITION, tVect3{5, 0, 0});
    Advance(0.1f);
    EXPECT_EQ(Driver().Calls("Play(1"), std::vector<std::string>{"Play(1,0)"});
    // The listener's moves count alike; at exactly three quarters the fall has not begun.
    engine->Set(listener, FLS_POSITION, tVect3{-12.5f, 0, 0});
    Advance(0.1f);
    EXPECT_NEAR(LastVolume(1), cSoundEngine::DecibelOf(50.0f), 0.01f);
    engine->Set(listener, FLS_POSITION, tVect3{-10, 0, 0});
    Advance(0.1f);
    EXPECT_FLOAT_EQ(LastVolume(1), 0.0f);
}

// Which samples culling touches, at distances the square of which still is a number and at
// distances where it overflows: only 3D samples with culling on, and those out of range by
// their own distance, whatever it is.
TEST_F(SourceTest, CullingTakesOnlyCulledSamplesAndTheirOwnRange)
{
    const float full = 0.0f;
    // The same number that LastVolume returns for no call, so a silent row compares equal.
    const float silent = 999.0f; // nothing sent
    // At 16 of 20 the gain is (20 - 16) / 5 = 80 %. The square of 1e20 is 1e40, which overflows a
    // float to infinity, so a comparison of squares alone would wrongly silence the row with a
    // range of 3e38. With a negative range nothing is near enough, not even a source 1 away.
    const struct
    {
        const char* sample;
        float x;
        float volume;
    } cases[] = {
        {"MaxDistance(20)", 14.99f, full},
        {"MaxDistance(20)", 16.0f, cSoundEngine::DecibelOf(80.0f)},
        {"MaxDistance(20)", 20.5f, silent},
        {"MaxDistance(20)", 1e20f, silent},
        {"MaxDistance(3e38)", 1e20f, full},
        {"MaxDistance(-5)", 1.0f, silent},
        {"MaxDistance(20) Culling(0)", 50.0f, full},
        {"MaxDistance(20) Culling(0)", 1e20f, full},
        {"MaxDistance(20) Use3D(0)", 50.0f, full},
        {"MaxDistance(20) Use3D(0)", 1e20f, full},
    };
    int made = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sample << " at " << c.x);
        const int source = SourceOf("hum" + std::to_string(made++),
                                    OneSample("a.wav", std::string("Loopable() ") + c.sample));
        ASSERT_NE(source, -1);
        const int sound = Driver().nextSound - 1;
        engine->Set(source, FLS_POSITION, tVect3{c.x, 0, 0});
        engine->Play(source);
        // From here on the record holds the two frames below and nothing from making the source.
        ClearCalls();
        Advance(0.1f);
        Advance(0.1f);
        EXPECT_NEAR(LastVolume(sound), c.volume, 1e-3f);
        // Two frames but one Play: an audible voice is not started again, and a silent one is not
        // started at all.
        EXPECT_EQ(Driver().Calls("Play(" + std::to_string(sound) + ",").size(), c.volume == silent ? 0u : 1u);
        engine->DeleteSource(source);
    }
}

// Works on the distance type alone, without an engine. SurelyWithin compares squares to save the
// square root, and may say no to a distance that is in range; the caller then needs Length. What
// it must not do is say yes to one that is out of range.
TEST(SoundDistanceTest, SkipsTheRootOnlyWhenSurelyWithinRange)
{
    const float nan = std::nanf("");
    // The offsets sit on the edges: (3, 4, 12) is exactly 13 long, 1e20 and 3e19 have squares too
    // large for a float, and the square of 1e-30 underflows to 0.
    const tVect3 offsets[] = {{15, 0, 0}, {0, 14.9999f, 0}, {3, 4, 12}, {1e20f, 0, 0}, {1e-30f, 0, 0},
                              {0, 0, 0},  {nan, 0, 0},      {-7, 0, 0}, {0, 0, 3e19f}};
    // The pairs 15 and 14.9999, 13 and 12.9999 lie just at and just inside the lengths above,
    // where rounding of the squared bound could tip the answer.
    const float ranges[] = {15.0f, 14.9999f, 13.0f, 12.9999f, 0.0f, -1.0f, 3e38f, 1e-30f, nan};
    for (const tVect3& offset : offsets)
        for (float range : ranges)
        {
            SCOPED_TRACE(testing::Message()
                         << offset.x << "," << offset.y << "," << offset.z << " " << range);
            // Made anew for each pair, so that SurelyWithin is first asked before Length has been
            // called.
            tSoundDistance distance;
            distance.Measure(offset);
            const float bound = tSoundDistance::SquaredBound(range);
            const bool within = distance.SurelyWithin(bound);
            const float length = VectLen(offset);
            // This direction holds without exception. For a NaN length or range the comparison is
            // false, so a yes there fails the test.
            if (within) EXPECT_LE(length, range);
            // Well inside a range whose square is a plain number the root is never needed.
            if (length <= 0.999f * range && std::isnormal(range * range) && std::isfinite(distance.squared))
                EXPECT_TRUE(within);
            // Compared bit by bit because NaN is not equal to itself, and because Length has to
            // return the very float that VectLen gives, not a close one.
            EXPECT_EQ(std::bit_cast<uint32_t>(distance.Length()), std::bit_cast<uint32_t>(length));
            EXPECT_EQ(distance.SurelyWithin(bound), within) << "the root changes no answer";
        }
    // A distance that was never measured reads as -1, which no real length can be.
    EXPECT_EQ(tSoundDistance{}.Length(), -1.0f) << "unheard";
}

TEST_F(SourceTest, GainClassScalesTheVolume)
{
    // Position 12 is just behind the 12 characters of BeginSound(), so the class is set on the
    // sound and outside the sample.
    const int source = SourceOf("voice", OneSample("a.wav", "Loopable()").insert(12, " GainClass(2) "));
    console->RealExec("snd_gainClass2 = 0");
    engine->Play(source);
    Advance(0.1f);
    // A gain of 0 is sent as -100 dB, since its logarithm has no finite value. Unlike a fade level
    // of 0, a class gain of 0 does not mute the voice: a volume still reaches the driver.
    EXPECT_FLOAT_EQ(LastVolume(1), -100.0f);
    console->RealExec("snd_gainClass2 = 50");
    // The console variable is picked up while the sound plays, without a new Play. Half the gain
    // is 20 * log10(0.5) = -6.02 dB.
    Advance(0.1f);
    EXPECT_NEAR(LastVolume(1), -6.02f, 0.01f);
}

TEST_F(SourceTest, NonFiniteValuesAreRefusedBeforeTheDriver)
{
    const int source = SourceOf("hum", OneSample("a.wav", "Loopable()"));
    ASSERT_NE(source, -1);
    // A finite position set first, so that the end of the test can show it was kept.
    engine->Set(source, FLS_POSITION, tVect3{1, 2, 3});
    engine->Play(source);
    Advance(0.1f);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct
    {
        const char* what;
        // Returns what Set returned, where 0 means refused.
        std::function<int()> set;
    } cases[] = {
        {"pitch", [&] { return engine->Set(FLS_PITCH, nan); }},
        {"pitch inf", [&] { return engine->Set(FLS_PITCH, inf); }},
        {"gain-class gain", [&] { return engine->Set(FLS_GAINCLASSGAIN, nan); }},
        {"gain-class gain -inf", [&] { return engine->Set(FLS_GAINCLASSGAIN, -inf); }},
        {"master gain", [&] { return engine->Set(FLS_MASTERGAIN, nan); }},
        {"master gain inf", [&] { return engine->Set(FLS_MASTERGAIN, inf); }},
        {"source position",
         [&] {
             return engine->Set(source, FLS_POSITION, tVect3{nan, 0, 0});
         }},
        {"source velocity",
         [&] {
             return engine->Set(source, FLS_VELOCITY, tVect3{0, inf, 0});
         }},
        {"listener position",
         [&] {
             return engine->Set(listener, FLS_POSITION, tVect3{0, 0, nan});
         }},
        {"listener front",
         [&] {
             return engine->Set(listener, FLS_ORIENTFRONT, tVect3{-inf, 0, 1});
         }},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        ClearCalls();
        EXPECT_EQ(c.set(), 0) << c.what;
        Advance(0.1f);
        EXPECT_NE(log.Text().find("Non-finite value refused"), std::string::npos) << c.what;
        // One frame, one volume: a refused value must not silence a voice that is already playing.
        EXPECT_EQ(Sent(1, FLS_VOLUME).size(), 1u) << c.what << ": the voice goes on";
        // The record is text, so a value that slipped through would show up as nan or inf in one
        // of the calls.
        for (const std::string& call : Driver().calls)
            EXPECT_TRUE(call.find("nan") == std::string::npos && call.find("inf") == std::string::npos)
                << c.what << ": " << call;
    }
    // A refusal leaves the old value in place. The master gain is read back through the console
    // variable snd_gain, and the listener is still at the origin.
    EXPECT_FLOAT_EQ(engine->PitchFactor(), 1.0f);
    EXPECT_FLOAT_EQ(engine->GainClassGain(0), 100.0f);
    EXPECT_EQ(console->FindSlot("snd_gain")->GetNumber(), 50.0f);
    EXPECT_EQ(engine->GetSource(source)->GetPosition(), (tVect3{1, 2, 3}));
    EXPECT_EQ(engine->GetEntry(listener)->GetPosition(), (tVect3{0, 0, 0}));
}

TEST_F(SourceTest, GracefulStopRunsTheStopProcedure)
{
    // WaitEnd holds the procedure until the fade of sample 0 is over, so Stop comes at silence and
    // not in the middle of the sound. SetStopped then marks the source as stopped, which its
    // release waits for.
    const int source = SourceOf(
        "engine",
        OneSample("a.wav", "Loopable()",
                  "BeginStopProcedure() FadeOut(0, 0.5) WaitEnd(0) Stop(0) SetStopped() EndStopProcedure()"));
    engine->Set(source, FLS_AUTORELEASE, 1.0f);
    engine->Play(source);
    Advance(0.1f);
    EXPECT_EQ(engine->IsPlaying(source), 1);
    // The 0 asks for a stop through the procedure, 1 for one at once.
    EXPECT_EQ(engine->Stop(source, 0), 1);
    EXPECT_EQ(engine->IsPlaying(source), 1); // still fading
    std::vector<float> volumes;
    // Three frames make 0.375 s, still within the fade of 0.5 s.
    for (int frame = 0; frame < 3; ++frame)
    {
        Advance(0.125f);
        volumes.push_back(LastVolume(1));
    }
    // Read backwards the volumes must rise, which means that over time they never go up.
    EXPECT_TRUE(std::is_sorted(volumes.rbegin(), volumes.rend())) << volumes[0] << " " << volumes[2];
    EXPECT_LT(volumes[2], -3.0f);
    // Takes the total to 0.875 s, past the end of the fade, so the remaining steps can run.
    Advance(0.5f);
    EXPECT_EQ(Driver().Calls("Stop(1)").size(), 1u);
    EXPECT_EQ(engine->CheckLoaded(source), 0); // stopped, silent and auto-release: released
    EXPECT_EQ(Driver().Calls("DeleteSound(1)").size(), 1u);
}

TEST_F(SourceTest, ImmediateStopAndTheRulesOfRelease)
{
    const int source = SourceOf("click", OneSample("a.wav"));
    engine->Set(source, FLS_AUTORELEASE, 2.0f); // only the lowest bit counts: off
    engine->Play(source);
    Advance(0.1f);
    // Longer than the 2 s wave. The end of the procedure does not stop a source by itself; it
    // takes SetStopped or a call to Stop.
    Advance(3.0f); // the play procedure ends without SetStopped
    EXPECT_EQ(engine->IsPlaying(source), 1);
    engine->Stop(source, 1);
    // No frame has passed since the call, so the immediate stop takes effect within it.
    EXPECT_EQ(engine->IsPlaying(source), 0);
    EXPECT_EQ(engine->CheckLoaded(source), 1); // not auto-release
    // Switching auto-release on late is enough: the source is already stopped, and by the next
    // refresh it is gone.
    engine->Set(source, FLS_AUTORELEASE, 1.0f);
    Advance(0.1f);
    EXPECT_EQ(engine->CheckLoaded(source), 0);
}

TEST_F(SourceTest, LoopableSoundIsHeldAfterItsPlayProcedure)
{
    const int source = SourceOf("wind", OneSample("a.wav", "Loopable()"));
    engine->Play(source);
    // The default procedure is one Play step and is over within this frame, but a looping sound
    // keeps its source playing.
    Advance(0.1f);
    float status = -1.0f;
    EXPECT_EQ(engine->Get(source, FLS_STATUS, status), 1);
    EXPECT_EQ(status, 1.0f);
    EXPECT_EQ(Sent(1, FLS_LOOP).back(), "SetSound(1,10,-1)");
}

TEST_F(SourceTest, PauseStopsPausableSourcesAndResumeRestartsThem)
{
    const int source = SourceOf("music", OneSample("a.wav", "Loopable()"));
    // NonPausable has to stand ahead of BeginSound, which OneSample brings with it.
    ASSERT_TRUE(DefineSound("menu", "NonPausable() " + OneSample("b.wav", "Loopable()")));
    const int menuProto = engine->LoadSound("menu");
    // Made by hand from a loaded prototype, so the test holds a reference of its own and releases
    // it at the end.
    const int menu = engine->NewSource(menuProto);
    engine->Play(source);
    engine->Play(menu);
    Advance(0.1f);
    ClearCalls();
    engine->Pause(1);
    // Pausing stops the driver sound inside the call, without waiting for a frame, and leaves
    // sound 2 alone.
    EXPECT_EQ(Driver().calls, std::vector<std::string>{"Stop(1)"});
    // During the pause frames still run: the paused voice is passed over, the other goes on
    // getting its volume.
    Advance(0.1f);
    EXPECT_TRUE(Sent(1, FLS_VOLUME).empty());
    EXPECT_FALSE(Sent(2, FLS_VOLUME).empty());
    ClearCalls();
    engine->Pause(0);
    // The place in the wave is sent as a fraction of its length, 0.25 / 2 = 0.125. Resuming sends
    // nothing else; the Play follows in the next frame.
    EXPECT_EQ(Driver().calls, std::vector<std::string>{"SetSound(1,21,0.125)"}); // 0.25 s of 2 s
    Advance(0.1f);
    EXPECT_EQ(Driver().Calls("Play(1"), std::vector<std::string>{"Play(1,0)"});
    engine->DeleteSource(menu);
    engine->ReleaseSound(menuProto);
}

TEST_F(SourceTest, LoadOnceSoundsShareTheirSource)
{
    ASSERT_TRUE(DefineSound("alarm", "LoadOnce() " + OneSample("a.wav")));
    const int proto = engine->LoadSound("alarm");
    const int first = engine->NewSource(proto);
    // A second request returns the same handle and counts as another user of it. That is why the
    // first DeleteSource below leaves the source loaded and the second removes it.
    EXPECT_EQ(engine->NewSource(proto), first);
    engine->DeleteSource(first);
    EXPECT_EQ(engine->CheckLoaded(first), 1);
    engine->DeleteSource(first);
    EXPECT_EQ(engine->CheckLoaded(first), 0);
    engine->ReleaseSound(proto);
}

TEST_F(SourceTest, IdsFindSources)
{
    const int source = SourceOf("step", OneSample("a.wav"));
    // A source starts without an id, which reads as -1.
    EXPECT_EQ(engine->SourceGetId(source), -1);
    EXPECT_EQ(engine->SourceSetId(source, 42), 1);
    EXPECT_EQ(engine->SourceHasId(source, 42), 1);
    EXPECT_EQ(engine->GetByID(42), source);
    // Through Set the id comes as a float and is cut to an int: 7.9 gives 7, and NaN gives 0.
    engine->Set(source, FLS_ID, 7.9f);
    EXPECT_EQ(engine->SourceGetId(source), 7);
    engine->Set(source, FLS_ID, 1e30f); // beyond any int: the largest
    EXPECT_EQ(engine->SourceGetId(source), 2147483647);
    engine->Set(source, FLS_ID, std::nanf(""));
    EXPECT_EQ(engine->SourceGetId(source), 0);
    // The source has had other ids since, and a search finds the current one only.
    EXPECT_EQ(engine->GetByID(42), -1);
    // A listener is no source.
    EXPECT_EQ(engine->SourceSetId(listener, 1), 0);
    EXPECT_EQ(engine->SourceGetId(listener), -1);
    EXPECT_EQ(engine->GetProto(listener), -1);
    EXPECT_EQ(engine->CheckLoaded(listener), 0);
}

TEST_F(SourceTest, StaleAndForeignHandlesAreRefusedWithAMessage)
{
    const int source = SourceOf("step", OneSample("a.wav"));
    engine->DeleteSource(source);
    // A handle can be wrong in three ways, with different messages: out of range, in range but
    // already deleted, or belonging to a listener. Set reports as Set1 for a number and as Set2
    // for a vector.
    const struct
    {
        std::function<int()> call;
        int result;
        const char* message;
    } cases[] = {
        {[&] { return engine->Play(source); }, 0, "Invalid index: Play(1)"},
        {[&] { return engine->Stop(-3, 0); }, 0, "Invalid index: Stop(-3)"},
        {[&] { return engine->Set(source, FLS_PARAM1, 1.0f); }, 0, "'Source has been unloaded - Set1'"},
        {[&] { return engine->Set(9999, FLS_POSITION, tVect3{}); }, 0, "'Invalid source index - Set2'"},
        {[&]
         {
             float v;
             return engine->Get(source, FLS_PARAM1, v);
         },
         0, "'m_source[index] != NULL' : 'Source has been unloaded - Get'"},
        {[&]
         {
             engine->DeleteSource(source);
             return 0;
         },
         0, "'Source has been unloaded - DeleteSource'"},
        {[&]
         {
             // The listener must survive the call. CheckLoaded gives 0 for a listener and Set
             // gives 1 for a live entry, so the sum is 1.
             engine->DeleteSource(listener);
             return engine->CheckLoaded(listener) + engine->Set(listener, FLS_PARAM1, 0.0f);
         },
         1, "Not a source - DeleteSource"},
        {[&]
         {
             engine->DeleteListener(-1);
             return 0;
         },
         0, "'index>=0 && index<m_source.GetSize()' : 'Invalid listener index - DeleteListener'"},
        {[&] { return engine->NewSource(77); }, -1,
         "'Sound prototype has not been loaded, BUT VALID INDEX HAS BEEN SENT'"},
        {[&] { return engine->NewSource(-1); }, -1, "'Sound prototype has not been loaded'"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        EXPECT_EQ(c.call(), c.result) << c.message;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.message << "\n" << log.Text();
    }
    EXPECT_EQ(engine->FindSource(-1), -1);
    tVect3 untouched{1, 2, 3};
    // The vector form of Get returns 1 even for this handle and leaves the output as it was, so
    // the result does not tell whether a position was read.
    EXPECT_EQ(engine->Get(12345, FLS_POSITION, untouched), 1);
    EXPECT_EQ(untouched.x, 1.0f);
}

TEST_F(SourceTest, WithTwoListenersPositionsArriveAsZero)
{
    const int source = SourceOf("step", OneSample("a.wav"));
    const int second = engine->NewListener();
    engine->Set(source, FLS_POSITION, tVect3{5, 6, 7});
    // Starts away from zero, so the zeros below must have been written.
    tVect3 position{1, 1, 1};
    engine->GetSource(source)->GetVector(FLS_POSITION, position);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    engine->DeleteListener(second);
    // Set again now that one listener is left; this time the position arrives unchanged.
    engine->Set(source, FLS_POSITION, tVect3{5, 6, 7});
    engine->GetSource(source)->GetVector(FLS_POSITION, position);
    EXPECT_EQ(position.z, 7.0f);
}

TEST_F(SourceTest, SourcesThatCannotBeMadeGiveEverythingBack)
{
    ASSERT_TRUE(DefineSound("pair", "BeginSound() BeginSample() WaveName('a.wav') EndSample() BeginSample() "
                                    "WaveName('b.wav') EndSample() EndSound()"));
    const int proto = engine->LoadSound("pair");
    // Makes the driver refuse new sounds, so the failure comes after the engine has accepted the
    // prototype.
    Driver().failNewSound = 1;
    EXPECT_EQ(engine->NewSource(proto), -1);
    Driver().failNewSound = 0;
    // One reference is left, the one LoadSound took; the failed source has given its own back.
    EXPECT_EQ(engine->GetPrototype(proto)->m_nRefs, 1);
    // The table of sources and listeners fills up.
    std::vector<int> sources;
    // Each source takes two voices, and the engine has four for each entry, so the table fills
    // before the voices run out.
    for (int made; (made = engine->NewSource(proto)) != -1;)
        sources.push_back(made);
    EXPECT_EQ(static_cast<int>(sources.size()), engine->GetSourceCount() - 1); // one entry is the listener
    // A listener needs an entry from the same table, so none can be made either.
    EXPECT_EQ(engine->NewListener(), -1);
    for (int source : sources)
        engine->DeleteSource(source);
    engine->ReleaseSound(proto);
    EXPECT_EQ(engine->GetPrototype(proto), nullptr);
}

// Sources made and deleted between frames: a new source takes the record a deleted one left, and
// every voice keeps sending its own source's fade and position, none of the record's last owner's.
TEST_F(SourceTest, VoicesKeepTheirSourcesValuesAsSourcesComeAndGo)
{
    // Both samples play but only sample 0 fades in, which shows that a fade stays with its own
    // voice within one source.
    ASSERT_TRUE(DefineSound("swell", "BeginSound() BeginSample() WaveName('a.wav') Loopable() EndSample() "
                                     "BeginSample() WaveName('b.wav') Loopable() EndSample() "
                                     "BeginPlayProcedure() Play(0) Play(1) FadeIn(0, 1) EndPlayProcedure() "
                                     "EndSound()"));
    const int proto = engine->LoadSound("swell");
    // Each start also lets a quarter of a second pass, so the sources are at different points of
    // their fades.
    auto start = [&](float x)
    {
        const int source = engine->NewSource(proto);
        engine->Set(source, FLS_POSITION, tVect3{x, 0, 0});
        engine->Play(source);
        Advance(0.25f);
        return source;
    };
    const int first = start(1);  // sounds 1, 2
    const int second = start(2); // sounds 3, 4
    const int third = start(3);  // sounds 5, 6
    engine->DeleteSource(second);
    const int fourth = start(4); // sounds 7, 8, in the record the second left
    ASSERT_EQ(fourth, second);   // and its entry
    // Leaves the last frame alone in the record, so a call for a deleted source's sounds would
    // show.
    ClearCalls();
    Advance(0.25f);
    struct tExpected
    {
        int sound;
        float volume;
        const char* position;
    };
    // The fading voices at 100 %, 50 % and 25 %; the others at full gain throughout.
    for (const tExpected& expected : std::vector<tExpected>{{1, 0.0f, "SetSound(1,22,1,0,0)"},
                                                            {2, 0.0f, "SetSound(2,22,1,0,0)"},
                                                            {5, -6.0206f, "SetSound(5,22,3,0,0)"},
                                                            {6, 0.0f, "SetSound(6,22,3,0,0)"},
                                                            {7, -12.0412f, "SetSound(7,22,4,0,0)"},
                                                            {8, 0.0f, "SetSound(8,22,4,0,0)"}})
    {
        SCOPED_TRACE(expected.sound);
        EXPECT_NEAR(LastVolume(expected.sound), expected.volume, 1e-3f);
        EXPECT_EQ(Sent(expected.sound, FLS_POSITION), std::vector<std::string>{expected.position});
    }
    // Sounds 3 and 4 belonged to the deleted source. Its record is in use again, but by sounds 7
    // and 8.
    EXPECT_TRUE(Sent(3, FLS_VOLUME).empty());
    EXPECT_TRUE(Sent(4, FLS_VOLUME).empty());
    for (int source : {first, third, fourth})
        engine->DeleteSource(source);
    engine->ReleaseSound(proto);
}

// The engine has four voices for each entry of its table; a source of eight samples takes eight,
// and a source that finds too few left is not made, takes none, and leaves no driver sound behind.
TEST_F(SourceTest, VoicesRunOutBeforeTheTable)
{
    std::string samples;
    // The most samples one sound may have, so the voices are used up as fast as possible.
    for (int i = 0; i < kSoundMaxSamples; ++i)
        samples += "BeginSample() WaveName('a.wav') EndSample() ";
    ASSERT_TRUE(DefineSound("octet", "BeginSound() " + samples + "EndSound()"));
    ASSERT_TRUE(DefineSound("single", OneSample("a.wav")));
    const int octet = engine->LoadSound("octet");
    const int single = engine->LoadSound("single");
    std::vector<int> sources;
    for (int made; (made = engine->NewSource(octet)) != -1;)
        sources.push_back(made);
    // The voices set the number of sources here. With a table of 64 entries, say, there are 256
    // voices, enough for 256 / 8 = 32 sources.
    ASSERT_EQ(static_cast<int>(sources.size()), 4 * snd_maxNumSources / kSoundMaxSamples);
    // The 1 is the listener's entry. This makes sure that the next failure is due to the voices
    // and not to a full table.
    ASSERT_LT(static_cast<int>(sources.size()) + 1, engine->GetSourceCount()); // entries were left
    const size_t soundsMade = Driver().Calls("NewSound").size();
    EXPECT_EQ(engine->NewSource(single), -1);
    // The count has not moved: the lack of voices is noticed before the driver is asked for a
    // sound.
    EXPECT_EQ(Driver().Calls("NewSound").size(), soundsMade);
    // Voices given back are taken again.
    engine->DeleteSource(sources.back());
    sources.pop_back();
    for (int i = 0; i < kSoundMaxSamples; ++i)
    {
        sources.push_back(engine->NewSource(single));
        EXPECT_NE(sources.back(), -1);
    }
    EXPECT_EQ(engine->NewSource(single), -1);
    for (int source : sources)
        engine->DeleteSource(source);
    engine->ReleaseSound(octet);
    engine->ReleaseSound(single);
}
} // namespace
