// Writes small baseline JPEG files for the image-loading tests and the JPEG fuzz target: every
// 8x8 block is flat (a DC coefficient and an end-of-block code), quantisation is 1 throughout and
// each component is sampled at full size, so a decoder must give back each block's levels
// exactly (grey) or through only the YCbCr conversion (colour). Header-only, so that the fuzz
// target shares it.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <array>
#include <cstdint>
#include <vector>

namespace test
{
// One block's levels: Y only for grey images, else Y, Cb, Cr.
using tJpegBlock = std::array<int, 3>;

namespace jpeg_detail
{
using platform::BYTE;

class cBitWriter
{
public:
    explicit cBitWriter(std::vector<BYTE>& bytes) : m_bytes(bytes) {}
    void Put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            m_byte = BYTE(m_byte << 1 | (bits >> i & 1));
            if (++m_count == 8) Flush();
        }
    }
    // Pads the last byte with ones.
    void Finish()
    {
        while (m_count != 0)
            Put(1, 1);
    }

private:
    void Flush()
    {
        m_bytes.push_back(m_byte);
        if (m_byte == 0xFF) m_bytes.push_back(0); // stuffing
        m_byte = 0;
        m_count = 0;
    }
    std::vector<BYTE>& m_bytes;
    BYTE m_byte = 0;
    int m_count = 0;
};

inline void Segment(std::vector<BYTE>& bytes, BYTE marker, const std::vector<BYTE>& body)
{
    bytes.insert(bytes.end(), {0xFF, marker, BYTE((body.size() + 2) >> 8), BYTE(body.size() + 2)});
    bytes.insert(bytes.end(), body.begin(), body.end());
}

// A DC difference: its size category as a 4-bit code (the DC table gives categories 0-11
// four-bit codes equal to their value), then the category's bits of the value.
inline void PutDc(cBitWriter& writer, int difference)
{
    int category = 0;
    for (int magnitude = difference < 0 ? -difference : difference; magnitude; magnitude >>= 1)
        ++category;
    writer.Put(uint32_t(category), 4);
    if (category)
        writer.Put(uint32_t(difference < 0 ? difference - 1 : difference) & ((1u << category) - 1), category);
}
} // namespace jpeg_detail

// blocks: blocksWide x blocksHigh levels in row order; components 1 (grey) or 3 (YCbCr).
inline std::vector<platform::BYTE> EncodeJpeg(int blocksWide, int blocksHigh, int components,
                                              const std::vector<tJpegBlock>& blocks)
{
    using namespace jpeg_detail;
    std::vector<BYTE> bytes = {0xFF, 0xD8};
    std::vector<BYTE> quantisation(65, 1);
    quantisation[0] = 0;
    Segment(bytes, 0xDB, quantisation);
    const int width = blocksWide * 8, height = blocksHigh * 8;
    std::vector<BYTE> frame = {8,           BYTE(height >> 8), BYTE(height), BYTE(width >> 8),
                               BYTE(width), BYTE(components)};
    for (int c = 0; c < components; ++c)
        frame.insert(frame.end(), {BYTE(c + 1), 0x11, 0});
    Segment(bytes, 0xC0, frame);
    std::vector<BYTE> dcTable(17, 0);
    dcTable[4] = 12; // twelve codes of four bits
    for (int symbol = 0; symbol < 12; ++symbol)
        dcTable.push_back(BYTE(symbol));
    Segment(bytes, 0xC4, dcTable);
    std::vector<BYTE> acTable(17, 0);
    acTable[0] = 0x10;
    acTable[1] = 1; // one code of one bit: end of block
    acTable.push_back(0);
    Segment(bytes, 0xC4, acTable);
    std::vector<BYTE> scan = {BYTE(components)};
    for (int c = 0; c < components; ++c)
        scan.insert(scan.end(), {BYTE(c + 1), 0});
    scan.insert(scan.end(), {0, 63, 0});
    Segment(bytes, 0xDA, scan);
    cBitWriter writer(bytes);
    int previous[3] = {0, 0, 0};
    for (const tJpegBlock& block : blocks)
        for (int c = 0; c < components; ++c)
        {
            const int dc = (block[c] - 128) * 8;
            PutDc(writer, dc - previous[c]);
            previous[c] = dc;
            writer.Put(0, 1);
        }
    writer.Finish();
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}
} // namespace test
