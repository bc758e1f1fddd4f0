// Writes BMP files for the image-loading tests and the BMP fuzz target: a 40-byte info header,
// a palette built from the image's colours for 8-bit files, and rows padded to four bytes,
// bottom-up or top-down. Header-only, so that the fuzz target shares it.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace test
{
struct tBmpLayout
{
    platform::UINT bits; // 8, 24 or 32
    bool topDown = false;
};

namespace bmp_detail
{
inline void Put(std::vector<platform::BYTE>& bytes, size_t at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = platform::BYTE(value >> (8 * i));
}
} // namespace bmp_detail

// texels are A8R8G8B8, rows top first; an 8-bit file's palette holds each distinct colour once
// (at most 256), alpha dropped.
inline std::vector<platform::BYTE> EncodeBmp(const std::vector<uint32_t>& texels, platform::UINT width,
                                             platform::UINT height, const tBmpLayout& layout)
{
    using bmp_detail::Put;
    std::vector<uint32_t> palette;
    if (layout.bits == 8)
        for (uint32_t texel : texels)
            if (std::find(palette.begin(), palette.end(), texel & 0xFFFFFF) == palette.end())
                palette.push_back(texel & 0xFFFFFF);
    const size_t pixelOffset = 54 + palette.size() * 4;
    const size_t stride = (size_t(width) * layout.bits / 8 + 3) / 4 * 4;
    std::vector<platform::BYTE> bytes(pixelOffset + stride * height);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put(bytes, 2, uint32_t(bytes.size()), 4);
    Put(bytes, 10, uint32_t(pixelOffset), 4);
    Put(bytes, 14, 40, 4);
    Put(bytes, 18, width, 4);
    Put(bytes, 22, layout.topDown ? uint32_t(-int32_t(height)) : height, 4);
    Put(bytes, 26, 1, 2);
    Put(bytes, 28, layout.bits, 2);
    Put(bytes, 46, uint32_t(palette.size()), 4);
    for (size_t i = 0; i < palette.size(); ++i)
        Put(bytes, 54 + i * 4, palette[i], 4);
    for (platform::UINT y = 0; y < height; ++y)
    {
        const size_t row = pixelOffset + (layout.topDown ? y : height - 1 - y) * stride;
        for (platform::UINT x = 0; x < width; ++x)
        {
            const uint32_t texel = texels[size_t(y) * width + x];
            if (layout.bits == 8)
                bytes[row + x] = platform::BYTE(std::find(palette.begin(), palette.end(), texel & 0xFFFFFF) -
                                                palette.begin());
            else
                Put(bytes, row + size_t(x) * layout.bits / 8, texel, int(layout.bits / 8));
        }
    }
    return bytes;
}
} // namespace test
