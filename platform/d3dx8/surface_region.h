// A rectangle of a surface read or written whole, below the lock interface: the library reads
// render targets and fills default-pool textures, which Direct3D lets it do and locks do not.
#pragma once

#include "d3d8/surface.h"
#include "d3dx8/pixel_codec.h"

namespace platform::d3dx8
{
struct tSurfaceRegion
{
    d3d8::cSurface* surface = nullptr;
    d3d8::tRegion region{};

    D3DFORMAT Format() const { return surface->Desc().format; }
    // Bytes of one tightly packed row of the region.
    UINT RowBytes() const { return d3d8::RowBytes(surface->Format(), region.width); }
};

// False when the surface is locked or the rectangle (null: the whole surface) does not fit it.
bool RegionOf(IDirect3DSurface8* surface, const tRect* rect, tSurfaceRegion* region);

// The region's pixels, tightly packed in its format; false when they cannot be read back.
bool ReadRegion(const tSurfaceRegion& region, std::vector<BYTE>* bytes);
// Writes tightly packed pixels in the region's format.
void WriteRegion(const tSurfaceRegion& region, const BYTE* bytes);
// Writes texels of the region's size converted to its (convertible) format.
void WriteTexels(const tSurfaceRegion& region, const tArgbImage& image);

// Turns every texel equal to the key transparent black; a key of 0 changes nothing.
void ApplyColourKey(D3DCOLOR key, tArgbImage* image);
} // namespace platform::d3dx8
