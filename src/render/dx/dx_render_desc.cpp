// AddDXRenderDesc: the "DirectX" subtree of the settings tree, one adapter at a time, from the
// display modes and the formats and options each display format supports.
#include "render/dx/dx_format_checks.h"
#include "render/dx/dx_settings.h"
#include "render/dx/dx_tables.h"
#include "render/interface/render_dx_entry.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace platform;

namespace
{
// Caps the distinct sizes in one resolution list. Once it is full, new sizes are dropped, but a
// size already kept can still gain a higher refresh rate.
constexpr int kMaxResolutions = 256;

int Bits(D3DFORMAT format)
{
    return GetBpp(GetRenderPixelFormat(format));
}

// Modes that fail to enumerate are left out, so an index into the result need not be the adapter's
// own mode number.
std::vector<D3DDISPLAYMODE> AdapterModes(IDirect3D8* d3d, UINT adapter)
{
    std::vector<D3DDISPLAYMODE> modes;
    const UINT count = d3d->GetAdapterModeCount(adapter);
    for (UINT i = 0; i < count; ++i)
    {
        D3DDISPLAYMODE mode;
        if (Succeeded(d3d->EnumAdapterModes(adapter, i, &mode))) modes.push_back(mode);
    }
    return modes;
}

void AddBitsChoice(cRenderItemDesc* option, int bits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d bit", bits);
    option->Add(bits, text);
}

// The distinct bit depths of the candidates that pass, ascending.
template <class Pass> void AddBitDepths(cRenderItemDesc* option, const auto& candidates, Pass pass)
{
    // If PF_D24S8, PF_D24X8 and PF_D16 pass, the list is 32, 32, 16 and ends as 16, 32.
    std::vector<int> depths;
    for (_tRenderPixelFormat format : candidates)
        if (pass(format)) depths.push_back(GetBpp(format));
    // The sort must come first, because std::unique removes only neighbouring duplicates.
    std::sort(depths.begin(), depths.end());
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    for (int bits : depths)
        AddBitsChoice(option, bits);
}

// "None" is offered whatever the capabilities; the other entries depend on the bits in caps.
void AddTextureFilters(cRenderItemDesc* option, DWORD caps)
{
    option->Add(RENDER_FILTER_NONE, "None");
    if (caps & D3DPTFILTERCAPS_MIPFPOINT) option->Add(RENDER_FILTER_POINT, "Point");
    // Linear magnification is required for both entries inside. They differ in the filter between
    // mip levels: point for bilinear, linear for trilinear.
    if (caps & D3DPTFILTERCAPS_MAGFLINEAR)
    {
        if ((caps & D3DPTFILTERCAPS_MINFLINEAR) && (caps & D3DPTFILTERCAPS_MIPFPOINT))
            option->Add(RENDER_FILTER_BILINEAR, "Bilinear");
        if ((caps & D3DPTFILTERCAPS_MINFLINEAR) && (caps & D3DPTFILTERCAPS_MIPFLINEAR))
            option->Add(RENDER_FILTER_TRILINEAR, "Trilinear");
    }
    const DWORD anisotropic =
        D3DPTFILTERCAPS_MAGFANISOTROPIC | D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MINFLINEAR;
    // Compared with the whole mask because all three bits are needed; a plain non-zero test would
    // accept any one of them.
    if ((caps & anisotropic) == anisotropic) option->Add(RENDER_FILTER_ANISOTROPIC, "Anisotropic");
}

// One entry per size with the highest refresh rate seen, ascending by pixel count.
void AddResolutions(cRenderItemDesc* option, const std::vector<D3DDISPLAYMODE>& modes, int bits)
{
    std::vector<D3DDISPLAYMODE> sizes;
    for (const D3DDISPLAYMODE& mode : modes)
    {
        // Modes of another bit depth are skipped, so each display depth gets a list of its own.
        if (Bits(mode.Format) != bits) continue;
        auto same = std::find_if(sizes.begin(), sizes.end(),
                                 [&](const D3DDISPLAYMODE& kept)
                                 { return kept.Width == mode.Width && kept.Height == mode.Height; });
        // Duplicates differ in refresh rate: 640 x 480 at 60 and again at 75 leaves one entry
        // carrying 75.
        if (same == sizes.end())
        {
            if (int(sizes.size()) < kMaxResolutions) sizes.push_back(mode);
        }
        else if (mode.RefreshRate > same->RefreshRate)
            *same = mode;
    }
    // The products are taken in 64 bits so that large sizes cannot wrap. Sizes with equal pixel
    // counts may come out in either order.
    std::sort(sizes.begin(), sizes.end(),
              [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
              { return uint64_t(a.Width) * a.Height < uint64_t(b.Width) * b.Height; });
    for (const D3DDISPLAYMODE& mode : sizes)
    {
        char text[48];
        std::snprintf(text, sizeof text, "%d x %d", int(mode.Width), int(mode.Height));
        // The refresh rate travels in the third word of the value and does not appear in the
        // label.
        tRenderItemValue value;
        value.word[0] = int(mode.Width);
        value.word[1] = int(mode.Height);
        value.word[2] = int(mode.RefreshRate);
        option->Add(value, text);
    }
}

void AddShadowTypes(cRenderItemDesc* option, const cDXFormatChecker& check)
{
    option->Add(0, "None");
    option->Add(1, "Simple");
    // Both shadow map types depend on a renderable A8R8G8B8 texture; without one the list ends at
    // "Simple".
    if (!check.Usable(PF_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE)) return;
    // A braced list is evaluated from left to right, so entry 2 is added before entry 3. Both then
    // receive the same three choices.
    for (cRenderItemDesc* map : {option->Add(2, "ShadowMap"), option->Add(3, "ShadowMapModel")})
    {
        map->Add(64, "Low");
        map->Add(128, "Med");
        map->Add(256, "Hi");
    }
}

void AddAntiAliasing(cRenderItemDesc* option, const cDXFormatChecker& check, _tRenderPixelFormat backBuffer,
                     bool windowed)
{
    static const char* const names[DX_AALIASES] = {"None", "2x", "4x"};
    // The level serves as the index into g_DXAAlias and names and as the value stored in the tree,
    // so the three must stay in step.
    for (int level = 0; level < DX_AALIASES; ++level)
    {
        const D3DMULTISAMPLE_TYPE type = g_DXAAlias[level];
        if (!check.MultiSample(backBuffer, windowed, type)) continue;
        // One and the same depth format must match the display format, match the back buffer and
        // support the sample type. Passing these checks with different formats is not enough.
        const bool depth = std::any_of(std::begin(g_DXDepthCandidates), std::end(g_DXDepthCandidates),
                                       [&](_tRenderPixelFormat format)
                                       {
                                           return check.UsableDepth(format, check.Display()) &&
                                                  check.UsableDepth(format, backBuffer) &&
                                                  check.MultiSample(format, windowed, type);
                                       });
        if (depth) option->Add(level, names[level]);
    }
}

bool PostProcessingPossible(const cDXFormatChecker& check, _tRenderPixelFormat backBuffer,
                            const D3DCAPS8& caps)
{
    // True if textures need not have power-of-two sizes, either without restriction or under the
    // conditional capability.
    const bool anySize =
        (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || !(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    return check.UsableTexture(backBuffer) && anySize && !(caps.Caps & 2);
}

// Fills one display depth node with its options. Those with a fixed "Off" or "None" entry keep at
// least that choice, while the lists built from modes or format checks can end up empty.
void AddOptions(cRenderItemDesc* depthNode, const cDXFormatChecker& check, _tRenderPixelFormat backBuffer,
                bool windowed, const D3DCAPS8& caps, const std::vector<D3DDISPLAYMODE>& modes)
{
    cRenderItemDesc* triple = depthNode->Add("Triplebuffer");
    triple->Add(0, "Off");
    // Triple buffering is offered for full screen only; a windowed node has just "Off".
    if (!windowed) triple->Add(1, "On");

    cRenderItemDesc* gamma = depthNode->Add("Gamma");
    gamma->Add(0, "Off");
    // Needs both full screen and the device capability.
    if (!windowed && (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)) gamma->Add(1, "On");

    AddTextureFilters(depthNode->Add("TextureFilter"), caps.TextureFilterCaps);
    // Only modes with the bit depth of this node's display format are listed, in windowed mode
    // too.
    AddResolutions(depthNode->Add("Resolutions"), modes, GetBpp(check.Display()));
    AddBitDepths(depthNode->Add("ZbufferBpp"), g_DXDepthCandidates,
                 [&](_tRenderPixelFormat format) { return check.UsableDepth(format, check.Display()); });
    AddBitDepths(depthNode->Add("TextureBpp"), g_DXTextureCandidates,
                 [&](_tRenderPixelFormat format) { return check.UsableTexture(format); });
    AddShadowTypes(depthNode->Add("ShadowType"), check);
    AddAntiAliasing(depthNode->Add("AntiAliasing"), check, backBuffer, windowed);
    // Here support is shown by the node being present: when it is not possible, no
    // "PostProcessing" node is added at all.
    if (PostProcessingPossible(check, backBuffer, caps)) depthNode->Add(1, "PostProcessing");
}

void AddDisplayDepth(cRenderItemDesc* modeNode, IDirect3D8* d3d, UINT adapter, _tRenderPixelFormat display,
                     bool windowed, const D3DCAPS8& caps, const std::vector<D3DDISPLAYMODE>& modes)
{
    // The checker is tied to one adapter and display format, so each display depth builds its own.
    const cDXFormatChecker check(d3d, adapter, display);
    const _tRenderPixelFormat backBuffer = check.BackBuffer(false);
    char text[32];
    std::snprintf(text, sizeof text, "%d bit", GetBpp(display));
    AddOptions(modeNode->Add(GetBpp(display), text), check, backBuffer, windowed, caps, modes);
}

void AddFullScreen(cRenderItemDesc* modeNode, IDirect3D8* d3d, UINT adapter, const D3DCAPS8& caps,
                   const std::vector<D3DDISPLAYMODE>& modes)
{
    // The first mode of each bit depth supplies its display format.
    std::vector<D3DFORMAT> formats;
    for (const D3DDISPLAYMODE& mode : modes)
    {
        const int bits = Bits(mode.Format);
        // Also drops formats whose depth is unknown, since GetBpp reports those as -1.
        if (bits < 16) continue;
        // Compares depths and not formats: if two different 32-bit formats occur, the one
        // enumerated first stands for both.
        if (std::none_of(formats.begin(), formats.end(), [&](D3DFORMAT kept) { return Bits(kept) == bits; }))
            formats.push_back(mode.Format);
    }
    // Orders the depth nodes by the numeric D3DFORMAT value, whatever order the adapter listed its
    // modes in.
    std::sort(formats.begin(), formats.end());
    for (D3DFORMAT format : formats)
        AddDisplayDepth(modeNode, d3d, adapter, GetRenderPixelFormat(format), false, caps, modes);
}

// A window shares the desktop's format, so this adds at most one display depth, where full screen
// can add several.
void AddWindowed(cRenderItemDesc* modeNode, IDirect3D8* d3d, UINT adapter, const D3DCAPS8& caps,
                 const std::vector<D3DDISPLAYMODE>& modes)
{
    D3DDISPLAYMODE desktop;
    if (Failed(d3d->GetAdapterDisplayMode(adapter, &desktop))) return;
    const _tRenderPixelFormat display = GetRenderPixelFormat(desktop.Format);
    // The same lower limit of 16 bits as for full screen, which also rejects an unknown format at
    // -1.
    if (GetBpp(display) <= 15) return;
    AddDisplayDepth(modeNode, d3d, adapter, display, true, caps, modes);
}

void AddAdapter(cRenderItemDesc* directX, IDirect3D8* d3d, UINT adapter)
{
    D3DCAPS8 caps;
    // An adapter without readable hardware capabilities gets no node, so the position of a node
    // among its siblings need not equal the adapter number.
    if (Failed(d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps))) return;
    // Zeroed first so that Description is still a terminated, empty string if the call below
    // fails.
    D3DADAPTER_IDENTIFIER8 identifier{};
    d3d->GetAdapterIdentifier(adapter, D3DENUM_NO_WHQL_LEVEL, &identifier);
    cRenderItemDesc* adapterNode = directX->Add(identifier.Description);
    // Read once and shared by the full-screen and windowed branches.
    const std::vector<D3DDISPLAYMODE> modes = AdapterModes(d3d, adapter);
    AddFullScreen(adapterNode->Add(0, "FullScreen"), d3d, adapter, caps, modes);
    if (caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED)
        AddWindowed(adapterNode->Add(1, "Windowed"), d3d, adapter, caps, modes);
}
} // namespace

// Borrows d3d for its queries and does not release it. The desktop values come from the default
// adapter, while the subtree covers every adapter that reports its capabilities.
void BuildDXRenderDesc(IDirect3D8* d3d, cRenderItemDesc* root, _tRenderPixelFormat& desktopFormat,
                       tRenderItemValue& desktopMode)
{
    cRenderItemDesc* directX = root->Add(1, "DirectX");
    // Zeroed so that a failed query yields a width and height of 0 instead of leftover memory.
    D3DDISPLAYMODE desktop{};
    d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
    desktopFormat = GetRenderPixelFormat(desktop.Format);
    // Clears the whole value first, since only width and height are filled in; the refresh rate is
    // not passed on.
    desktopMode = tRenderItemValue{};
    desktopMode.word[0] = int(desktop.Width);
    desktopMode.word[1] = int(desktop.Height);
    const UINT adapters = d3d->GetAdapterCount();
    for (UINT adapter = 0; adapter < adapters; ++adapter)
        AddAdapter(directX, d3d, adapter);
}

void AddDXRenderDesc(cRenderItemDesc* root, _tRenderPixelFormat& desktopFormat, tRenderItemValue& desktopMode)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    // Without Direct3D the function adds no "DirectX" node and leaves both output arguments as the
    // caller set them.
    if (!d3d) return;
    BuildDXRenderDesc(d3d, root, desktopFormat, desktopMode);
    // Releases the interface created above, which served only the queries made while building the
    // tree.
    d3d->Release();
}
