// Wave files and the wave table: the RIFF walk against hand-made and hostile layouts, files
// written by ffmpeg, sharing by name, memory accounting and the precache marks.
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"

#include "sound/ds_wave_table.h"
#include "support/test_support.h"
#include "wave_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace test
{
namespace
{
// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Reads bytes through a memory file.
uint32_t HeaderOf(const std::string& bytes, tWaveHeader& header)
{
    // An empty input is handed over as a single zero byte, so the "empty" case really reads a file
    // of length 1. The copy is there because the memory file takes a writable pointer, and it
    // stays alive until Destroy.
    std::string copy = bytes.empty() ? std::string(1, '\0') : bytes;
    cMemFile* file = cMemFile::Create(0);
    file->Open(copy.data(), static_cast<int64_t>(bytes.empty() ? 1 : bytes.size()));
    const uint32_t size = ReadWaveHeader(file, "t.wav", header);
    file->Destroy();
    return size;
}

// The format chunk is 8 + 16 = 24 bytes and the data chunk 8 + 100 = 108; the offsets and cuts in
// the tests below build on these sizes.
const std::string kFormat = WaveChunk("fmt ", PcmFormat(1, 22050, 16));
const std::string kData = WaveChunk("data", std::string(100, '\x01'));

TEST(WaveFile, HeaderFindsFormatAndData)
{
    LogCapture log;
    tWaveHeader header;
    // The three bytes of the LIST chunk are an odd size, so the walk must also step over a pad
    // byte to find the data.
    const std::string file = RiffWave({kFormat, WaveChunk("LIST", "abc"), kData});
    EXPECT_EQ(HeaderOf(file, header), 100u);
    EXPECT_EQ(header.format.Tag(), kWaveFormatPcm);
    EXPECT_EQ(header.format.SampleRate(), 22050u);
    // 22050 samples a second * 1 channel * 2 bytes.
    EXPECT_EQ(header.format.AvgBytesPerSec(), 44100u);
    // 12 + 24 + (8 + 3 + pad) + 8
    EXPECT_EQ(header.dataOffset, 56);
    EXPECT_EQ(Count(log.Text(), "Sound: Unknown chunk in wave t.wav"), 1);
}

TEST(WaveFile, DataBeforeFormatGivesSizeWithoutFormat)
{
    tWaveHeader header;
    // The size comes back although no format was seen ahead of the data, so a caller must check
    // Empty() as well as a size of 0.
    EXPECT_EQ(HeaderOf(RiffWave({kData, kFormat}), header), 100u);
    EXPECT_TRUE(header.format.Empty());
}

TEST(WaveFile, XboxFormatIsLogged)
{
    LogCapture log;
    std::string format = PcmFormat(1, 22050, 16);
    // Byte 0 is the low byte of the format tag. The odd tag brings a log line but not a refusal:
    // the size is still returned.
    format[0] = 105;
    tWaveHeader header;
    EXPECT_EQ(HeaderOf(RiffWave({WaveChunk("fmt ", format), kData}), header), 100u);
    EXPECT_NE(log.Text().find("Wave 't.wav' seems to be a XBOX format..."), std::string::npos);
}

TEST(WaveFile, HostileLayoutsAreRefused)
{
    std::string noChannels = PcmFormat(1, 22050, 16);
    // Byte 2 is the low byte of the channel count and byte 12 that of the block align. Both fields
    // are below 256 here, so clearing one byte makes the whole field zero.
    noChannels[2] = 0;
    std::string noAlign = PcmFormat(1, 22050, 16);
    noAlign[12] = 0;
    const std::string valid = RiffWave({kFormat, kData});
    // The valid file is 12 + 24 + 108 = 144 bytes, so a cut at 40 leaves the data chunk's name
    // without its size. The third argument of WaveChunk is a declared size that differs from the
    // content; the one near 4 GB would wrap around if added to an offset in 32 bits.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + valid.substr(4)},
        {"not WAVE", valid.substr(0, 8) + "AVI " + valid.substr(12)},
        {"cut in the chunk head", valid.substr(0, 40)},
        {"cut in the data", valid.substr(0, valid.size() - 1)},
        {"data larger than the file", RiffWave({kFormat, WaveChunk("data", "abcd", 0x7fffffff)})},
        {"data size near 4 GB", RiffWave({kFormat, WaveChunk("data", "abcd", 0xffffffffu)})},
        {"format shorter than its fields",
         RiffWave({WaveChunk("fmt ", std::string("\x01\x00\x01\x00", 4)), kData})},
        {"format larger than the file", RiffWave({WaveChunk("fmt ", PcmFormat(1, 22050, 16), 5000), kData})},
        {"zero channels", RiffWave({WaveChunk("fmt ", noChannels), kData})},
        {"zero block align", RiffWave({WaveChunk("fmt ", noAlign), kData})},
        {"no data chunk", RiffWave({kFormat})},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        // Each case gets a new header, so no format from an earlier one can carry over.
        tWaveHeader header;
        EXPECT_EQ(HeaderOf(c.bytes, header), 0u) << c.what;
    }
}

TEST(WaveFile, WholeReaderReadsSamplesAndGoesOn)
{
    // Five bytes of data are followed by a pad byte and one more chunk. The pad is not part of the
    // returned size, and the reader must leave the file at its very end, after the LIST chunk.
    const std::string file = RiffWave({kFormat, WaveChunk("data", "abcde"), WaveChunk("LIST", "xy")});
    std::string copy = file;
    cMemFile* memory = cMemFile::Create(0);
    memory->Open(copy.data(), static_cast<int64_t>(copy.size()));
    tWaveHeader header;
    std::vector<uint8_t> data;
    EXPECT_EQ(ReadWholeWave(memory, "t.wav", header, data), 5u);
    EXPECT_EQ(std::string(data.begin(), data.end()), "abcde");
    EXPECT_EQ(memory->GetPos(), static_cast<int64_t>(file.size()));
    memory->Destroy();
}

// Gives each test an empty table of eight waves and a file manager that serves a temporary folder.
// The memory limit and the memory count are globals, so they are brought back to a known state
// around each test.
class WaveTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto [id, name] : {std::pair{10, "SOUND"}, std::pair{11, "DS"}})
        {
            // SetUp runs once for each test, so a channel that is already there is not added
            // again.
            if (!cDebugSystem::FindChannel(id)) cDebugSystem::AddChannel(id, name);
            cDebugSystem::OpenChannel(id, LOG_TO_FILE);
        }
        // The file manager must exist before a home directory can be added to it.
        InitPakFileManager(".zip", 2);
        fileManager->AddHomeDirectory(dir.Path().c_str(), 0);
        ds_waveMemoryLimit = INT_MAX;
    }
    void TearDown() override
    {
        // The table is a member and outlives TearDown, so it is emptied here, while the file
        // manager still exists. Tests compare ds_waveMemory with exact totals and need it to start
        // from zero.
        table.FreeAll();
        ds_waveMemoryLimit = INT_MAX;
        DonePakFileManager();
    }
    void Write(const std::string& name, int bytes)
    {
        WriteWholeFile(dir.File(name), RiffWave({kFormat, WaveChunk("data", std::string(bytes, '\0'))}));
    }

    TempDir dir;
    LogCapture log;
    cWaveTable table{8};
};

TEST_F(WaveTableTest, NamesFoldCaseAndSlashesAndShareOneWave)
{
    // This invalid file shares the name but not the folder: a lookup that dropped "sub/" would
    // meet it and fail.
    WriteWholeFile(dir.File("one.wav"), "x");
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    // 44100 bytes of 16-bit mono at 22050 Hz last exactly one second.
    Write("sub/one.wav", 44100);
    const int a = table.Load("sub/one.wav");
    ASSERT_NE(a, -1);
    EXPECT_EQ(table.Load("SUB\\One.WAV"), a);
    EXPECT_FLOAT_EQ(table.Get(a)->duration, 1.0f);
    EXPECT_EQ(table.Get(a)->refs, 2);
    EXPECT_EQ(ds_waveMemory, 44100);
    // A name that is only the beginning of a loaded one must not match.
    EXPECT_EQ(table.Find("sub/one.wa"), -1);
    // Two loads took two references; the slot and its memory are given up with the second release.
    table.Release(a);
    table.Release(a);
    EXPECT_EQ(table.Get(a), nullptr);
    EXPECT_EQ(ds_waveMemory, 0);
}

TEST_F(WaveTableTest, MissingAndInvalidFilesAreLogged)
{
    // The right marks with no chunk after them, so the file is found but gives no wave.
    WriteWholeFile(dir.File("bad.wav"), "RIFF....WAVE");
    EXPECT_EQ(table.Load("none.wav"), -1);
    EXPECT_EQ(table.Load("bad.wav"), -1);
    EXPECT_NE(log.Text().find("File none.wav not found"), std::string::npos);
    EXPECT_NE(log.Text().find("File 'bad.wav' not found or invalid"), std::string::npos);
    EXPECT_EQ(table.Count(), 0);
}

TEST_F(WaveTableTest, OverTheLimitWarnsAndLoadsAllTheSame)
{
    // The first 800 bytes fit under 1000 and the second bring the total to 1600. The log is
    // checked between the loads to show that only the crossing warns.
    ds_waveMemoryLimit = 1000;
    Write("a.wav", 800);
    Write("b.wav", 800);
    EXPECT_NE(table.Load("a.wav"), -1);
    EXPECT_EQ(log.Text().find("You use too much sound memory"), std::string::npos);
    EXPECT_NE(table.Load("b.wav"), -1);
    EXPECT_NE(log.Text().find("You use too much sound memory"), std::string::npos);
    EXPECT_EQ(ds_waveMemory, 1600);
}

TEST_F(WaveTableTest, PrecacheKeepsNewWavesAndWhatOldOnesHad)
{
    for (const char* name : {"old.wav", "new.wav", "gone.wav"})
        Write(name, 10);
    const int old = table.Load("old.wav");
    const int gone = table.Load("gone.wav");
    table.BeginPrecache();
    // The release falls between BeginPrecache and EndPrecache; the test looks at the slot only
    // after the end.
    table.Release(gone); // the old level lets it go
    const int fresh = table.Load("new.wav");
    EXPECT_EQ(table.Load("old.wav"), old);
    table.EndPrecache();
    // The new wave keeps the one reference of its own Load, and the old one has its earlier
    // reference plus the repeated Load, 1 + 1 = 2. Precaching itself leaves no extra count behind.
    EXPECT_EQ(table.Get(fresh)->refs, 1);
    EXPECT_EQ(table.Get(old)->refs, 2);
    EXPECT_EQ(table.Get(gone), nullptr);
}

TEST_F(WaveTableTest, FullTableRefuses)
{
    cWaveTable small(1);
    Write("a.wav", 10);
    Write("b.wav", 10);
    EXPECT_EQ(small.Load("a.wav"), 0);
    // A full table answers -1 and does not push out the wave it holds.
    EXPECT_EQ(small.Load("b.wav"), -1);
}

TEST_F(WaveTableTest, ReadsWhatFfmpegWrites)
{
    const std::string path = dir.File("tone.wav");
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=11025:duration=0.5 "
        "-c:a pcm_s16le " +
        path;
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ffmpeg is not available";
    const int wave = table.Load("tone.wav");
    ASSERT_NE(wave, -1);
    EXPECT_EQ(table.Get(wave)->format.SampleRate(), 11025u);
    EXPECT_TRUE(IsPlayablePcm(table.Get(wave)->format, "tone.wav"));
    // Half a second at 11025 Hz is 5512.5 samples, not a whole number, so the length is compared
    // with a tolerance.
    EXPECT_NEAR(table.Get(wave)->duration, 0.5f, 0.01f);
}
} // namespace
} // namespace test
