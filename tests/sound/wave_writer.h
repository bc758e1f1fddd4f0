// Wave files made by the tests: PCM tones and hand-built RIFF layouts for the reader's checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
// value as bytes little-endian bytes.
std::string LittleEndian(uint32_t value, int bytes);
// One RIFF chunk: id, size as stored (the content's size unless given), content, pad to even.
std::string WaveChunk(const std::string& id, const std::string& content, int64_t storedSize = -1);
// "fmt " content of a PCM format.
std::string PcmFormat(int channels, int rate, int bits);
// "fmt " content of MS-ADPCM with the seven standard coefficient pairs.
std::string AdpcmFormat(int channels, int rate, int blockAlign);
// A RIFF "WAVE" file of the chunks given in order.
std::string RiffWave(const std::vector<std::string>& chunks);
// 16-bit samples as bytes.
std::string SampleBytes(const std::vector<int16_t>& samples);
// A sine of the frequency and peak, interleaved over channels (all alike).
std::vector<int16_t> Sine(double hertz, int rate, int frames, double peak, int channels = 1);
// A whole 16-bit PCM wave file of the samples.
std::string PcmWave(const std::vector<int16_t>& samples, int rate, int channels = 1);
} // namespace test
