// Fills the levels of one face of a texture from an image file, level 0 first. A level the file
// stores at that size in that format is copied; any other is converted from the stored level of
// its size or box-filtered from the level written before it.
#pragma once

#include "d3dx8/image_file.h"
#include "d3dx8/pixel_codec.h"

namespace platform::d3dx8
{
class cChainFiller
{
public:
    cChainFiller(const tImageFile& image, UINT face, D3DCOLOR colourKey);

    // Writes the next level into the surface; false after a log line when the image cannot be
    // brought to its format.
    bool Fill(IDirect3DSurface8* level);

private:
    // The stored level of that size as texels, colour-keyed.
    tArgbImage Decode(const std::vector<BYTE>& stored, UINT width, UINT height) const;

    const tImageFile& m_image;
    UINT m_face;
    D3DCOLOR m_colourKey;
    bool m_first = true;
    tArgbImage m_previous; // the last level written, as texels; empty for compressed images
};
} // namespace platform::d3dx8
