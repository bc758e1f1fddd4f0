// Writes DDS files for the image-loading tests and the DDS fuzz target: a header for the given
// format (four-cc or RGB masks) followed by caller-supplied surface bytes. Header-only, so that
// the fuzz target shares it.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <vector>

namespace test
{
struct tDdsLayout
{
    platform::UINT width;
    platform::UINT height;
    platform::UINT mipCount; // 0 leaves the mip count flag clear
    platform::D3DFORMAT format;
    bool cube = false;
};

namespace dds_detail
{
using namespace platform;

inline void PutWord(std::vector<BYTE>& bytes, size_t at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = BYTE(value >> (8 * i));
}

struct tMasks
{
    D3DFORMAT format;
    DWORD bits, red, green, blue, alpha;
};

constexpr tMasks kMasks[] = {
    {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000},
};
} // namespace dds_detail

inline std::vector<platform::BYTE> EncodeDds(const tDdsLayout& layout,
                                             const std::vector<platform::BYTE>& surfaces)
{
    using namespace dds_detail;
    std::vector<BYTE> bytes(128);
    PutWord(bytes, 0, MakeFourCC('D', 'D', 'S', ' '));
    PutWord(bytes, 4, 124);
    PutWord(bytes, 8, 0x1007 | (layout.mipCount ? 0x20000 : 0));
    PutWord(bytes, 12, layout.height);
    PutWord(bytes, 16, layout.width);
    PutWord(bytes, 28, layout.mipCount);
    PutWord(bytes, 76, 32);
    if (layout.format == D3DFMT_DXT1 || layout.format == D3DFMT_DXT3 || layout.format == D3DFMT_DXT5)
    {
        PutWord(bytes, 80, 0x4);
        PutWord(bytes, 84, layout.format);
    }
    for (const tMasks& masks : kMasks)
        if (masks.format == layout.format)
        {
            PutWord(bytes, 80, 0x40 | (masks.alpha ? 0x1 : 0));
            PutWord(bytes, 88, masks.bits);
            PutWord(bytes, 92, masks.red);
            PutWord(bytes, 96, masks.green);
            PutWord(bytes, 100, masks.blue);
            PutWord(bytes, 104, masks.alpha);
        }
    PutWord(bytes, 108, 0x1000);
    PutWord(bytes, 112, layout.cube ? 0xFE00 : 0);
    bytes.insert(bytes.end(), surfaces.begin(), surfaces.end());
    return bytes;
}
} // namespace test
