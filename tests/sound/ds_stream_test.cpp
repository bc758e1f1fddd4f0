// Streamed MS-ADPCM sounds heard through the loopback device: looping without a gap, stopping
// after the data, the start position, and files that go away.
#include "ds_fixture.h"
#include "sound/ds_stream.h"
#include "wave_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace test
{
namespace
{
// A 1024-byte mono block has a 7-byte header that itself carries two samples, and each of the
// other 1017 bytes holds two 4-bit samples: 2 + 2 * 1017 = 2036.
constexpr int kSamplesPerBlock = 2036; // mono MS-ADPCM in 1024-byte blocks

class DSStreamTest : public DSDriverTest
{
protected:
    // An MS-ADPCM file of whole blocks of a tone, made by ffmpeg; false without ffmpeg.
    bool Encode(const std::string& name, int blocks)
    {
        // The source is an exact multiple of a block, so the last block needs no filler samples
        // that would be heard as a gap when the stream loops.
        Write("source.wav",
              PcmWave(Sine(440.0, kRenderRate, blocks * kSamplesPerBlock, 12000.0), kRenderRate));
        const std::string run = "ffmpeg -v error -y -i " + dir.File("source.wav") +
                                " -c:a adpcm_ms -block_size 1024 " + dir.File(name);
        // A missing ffmpeg and a failed encode both give a non-zero result, and the tests skip on
        // either.
        return std::system(run.c_str()) == 0;
    }

    // Renders in small steps, each once the stream's thread has queued all it can, until the
    // seconds are done or the sound stops.
    tRendered Listen(int sound, double seconds)
    {
        tRendered all;
        // A status of 0 ends the loop early, so callers can tell from the length of the result
        // whether the sound stopped by itself.
        for (double done = 0.0; done < seconds && driver->GetStatus(sound); done += 0.05)
        {
            const platform::ds::cBuffer* buffer = driver->BufferOf(sound);
            // Rendering runs faster than real time, so without this wait the stream's thread could
            // fall behind and the output would show gaps that are not the driver's fault. The wait
            // gives up after 500 * 2 ms, one second a step, and also ends when the sound stops,
            // since a finished stream queues nothing more.
            for (int wait = 0; wait < 500 && buffer && driver->GetStatus(sound) &&
                               buffer->QueuedSegments() < kStreamSegments;
                 ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const tRendered part = Render(0.05);
            // Only the left channel is gathered; the right one of the result stays empty.
            all.left.insert(all.left.end(), part.left.begin(), part.left.end());
        }
        return all;
    }
};

// The longest run of samples that are all but silent.
size_t LongestSilence(const std::vector<float>& samples)
{
    size_t longest = 0, run = 0;
    for (float s : samples)
    {
        // A loud sample resets the run to zero. A tone is near silence only for a moment at each
        // zero crossing, so a long run means missing sound.
        run = std::abs(s) < 1e-3f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST_F(DSStreamTest, LoopingStreamWrapsWithoutAGap)
{
    if (!Encode("music.wav", 11)) GTEST_SKIP() << "ffmpeg is not available";
    const int sound = driver->NewStreamingSound("music.wav", 0, 0);
    ASSERT_NE(sound, -1);
    // 11 * 2036 / 44100 is about 0.51 s, so listening for 2.5 durations passes the end of the data
    // twice.
    const double duration = 11.0 * kSamplesPerBlock / kRenderRate;
    driver->SetSound(sound, FLS_LOOP, 1.0f);
    ASSERT_EQ(driver->Play(sound, 1), 1);
    const tRendered out = Listen(sound, 2.5 * duration);
    EXPECT_EQ(driver->GetStatus(sound), SNDSTAT_PLAYING | SNDSTAT_LOOPING);
    // The lower bound shows that Listen was not cut short by a stop; without it the gap check
    // could pass on very little sound.
    ASSERT_GE(out.left.size(), static_cast<size_t>(2.4 * duration * kRenderRate));
    EXPECT_LT(LongestSilence(out.left), 8u);
    EXPECT_NEAR(Frequency(out.left, kRenderRate), 440.0, 5.0);
    driver->Stop(sound);
    // Stop gives the channel back at once, with no Update between.
    EXPECT_EQ(driver->BufferOf(sound), nullptr);
}

TEST_F(DSStreamTest, StreamStopsItselfAfterTheData)
{
    if (!Encode("speech.wav", 4)) GTEST_SKIP() << "ffmpeg is not available";
    const int sound = driver->NewStreamingSound("speech.wav", 1, 0);
    ASSERT_EQ(driver->Play(sound, 1), 1);
    // The data lasts 4 * 2036 / 44100, about 0.18 s. The 5 s are only a cap for a stream that
    // fails to stop.
    const tRendered out = Listen(sound, 5.0);
    EXPECT_EQ(driver->GetStatus(sound), 0);
    EXPECT_LT(out.left.size(), static_cast<size_t>(4.0 * kRenderRate)) << "it stopped by itself";
    const size_t data = 4 * kSamplesPerBlock;
    // The margins, 100 samples before the end of the data and 2000 after it, keep the boundary
    // itself out of both measurements.
    EXPECT_GT(Rms(out.left, 0, data - 100), 0.05);
    EXPECT_LT(Rms(out.left, data + 2000), 1e-4) << "silence follows the data";
    driver->Update(0.01f);
    EXPECT_EQ(driver->BufferOf(sound), nullptr) << "Update frees the channel";
}

TEST_F(DSStreamTest, StartPositionRoundsDownToAStep)
{
    // 100000 bytes of blocks that decode to silence.
    const std::string format = AdpcmFormat(1, kRenderRate, 1024);
    std::string block(1024, '\0');
    // In a block header byte 0 picks the predictor and bytes 1 and 2 are the step size, low byte
    // first. With a step of 16 and all samples and codes zero, the block decodes to silence.
    block[1] = 16;
    std::string data;
    while (data.size() < 100000)
        data += block;
    // 98 blocks make 100352 bytes; the cut leaves 97 whole blocks and a partial one, and a round
    // size to take half of.
    data.resize(100000);
    Write("long.wav", RiffWave({WaveChunk("fmt ", format), WaveChunk("data", data)}));
    const int sound = driver->NewStreamingSound("long.wav", 0, 0);
    // Half of 100000 is 50000, which rounds down to 12 steps of 4096 bytes, 49152.
    driver->SetSound(sound, FLS_PLAYPOSITION, 0.5f);
    ASSERT_EQ(driver->Play(sound, 0), 1);
    ASSERT_NE(driver->StreamOf(sound), nullptr);
    // The first fill decoded two segments of two 4096-byte steps each after the start; the
    // thread may have filled the third already.
    const int64_t position = driver->StreamOf(sound)->CompressedPosition();
    EXPECT_TRUE(position == 49152 + 4 * 4096 || position == 49152 + 6 * 4096) << position;
}

TEST_F(DSStreamTest, ShortDataLoopsAndDataWithoutABlockStops)
{
    // One block is 2036 samples, about 46 ms, so half a second of listening needs the stream to
    // wrap around some ten times.
    std::string block(1024, '\0');
    block[1] = 16;
    Write("one.wav",
          RiffWave({WaveChunk("fmt ", AdpcmFormat(1, kRenderRate, 1024)), WaveChunk("data", block)}));
    // Three bytes never make a block, so looping over them would yield no sample at all; the
    // stream has to stop in spite of FLS_LOOP.
    Write("bits.wav",
          RiffWave({WaveChunk("fmt ", AdpcmFormat(1, kRenderRate, 1024)), WaveChunk("data", "abc")}));
    const int one = driver->NewStreamingSound("one.wav", 0, 0);
    driver->SetSound(one, FLS_LOOP, 1.0f);
    ASSERT_EQ(driver->Play(one, 1), 1);
    Listen(one, 0.5);
    EXPECT_EQ(driver->GetStatus(one), SNDSTAT_PLAYING | SNDSTAT_LOOPING);
    driver->Stop(one);
    const int bits = driver->NewStreamingSound("bits.wav", 0, 0);
    driver->SetSound(bits, FLS_LOOP, 1.0f);
    driver->Play(bits, 1);
    EXPECT_EQ(driver->GetStatus(bits), 0);
    EXPECT_NE(log.Text().find("Sound: stream 'bits.wav' holds a bad block; it stops"), std::string::npos);
}

TEST_F(DSStreamTest, StreamsThatCannotStartReportFailure)
{
    std::string badBlock(1024, '\0');
    badBlock[0] = 9; // no such predictor
    Write("bad.wav",
          RiffWave({WaveChunk("fmt ", AdpcmFormat(1, kRenderRate, 1024)), WaveChunk("data", badBlock)}));
    // A plain PCM file is accepted when the sound is made and fails only in Play, which expects a
    // compressed stream.
    WriteTone("pcm.wav", 440.0, 0.5);
    WriteTone("gone.wav", 440.0, 0.5);
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {{"pcm.wav", "SOUND: Cannot open acm stream"},
                 {"bad.wav", "Sound: stream 'bad.wav' holds a bad block; it stops"},
                 {"gone.wav", ""}};
    // All sounds are made while their files still exist, so the removal below is met by Play and
    // not by NewStreamingSound.
    std::vector<int> sounds;
    for (const auto& c : cases)
        sounds.push_back(driver->NewStreamingSound(c.file, 1, 0));
    std::filesystem::remove(dir.File("gone.wav"));
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        ASSERT_NE(sounds[i], -1) << cases[i].file;
        // Clearing the log ties the message found below to this case's Play.
        log.Clear();
        EXPECT_EQ(driver->Play(sounds[i], 1), 0) << cases[i].file;
        EXPECT_NE(log.Text().find(cases[i].message), std::string::npos) << cases[i].file << log.Text();
        EXPECT_EQ(driver->GetStatus(sounds[i]), 0) << cases[i].file;
        EXPECT_EQ(driver->BufferOf(sounds[i]), nullptr) << cases[i].file << ": no channel is held";
    }
}

TEST_F(DSStreamTest, MissingOrCutFilesStopTheStream)
{
    if (!Encode("gone.wav", 8) || !Encode("cut.wav", 8)) GTEST_SKIP() << "ffmpeg is not available";
    // A file that is missing from the start is refused when the sound is made, unlike one that
    // vanishes later.
    EXPECT_EQ(driver->NewStreamingSound("never.wav", 0, 0), -1);
    EXPECT_NE(log.Text().find("**** file not found: 'never.wav'"), std::string::npos);
    const int gone = driver->NewStreamingSound("gone.wav", 0, 0);
    std::filesystem::remove(dir.File("gone.wav"));
    driver->Play(gone, 1);
    EXPECT_EQ(driver->GetStatus(gone), 0);
    const int cut = driver->NewStreamingSound("cut.wav", 0, 0);
    driver->SetSound(cut, FLS_LOOP, 1.0f);
    ASSERT_EQ(driver->Play(cut, 1), 1);
    // The file shrinks to less than one block after Play has begun. The sound loops, so it would
    // play on without end; a status of 0 can come only from the failed read.
    std::filesystem::resize_file(dir.File("cut.wav"), 100);
    Listen(cut, 3.0);
    EXPECT_EQ(driver->GetStatus(cut), 0);
    EXPECT_NE(log.Text().find("Sound: stream 'cut.wav' could not be read; it stops"), std::string::npos);
    // A stream that stops by itself keeps its channel until the next Update, so the check comes
    // after one.
    driver->Update(0.01f);
    EXPECT_EQ(driver->BufferOf(cut), nullptr);
}
} // namespace
} // namespace test
