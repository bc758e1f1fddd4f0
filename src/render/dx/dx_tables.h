// The tables that translate the engine's enumerations (pixel formats, stage operations, blends,
// culling, depth functions, antialiasing, addressing, vertex layouts, filters) into Direct3D 8
// constants, indexed by the engine value, and the reverse lookups. Constant data, shared by every
// device the process creates.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/render_types.h"

// The three filters of one engine texture filter.
struct tRenderDXTFilter
{
    platform::D3DTEXTUREFILTERTYPE min;
    platform::D3DTEXTUREFILTERTYPE mag;
    platform::D3DTEXTUREFILTERTYPE mip;
};

constexpr int DX_PIXEL_FORMATS = 38;
constexpr int DX_OPERATIONS = 11;
constexpr int DX_BLENDS = 10;
constexpr int DX_CULLINGS = 3;
constexpr int DX_DEPTH_FUNCTIONS = 8;
constexpr int DX_AALIASES = 3;
constexpr int DX_ADDRESSES = 3;
constexpr int DX_FILTERS = 5;

extern const platform::D3DFORMAT g_DXPixelFormat[DX_PIXEL_FORMATS];
extern const platform::D3DTEXTUREOP g_DXOperation[DX_OPERATIONS];
extern const platform::D3DBLEND g_DXBlend[DX_BLENDS];
// [reverse culling][culling]: row 1 swaps the winding while cShader::m_bReverseCulling is set.
extern const platform::D3DCULL g_DXCull[2][DX_CULLINGS];
extern const platform::D3DCMPFUNC g_DXDepthFunction[DX_DEPTH_FUNCTIONS];
extern const platform::D3DMULTISAMPLE_TYPE g_DXAAlias[DX_AALIASES];
extern const platform::D3DTEXTUREADDRESS g_DXAddress[DX_ADDRESSES];
// Flexible-vertex-format codes by vertex layout and by managed buffer kind (0 where the kind has
// no layout, and for index buffers).
extern const platform::DWORD g_DXVertexShader[RENDER_VERTEX_TYPES];
extern const platform::DWORD g_DXBufferVertexShader[RENDER_BUFFER_TYPES];
extern const tRenderDXTFilter g_DXFilter[DX_FILTERS];

// Reverse lookups: the first engine value whose entry matches, else the value each names.
_tRenderPixelFormat GetRenderPixelFormat(platform::D3DFORMAT format); // PF_NONE
int GetRenderOperation(platform::D3DTEXTUREOP operation);             // 12
int GetRenderBlend(platform::D3DBLEND blend);                         // 0
int GetRenderCulling(platform::D3DCULL cull);                         // 0, row 0 only
int GetRenderDepthFunction(platform::D3DCMPFUNC function);            // 7
_tRenderAALias GetRenderAALias(platform::D3DMULTISAMPLE_TYPE type);   // none
int GetRenderAddress(platform::D3DTEXTUREADDRESS address);            // 0
tRenderTFilter GetRenderFormat(const tRenderDXTFilter& filter);       // none
