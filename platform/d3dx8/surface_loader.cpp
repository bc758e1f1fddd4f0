// Surface-to-surface copies with conversion and box filtering.
#include "d3dx8/d3dx8.h"

#include "d3dx8/box_filter.h"
#include "d3dx8/surface_region.h"
#include "quorblet/debug_system.h"

namespace platform
{
// Copies one surface rectangle into another through system memory. Both rectangles are resolved
// first and the source is read into a packed buffer. Equal sizes and formats without a colour key
// are written straight back out; otherwise the pixels are decoded to ARGB, keyed, resized if
// needed and encoded for the destination.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destination, const PALETTEENTRY* destinationPalette,
                                   const tRect* destinationRect, IDirect3DSurface8* source,
                                   const PALETTEENTRY* sourcePalette, const tRect* sourceRect, DWORD filter,
                                   D3DCOLOR colourKey)
{
    d3dx8::tSurfaceRegion from, to;
    if (!destination || !source || !d3dx8::RegionOf(source, sourceRect, &from) ||
        !d3dx8::RegionOf(destination, destinationRect, &to))
        return D3DERR_INVALIDCALL;
    std::vector<BYTE> pixels;
    // The source is read in full before anything is written, so overlapping rectangles of one
    // surface do not disturb each other.
    if (!d3dx8::ReadRegion(from, &pixels)) return D3DERR_INVALIDCALL;
    const bool sameSize = from.region.width == to.region.width && from.region.height == to.region.height;
    // This is also the only route for formats that IsConvertible rejects, such as a same-size copy
    // between equal formats.
    if (sameSize && from.Format() == to.Format() && colourKey == 0)
    {
        d3dx8::WriteRegion(to, pixels.data());
        return D3D_OK;
    }
    if (!d3dx8::IsConvertible(from.Format()) || !d3dx8::IsConvertible(to.Format()))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL,
                                "Surface of format 0x%X cannot be copied into format 0x%X\n",
                                unsigned(from.Format()), unsigned(to.Format()));
        return D3DERR_INVALIDCALL;
    }
    d3dx8::tArgbImage texels = d3dx8::DecodeRows(from.Format(), pixels.data(), from.RowBytes(),
                                                 from.region.width, from.region.height);
    // Keying precedes filtering, because averaged texels would no longer equal the key.
    d3dx8::ApplyColourKey(colourKey, &texels);
    if (!sameSize) texels = d3dx8::BoxFilter(texels, to.region.width, to.region.height);
    d3dx8::WriteTexels(to, texels);
    return D3D_OK;
}
} // namespace platform
