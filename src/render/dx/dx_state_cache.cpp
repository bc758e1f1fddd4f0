// The device-state cache: its tables, life cycle and setters.
#include "render/dx/dx_state_cache.h"

#include "quorblet/debug_system.h"

using namespace platform;

// The rows must stay in the order of the DXRS_ indices: SetDXRenderState picks a row by index and
// sends the type found there, so a misplaced row would change a different device state.
tRenderDXRenderState g_DXRenderState[DXRS_COUNT] = {
    {D3DRS_ZENABLE, DX_STATE_UNKNOWN},
    {D3DRS_ZFUNC, DX_STATE_UNKNOWN},
    {D3DRS_ZWRITEENABLE, DX_STATE_UNKNOWN},
    {D3DRS_ZBIAS, DX_STATE_UNKNOWN},
    {D3DRS_CULLMODE, DX_STATE_UNKNOWN},
    {D3DRS_LIGHTING, DX_STATE_UNKNOWN},
    {D3DRS_SPECULARENABLE, DX_STATE_UNKNOWN},
    {D3DRS_DIFFUSEMATERIALSOURCE, DX_STATE_UNKNOWN},
    {D3DRS_TEXTUREFACTOR, DX_STATE_UNKNOWN},
    {D3DRS_ALPHABLENDENABLE, DX_STATE_UNKNOWN},
    {D3DRS_SRCBLEND, DX_STATE_UNKNOWN},
    {D3DRS_DESTBLEND, DX_STATE_UNKNOWN},
    {D3DRS_ALPHATESTENABLE, DX_STATE_UNKNOWN},
    {D3DRS_ALPHAREF, DX_STATE_UNKNOWN},
    {D3DRS_ALPHAFUNC, DX_STATE_UNKNOWN},
    {D3DRS_FOGENABLE, DX_STATE_UNKNOWN},
    {D3DRS_FOGCOLOR, DX_STATE_UNKNOWN},
    {D3DRS_FOGSTART, DX_STATE_UNKNOWN},
    {D3DRS_FOGEND, DX_STATE_UNKNOWN},
    {D3DRS_STENCILENABLE, DX_STATE_UNKNOWN},
    {D3DRS_STENCILFUNC, DX_STATE_UNKNOWN},
    {D3DRS_STENCILZFAIL, DX_STATE_UNKNOWN},
    {D3DRS_STENCILFAIL, DX_STATE_UNKNOWN},
    {D3DRS_STENCILREF, DX_STATE_UNKNOWN},
    {D3DRS_STENCILMASK, DX_STATE_UNKNOWN},
    {D3DRS_STENCILWRITEMASK, DX_STATE_UNKNOWN},
    {D3DRS_STENCILPASS, DX_STATE_UNKNOWN},
    {D3DRS_AMBIENT, DX_STATE_UNKNOWN},
    {D3DRS_VERTEXBLEND, DX_STATE_UNKNOWN},
    {D3DRS_FOGTABLEMODE, DX_STATE_UNKNOWN},
    {D3DRS_FOGVERTEXMODE, DX_STATE_UNKNOWN},
    {D3DRS_FILLMODE, DX_STATE_UNKNOWN},
    {D3DRS_SPECULARMATERIALSOURCE, DX_STATE_UNKNOWN},
    {D3DRS_AMBIENTMATERIALSOURCE, DX_STATE_UNKNOWN},
    {D3DRS_EMISSIVEMATERIALSOURCE, DX_STATE_UNKNOWN},
    {D3DRS_COLORVERTEX, DX_STATE_UNKNOWN},
    {D3DRS_DITHERENABLE, DX_STATE_UNKNOWN},
    {D3DRS_CLIPPING, DX_STATE_UNKNOWN},
    {D3DRS_SOFTWAREVERTEXPROCESSING, DX_STATE_UNKNOWN},
};

// Null until InitDXStateCache runs. With the stage count at 0, ValidStage refuses each stage
// before these pointers are used.
tRenderDXRenderStageState (*g_pDXRenderStageState)[DXTSS_COUNT] = nullptr;
IDirect3DBaseTexture8** g_pDXRenderStageTexture = nullptr;
int g_nDXNumStages = 0;
int g_nDXVertexShader = -1;
int g_nDXPixelShader = -1;
DWORD g_dwDXLightEnableMask = 0;

namespace
{
// The stage-state type of each entry of a row.
const D3DTEXTURESTAGESTATETYPE kStageStateTypes[DXTSS_COUNT] = {
    D3DTSS_TEXTURETRANSFORMFLAGS,
    D3DTSS_TEXCOORDINDEX,
    D3DTSS_ADDRESSU,
    D3DTSS_ADDRESSV,
    D3DTSS_MIPFILTER,
    D3DTSS_MINFILTER,
    D3DTSS_MAGFILTER,
    D3DTSS_COLOROP,
    D3DTSS_COLORARG1,
    D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2,
    D3DTSS_BUMPENVMAT00,
    D3DTSS_BUMPENVMAT01,
    D3DTSS_BUMPENVMAT10,
    D3DTSS_BUMPENVMAT11,
    D3DTSS_BUMPENVLSCALE,
    D3DTSS_BUMPENVLOFFSET,
    D3DTSS_ADDRESSW,
    D3DTSS_COLORARG0,
    D3DTSS_ALPHAARG0,
    D3DTSS_RESULTARG,
};

// Tests again after the assertion, so that callers still turn the stage away where execution
// continues past it.
bool ValidStage(int stage)
{
    QB_ASSERT(stage >= 0 && stage < g_nDXNumStages);
    return stage >= 0 && stage < g_nDXNumStages;
}
} // namespace

// Can be called again with another stage count, since the old rows are freed first. A negative
// count becomes 0, which still allocates valid empty arrays.
void InitDXStateCache(int stages)
{
    DoneDXStateCache();
    if (stages < 0) stages = 0;
    // Must be set before ResetDXStateCache, which uses it as its loop bound.
    g_nDXNumStages = stages;
    g_pDXRenderStageState = new tRenderDXRenderStageState[stages][DXTSS_COUNT];
    g_pDXRenderStageTexture = new IDirect3DBaseTexture8*[stages];
    // The types are written once here; a reset changes only the values.
    for (int stage = 0; stage < stages; ++stage)
        for (int entry = 0; entry < DXTSS_COUNT; ++entry)
            g_pDXRenderStageState[stage][entry].type = kStageStateTypes[entry];
    // The new arrays start with indeterminate contents, so the reset must run before a setter
    // compares against them.
    ResetDXStateCache();
}

// Touches only the cache and makes no device call. Textures and lights have no unknown mark: null
// and 0 are recorded as facts, which hold for a newly created device with nothing bound and its
// lights off. On a device already in use, setting null or mask 0 afterwards would be skipped.
void ResetDXStateCache()
{
    for (tRenderDXRenderState& state : g_DXRenderState)
        state.value = DX_STATE_UNKNOWN;
    for (int stage = 0; stage < g_nDXNumStages; ++stage)
    {
        for (tRenderDXRenderStageState& state : g_pDXRenderStageState[stage])
            state.value = DX_STATE_UNKNOWN;
        g_pDXRenderStageTexture[stage] = nullptr;
    }
    g_nDXVertexShader = -1;
    g_nDXPixelShader = -1;
    g_dwDXLightEnableMask = 0;
}

// Deleting null does nothing, so this may run before the first initialisation or twice in a row.
// The pointers and the count are cleared together to keep ValidStage truthful.
void DoneDXStateCache()
{
    delete[] g_pDXRenderStageState;
    delete[] g_pDXRenderStageTexture;
    g_pDXRenderStageState = nullptr;
    g_pDXRenderStageTexture = nullptr;
    g_nDXNumStages = 0;
}

void SetDXRenderState(IDirect3DDevice8* device, int index, DWORD value)
{
    QB_ASSERT(index >= 0 && index < DXRS_COUNT);
    if (index < 0 || index >= DXRS_COUNT) return;
    tRenderDXRenderState& state = g_DXRenderState[index];
    // Equal values end here without a device call, which is why a state changed directly on the
    // device must have its entry marked unknown.
    if (state.value == value) return;
    state.value = value;
    device->SetRenderState(state.type, value);
    // Switching vertex processing drops the device's vertex shader.
    if (index == DXRS_SOFTWAREVERTEXPROCESSING) g_nDXVertexShader = -1;
}

void SetDXTextureStageState(IDirect3DDevice8* device, int stage, int entry, DWORD value)
{
    QB_ASSERT(entry >= 0 && entry < DXTSS_COUNT);
    if (!ValidStage(stage) || entry < 0 || entry >= DXTSS_COUNT) return;
    // Each stage has its own row, so the same value set on stages 0 and 1 reaches the device once
    // for each.
    tRenderDXRenderStageState& state = g_pDXRenderStageState[stage][entry];
    if (state.value == value) return;
    state.value = value;
    device->SetTextureStageState(DWORD(stage), state.type, value);
}

void SetDXTexture(IDirect3DDevice8* device, int stage, IDirect3DBaseTexture8* texture)
{
    // Textures are compared by address alone, and the cache takes no reference of its own. The
    // stage is validated first because it indexes the array.
    if (!ValidStage(stage) || g_pDXRenderStageTexture[stage] == texture) return;
    g_pDXRenderStageTexture[stage] = texture;
    device->SetTexture(DWORD(stage), texture);
}

void SetDXVertexShader(IDirect3DDevice8* device, int shader)
{
    // If 0x142 is current and software vertex processing is switched, SetDXRenderState puts -1
    // here, so setting 0x142 again does reach the device.
    if (g_nDXVertexShader == shader) return;
    g_nDXVertexShader = shader;
    device->SetVertexShader(DWORD(shader));
}

void SetDXPixelShader(IDirect3DDevice8* device, int shader)
{
    // After a reset the cached value is -1, so even shader 0 is sent the first time.
    if (g_nDXPixelShader == shader) return;
    g_nDXPixelShader = shader;
    device->SetPixelShader(DWORD(shader));
}

void SetDXLightEnableMask(IDirect3DDevice8* device, DWORD mask)
{
    // Exclusive or finds the lights that differ, and the mask of 15 limits them to the four
    // tracked. Going from binary 0011 to 0101 gives 0110: light 1 is disabled, light 2 is enabled,
    // and light 0 gets no call.
    const DWORD changed = (mask ^ g_dwDXLightEnableMask) & ((1u << DX_TRACKED_LIGHTS) - 1);
    for (int light = 0; light < DX_TRACKED_LIGHTS; ++light)
        if (changed & (1u << light)) device->LightEnable(DWORD(light), (mask >> light) & 1);
    g_dwDXLightEnableMask = mask;
}
