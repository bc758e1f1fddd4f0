// cRenderDX: the capability words of the device, read from the adapter's capabilities and a
// one-off Direct3D 9 probe, and the display mode.
#include "render/dx/render_dx.h"

#include "quorblet/render_interface.h"

using namespace platform;

namespace
{
// True when at least one bit of the mask is set in caps: a mask of 0x6 matches caps of 0x4,
// because the one shared bit is enough.
bool Has(DWORD caps, DWORD bits)
{
    return (caps & bits) != 0;
}

bool CanCreateTexture(IDirect3D8* d3d, int adapter, D3DFORMAT display, D3DFORMAT format)
{
    return Succeeded(
        d3d->CheckDeviceFormat(UINT(adapter), D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, format));
}

// Projected bump mapping: only a Direct3D 9 adapter can say it forbids it.
int ProbeProjectedBump(int adapter, const tRenderCapability& capability)
{
    // A second, short-lived interface is asked about the same adapter number. If it cannot be
    // created the answer is 0, as for an adapter without the feature.
    IDirect3D9* d3d9 = Direct3DCreate9(D3D9_SDK_VERSION);
    if (!d3d9) return 0;
    D3DCAPS9 caps9{};
    int allowed = 0;
    // Reads two words of the block that is still being filled, so both must hold their final
    // values before the probe runs. A failed query leaves the answer at 0.
    if (Succeeded(d3d9->GetDeviceCaps(UINT(adapter), D3DDEVTYPE_HAL, &caps9)))
        allowed = capability.word[RENDER_CAP_ENV_BUMP] && capability.word[RENDER_CAP_PROJECTIVE_TEXTURES] &&
                  !Has(caps9.TextureCaps, D3DPTEXTURECAPS_NOPROJECTEDBUMPENV);
    d3d9->Release();
    return allowed;
}
} // namespace

void cRenderDX::GetCapability(int adapter, IDirect3D8* d3d, IDirect3DDevice8* device,
                              tRenderCapability& capability)
{
    int32_t* word = capability.word;
    for (int i = 0; i < 44; ++i)
        word[i] = 0;
    // These defaults stand if the query below fails: square power-of-two textures up to 256 texels
    // and a single texture stage. After a successful query, words 2 to 6, 11, 13, 31, 33 and 34
    // still keep this 1, and words 7 to 10, 12 and 32 keep their 0.
    for (int i : {2, 3, 4, 5, 6, 11, 13, 17, 18, 19, 22, 31, 33, 34, 42})
        word[i] = 1;
    word[15] = word[16] = 256;

    D3DCAPS8 caps{};
    if (Failed(d3d->GetDeviceCaps(UINT(adapter), D3DDEVTYPE_HAL, &caps))) return;
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(&mode);
    const DWORD ops = caps.TextureOpCaps;
    // Environment bump mapping perturbs the lookup of the following stage, so a device with a
    // single stage cannot use it.
    const bool multiTexture = caps.MaxSimultaneousTextures > 1;

    word[0] = Has(caps.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    word[1] = int(caps.MaxVertexBlendMatrixIndex);
    word[14] = Has(caps.Caps2, D3DCAPS2_FULLSCREENGAMMA);
    word[15] = int(caps.MaxTextureWidth);
    word[16] = int(caps.MaxTextureHeight);
    word[17] = int(caps.MaxTextureAspectRatio);
    word[18] = Has(caps.TextureCaps, D3DPTEXTURECAPS_POW2);
    word[19] = Has(caps.TextureCaps, D3DPTEXTURECAPS_SQUAREONLY);
    word[20] = Has(caps.Caps2, D3DCAPS2_DYNAMICTEXTURES);
    word[21] = 0;
    word[22] = int(caps.MaxAnisotropy);
    word[23] = renderInterface ? renderInterface->GetConfig().word[RCFG_POSTPROCESS] : 0;
    word[24] = Has(caps.TextureCaps, D3DPTEXTURECAPS_CUBEMAP);
    // Builds on word 24, which has to be written first.
    word[25] = word[24] && Has(caps.TextureCaps, D3DPTEXTURECAPS_MIPCUBEMAP);
    word[26] = Has(ops, D3DTEXOPCAPS_BUMPENVMAP) && multiTexture;
    word[27] = Has(ops, D3DTEXOPCAPS_BUMPENVMAPLUMINANCE) && multiTexture;
    word[28] = Has(caps.TextureCaps, D3DPTEXTURECAPS_PROJECTED);
    word[29] = ProbeProjectedBump(adapter, capability);
    // Set only if all three compressed formats work as textures beside the current display format;
    // one refusal gives 0.
    word[30] = CanCreateTexture(d3d, adapter, mode.Format, D3DFMT_DXT1) &&
               CanCreateTexture(d3d, adapter, mode.Format, D3DFMT_DXT3) &&
               CanCreateTexture(d3d, adapter, mode.Format, D3DFMT_DXT5);
    word[35] = Has(ops, D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG2);
    word[36] = Has(ops, D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE);
    word[37] = word[26];
    word[38] = word[27];
    word[39] = Has(ops, D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE);
    word[40] = Has(ops, D3DTEXOPCAPS_MODULATE2X);
    word[41] = Has(ops, D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE2X);
    word[42] = int(caps.MaxSimultaneousTextures);
    word[43] = int(device->GetAvailableTextureMem());
}

void cRenderDX::GetResolution(tRenderRes& resolution)
{
    // Zeroed first, so without a device the result is 0 by 0 at 0 Hz.
    D3DDISPLAYMODE mode{};
    if (m_d3dd) m_d3dd->GetDisplayMode(&mode);
    resolution.width = int(mode.Width);
    resolution.height = int(mode.Height);
    resolution.refresh = int(mode.RefreshRate);
}
