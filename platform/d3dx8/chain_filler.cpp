// Level-by-level filling of a texture face.
#include "d3dx8/chain_filler.h"

#include "d3d8/pixel_format.h"
#include "d3dx8/box_filter.h"
#include "d3dx8/surface_region.h"
#include "quorblet/debug_system.h"

#include <utility>

namespace platform::d3dx8
{
// Writes one texture level per Fill call and keeps its texels in m_previous, from which the next
// level can be filtered. Calls must therefore run from the largest level down on one object. The
// image is held by reference and must outlive the filler.
cChainFiller::cChainFiller(const tImageFile& image, UINT face, D3DCOLOR colourKey)
    : m_image(image), m_face(face), m_colourKey(colourKey)
{
}

// Takes rows packed without padding, in a format IsConvertible accepts. Keying happens here,
// before any filtering, so filtered levels inherit it.
tArgbImage cChainFiller::Decode(const std::vector<BYTE>& stored, UINT width, UINT height) const
{
    const UINT pitch = d3d8::RowBytes(*d3d8::FindFormat(m_image.pixelFormat), width);
    tArgbImage texels = DecodeRows(m_image.pixelFormat, stored.data(), pitch, width, height);
    ApplyColourKey(m_colourKey, &texels);
    return texels;
}

bool cChainFiller::Fill(IDirect3DSurface8* level)
{
    tSurfaceRegion region;
    if (!RegionOf(level, nullptr, &region)) return false;
    const UINT width = region.region.width, height = region.region.height;
    const std::vector<BYTE>* stored = m_image.Find(m_face, width, height);
    const bool convertible = IsConvertible(m_image.pixelFormat);
    const bool first = std::exchange(m_first, false);
    // A raw copy would bypass the colour key, so it needs a key of 0.
    if (stored && region.Format() == m_image.pixelFormat && m_colourKey == 0)
    {
        WriteRegion(region, stored->data());
        // Decoded although already written, since the next level may not be stored in the file.
        if (convertible) m_previous = Decode(*stored, width, height);
        return true;
    }
    if (!convertible || !IsConvertible(region.Format()))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL,
                                "Image of format 0x%X cannot be made a %ux%u level of format 0x%X\n",
                                unsigned(m_image.pixelFormat), width, height, unsigned(region.Format()));
        return false;
    }
    // With no stored level of this size, the first call filters the face's largest surface.
    // Surfaces lie face by face: with 5 levels, face 2 starts at index 10.
    if (stored)
        m_previous = Decode(*stored, width, height);
    else if (first)
        m_previous = BoxFilter(Decode(m_image.surfaces[size_t(m_face) * m_image.info.MipLevels],
                                      m_image.info.Width, m_image.info.Height),
                               width, height);
    else
        m_previous = BoxFilter(m_previous, width, height);
    WriteTexels(region, m_previous);
    return true;
}
} // namespace platform::d3dx8
