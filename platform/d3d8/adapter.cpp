// Adapter description, display modes and device capabilities.
#include "d3d8/adapter.h"

#include "d3d8/caps_filter.h"
#include "d3d8/gl_context.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform::d3d8
{
namespace
{
// glGetString returns null on an error, and building a std::string from null is undefined, so
// callers get an empty text instead.
const char* GlString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The values set first are the answer when no window or context can be made: textures up to 2048
// and anisotropy 1. With a context, each of them is overwritten by what the driver reports.
tAdapterInfo Probe()
{
    tAdapterInfo info{"OpenGL", "", "", 2048, 1};
    // Creating a context makes it current, so the caller's window and context are noted before
    // that and made current again at the end.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    // SDL chooses a window's pixel format from the GL attributes in force when the window is
    // created, so they have to be set first.
    SetContextAttributes();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context)
    {
        info.renderer = GlString(GL_RENDERER);
        info.vendor = GlString(GL_VENDOR);
        info.version = GlString(GL_VERSION);
        // A failed query leaves its variable untouched, hence the starting values. Clamping to at
        // least 1 before the cast also keeps a negative number from turning into a huge unsigned
        // limit.
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        info.maxTextureSize = UINT(std::max(size, 1));
        GLfloat anisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        info.maxAnisotropy = UINT(std::max(anisotropy, 1.0f));
        SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
    if (previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return info;
}

// Only the depth counts, not the channel order. SDL gives 24 bits for formats with an unused
// fourth byte and 32 for those with alpha, so both become X8R8G8B8; an 8-bit palette mode becomes
// UNKNOWN and is dropped by Usable.
D3DFORMAT FormatOf(uint32_t sdlFormat)
{
    switch (SDL_BITSPERPIXEL(sdlFormat))
    {
    case 24:
    case 32:
        return D3DFMT_X8R8G8B8;
    case 16:
        return D3DFMT_R5G6B5;
    case 15:
        return D3DFMT_X1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

bool Usable(const SDL_DisplayMode& mode)
{
    return mode.w > 0 && mode.h > 0 && FormatOf(mode.format) != D3DFMT_UNKNOWN;
}

// Gives 14 entries, the seven sizes in 32-bit colour followed by the same seven in 16-bit.
std::vector<D3DDISPLAYMODE> HeadlessModes()
{
    static const UINT sizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                                    {1280, 1024}, {1600, 1200}, {1920, 1080}};
    std::vector<D3DDISPLAYMODE> modes;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& size : sizes)
            modes.push_back({size[0], size[1], 60, format});
    return modes;
}
} // namespace

const tAdapterInfo& AdapterInfo()
{
    // The first call runs the probe and later calls return the same object, so a probe that failed
    // keeps its default values until the process ends.
    static const tAdapterInfo info = Probe();
    return info;
}

std::vector<D3DDISPLAYMODE> DisplayModes()
{
    std::vector<D3DDISPLAYMODE> modes;
    // SDL returns a negative count on failure; the loop then does not run and the fixed list is
    // returned.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        // Skipped modes leave no gap, so a position in the result can be lower than SDL's index.
        // Modes that differ only in refresh rate stay separate entries.
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && Usable(mode))
            modes.push_back({UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate), FormatOf(mode.format)});
    }
    return modes.empty() ? HeadlessModes() : modes;
}

D3DDISPLAYMODE DesktopMode()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && Usable(mode))
        return {UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate), FormatOf(mode.format)};
    return {1920, 1080, 60, D3DFMT_X8R8G8B8};
}

void FillDeviceCaps(D3DCAPS8& caps)
{
    const tAdapterInfo& adapter = AdapterInfo();
    // Fields not assigned below stay zero, which reports the feature as absent.
    std::memset(&caps, 0, sizeof caps);
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = D3DADAPTER_DEFAULT;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_CANMANAGERESOURCE |
                 D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                   D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                   D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    caps.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_MIPMAPLODBIAS |
                      D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_ANISOTROPY;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF; // every comparison
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x3FF;
    // The power-of-two and square-only bits are restrictions in Direct3D, so leaving them out
    // reports that textures of other sizes are accepted.
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                       D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    caps.TextureFilterCaps = caps.CubeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
        D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
        D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                              D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
                              D3DPTADDRESSCAPS_MIRRORONCE;
    caps.MaxTextureWidth = caps.MaxTextureHeight = adapter.maxTextureSize;
    caps.MaxTextureRepeat = 8192;
    // Equal to the size limit, so the ratio never restricts further: at 2048, a 2048 x 1 texture
    // is still allowed.
    caps.MaxTextureAspectRatio = adapter.maxTextureSize;
    caps.MaxAnisotropy = adapter.maxAnisotropy;
    caps.MaxVertexW = 1e10f;
    caps.StencilCaps = D3DSTENCILCAPS_ALL;
    // The low word of this field is the number of texture coordinate sets a vertex may carry.
    caps.FVFCaps = D3D_MAX_TEXTURE_STAGES;
    caps.TextureOpCaps =
        D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE |
        D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_SUBTRACT |
        D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA |
        D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR | D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = D3D_MAX_TEXTURE_STAGES;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                                D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                                D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = kLitLights;
    caps.MaxVertexBlendMatrices = 2; // one weight
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = caps.MaxVertexIndex = 0xFFFFF;
    // Shader declarations read stream 0 only, so one stream is all that can be offered.
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.MaxVertexShaderConst = 96;
    caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
    caps.MaxPixelShaderValue = 1.0f;
    // Must stay last: the filter lowers or clears values written above, and a later assignment
    // would undo it.
    ApplyCapsFilter(caps);
}
} // namespace platform::d3d8
