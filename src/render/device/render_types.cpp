// Tables of pixel formats, vertex layouts and buffer kinds, and the look-ups over them.
#include "quorblet/render_types.h"

#include <iterator>

namespace
{
constexpr uint8_t NO = VERTEX_COMPONENT_ABSENT;

// One row per pixel format 0 to 37: name, bits per pixel, then X, A, R, G, B for the colour
// formats or X, L, V, U for the bump formats.
struct tPixelFormatRow
{
    const char* name;
    // -1 for UNKNOWN and the DXT formats, which have no whole-pixel size here.
    int bpp;
    bool bump;
    // Bump rows give four values. Their X also takes in components without an output of their own:
    // PF_Q8W8V8U8 has 16, the sum of Q and W.
    int bits[5];
};

// The row index is the numeric value of the format, so rows must keep the order of
// _tRenderPixelFormat; a row inserted in the middle shifts the look-ups of those after it.
constexpr tPixelFormatRow kPixelFormats[] = {
    {"UNKNOWN", -1, false, {}},
    {"PF_A8R8G8B8", 32, false, {0, 8, 8, 8, 8}},
    {"PF_X8R8G8B8", 32, false, {8, 0, 8, 8, 8}},
    {"PF_R5G6B5", 16, false, {0, 0, 5, 6, 5}},
    {"PF_A1R5G5B5", 16, false, {0, 1, 5, 5, 5}},
    {"PF_A4R4G4B4", 16, false, {0, 4, 4, 4, 4}},
    {"PF_A8R3G3B2", 16, false, {0, 8, 3, 3, 2}},
    {"PF_R3G3B2", 8, false, {0, 0, 3, 3, 2}},
    {"PF_P8", 8, false, {}},
    {"PF_V8U8", 16, true, {0, 0, 8, 8}},
    {"PF_L6V5U5", 16, true, {0, 6, 5, 5}},
    {"PF_X8L8V8U8", 32, true, {8, 8, 8, 8}},
    {"PF_Q8W8V8U8", 32, true, {16, 0, 8, 8}},
    {"PF_V16U16", 32, true, {0, 0, 16, 16}},
    {"PF_W11V11U10", 32, true, {11, 0, 11, 10}},
    {"PF_A2W10V10U10", 32, true, {12, 0, 10, 10}},
    {"PF_DXT1", -1, false, {}},
    {"PF_DXT2", -1, false, {}},
    {"PF_DXT3", -1, false, {}},
    {"PF_DXT4", -1, false, {}},
    {"PF_DXT5", -1, false, {}},
    {"PF_D16_LOCKABLE", 16, false, {}},
    {"PF_D32", 32, false, {}},
    {"PF_D15S1", 16, false, {}},
    {"PF_D24S8", 32, false, {}},
    {"PF_D16", 16, false, {}},
    {"PF_D24X8", 32, false, {}},
    {"PF_D24X4S4", 32, false, {}},
    {"PF_F16", 16, false, {}},
    {"PF_F24S8", 32, false, {}}, // 24-bit depth and 8-bit stencil, as its linear twin
    {"PF_A8R8G8B8_LIN", 32, false, {0, 8, 8, 8, 8}},
    {"PF_X8R8G8B8_LIN", 32, false, {8, 0, 8, 8, 8}},
    {"PF_A4R4G4B4_LIN", 16, false, {0, 4, 4, 4, 4}},
    {"PF_R5G6B5_LIN", 16, false, {0, 0, 5, 6, 5}},
    {"PF_D16_LIN", 16, false, {}},
    {"PF_D24S8_LIN", 32, false, {}},
    {"PF_F24S8_LIN", 32, false, {}},
    {"PF_F16_LIN", 16, false, {}},
};

// Null for value 0 as well as for values outside the table. Callers supply their own fallbacks,
// which agree with row 0: -1 bits and the name "UNKNOWN".
const tPixelFormatRow* FindPixelFormat(_tRenderPixelFormat format)
{
    const int value = static_cast<int>(format);
    return value >= 1 && value < static_cast<int>(std::size(kPixelFormats)) ? &kPixelFormats[value] : nullptr;
}

// Indexed by the numeric vertex type, in the same order as the size and offset tables below.
constexpr const char* kVertexNames[RENDER_VERTEX_TYPES] = {
    "RENDER_VERTEX_BSP",   "RENDER_VERTEX_COLOR",      "RENDER_VERTEX_MESH",      "RENDER_VERTEX_TMESH",
    "RENDER_VERTEX_BMESH", "RENDER_VERTEX_BMESH4BONE", "RENDER_VERTEX_PRELITBSP", "RENDER_VERTEX_PRELITBMESH",
};
constexpr const char* kFilterNames[] = {"RENDER_FILTER_NONE", "RENDER_FILTER_POINT", "RENDER_FILTER_BILINEAR",
                                        "RENDER_FILTER_TRILINEAR", "RENDER_FILTER_ANISOTROPIC"};
} // namespace

// Bytes per vertex, equal to the end of the last component in the offset table. For
// RENDER_VERTEX_TMESH that is 12 for position, 12 for normal, 4 for colour and 8 for one uv pair,
// 36 in all. Change both tables together.
const int g_RenderVertexTypeSize[RENDER_VERTEX_TYPES] = {40, 24, 32, 36, 36, 48, 44, 40};

// Position, weight, normal, colour, uv 0, uv 1, then the four-bone layout's second and third
// weights and its four packed bone indices.
const uint8_t g_VertexComponentOffset[RENDER_VERTEX_TYPES][VERTEX_COMPONENTS] = {
    {0, NO, 12, NO, 24, 32, NO, NO, NO, NO, NO, NO}, {0, NO, NO, 12, 16, NO, NO, NO, NO, NO, NO, NO},
    {0, NO, 12, NO, 24, NO, NO, NO, NO, NO, NO, NO}, {0, NO, 12, 24, 28, NO, NO, NO, NO, NO, NO, NO},
    {0, 12, 16, NO, 28, NO, NO, NO, NO, NO, NO, NO}, {0, 12, 28, NO, 40, NO, 16, 20, 24, 25, 26, 27},
    {0, NO, 12, 24, 28, 36, NO, NO, NO, NO, NO, NO}, {0, 12, 16, 28, 32, NO, NO, NO, NO, NO, NO, NO},
};

// Bytes per element of each buffer kind. Where a kind has a vertex layout, the number repeats that
// layout's size: kind 8 holds RENDER_VERTEX_BMESH4BONE, 48 bytes in both tables.
const int g_RenderBufferSize[RENDER_BUFFER_TYPES] = {2, 40, 24, 32, 36, 36, 56, 56, 48, 44, 56, 40};

// Kinds 0, 6, 7 and 10 have no vertex layout, so test for RENDER_BUFFER_NO_VERTEX before using the
// result as an index into the vertex tables.
const int g_RenderBuffer2Vertex[RENDER_BUFFER_TYPES] = {
    RENDER_BUFFER_NO_VERTEX,  RENDER_VERTEX_BSP,       RENDER_VERTEX_COLOR,     RENDER_VERTEX_MESH,
    RENDER_VERTEX_TMESH,      RENDER_VERTEX_BMESH,     RENDER_BUFFER_NO_VERTEX, RENDER_BUFFER_NO_VERTEX,
    RENDER_VERTEX_BMESH4BONE, RENDER_VERTEX_PRELITBSP, RENDER_BUFFER_NO_VERTEX, RENDER_VERTEX_PRELITBMESH,
};

// The inverse of the table above for kinds that have a layout: vertex type 5 maps to kind 8, and
// kind 8 maps back to type 5. An edit to one table needs the matching edit in the other.
const int g_RenderVertex2Buffer[RENDER_VERTEX_TYPES] = {1, 2, 3, 4, 5, 8, 9, 11};

// A result of -1 can mean an unknown format or a DXT one, so check for it before using the value
// in size arithmetic.
int GetBpp(_tRenderPixelFormat format)
{
    const tPixelFormatRow* row = FindPixelFormat(format);
    return row ? row->bpp : -1;
}

const char* GetDesc(_tRenderPixelFormat format)
{
    const tPixelFormatRow* row = FindPixelFormat(format);
    return row ? row->name : "UNKNOWN";
}

// Sets all five outputs whatever the format. PF_R5G6B5 gives 0, 0, 5, 6, 5; bump and unknown
// formats give zeros through the test, while depth, palette and DXT formats give the zeros stored
// in their rows.
void GetXARGB(_tRenderPixelFormat format, int& x, int& a, int& r, int& g, int& b)
{
    const tPixelFormatRow* row = FindPixelFormat(format);
    const bool colour = row && !row->bump;
    x = colour ? row->bits[0] : 0;
    a = colour ? row->bits[1] : 0;
    r = colour ? row->bits[2] : 0;
    g = colour ? row->bits[3] : 0;
    b = colour ? row->bits[4] : 0;
}

// The counterpart for bump formats: PF_L6V5U5 gives 0, 6, 5, 5, and a format not marked as bump
// gives four zeros.
void GetXLVU(_tRenderPixelFormat format, int& x, int& l, int& v, int& u)
{
    const tPixelFormatRow* row = FindPixelFormat(format);
    const bool bump = row && row->bump;
    x = bump ? row->bits[0] : 0;
    l = bump ? row->bits[1] : 0;
    v = bump ? row->bits[2] : 0;
    u = bump ? row->bits[3] : 0;
}

const char* GetDesc(_tRenderVertexType type)
{
    // Compared as an int so that negative values are caught as well as those past the end.
    const int value = static_cast<int>(type);
    return value >= 0 && value < RENDER_VERTEX_TYPES ? kVertexNames[value] : "RENDER_VERTEX_UNSUPORTED";
}

const char* GetDesc(tRenderTFilter filter)
{
    const int value = static_cast<int>(filter);
    return value >= 0 && value < static_cast<int>(std::size(kFilterNames)) ? kFilterNames[value] : "UNKNOWN";
}

// Any level other than the two named ones reads as "None", including values outside the
// enumeration.
const char* GetDesc(_tRenderAALias level)
{
    switch (level)
    {
    case RENDER_AALIAS_2X:
        return "2x";
    case RENDER_AALIAS_4X:
        return "4x";
    default:
        return "None";
    }
}
