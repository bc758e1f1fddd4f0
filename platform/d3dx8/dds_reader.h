// DDS files held in memory: the header is checked field by field before any size is trusted, and a
// parsed image points into the caller's bytes (which must outlive it). 2-D textures and complete
// cube maps, with mip chains, in DXT1/3/5 and the uncompressed RGB layouts the device stores.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <cstddef>

namespace platform::d3dx8
{
struct tDdsImage
{
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0;
    UINT height = 0;
    UINT levels = 0;
    bool cube = false;
    const BYTE* pixels = nullptr; // level 0 of face 0; faces follow one another, levels within each
    size_t faceBytes = 0;
};

// False after a line on channel 0 naming the file when the data is short, malformed or of a
// kind the device cannot hold.
bool ReadDds(const BYTE* data, size_t size, const char* name, tDdsImage* image);

// The tightly packed bytes of one level of one face.
const BYTE* DdsLevel(const tDdsImage& image, UINT face, UINT level);
} // namespace platform::d3dx8
