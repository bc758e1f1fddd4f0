// The translation tables and their reverse lookups.
#include "render/dx/dx_tables.h"

using namespace platform;

// The position is the engine's format value, so entries cannot be moved or removed. Values without
// a Direct3D 8 counterpart hold D3DFMT_UNKNOWN; as the lookup takes the first match, that constant
// translates back to 0.
const D3DFORMAT g_DXPixelFormat[DX_PIXEL_FORMATS] = {
    D3DFMT_UNKNOWN,  D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,  D3DFMT_R5G6B5,       D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
    D3DFMT_A8R3G3B2, D3DFMT_R3G3B2,   D3DFMT_P8,        D3DFMT_V8U8,         D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8,
    D3DFMT_Q8W8V8U8, D3DFMT_V16U16,   D3DFMT_W11V11U10, D3DFMT_A2W10V10U10,  D3DFMT_DXT1,     D3DFMT_DXT2,
    D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,      D3DFMT_D16_LOCKABLE, D3DFMT_D32,      D3DFMT_D15S1,
    D3DFMT_D24S8,    D3DFMT_D16,      D3DFMT_D24X8,     D3DFMT_D24X4S4,      D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN,
    D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN,   D3DFMT_UNKNOWN,      D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN,
    D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN,
};

// Operations 0 and 1 both disable the stage, so the reverse lookup of D3DTOP_DISABLE gives 0, not
// 1.
const D3DTEXTUREOP g_DXOperation[DX_OPERATIONS] = {
    D3DTOP_DISABLE,
    D3DTOP_DISABLE,
    D3DTOP_ADD,
    D3DTOP_MODULATE,
    D3DTOP_MODULATE2X,
    D3DTOP_BLENDTEXTUREALPHA,
    D3DTOP_BUMPENVMAP,
    D3DTOP_BUMPENVMAPLUMINANCE,
    D3DTOP_SUBTRACT,
    D3DTOP_BLENDCURRENTALPHA,
    D3DTOP_MODULATEALPHA_ADDCOLOR,
};

const D3DBLEND g_DXBlend[DX_BLENDS] = {
    D3DBLEND_ZERO,      D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,  D3DBLEND_INVSRCCOLOR,
    D3DBLEND_SRCALPHA,  D3DBLEND_INVSRCALPHA,  D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR,
    D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA,
};

const D3DCULL g_DXCull[2][DX_CULLINGS] = {
    {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW},
    {D3DCULL_NONE, D3DCULL_CCW, D3DCULL_CW},
};

const D3DCMPFUNC g_DXDepthFunction[DX_DEPTH_FUNCTIONS] = {
    D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
    D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS,
};

const D3DMULTISAMPLE_TYPE g_DXAAlias[DX_AALIASES] = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES,
                                                     D3DMULTISAMPLE_4_SAMPLES};

const D3DTEXTUREADDRESS g_DXAddress[DX_ADDRESSES] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP};

const DWORD g_DXVertexShader[RENDER_VERTEX_TYPES] = {0x212, 0x142, 0x112, 0x152, 0x116, 0x111c, 0x252, 0x156};

// Holds the same eight codes as g_DXVertexShader, in the same order, with zeros for the kinds
// between them. A changed layout must be changed in both tables.
const DWORD g_DXBufferVertexShader[RENDER_BUFFER_TYPES] = {0, 0x212, 0x142,  0x112, 0x152, 0x116,
                                                           0, 0,     0x111c, 0x252, 0,     0x156};

// Members are in the order min, mag, mip. The first two rows differ only in mip, none against
// point, so GetRenderFormat has to compare all three.
const tRenderDXTFilter g_DXFilter[DX_FILTERS] = {
    {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},
    {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT},
    {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT},
    {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
    {D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
};

namespace
{
// The size comes from the array type, so the scan covers exactly the table passed in. Duplicates
// resolve to the lowest index.
template <class T, int N> int IndexOf(const T (&table)[N], T value, int none)
{
    for (int i = 0; i < N; ++i)
        if (table[i] == value) return i;
    return none;
}
} // namespace

_tRenderPixelFormat GetRenderPixelFormat(D3DFORMAT format)
{
    return static_cast<_tRenderPixelFormat>(IndexOf(g_DXPixelFormat, format, PF_NONE));
}

int GetRenderOperation(D3DTEXTUREOP operation)
{
    // 12 lies beyond the last index, 10, so it cannot be mistaken for a found operation, but it
    // must not be used to index g_DXOperation.
    return IndexOf(g_DXOperation, operation, 12);
}

int GetRenderBlend(D3DBLEND blend)
{
    // 0 is also the index of D3DBLEND_ZERO, so an unlisted blend cannot be told from that one.
    return IndexOf(g_DXBlend, blend, 0);
}

int GetRenderCulling(D3DCULL cull)
{
    // Only row 0 is searched, so reversed culling is not undone: culling 1 sent through row 1 is
    // D3DCULL_CCW, which comes back as 2.
    return IndexOf(g_DXCull[0], cull, 0);
}

int GetRenderDepthFunction(D3DCMPFUNC function)
{
    // The fallback 7 is the index of D3DCMP_ALWAYS.
    return IndexOf(g_DXDepthFunction, function, 7);
}

_tRenderAALias GetRenderAALias(D3DMULTISAMPLE_TYPE type)
{
    return static_cast<_tRenderAALias>(IndexOf(g_DXAAlias, type, RENDER_AALIAS_NONE));
}

int GetRenderAddress(D3DTEXTUREADDRESS address)
{
    // Modes missing from the table, such as D3DTADDRESS_BORDER, come back as 0, which is wrap.
    return IndexOf(g_DXAddress, address, 0);
}

// All three filters must match one row. Linear min and mag with no mip filter fit none of the
// five, so the result is RENDER_FILTER_NONE.
tRenderTFilter GetRenderFormat(const tRenderDXTFilter& filter)
{
    for (int i = 0; i < DX_FILTERS; ++i)
        if (g_DXFilter[i].min == filter.min && g_DXFilter[i].mag == filter.mag &&
            g_DXFilter[i].mip == filter.mip)
            return static_cast<tRenderTFilter>(i);
    return RENDER_FILTER_NONE;
}
