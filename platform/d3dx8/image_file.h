// An image file in memory decoded into the levels a texture is filled from: DDS keeps its own
// format and chain, TGA decodes to one A8R8G8B8 level.
#pragma once

#include "d3dx8/d3dx8.h"

#include <vector>

namespace platform::d3dx8
{
struct tImageFile
{
    D3DXIMAGE_INFO info{};
    std::vector<std::vector<BYTE>> levels; // tightly packed, level 0 first; 2-D images only
};

// False after a log line when the data is no image this library reads.
bool ReadImageFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image);
} // namespace platform::d3dx8
