// BMP files held in memory: uncompressed 8-bit palettised, 24-bit and 32-bit images, bottom-up
// or top-down. Every header field is checked before a size is trusted.
#pragma once

#include "d3dx8/pixel_codec.h"

#include <cstddef>

namespace platform::d3dx8
{
// The image as texels and the format the file stores: R8G8B8 for 24 bits, A8R8G8B8 for 32
// bits with an alpha mask, X8R8G8B8 for other 32-bit and for palettised files.
struct tBmpImage
{
    tArgbImage image;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// True when the data starts with the BMP signature.
bool IsBmp(const BYTE* data, size_t size);

// False after a line on channel 0 naming the file when the data is short, malformed or of a
// kind this reader does not decode.
bool ReadBmp(const BYTE* data, size_t size, const char* name, tBmpImage* bmp);
} // namespace platform::d3dx8
