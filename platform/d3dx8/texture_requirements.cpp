// Texture requirements: what the device makes of an asked size, level count and format, and
// textures created to match.
#include "d3dx8/d3dx8.h"

#include "d3d8/format_support.h"
#include "d3d8/pixel_format.h"

#include <algorithm>
#include <climits>

namespace platform
{
namespace
{
constexpr UINT kDefaultEdge = 256;

// Bits of alpha, red, green and blue of the formats offered in place of an unsupported one.
struct tChannelBits
{
    D3DFORMAT format;
    int bits[4];
};

constexpr tChannelBits kCandidates[] = {
    {D3DFMT_A8R8G8B8, {8, 8, 8, 8}}, {D3DFMT_X8R8G8B8, {0, 8, 8, 8}}, {D3DFMT_R8G8B8, {0, 8, 8, 8}},
    {D3DFMT_R5G6B5, {0, 5, 6, 5}},   {D3DFMT_X1R5G5B5, {0, 5, 5, 5}}, {D3DFMT_A1R5G5B5, {1, 5, 5, 5}},
    {D3DFMT_A4R4G4B4, {4, 4, 4, 4}},
};

// How far a candidate is from the wanted channels: lost bits count four times as much as
// surplus ones, and losing alpha altogether counts most.
int Distance(const int (&wanted)[4], const int (&offered)[4])
{
    int distance = wanted[0] > 0 && offered[0] == 0 ? 64 : 0;
    for (int channel = 0; channel < 4; ++channel)
        distance += offered[channel] < wanted[channel] ? 4 * (wanted[channel] - offered[channel])
                                                       : offered[channel] - wanted[channel];
    return distance;
}

// The format itself when the device takes it for the usage, else the nearest candidate it
// takes (formats outside the candidates are matched as A8R8G8B8); D3DFMT_UNKNOWN when none.
D3DFORMAT NearestFormat(DWORD usage, D3DFORMAT format)
{
    if (Succeeded(d3d8::CheckResourceFormat(usage, D3DRTYPE_TEXTURE, format))) return format;
    const tChannelBits* wanted = &kCandidates[0];
    for (const tChannelBits& candidate : kCandidates)
        if (candidate.format == format) wanted = &candidate;
    D3DFORMAT nearest = D3DFMT_UNKNOWN;
    int nearestDistance = INT_MAX;
    for (const tChannelBits& candidate : kCandidates)
    {
        const int distance = Distance(wanted->bits, candidate.bits);
        if (distance < nearestDistance &&
            Succeeded(d3d8::CheckResourceFormat(usage, D3DRTYPE_TEXTURE, candidate.format)))
        {
            nearest = candidate.format;
            nearestDistance = distance;
        }
    }
    return nearest;
}

UINT Asked(const UINT* value, UINT fallback)
{
    return !value || *value == 0 || *value == D3DX_DEFAULT ? fallback : *value;
}
} // namespace

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* levels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool)
{
    D3DCAPS8 caps;
    if (!device || Failed(device->GetDeviceCaps(&caps))) return D3DERR_INVALIDCALL;
    const D3DFORMAT chosen =
        NearestFormat(usage, format && *format != D3DFMT_UNKNOWN ? *format : D3DFMT_A8R8G8B8);
    if (chosen == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;
    const UINT chosenWidth = std::min(Asked(width, kDefaultEdge), UINT(caps.MaxTextureWidth));
    const UINT chosenHeight = std::min(Asked(height, kDefaultEdge), UINT(caps.MaxTextureHeight));
    const UINT fullChain = d3d8::FullChainLevels(chosenWidth, chosenHeight);
    if (width) *width = chosenWidth;
    if (height) *height = chosenHeight;
    if (levels) *levels = std::min(Asked(levels, fullChain), fullChain);
    if (format) *format = chosen;
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture)
{
    const HRESULT result =
        D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, pool);
    if (Failed(result)) return result;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}
} // namespace platform
