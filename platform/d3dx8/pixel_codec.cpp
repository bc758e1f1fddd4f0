// Every convertible format is little-endian pixels of up to four bytes with one bit mask per
// channel, so one pair of mask-driven loops serves them all.
#include "d3dx8/pixel_codec.h"

#include <bit>
#include <cstddef>

namespace platform::d3dx8
{
namespace
{
struct tChannelMasks
{
    D3DFORMAT format;
    UINT bytes;
    DWORD alpha, red, green, blue; // alpha 0: no alpha channel
};

constexpr tChannelMasks kLayouts[] = {
    {D3DFMT_A8R8G8B8, 4, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_X8R8G8B8, 4, 0, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_R8G8B8, 3, 0, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_R5G6B5, 2, 0, 0xF800, 0x7E0, 0x1F},
    {D3DFMT_X1R5G5B5, 2, 0, 0x7C00, 0x3E0, 0x1F},
    {D3DFMT_A1R5G5B5, 2, 0x8000, 0x7C00, 0x3E0, 0x1F},
    {D3DFMT_A4R4G4B4, 2, 0xF000, 0xF00, 0xF0, 0xF},
};

const tChannelMasks* FindLayout(D3DFORMAT format)
{
    for (const tChannelMasks& layout : kLayouts)
        if (layout.format == format) return &layout;
    return nullptr;
}

// A channel's bits widened to 0-255, rounding to the nearest value.
uint32_t Widen(DWORD pixel, DWORD mask)
{
    const DWORD maximum = mask >> std::countr_zero(mask);
    return (((pixel & mask) >> std::countr_zero(mask)) * 255 + maximum / 2) / maximum;
}

// An 8-bit value narrowed into a channel's bits, rounding to the nearest value.
DWORD Narrow(uint32_t value, DWORD mask)
{
    const DWORD maximum = mask >> std::countr_zero(mask);
    return ((value * maximum + 127) / 255) << std::countr_zero(mask);
}
} // namespace

bool IsConvertible(D3DFORMAT format)
{
    return FindLayout(format) != nullptr;
}

tArgbImage DecodeRows(D3DFORMAT format, const BYTE* rows, UINT pitch, UINT width, UINT height)
{
    const tChannelMasks& layout = *FindLayout(format);
    tArgbImage image{width, height, std::vector<uint32_t>(size_t(width) * height)};
    uint32_t* texel = image.texels.data();
    for (UINT y = 0; y < height; ++y)
        for (const BYTE *pixel = rows + size_t(y) * pitch, *end = pixel + width * layout.bytes; pixel < end;
             pixel += layout.bytes)
        {
            DWORD value = 0;
            for (UINT i = 0; i < layout.bytes; ++i)
                value |= DWORD(pixel[i]) << (8 * i);
            const uint32_t alpha = layout.alpha ? Widen(value, layout.alpha) : 0xFF;
            *texel++ = alpha << 24 | Widen(value, layout.red) << 16 | Widen(value, layout.green) << 8 |
                       Widen(value, layout.blue);
        }
    return image;
}

void EncodeRows(const tArgbImage& image, D3DFORMAT format, BYTE* rows, UINT pitch)
{
    const tChannelMasks& layout = *FindLayout(format);
    // Unused X bits are written set, as an opaque alpha would be.
    const DWORD unused = ~(layout.alpha | layout.red | layout.green | layout.blue);
    const uint32_t* texel = image.texels.data();
    for (UINT y = 0; y < image.height; ++y)
    {
        BYTE* pixel = rows + size_t(y) * pitch;
        for (UINT x = 0; x < image.width; ++x, ++texel)
        {
            const DWORD value = (layout.alpha ? Narrow(*texel >> 24, layout.alpha) : unused) |
                                Narrow(*texel >> 16 & 0xFF, layout.red) |
                                Narrow(*texel >> 8 & 0xFF, layout.green) | Narrow(*texel & 0xFF, layout.blue);
            for (UINT i = 0; i < layout.bytes; ++i)
                *pixel++ = BYTE(value >> (8 * i));
        }
    }
}
} // namespace platform::d3dx8
