// Images as 32-bit A8R8G8B8 texels, and the conversion of rows between that and the
// uncompressed colour formats a texture stores. Compressed and bump formats have no conversion:
// they are only ever copied as they are.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::d3dx8
{
struct tArgbImage
{
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> texels; // rows top first, 0xAARRGGBB
};

// True for the colour formats DecodeRows and EncodeRows handle.
bool IsConvertible(D3DFORMAT format);

// Rows of width x height pixels in format, each pitch bytes from the last, as A8R8G8B8; formats
// without alpha read as opaque.
tArgbImage DecodeRows(D3DFORMAT format, const BYTE* rows, UINT pitch, UINT width, UINT height);

// The image's texels written as rows in format, each pitch bytes from the last.
void EncodeRows(const tArgbImage& image, D3DFORMAT format, BYTE* rows, UINT pitch);
} // namespace platform::d3dx8
