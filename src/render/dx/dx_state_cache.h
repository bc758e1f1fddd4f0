// The cache of device states: every render state, texture-stage state, stage texture, vertex and
// pixel shader and light enable the back end sets goes through it, so the device is touched only
// when a value changes. The cache must always equal the device: code that changes a cached state
// behind it leaves that entry unknown. One cache per process, reset whenever a device is created.
#pragma once

#include "d3d8/d3d8.h"

// A cached value that never equals a set one: the next set always reaches the device.
constexpr platform::DWORD DX_STATE_UNKNOWN = 0x12345678;

struct tRenderDXRenderState
{
    platform::D3DRENDERSTATETYPE type;
    platform::DWORD value;
};

struct tRenderDXRenderStageState
{
    platform::D3DTEXTURESTAGESTATETYPE type;
    platform::DWORD value;
};

// Indices of g_DXRenderState.
enum
{
    DXRS_ZENABLE,
    DXRS_ZFUNC,
    DXRS_ZWRITEENABLE,
    DXRS_ZBIAS,
    DXRS_CULLMODE,
    DXRS_LIGHTING,
    DXRS_SPECULARENABLE,
    DXRS_DIFFUSEMATERIALSOURCE,
    DXRS_TEXTUREFACTOR,
    DXRS_ALPHABLENDENABLE,
    DXRS_SRCBLEND,
    DXRS_DESTBLEND,
    DXRS_ALPHATESTENABLE,
    DXRS_ALPHAREF,
    DXRS_ALPHAFUNC,
    DXRS_FOGENABLE,
    DXRS_FOGCOLOR,
    DXRS_FOGSTART,
    DXRS_FOGEND,
    DXRS_STENCILENABLE,
    DXRS_STENCILFUNC,
    DXRS_STENCILZFAIL,
    DXRS_STENCILFAIL,
    DXRS_STENCILREF,
    DXRS_STENCILMASK,
    DXRS_STENCILWRITEMASK,
    DXRS_STENCILPASS,
    DXRS_AMBIENT,
    DXRS_VERTEXBLEND,
    DXRS_FOGTABLEMODE,
    DXRS_FOGVERTEXMODE,
    DXRS_FILLMODE,
    DXRS_SPECULARMATERIALSOURCE,
    DXRS_AMBIENTMATERIALSOURCE,
    DXRS_EMISSIVEMATERIALSOURCE,
    DXRS_COLORVERTEX,
    DXRS_DITHERENABLE,
    DXRS_CLIPPING,
    DXRS_SOFTWAREVERTEXPROCESSING,
    DXRS_COUNT
};

// Entries of one row of the texture-stage cache.
enum
{
    DXTSS_TEXTURETRANSFORMFLAGS,
    DXTSS_TEXCOORDINDEX,
    DXTSS_ADDRESSU,
    DXTSS_ADDRESSV,
    DXTSS_MIPFILTER,
    DXTSS_MINFILTER,
    DXTSS_MAGFILTER,
    DXTSS_COLOROP,
    DXTSS_COLORARG1,
    DXTSS_COLORARG2,
    DXTSS_ALPHAOP,
    DXTSS_ALPHAARG1,
    DXTSS_ALPHAARG2,
    DXTSS_BUMPENVMAT00,
    DXTSS_BUMPENVMAT01,
    DXTSS_BUMPENVMAT10,
    DXTSS_BUMPENVMAT11,
    DXTSS_BUMPENVLSCALE,
    DXTSS_BUMPENVLOFFSET,
    DXTSS_ADDRESSW,
    DXTSS_COLORARG0,
    DXTSS_ALPHAARG0,
    DXTSS_RESULTARG,
    DXTSS_COUNT
};

// Lights whose enable the cache tracks and sends to the device.
constexpr int DX_TRACKED_LIGHTS = 4;

extern tRenderDXRenderState g_DXRenderState[DXRS_COUNT];
// g_nDXNumStages rows of DXTSS_COUNT entries.
extern tRenderDXRenderStageState (*g_pDXRenderStageState)[DXTSS_COUNT];
extern platform::IDirect3DBaseTexture8** g_pDXRenderStageTexture;
extern int g_nDXNumStages;
// A vertex-format code or shader handle, and a pixel shader (0 = fixed function); -1 unknown.
extern int g_nDXVertexShader;
extern int g_nDXPixelShader;
extern platform::DWORD g_dwDXLightEnableMask;

// Allocates the stage rows and marks everything unknown; Done frees them (0 stages).
void InitDXStateCache(int stages);
void ResetDXStateCache();
void DoneDXStateCache();

// Each stores the value and calls the device only when it differs from the cached one. Indices
// and stages outside the cache are refused (asserted).
void SetDXRenderState(platform::IDirect3DDevice8* device, int index, platform::DWORD value);
void SetDXTextureStageState(platform::IDirect3DDevice8* device, int stage, int entry, platform::DWORD value);
void SetDXTexture(platform::IDirect3DDevice8* device, int stage, platform::IDirect3DBaseTexture8* texture);
void SetDXVertexShader(platform::IDirect3DDevice8* device, int shader);
void SetDXPixelShader(platform::IDirect3DDevice8* device, int shader);
// Enables and disables lights 0 to 3 by the bits that change; higher bits are only stored.
void SetDXLightEnableMask(platform::IDirect3DDevice8* device, platform::DWORD mask);
