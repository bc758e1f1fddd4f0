// Whole-region reads and writes of surfaces.
#include "d3dx8/surface_region.h"

#include <algorithm>

namespace platform::d3dx8
{
// Resolves a surface and rectangle into a region, then moves that region's pixels to and from
// packed buffers. RegionOf has to succeed first, since it sets the surface pointer the reads and
// writes go through. WriteTexels encodes an image into such a buffer and hands it to WriteRegion.
bool RegionOf(IDirect3DSurface8* surface, const tRect* rect, tSurfaceRegion* region)
{
    d3d8::cSurface* implementation = d3d8::Implementation(surface);
    if (implementation->Locked() || !implementation->RegionOf(rect, region->region)) return false;
    region->surface = implementation;
    return true;
}

bool ReadRegion(const tSurfaceRegion& region, std::vector<BYTE>* bytes)
{
    bytes->resize(d3d8::LevelBytes(region.surface->Format(), region.region.width, region.region.height));
    return region.surface->Read(region.region, bytes->data(), region.RowBytes());
}

void WriteRegion(const tSurfaceRegion& region, const BYTE* bytes)
{
    region.surface->Write(region.region, bytes, region.RowBytes());
}

void WriteTexels(const tSurfaceRegion& region, const tArgbImage& image)
{
    std::vector<BYTE> bytes(size_t(region.RowBytes()) * region.region.height);
    EncodeRows(image, region.Format(), bytes.data(), region.RowBytes());
    WriteRegion(region, bytes.data());
}

void ApplyColourKey(D3DCOLOR key, tArgbImage* image)
{
    // The comparison includes alpha: key 0xFF00FF00 clears opaque green but leaves 0x8000FF00
    // alone.
    if (key != 0) std::replace(image->texels.begin(), image->texels.end(), uint32_t(key), 0u);
}
} // namespace platform::d3dx8
