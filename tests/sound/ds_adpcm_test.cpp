// The MS-ADPCM decoder against files that ffmpeg encodes at test time: the same samples as
// ffmpeg's own decoder gives, close to the PCM they were made from, and bad formats and blocks
// refused.
#include "dsound/acm_adpcm.h"
#include "quorblet/file.h"
#include "sound/ds_wave_file.h"
#include "support/test_support.h"
#include "wave_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace test
{
namespace
{
using platform::acm::cAdpcmStream;

// A path that cannot be opened gives an empty string, because the iterator of a failed stream is
// at its end from the start.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct tParsed
{
    tWaveHeader header;
    std::vector<uint8_t> data;
};

tParsed Parse(std::string bytes)
{
    tParsed parsed;
    // The memory file is opened over the buffer of bytes, which is why bytes is taken by value: it
    // is writable and outlives the file.
    cMemFile* file = cMemFile::Create(0);
    file->Open(bytes.data(), static_cast<int64_t>(bytes.size()));
    ReadWholeWave(file, "f.wav", parsed.header, parsed.data);
    file->Destroy();
    return parsed;
}

// Goes from compressed data to samples in one call. A refused format gives an empty vector, which
// the callers' size checks then catch.
std::vector<int16_t> Decode(const tParsed& wave)
{
    auto stream = cAdpcmStream::Open(wave.header.format.bytes.data(), wave.header.format.bytes.size());
    if (!stream) return {};
    // Size answers in bytes for the whole input, so half of it is the room needed in 16-bit
    // samples. Convert reports the bytes it really wrote, and the vector is trimmed to that below.
    std::vector<int16_t> out(stream->Size(wave.data.size()) / 2);
    size_t written = 0;
    EXPECT_EQ(stream->Convert(wave.data.data(), wave.data.size(), out.data(), written),
              platform::acm::ACM_OK);
    out.resize(written / 2);
    return out;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    // Low byte first: 0x34, 0x12 becomes 0x1234, and 0xFF, 0xFF becomes -1 through the cast. An
    // odd last byte is dropped by the halved size.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

class AdpcmTest : public ::testing::TestWithParam<int>
{
protected:
    // Encodes a tone of the channels with ffmpeg; false when ffmpeg is missing.
    bool Encode()
    {
        const int channels = GetParam();
        source = Sine(440.0, 22050, 22050, 12000.0, channels);
        WriteWholeFile(dir.File("pcm.wav"), PcmWave(source, 22050, channels));
        // The && makes one exit status stand for both runs, so back.wav is made only from an
        // ms.wav that was encoded without error.
        const std::string run = "ffmpeg -v error -y -i " + dir.File("pcm.wav") + " -c:a adpcm_ms " +
                                dir.File("ms.wav") + " && ffmpeg -v error -y -i " + dir.File("ms.wav") +
                                " -c:a pcm_s16le " + dir.File("back.wav");
        return std::system(run.c_str()) == 0;
    }

    TempDir dir;
    std::vector<int16_t> source;
};

TEST_P(AdpcmTest, DecodesAsFfmpegDoesAndNearTheSource)
{
    if (!Encode()) GTEST_SKIP() << "ffmpeg is not available";
    const tParsed compressed = Parse(ReadBytes(dir.File("ms.wav")));
    ASSERT_EQ(compressed.header.format.Tag(), kWaveFormatAdpcm);
    const std::vector<int16_t> ours = Decode(compressed);
    const std::vector<int16_t> theirs = Samples(Parse(ReadBytes(dir.File("back.wav"))).data);
    // Whole blocks can decode to more samples than were encoded, hence "at least" and not "equal".
    // These two checks also keep the ours[i] reads below in range.
    ASSERT_GE(ours.size(), source.size());
    ASSERT_GE(ours.size(), theirs.size());
    for (size_t i = 0; i < theirs.size(); ++i)
        ASSERT_EQ(ours[i], theirs[i]) << "sample " << i;
    double error = 0.0, power = 0.0;
    for (size_t i = 0; i < source.size(); ++i)
    {
        error += std::pow(ours[i] - source[i], 2);
        power += std::pow(source[i], 2);
    }
    // 20 dB means the tone has over 100 times the power of the error.
    EXPECT_GT(10.0 * std::log10(power / error), 20.0) << "signal to noise in dB";
}

INSTANTIATE_TEST_SUITE_P(Channels, AdpcmTest, ::testing::Values(1, 2));

// A mono format with the standard seven coefficient pairs and 256-byte blocks.
std::vector<uint8_t> MonoFormat()
{
    const std::string format = AdpcmFormat(1, 22050, 256);
    return std::vector<uint8_t>(format.begin(), format.end());
}

TEST(Adpcm, BadFormatsAreRefused)
{
    // Each case overwrites one byte of a good format. The block size 256 is stored as 0, 1 at
    // offsets 12 and 13, so clearing offset 13 makes it 0.
    const struct
    {
        const char* what;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"PCM tag", 0, 1},
        {"no channels", 2, 0},
        {"three channels", 2, 3},
        {"block smaller than its header", 13, 0},
        {"no coefficients", 20, 0},
        {"more coefficients than the record", 20, 9},
        {"extra size too small", 16, 8},
    };
    // The unchanged format must open, otherwise the refusals below would prove nothing about the
    // changed byte.
    EXPECT_NE(cAdpcmStream::Open(MonoFormat().data(), MonoFormat().size()), nullptr);
    for (const auto& c : cases)
    {
        std::vector<uint8_t> format = MonoFormat();
        format[c.offset] = c.value;
        EXPECT_EQ(cAdpcmStream::Open(format.data(), format.size()), nullptr) << c.what;
    }
    // The full record is 50 bytes: 22 up to the coefficients and 7 pairs of 4. Thirty bytes end
    // after the second pair.
    EXPECT_EQ(cAdpcmStream::Open(MonoFormat().data(), 30), nullptr) << "cut record";
}

TEST(Adpcm, BlockWithUnknownCoefficientIsBadData)
{
    const std::vector<uint8_t> format = MonoFormat();
    auto stream = cAdpcmStream::Open(format.data(), format.size());
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> block(256, 0x77);
    // The first byte of a mono block picks the coefficient pair. Seven pairs make 0 to 6 valid, so
    // 7 is the first bad value and 6, used below, the last good one.
    block[0] = 7;
    std::vector<int16_t> out(stream->Size(block.size()) / 2);
    size_t written = 0;
    EXPECT_EQ(stream->Convert(block.data(), block.size(), out.data(), written),
              platform::acm::ACMERR_BADDATA);
    block[0] = 6;
    EXPECT_EQ(stream->Convert(block.data(), 100, out.data(), written), platform::acm::ACM_OK);
    // Of the 100 bytes, 7 are the header, which itself holds two samples; the other 93 give two
    // samples each. That is 188 samples, or 376 bytes.
    EXPECT_EQ(written, 2u * (2 + 2 * 93)) << "a partial block decodes as far as it goes";
}
} // namespace
} // namespace test
