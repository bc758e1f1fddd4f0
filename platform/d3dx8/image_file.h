// An image file in memory read into the surfaces a texture is filled from: DDS keeps its own
// format, faces and chain; BMP, JPEG and TGA decode to one A8R8G8B8 level.
#pragma once

#include "d3dx8/d3dx8.h"

#include <vector>

namespace platform::d3dx8
{
struct tImageFile
{
    D3DXIMAGE_INFO info{};
    D3DFORMAT pixelFormat = D3DFMT_UNKNOWN;  // the layout of the surfaces; info.Format is the file's
    std::vector<std::vector<BYTE>> surfaces; // tightly packed, face by face, level 0 first in each

    UINT Faces() const { return info.ResourceType == D3DRTYPE_CUBETEXTURE ? 6 : 1; }
    // The stored level of that face with that size, or null.
    const std::vector<BYTE>* Find(UINT face, UINT width, UINT height) const;
};

// False after a log line when the data is no image this library reads. Without wantPixels only
// the information is filled.
bool ReadImageFile(const BYTE* data, size_t size, bool wantPixels, tImageFile* image);
} // namespace platform::d3dx8
