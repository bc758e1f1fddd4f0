// cShaderDX: statics and the shader-wide device states.
#include "render/dx/shader_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/render_dx.h"

#include <cstring>

using namespace platform;

// Writes the device states that hold for a whole draw, through the state cache. SetStates settles
// the light map and drawing group, runs ApplyParam, and only then writes fog, dithering and the
// fixed-function defaults. Passes apply their own states on top, and may change the fog states
// again.
QB_DEFINE_CLASS_POOL(cShaderDX, 128, 4);

int cShaderDX::m_nTextureMagFilter = 2;
int cShaderDX::m_nTextureMinFilter = 2;
int cShaderDX::m_nTextureMipFilter = 2;
int cShaderDX::m_nTextureNoMipFilter = 0;

namespace
{
constexpr int P_DITHER = 29;

// A render state takes a DWORD, so the float's bits go through unchanged: 1.0f becomes 0x3F800000,
// not 1.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

void cShaderDX::SetStates()
{
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    if (!device || !render) return;
    if (GetNumLightMapTextures())
    {
        const int lightMap = GetNumLightMap();
        unsigned group = GetDrawingGroup();
        // A light map of -1 means none: bit 0 of the group is cleared, so group 7 becomes 6, and
        // the light-map textures keep their values.
        if (lightMap == -1)
            group &= ~1u;
        else
        {
            for (int i = 0; i < GetNumLightMapTextures(); ++i)
                *GetLightMapTexture(i) = lightMap;
            group |= 1u;
        }
        SetDrawingGroup(group);
    }
    ApplyParam();
    if (render->FogEnabled())
    {
        SetDXRenderState(device, DXRS_FOGENABLE, 1);
        SetDXRenderState(device, DXRS_FOGCOLOR, render->GetFogColor());
        SetDXRenderState(device, DXRS_FOGSTART, FloatBits(render->GetFogStart()));
        SetDXRenderState(device, DXRS_FOGEND, FloatBits(render->GetFogEnd()));
        SetDXRenderState(device, DXRS_FOGTABLEMODE, D3DFOG_NONE);
        SetDXRenderState(device, DXRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    }
    else
        SetDXRenderState(device, DXRS_FOGENABLE, 0);
    SetDXRenderState(device, DXRS_DITHERENABLE, DWORD(render->GetParams().word[P_DITHER]));
    SetDXPixelShader(device, 0);
    SetDXRenderState(device, DXRS_ZBIAS, 0);
    SetDXRenderState(device, DXRS_STENCILENABLE, 0);
    SetDXRenderState(device, DXRS_CLIPPING, 1);
}
