// MS-ADPCM: each block starts with a predictor index, a step and two samples per channel; every
// following nibble (high first, channels alternating) corrects a prediction from the two last
// samples by a multiple of the step, and the step adapts to the nibble.
#include "dsound/acm_adpcm.h"

#include <algorithm>

namespace platform::acm
{
namespace
{
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kLargestStep = INT32_MAX / 768; // the step can grow no further without overflow
constexpr size_t kFormatFields = 18 + 4;      // format record, samples per block, coefficient count

int Word(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

int UWord(const uint8_t* p)
{
    return p[0] | p[1] << 8;
}

struct tChannelState
{
    int coef1, coef2, delta, sample1, sample2;

    int16_t Next(int nibble)
    {
        const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
        // With coefficients within +-32767 and the step bounded no term overflows.
        const int predicted =
            std::clamp((sample1 * coef1 + sample2 * coef2) / 256 + signedNibble * delta, -32768, 32767);
        sample2 = sample1;
        sample1 = predicted;
        delta = std::clamp(kAdaptation[nibble] * delta >> 8, 16, kLargestStep);
        return static_cast<int16_t>(predicted);
    }
};
} // namespace

std::unique_ptr<cAdpcmStream> cAdpcmStream::Open(const uint8_t* format, size_t size)
{
    if (!format || size < kFormatFields || UWord(format) != 2) return nullptr;
    std::unique_ptr<cAdpcmStream> stream(new cAdpcmStream);
    stream->m_nChannels = UWord(format + 2);
    stream->m_nRate = static_cast<int>(UWord(format + 4) | (UWord(format + 6) & 0x7fff) << 16);
    stream->m_nBlockAlign = UWord(format + 12);
    const int extra = UWord(format + 16);
    const int coefficients = UWord(format + 20);
    const int channels = stream->m_nChannels;
    if ((channels != 1 && channels != 2) || stream->m_nRate == 0 || stream->m_nBlockAlign < 7 * channels ||
        coefficients == 0 || extra < 4 + 4 * coefficients || kFormatFields + 4 * coefficients > size)
        return nullptr;
    stream->m_nSamplesPerBlock = 2 + (stream->m_nBlockAlign - 7 * channels) * 2 / channels;
    for (int i = 0; i < 2 * coefficients; ++i)
        stream->m_coef.push_back(
            static_cast<int16_t>(std::max(Word(format + kFormatFields + 2 * i), -32767)));
    return stream;
}

size_t cAdpcmStream::Size(size_t sourceBytes) const
{
    const size_t blocks = (sourceBytes + m_nBlockAlign - 1) / m_nBlockAlign;
    return blocks * m_nSamplesPerBlock * m_nChannels * sizeof(int16_t);
}

int cAdpcmStream::DecodeBlock(const uint8_t* block, size_t bytes, int16_t* out) const
{
    const int channels = m_nChannels;
    tChannelState state[2] = {};
    const int pairs = static_cast<int>(m_coef.size() / 2);
    for (int c = 0; c < channels; ++c)
    {
        const int index = block[c];
        if (index >= pairs) return -1;
        state[c].coef1 = m_coef[2 * index];
        state[c].coef2 = m_coef[2 * index + 1];
        state[c].delta = Word(block + channels + 2 * c);
        state[c].sample1 = Word(block + 3 * channels + 2 * c);
        state[c].sample2 = Word(block + 5 * channels + 2 * c);
    }
    for (int c = 0; c < channels; ++c)
    {
        out[c] = static_cast<int16_t>(state[c].sample2);
        out[channels + c] = static_cast<int16_t>(state[c].sample1);
    }
    const size_t header = 7 * static_cast<size_t>(channels);
    const size_t nibbles = std::min<size_t>(2 * (bytes - header), (m_nSamplesPerBlock - 2) * channels);
    int16_t* next = out + 2 * channels;
    // High nibble first; in stereo the high one is the left channel's, the low one the right's.
    tChannelState& high = state[0];
    tChannelState& low = state[channels - 1];
    for (size_t i = 0; i < nibbles / 2; ++i)
    {
        const uint8_t byte = block[header + i];
        next[2 * i] = high.Next(byte >> 4);
        next[2 * i + 1] = low.Next(byte & 0x0f);
    }
    return 2 + static_cast<int>(nibbles) / channels;
}

eAcmResult cAdpcmStream::Convert(const uint8_t* source, size_t bytes, int16_t* out, size_t& written) const
{
    written = 0;
    const size_t header = 7 * static_cast<size_t>(m_nChannels);
    for (size_t at = 0; at < bytes && bytes - at >= header; at += m_nBlockAlign)
    {
        const size_t blockBytes = std::min<size_t>(m_nBlockAlign, bytes - at);
        const int frames = DecodeBlock(source + at, blockBytes, out + written / sizeof(int16_t));
        if (frames < 0) return ACMERR_BADDATA;
        written += static_cast<size_t>(frames) * m_nChannels * sizeof(int16_t);
    }
    return ACM_OK;
}
} // namespace platform::acm
