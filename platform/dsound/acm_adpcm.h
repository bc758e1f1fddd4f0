// Stand-in for the audio compression manager's MS-ADPCM codec: a stream opened from a wave
// format record that converts compressed blocks into 16-bit PCM of the same channels and rate.
// The calls keep the manager's shape (open, size query, convert, close) so the driver uses it as
// it would the system codec; the decoding is our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::acm
{
// The MS-ADPCM codec's identity in the codec list.
constexpr int kAdpcmManufacturer = 1;
constexpr int kAdpcmProduct = 33;

// The results the manager's calls answer.
enum eAcmResult
{
    ACM_OK = 0,
    ACMERR_NOTPOSSIBLE = 512,
    ACMERR_BADDATA = 513, // a block names a coefficient pair the format does not have
};

class cAdpcmStream
{
public:
    // The stream for a wave format record (the whole "fmt " chunk); null when it is not a
    // usable MS-ADPCM format (one or two channels, a block that holds its header, a coefficient
    // table inside the record).
    static std::unique_ptr<cAdpcmStream> Open(const uint8_t* format, size_t size);

    int Channels() const { return m_nChannels; }
    int SampleRate() const { return m_nRate; }
    int BlockAlign() const { return m_nBlockAlign; }
    int SamplesPerBlock() const { return m_nSamplesPerBlock; }
    // Bytes of PCM that source bytes of whole and partial blocks decode to at most.
    size_t Size(size_t sourceBytes) const;
    // Decodes source bytes block by block into out (whose size is Size(bytes)); a partial last
    // block decodes as far as it goes. written gets the PCM bytes made.
    eAcmResult Convert(const uint8_t* source, size_t bytes, int16_t* out, size_t& written) const;

private:
    cAdpcmStream() = default;
    // One block of bytes (at least its header) into frames; the frames made or -1.
    int DecodeBlock(const uint8_t* block, size_t bytes, int16_t* out) const;

    int m_nChannels = 0;
    int m_nRate = 0;
    int m_nBlockAlign = 0;
    int m_nSamplesPerBlock = 0;
    std::vector<int16_t> m_coef; // pairs
};
} // namespace platform::acm
