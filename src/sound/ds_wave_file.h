// RIFF wave files as the driver reads them: the header walk (format record, data size and where
// the samples start) and the whole file with its samples. Every size is checked against the
// file before it is trusted; a refused file answers a data size of 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cFile;

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatAdpcm = 2;
constexpr uint16_t kWaveFormatXbox = 105;

// The format record exactly as the "fmt " chunk holds it, with readers of its common fields.
struct tWaveFormat
{
    std::vector<uint8_t> bytes;

    bool Empty() const { return bytes.empty(); }
    uint16_t Tag() const { return Word(0); }
    uint16_t Channels() const { return Word(2); }
    uint32_t SampleRate() const { return Word(4) | static_cast<uint32_t>(Word(6)) << 16; }
    uint32_t AvgBytesPerSec() const { return Word(8) | static_cast<uint32_t>(Word(10)) << 16; }
    uint16_t BlockAlign() const { return Word(12); }
    uint16_t BitsPerSample() const { return Word(14); }
    // A little-endian 16-bit field; 0 past the end of the record.
    uint16_t Word(size_t offset) const
    {
        return offset + 2 <= bytes.size() ? static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8) : 0;
    }
};

struct tWaveHeader
{
    uint32_t dataSize = 0;
    int64_t dataOffset = 0;
    tWaveFormat format;
};

// Header walk up to the "data" chunk, logging unknown chunks and the foreign format. The data size
// (0 for a bad or short file; also 0 when no "data" chunk was found).
uint32_t ReadWaveHeader(cFile* file, const char* name, tWaveHeader& header);
// The whole walk, reading the samples of "data" and going on to the end; the data size or 0.
uint32_t ReadWholeWave(cFile* file, const char* name, tWaveHeader& header, std::vector<uint8_t>& data);

// What a wave sound can play (8- or 16-bit PCM) and what a stream can decode (MS-ADPCM); each
// logs why it refuses.
bool IsPlayablePcm(const tWaveFormat& format, const char* name);
