// The playing driver heard through the loopback device: pitch, panning, volume and occlusion in
// the rendered samples; channels taken by priority; the per-sound and global values.
#include "ds_fixture.h"
#include "wave_writer.h"

#include "quorblet/console.h"
#include "quorblet/file.h"

#include <cmath>

namespace test
{
namespace
{
TEST_F(DSDriverTest, PitchScalesTheRenderedFrequency)
{
    // One second is enough for both pitches: at 2.0 the tone still lasts 0.5 s, longer than the
    // 0.3 s rendered.
    WriteTone("tone.wav", 440.0, 1.0);
    for (const auto& [pitch, hertz] : {std::pair{1.0f, 440.0}, std::pair{2.0f, 880.0}})
    {
        const int sound = driver->NewSound("tone.wav", 120, 0, 0);
        ASSERT_NE(sound, -1);
        driver->SetSound(sound, FLS_PITCH, pitch);
        ASSERT_EQ(driver->Play(sound, 1), 1);
        const tRendered out = Render(0.3);
        EXPECT_NEAR(Frequency(out.left, kRenderRate), hertz, hertz * 0.01) << "pitch " << pitch;
        // Without this the first tone would still sound in the next pass and spoil the count of
        // its frequency.
        driver->DeleteSound(sound);
    }
}

TEST_F(DSDriverTest, SourceOnTheRightIsLouderOnTheRight)
{
    WriteTone("tone.wav", 440.0, 1.0);
    // With the front along +z and the top along +y, +x is to the listener's right, so x = 3 must
    // favour the right channel and x = -3 the left.
    driver->SetListener(FLS_ORIENTFRONT, tVect3(0, 0, 1));
    driver->SetListener(FLS_ORIENTTOP, tVect3(0, 1, 0));
    const int sound = driver->NewSound("tone.wav", 120, 1, 0);
    driver->SetSound(sound, FLS_POSITION, tVect3(3, 0, 0));
    ASSERT_EQ(driver->Play(sound, 1), 1);
    driver->Update(0.0f);
    const tRendered right = Render(0.2);
    EXPECT_GT(Rms(right.right), 2.0 * Rms(right.left));
    driver->SetSound(sound, FLS_POSITION, tVect3(-3, 0, 0));
    const tRendered left = Render(0.2);
    // The sound was moved while playing, so the first 4410 frames are left out of the measure to
    // keep the change of sides from counting.
    EXPECT_GT(Rms(left.left, 4410), 2.0 * Rms(left.right, 4410));
}

TEST_F(DSDriverTest, VolumeAndOcclusionScaleTheAmplitude)
{
    WriteTone("tone.wav", 440.0, 1.0);
    const int sound = driver->NewSound("tone.wav", 120, 0, 0);
    // The renders below add up to 0.2 + 4 * 0.25 = 1.2 s, more than the tone's one second, so it
    // has to loop to be heard in the last case.
    driver->SetSound(sound, FLS_LOOP, 1.0f);
    ASSERT_EQ(driver->Play(sound, 1), 1);
    const double full = Rms(Render(0.2).left);
    // Every ratio below is divided by this level, so it must be well away from zero.
    ASSERT_GT(full, 0.05);
    // Levels are in hundredths of a decibel and the ratio is 10^(level / 2000): -4500 gives
    // 10^-2.25 = 0.00562. Both values are set in each case, so nothing carries over from the one
    // before.
    const struct
    {
        float decibels;
        float occlusion;
        double ratio;
    } cases[] = {
        {-6.0f, 0.0f, 0.501},       // -600 is half the amplitude
        {-120.0f, 0.0f, 0.0},       // stored as -10000: silence
        {0.0f, -5000.0f, 0.00562},  // without EAX occlusion is 90% of its level: -4500
        {0.0f, -9000.0f, 0.000251}, // raised to -8000 first: -7200
    };
    for (const auto& c : cases)
    {
        driver->SetSound(sound, FLS_VOLUME, c.decibels);
        driver->SetSound(sound, FLS_OCCLUSION, c.occlusion);
        driver->Update(0.01f);
        // This stretch is thrown away so that the new level has settled before it is measured.
        Render(0.05);
        // The fixed 1e-5 is what allows anything at all for the silent case, where 2% of the ratio
        // is zero.
        EXPECT_NEAR(Rms(Render(0.2).left) / full, c.ratio, 0.02 * c.ratio + 1e-5)
            << c.decibels << " " << c.occlusion;
    }
    float stored = 0.0f;
    driver->SetSound(sound, FLS_VOLUME, -120.0f);
    // The value comes back in the stored unit, not in the decibels that were set: -120 dB would be
    // -12000 and is held at -10000.
    driver->GetSound(sound, FLS_VOLUME, stored);
    EXPECT_EQ(stored, -10000.0f);
}

TEST_F(DSDriverTest, ChannelsGoByPriority)
{
    WriteTone("tone.wav", 440.0, 0.5);
    const int channels = driver->ChannelCount();
    // The test needs a fourth sound to stop and others around it that must stay untouched.
    ASSERT_GE(channels, 16);
    std::vector<int> playing;
    // Fills every channel with a looping sound of priority 120, so that none is free and none ends
    // by itself during the test.
    for (int i = 0; i < channels; ++i)
    {
        playing.push_back(driver->NewSound("tone.wav", 120, 1, 0));
        driver->SetSound(playing.back(), FLS_LOOP, 1.0f);
        ASSERT_EQ(driver->Play(playing.back(), 1), 1);
    }
    const int lower = driver->NewSound("tone.wav", 119, 1, 0);
    // 119 is below all that play, so the sound gets no channel and its status stays 0. An equal
    // priority, tried next, is enough to take one.
    EXPECT_EQ(driver->Play(lower, 1), 0);
    EXPECT_EQ(driver->GetStatus(lower), 0);
    const int equal = driver->NewSound("tone.wav", 120, 1, 0);
    EXPECT_EQ(driver->Play(equal, 1), 1);
    EXPECT_EQ(driver->GetStatus(playing.back()), SNDSTAT_LOST) << "the later of the lowest loses";
    EXPECT_EQ(driver->GetStatus(equal), SNDSTAT_PLAYING);
    // A stopped channel goes before any playing one, whatever its priority.
    driver->SetSound(playing[3], FLS_PRIORITY, 500.0f);
    driver->Stop(playing[3]);
    // Priority 10 could displace no playing sound here, so its success shows that it got the
    // channel of the stopped one, although that had been raised to 500.
    const int next = driver->NewSound("tone.wav", 10, 1, 0);
    EXPECT_EQ(driver->Play(next, 1), 1);
    EXPECT_EQ(driver->GetStatus(playing[3]), 0);
    // The last sound was lost to the equal one and number 3 was stopped; all the others must still
    // be playing.
    for (size_t i = 0; i + 1 < playing.size(); ++i)
    {
        if (i == 3) continue;
        EXPECT_EQ(driver->GetStatus(playing[i]), SNDSTAT_PLAYING | SNDSTAT_LOOPING) << i;
    }
}

TEST_F(DSDriverTest, SmallPitchChangesAreIgnored)
{
    // The tone does not loop, and the three renders use 0.3 + 0.33 + 0.33 = 0.96 s of it, the
    // later two running at pitch 1.1. A longer render would run past its end.
    WriteTone("tone.wav", 440.0, 1.0);
    const int sound = driver->NewSound("tone.wav", 120, 0, 0);
    driver->Play(sound, 1);
    driver->SetSound(sound, FLS_PITCH, 1.0005f);
    EXPECT_NEAR(Frequency(Render(0.3).left, kRenderRate), 440.0, 0.5);
    driver->SetSound(sound, FLS_PITCH, 1.1f);
    EXPECT_NEAR(Frequency(Render(0.3).left, kRenderRate), 484.0, 2.0);
    // Pitches that give no frequency are refused with a message; the sound plays on as it was.
    for (float pitch : {std::nanf(""), -1.0f, 1e30f})
        driver->SetSound(sound, FLS_PITCH, pitch);
    EXPECT_NE(log.Text().find("Error setting pitch"), std::string::npos);
    // Still 440 * 1.1 = 484 Hz, so the refused values have not replaced the pitch in force.
    EXPECT_NEAR(Frequency(Render(0.3).left, kRenderRate), 484.0, 2.0);
}

TEST_F(DSDriverTest, GlobalAndSoundValues)
{
    WriteTone("tone.wav", 440.0, 2.0);
    float value = 0.0f;
    driver->Set(FLS_VOLUME, -10.0f);
    driver->Get(FLS_VOLUME, value);
    // The global volume reads back in the unit it was set in, unlike the volume of a sound, which
    // reads back in hundredths.
    EXPECT_FLOAT_EQ(value, -10.0f);
    const int sound = driver->NewSound("tone.wav", 120, 1, 0);
    driver->GetSound(sound, FLS_DURATION, value);
    EXPECT_FLOAT_EQ(value, 2.0f);
    driver->GetSound(sound, FLS_SAMPLERATE, value);
    EXPECT_FLOAT_EQ(value, 22050.0f);
    driver->GetSound(sound, FLS_CONSTANT10, value);
    EXPECT_FLOAT_EQ(value, 10.0f);
    // A value the driver does not take for a sound gives 0, as pseudo stereo does on the next
    // line.
    EXPECT_EQ(driver->SetSound(sound, static_cast<FLS_ENUMS>(9), 1.0f), 0);
    EXPECT_EQ(driver->SetSound(sound, FLS_PSEUDOSTEREO, 1.0f), 0);
    driver->SetSound(sound, FLS_PLAYPOSITION, 0.5f);
    driver->Play(sound, 0);
    driver->GetSound(sound, FLS_PLAYPOSITION, value);
    // The position is set as a fraction of the length and read in seconds: 0.5 of a 2 s wave is
    // 1.0. Setting it before Play must still count.
    EXPECT_NEAR(value, 1.0f, 0.01f);
    tVect3 where;
    driver->SetSound(sound, FLS_POSITION, tVect3(1, 2, 3));
    driver->GetSound(sound, FLS_POSITION, where);
    EXPECT_EQ(where.z, 3.0f);
    EXPECT_EQ(driver->Play(-1, 0), 0);
    EXPECT_EQ(driver->Stop(12345), 0);
    // The loopback device moves on only when it is rendered, and nothing has been rendered since
    // Play, so the sound cannot have ended.
    EXPECT_EQ(driver->GetStatus(sound), SNDSTAT_PLAYING);
}

TEST_F(DSDriverTest, WavesAreSharedAndBadOnesRefused)
{
    WriteTone("tone.wav", 440.0, 0.5);
    Write("stereo8.wav",
          RiffWave({WaveChunk("fmt ", PcmFormat(2, 11025, 8)), WaveChunk("data", std::string(2000, 'x'))}));
    // A thousand 16-bit samples need 2000 data bytes, so a file cut to 500 bytes ends long before
    // the size in its own header.
    Write("cut.wav", PcmWave(Sine(440.0, 22050, 1000, 1000.0), 22050).substr(0, 500));
    EXPECT_FLOAT_EQ(driver->GetWaveLength("TONE.WAV", 0), 0.5f);
    const int a = driver->NewSound("tone.wav", 120, 0, 0);
    // Half a second at 22050 Hz in 16 bits is 22050 bytes. The length query in capitals and the
    // new sound count as one wave, not two.
    EXPECT_EQ(console->FindSlot("snd_memory")->GetNumber(), 22050.0f);
    driver->DeleteSound(a);
    driver->ReleaseWave("tone.wav");
    EXPECT_EQ(console->FindSlot("snd_memory")->GetNumber(), 0.0f);
    EXPECT_NE(driver->NewSound("stereo8.wav", 120, 0, 0), -1);
    EXPECT_EQ(driver->NewSound("cut.wav", 120, 0, 0), -1);
    EXPECT_EQ(driver->NewSound("none.wav", 120, 0, 0), -1);
    EXPECT_EQ(driver->GetWaveLength("none.wav", 0), 0.0f);
}

TEST_F(DSDriverTest, PrecachedWavesServeTheirNameUntilReleased)
{
    // The memory file is opened over this string, so the string has to stay until the file is
    // destroyed.
    std::string bytes = PcmWave(Sine(440.0, 22050, 22050, 1000.0), 22050);
    cMemFile* file = cMemFile::Create(0);
    file->Open(bytes.data(), static_cast<int64_t>(bytes.size()));
    driver->PrecacheSample("Level\\hum.wav", file);
    file->Destroy();
    EXPECT_NE(log.Text().find("The mtp loading is not tested on PC"), std::string::npos);
    // The name differs from the precached one in case and in the slash, and no such file is on
    // disk, so only a lookup that evens out both can find it.
    const int sound = driver->NewSound("level/HUM.wav", 120, 0, 0);
    ASSERT_NE(sound, -1) << "the precached wave serves the name";
    // 22050 samples of two bytes. The wave is usable although its file has already been destroyed.
    EXPECT_EQ(console->FindSlot("snd_memory")->GetNumber(), 44100.0f);
    // A level change keeps it (its own reference stays), the sound's reference goes with the sound.
    driver->BeginPrecache();
    driver->EndPrecache();
    driver->DeleteSound(sound);
    EXPECT_EQ(console->FindSlot("snd_memory")->GetNumber(), 44100.0f);
    driver->ReleaseWave("LEVEL/hum.wav");
    EXPECT_EQ(console->FindSlot("snd_memory")->GetNumber(), 0.0f);
}

TEST_F(DSDriverTest, ReportListsSoundsAndChannels)
{
    WriteTone("tone.wav", 440.0, 0.5);
    const int sound = driver->NewSound("tone.wav", 77, 0, 0);
    driver->SetSound(sound, FLS_PRECACHE, 1.0f);
    driver->Play(sound, 1);
    // Drops what was logged while setting up, so the searches below see only the report.
    log.Clear();
    console->RealExec("snd_apiReport");
    const std::string text = log.Text();
    EXPECT_NE(text.find("0: Precache tone.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("channel 0: 'tone.wav' prio 77"), std::string::npos);
    EXPECT_NE(text.find("nSounds: 1; nWaves: 1;"), std::string::npos);
    console->RealExec("snd_debug_playing_refresh");
    // The value is filled by the refresh command, with a line break after the name.
    EXPECT_STREQ(console->FindSlot("snd_debug_playing")->GetString(), "tone.wav\n");
}
} // namespace
} // namespace test
