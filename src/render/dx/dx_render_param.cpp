// GetDXRenderParam: the device parameters of a configuration, with every surface and texture
// format chosen among what the adapter accepts with the chosen display format.
#include "quorblet/render_params.h"
#include "render/dx/dx_format_checks.h"
#include "render/dx/dx_settings.h"
#include "render/dx/dx_tables.h"
#include "render/interface/render_dx_entry.h"

#include <algorithm>

using namespace platform;

namespace
{
// Configuration word -> parameter word, copied as they are.
constexpr int kCopiedWords[][2] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {5, 5},   {9, 22},  {10, 23},
                                   {10, 24}, {12, 25}, {13, 26}, {14, 27}, {17, 28}, {20, 29}, {21, 30}};

// The other channel widths are only there because GetXARGB reports them together.
int AlphaBits(_tRenderPixelFormat format)
{
    int x, a, r, g, b;
    GetXARGB(format, x, a, r, g, b);
    return a;
}

// Both members stay PF_NONE when no candidate passes, and callers test for that before they use a
// format.
struct tColourPair
{
    _tRenderPixelFormat alpha = PF_NONE;  // the first with the most alpha bits
    _tRenderPixelFormat opaque = PF_NONE; // the first without alpha
};

// Walks g_DXTextureCandidates once, so the order of that table decides between equals. A bits
// value of 0 accepts formats of any size. Usage 0 asks for plain textures and
// D3DUSAGE_RENDERTARGET for targets.
tColourPair ChooseColours(const cDXFormatChecker& check, int bits, DWORD usage, D3DRESOURCETYPE type)
{
    tColourPair pair;
    for (_tRenderPixelFormat format : g_DXTextureCandidates)
    {
        if ((bits && GetBpp(format) != bits) || !check.Usable(format, usage, type)) continue;
        const int alpha = AlphaBits(format);
        // The comparison is strict, so an earlier candidate wins a tie. With usable candidates of
        // 1, 8, 4 and 8 alpha bits in that order, the pair moves from the 1-bit format to the
        // first 8-bit one and stays there.
        if (alpha > 0 && alpha > AlphaBits(pair.alpha)) pair.alpha = format;
        if (alpha == 0 && !pair.opaque) pair.opaque = format;
    }
    return pair;
}

// Kept apart from 0, so a configured depth of 0 bits is compared like another number and does not
// mean any size, unlike the bits of ChooseColours.
constexpr int kAnyBits = -1;

// Returns the first candidate of the wanted size that the checker accepts together with this
// colour format, or PF_NONE. Depth and colour are tested as a pair, so a result holds only for the
// colour format passed in.
_tRenderPixelFormat ChooseDepth(const cDXFormatChecker& check, int bits, _tRenderPixelFormat colour)
{
    for (_tRenderPixelFormat depth : g_DXDepthCandidates)
        if ((bits == kAnyBits || GetBpp(depth) == bits) && check.UsableDepth(depth, colour)) return depth;
    return PF_NONE;
}

// A depth format of the configured bits for a colour format, else of any bits.
_tRenderPixelFormat ChooseTargetDepth(const cDXFormatChecker& check, int bits, _tRenderPixelFormat colour)
{
    // Without a colour format there is no target to pair a depth buffer with, so both searches are
    // skipped.
    if (!colour) return PF_NONE;
    const _tRenderPixelFormat depth = ChooseDepth(check, bits, colour);
    return depth ? depth : ChooseDepth(check, kAnyBits, colour);
}

// Render-target colour formats (alpha searched again at any depth) with their depth formats.
void ChooseTargets(const cDXFormatChecker& check, const tRenderCfg& cfg, D3DRESOURCETYPE type, int32_t& alpha,
                   int32_t& alphaDepth, int32_t& opaque, int32_t& opaqueDepth)
{
    const int bits = cfg.word[RCFG_TEXTURE_BPP];
    tColourPair pair = ChooseColours(check, bits, D3DUSAGE_RENDERTARGET, type);
    // The second search passes 0 bits. If 16 is configured and the only usable alpha target has 32
    // bits, the first search leaves alpha at PF_NONE and this one finds the 32-bit format.
    if (!pair.alpha) pair.alpha = ChooseColours(check, 0, D3DUSAGE_RENDERTARGET, type).alpha;
    // Runs after the wider alpha search so that the opaque target can borrow its result. The
    // reverse does not happen: with only opaque formats usable, alpha and its depth stay PF_NONE.
    if (!pair.opaque) pair.opaque = pair.alpha;
    alpha = pair.alpha;
    opaque = pair.opaque;
    opaqueDepth = ChooseTargetDepth(check, cfg.word[RCFG_ZBUFFER_BPP], pair.opaque);
    alphaDepth = ChooseTargetDepth(check, cfg.word[RCFG_ZBUFFER_BPP], pair.alpha);
}

// Each filter stays only when the cube-texture filters support it, else drops one step.
int LowerFilter(int filter, DWORD caps)
{
    // All the bits asked for must be present; a partial match counts as unsupported.
    auto has = [caps](DWORD bits) { return (caps & bits) == bits; };
    if (filter == RENDER_FILTER_ANISOTROPIC &&
        !has(D3DPTFILTERCAPS_MAGFANISOTROPIC | D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFLINEAR))
        filter = RENDER_FILTER_TRILINEAR;
    // The tests run from the highest filter down, so one call can drop several steps. With linear
    // min and mag but only point mip support, anisotropic becomes trilinear here and then
    // bilinear, which passes the last test. Point is the floor and is not tested.
    if (filter == RENDER_FILTER_TRILINEAR &&
        !has(D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFLINEAR))
        filter = RENDER_FILTER_BILINEAR;
    if (filter == RENDER_FILTER_BILINEAR &&
        !has(D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT))
        filter = RENDER_FILTER_POINT;
    return filter;
}

// Display format and refresh rate; the display format, and the back buffer when A8R8G8B8 is taken.
_tRenderPixelFormat ChooseDisplay(IDirect3D8* d3d, const tRenderCfg& cfg, tRenderParam& params,
                                  _tRenderPixelFormat desktopFormat, const tRenderItemValue& desktopMode)
{
    const UINT adapter = UINT(params.word[RPARAM_ADAPTER]);
    // A window shares the desktop's format and cannot be larger than the desktop mode. Direct3D 8
    // takes no refresh rate for a windowed device, hence the 0.
    if (params.word[RPARAM_WINDOWED])
    {
        params.word[RPARAM_BACKBUFFER] = desktopFormat;
        params.word[RPARAM_WIDTH] = std::min(params.word[RPARAM_WIDTH], desktopMode.word[0]);
        params.word[RPARAM_HEIGHT] = std::min(params.word[RPARAM_HEIGHT], desktopMode.word[1]);
        params.word[RPARAM_REFRESH] = 0;
        return desktopFormat;
    }
    const UINT count = d3d->GetAdapterModeCount(adapter);
    for (UINT i = 0; i < count; ++i)
    {
        D3DDISPLAYMODE mode;
        if (Failed(d3d->EnumAdapterModes(adapter, i, &mode))) continue;
        const _tRenderPixelFormat format = GetRenderPixelFormat(mode.Format);
        // A full-screen mode must match the configured width, height and bits per pixel exactly;
        // no nearest mode is sought.
        if (int(mode.Width) != cfg.word[RCFG_WIDTH] || int(mode.Height) != cfg.word[RCFG_HEIGHT] ||
            GetBpp(format) != cfg.word[RCFG_DISPLAY_BPP])
            continue;
        params.word[RPARAM_BACKBUFFER] = format;
        const int refresh = int(mode.RefreshRate);
        // Keeps the highest matching rate within the configured limit, counting up from the 0 that
        // FillDXRenderParam stored; a limit of 0 means none. Rates of 60, 75 and 85 with a limit
        // of 80 give 75, and the word stays 0 if each rate is above the limit.
        if (refresh > params.word[RPARAM_REFRESH] &&
            (!cfg.word[RCFG_MAX_REFRESH] || refresh <= cfg.word[RCFG_MAX_REFRESH]))
            params.word[RPARAM_REFRESH] = refresh;
    }
    return static_cast<_tRenderPixelFormat>(params.word[RPARAM_BACKBUFFER]);
}
} // namespace

// Works in dependent steps: the display format is needed to build the checker, the checker decides
// the back buffer, and the depth format is chosen against that back buffer. Reordering them would
// test formats against the wrong partner.
void FillDXRenderParam(IDirect3D8* d3d, const tRenderCfg& cfg, tRenderParam& params,
                       _tRenderPixelFormat desktopFormat, const tRenderItemValue& desktopMode)
{
    for (const auto& copy : kCopiedWords)
        params.word[copy[1]] = cfg.word[copy[0]];
    // Clears the chosen words, so that a choice skipped below reads as 0 and not as a value from
    // an earlier call. The windowed word is spared because ChooseDisplay reads it.
    for (int word = RPARAM_REFRESH; word <= RPARAM_LUMINANCE_BUMP; ++word)
        if (word != RPARAM_WINDOWED) params.word[word] = 0;

    if (!d3d) return;
    const UINT adapter = UINT(params.word[RPARAM_ADAPTER]);
    // Zeroed beforehand because the result of the query is not checked: if nothing is filled in,
    // cube maps and bump mapping count as missing and linear filters drop to point.
    D3DCAPS8 caps{};
    d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
    const bool cubeMaps = caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP;
    const bool twoTextures = caps.MaxSimultaneousTextures > 1;
    // Both bump operations use the texture of the following stage as well, so a device with a
    // single texture cannot run them.
    const bool bump = (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) && twoTextures;
    const bool luminanceBump = (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE) && twoTextures;

    const _tRenderPixelFormat display = ChooseDisplay(d3d, cfg, params, desktopFormat, desktopMode);
    const cDXFormatChecker check(d3d, adapter, display);
    // Only the back buffer changes here. The checker keeps the display format it was built with,
    // and the later format checks still use that.
    if (check.BackBufferAccepted(PF_A8R8G8B8, params.word[RPARAM_WINDOWED] != 0))
        params.word[RPARAM_BACKBUFFER] = PF_A8R8G8B8;

    // Only the configured depth size is accepted here, without the retry at any size that
    // ChooseTargetDepth makes, so the word can end up as PF_NONE.
    params.word[RPARAM_DEPTH] = ChooseDepth(check, cfg.word[RCFG_ZBUFFER_BPP],
                                            static_cast<_tRenderPixelFormat>(params.word[RPARAM_BACKBUFFER]));

    const tColourPair textures = ChooseColours(check, cfg.word[RCFG_TEXTURE_BPP], 0, D3DRTYPE_TEXTURE);
    params.word[RPARAM_TEXTURE_ALPHA] = textures.alpha;
    params.word[RPARAM_TEXTURE] = textures.opaque;
    ChooseTargets(check, cfg, D3DRTYPE_TEXTURE, params.word[RPARAM_TARGET_ALPHA],
                  params.word[RPARAM_TARGET_ALPHA_DEPTH], params.word[RPARAM_TARGET],
                  params.word[RPARAM_TARGET_DEPTH]);
    // Without cube-map support, the six cube words keep the 0 written above.
    if (cubeMaps)
    {
        const tColourPair cubes = ChooseColours(check, cfg.word[RCFG_TEXTURE_BPP], 0, D3DRTYPE_CUBETEXTURE);
        params.word[RPARAM_CUBE_ALPHA] = cubes.alpha;
        params.word[RPARAM_CUBE] = cubes.opaque;
        ChooseTargets(check, cfg, D3DRTYPE_CUBETEXTURE, params.word[RPARAM_CUBE_TARGET_ALPHA],
                      params.word[RPARAM_CUBE_TARGET_ALPHA_DEPTH], params.word[RPARAM_CUBE_TARGET],
                      params.word[RPARAM_CUBE_TARGET_DEPTH]);
    }

    if (bump && check.UsableTexture(PF_V8U8)) params.word[RPARAM_BUMP] = PF_V8U8;
    if (luminanceBump)
    {
        // X8L8V8U8 is preferred, and L6V5U5 is tried only when the adapter refuses it.
        if (check.UsableTexture(PF_X8L8V8U8))
            params.word[RPARAM_LUMINANCE_BUMP] = PF_X8L8V8U8;
        else if (check.UsableTexture(PF_L6V5U5))
            params.word[RPARAM_LUMINANCE_BUMP] = PF_L6V5U5;
    }
    params.word[RPARAM_FILTER_SUPPORTED] =
        LowerFilter(cfg.word[RCFG_TEXTURE_FILTER], caps.CubeTextureFilterCaps);
}

// The Direct3D object lives only for this call. Creation returns null on failure;
// FillDXRenderParam accepts that and stops after copying and clearing words.
void GetDXRenderParam(const tRenderCfg& cfg, tRenderParam& params, _tRenderPixelFormat desktopFormat,
                      tRenderItemValue desktopMode)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    FillDXRenderParam(d3d, cfg, params, desktopFormat, desktopMode);
    if (d3d) d3d->Release();
}
