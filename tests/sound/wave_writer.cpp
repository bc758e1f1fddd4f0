/*
 * Builds wave files in memory as byte strings, from the inside out: a format and sample bytes
 * become chunks, and the chunks are joined under a RIFF header. Numbers pass through LittleEndian,
 * so the result does not depend on the host's byte order. Sizes are written as given, which lets a
 * test build a chunk that lies about its length.
 */
#include "wave_writer.h"

#include <cmath>

namespace test
{
// Lowest byte first; higher bytes that do not fit are dropped. 0x1234 in 2 bytes gives 34 12.
std::string LittleEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
    return out;
}

namespace
{
std::string Le(uint32_t value, int bytes)
{
    return LittleEndian(value, bytes);
}
} // namespace

std::string WaveChunk(const std::string& id, const std::string& content, int64_t storedSize)
{
    const auto size =
        static_cast<uint32_t>(storedSize < 0 ? static_cast<int64_t>(content.size()) : storedSize);
    // The pad byte is not counted in the stored size: 3 bytes of content store a 3 but take up 12
    // bytes with the header.
    return id + Le(size, 4) + content + (content.size() % 2 ? std::string(1, '\0') : std::string());
}

std::string PcmFormat(int channels, int rate, int bits)
{
    const int align = channels * bits / 8;
    return Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2);
}

std::string AdpcmFormat(int channels, int rate, int blockAlign)
{
    // Each channel has a 7-byte block header that already holds two samples, and each further byte
    // holds two more. Mono with blocks of 256 gives 2 + 249 * 2 = 500.
    const int samplesPerBlock = 2 + (blockAlign - 7 * channels) * 2 / channels;
    std::string format = Le(2, 2) + Le(channels, 2) + Le(rate, 4) +
                         Le(rate * blockAlign / samplesPerBlock, 4) + Le(blockAlign, 2) + Le(4, 2) +
                         Le(32, 2) + Le(samplesPerBlock, 2) + Le(7, 2);
    for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
        format += Le(static_cast<uint16_t>(c), 2);
    return format;
}

std::string RiffWave(const std::vector<std::string>& chunks)
{
    std::string body = "WAVE";
    for (const std::string& chunk : chunks)
        body += chunk;
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

std::string SampleBytes(const std::vector<int16_t>& samples)
{
    std::string out;
    for (int16_t s : samples)
        out += Le(static_cast<uint16_t>(s), 2);
    return out;
}

std::vector<int16_t> Sine(double hertz, int rate, int frames, double peak, int channels)
{
    std::vector<int16_t> out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * hertz * i / rate))));
    return out;
}

std::string PcmWave(const std::vector<int16_t>& samples, int rate, int channels)
{
    return RiffWave(
        {WaveChunk("fmt ", PcmFormat(channels, rate, 16)), WaveChunk("data", SampleBytes(samples))});
}
} // namespace test
