// The enumerations every drawing, texture and device module shares (pixel formats, vertex layouts,
// managed buffer kinds, primitives, texture filters, antialiasing levels), the vertex records and
// the constant tables describing them. Stored and translated values keep their numbers; nothing
// here has state.
#pragma once

#include "quorblet/vector.h"

#include <cstddef>
#include <cstdint>

enum _tRenderPixelFormat : int32_t
{
    PF_NONE = 0,
    PF_A8R8G8B8 = 1,
    PF_X8R8G8B8 = 2,
    PF_R5G6B5 = 3,
    PF_A1R5G5B5 = 4,
    PF_A4R4G4B4 = 5,
    PF_A8R3G3B2 = 6,
    PF_R3G3B2 = 7,
    PF_P8 = 8,
    PF_V8U8 = 9,
    PF_L6V5U5 = 10,
    PF_X8L8V8U8 = 11,
    PF_Q8W8V8U8 = 12,
    PF_V16U16 = 13,
    PF_W11V11U10 = 14,
    PF_A2W10V10U10 = 15,
    PF_DXT1 = 16,
    PF_DXT2 = 17,
    PF_DXT3 = 18,
    PF_DXT4 = 19,
    PF_DXT5 = 20,
    PF_D16_LOCKABLE = 21,
    PF_D32 = 22,
    PF_D15S1 = 23,
    PF_D24S8 = 24,
    PF_D16 = 25,
    PF_D24X8 = 26,
    PF_D24X4S4 = 27,
    PF_F16 = 28,
    PF_F24S8 = 29,
    PF_A8R8G8B8_LIN = 30,
    PF_X8R8G8B8_LIN = 31,
    PF_A4R4G4B4_LIN = 32,
    PF_R5G6B5_LIN = 33,
    PF_D16_LIN = 34,
    PF_D24S8_LIN = 35,
    PF_F24S8_LIN = 36,
    PF_F16_LIN = 37,
};

enum _tRenderVertexType : int32_t
{
    RENDER_VERTEX_BSP = 0,
    RENDER_VERTEX_COLOR = 1,
    RENDER_VERTEX_MESH = 2,
    RENDER_VERTEX_TMESH = 3,
    RENDER_VERTEX_BMESH = 4,
    RENDER_VERTEX_BMESH4BONE = 5,
    RENDER_VERTEX_PRELITBSP = 6,
    RENDER_VERTEX_PRELITBMESH = 7,
};
constexpr int RENDER_VERTEX_TYPES = 8;

// Kind 0 holds 16-bit indices; every other kind is a vertex buffer. 6, 7 and 10 have 56-byte
// elements and no vertex layout.
enum _tRenderBufferType : int32_t
{
    RENDER_BUFFER_INDEX = 0,
    RENDER_BUFFER_BSP = 1,
    RENDER_BUFFER_COLOR = 2,
    RENDER_BUFFER_MESH = 3,
    RENDER_BUFFER_TMESH = 4,
    RENDER_BUFFER_BMESH = 5,
    RENDER_BUFFER_NOLAYOUT6 = 6,
    RENDER_BUFFER_NOLAYOUT7 = 7,
    RENDER_BUFFER_BMESH4BONE = 8,
    RENDER_BUFFER_PRELITBSP = 9,
    RENDER_BUFFER_NOLAYOUT10 = 10,
    RENDER_BUFFER_PRELITBMESH = 11,
};
constexpr int RENDER_BUFFER_TYPES = 12;
// g_RenderBuffer2Vertex of a kind without a vertex layout.
constexpr int RENDER_BUFFER_NO_VERTEX = 9;

// The Direct3D primitive numbers, passed to the device unchanged.
enum _tRenderPrimitive : int32_t
{
    RENDER_PRIMITIVE_POINTLIST = 1,
    RENDER_PRIMITIVE_LINELIST = 2,
    RENDER_PRIMITIVE_LINESTRIP = 3,
    RENDER_PRIMITIVE_TRILIST = 4,
    RENDER_PRIMITIVE_TRISTRIP = 5,
    RENDER_PRIMITIVE_TRIFAN = 6,
};

enum tRenderTFilter : int32_t
{
    RENDER_FILTER_NONE = 0,
    RENDER_FILTER_POINT = 1,
    RENDER_FILTER_BILINEAR = 2,
    RENDER_FILTER_TRILINEAR = 3,
    RENDER_FILTER_ANISOTROPIC = 4,
};

enum _tRenderAALias : int32_t
{
    RENDER_AALIAS_NONE = 0,
    RENDER_AALIAS_2X = 1,
    RENDER_AALIAS_4X = 2,
};

// Components of a vertex layout, the columns of g_VertexComponentOffset. 6 to 11 describe the
// packed weights and bone indices of the four-bone layout only.
enum
{
    VERTEX_COMPONENT_POSITION = 0,
    VERTEX_COMPONENT_WEIGHT = 1,
    VERTEX_COMPONENT_NORMAL = 2,
    VERTEX_COMPONENT_COLOR = 3,
    VERTEX_COMPONENT_UV0 = 4,
    VERTEX_COMPONENT_UV1 = 5,
    VERTEX_COMPONENTS = 12,
};
// Offset of a component the layout does not have.
constexpr uint8_t VERTEX_COMPONENT_ABSENT = 255;

extern const int g_RenderVertexTypeSize[RENDER_VERTEX_TYPES];
extern const uint8_t g_VertexComponentOffset[RENDER_VERTEX_TYPES][VERTEX_COMPONENTS];
extern const int g_RenderBufferSize[RENDER_BUFFER_TYPES];
extern const int g_RenderBuffer2Vertex[RENDER_BUFFER_TYPES];
extern const int g_RenderVertex2Buffer[RENDER_VERTEX_TYPES];

// Bits per pixel; -1 for no format, the compressed formats and unknown values.
int GetBpp(_tRenderPixelFormat format);
// Channel bit counts; every count is 0 for a format outside the colour (or bump) rows.
void GetXARGB(_tRenderPixelFormat format, int& x, int& a, int& r, int& g, int& b);
void GetXLVU(_tRenderPixelFormat format, int& x, int& l, int& v, int& u);
// Display names; "UNKNOWN", "RENDER_VERTEX_UNSUPORTED" or "None" for values outside the tables.
const char* GetDesc(_tRenderPixelFormat format);
const char* GetDesc(_tRenderVertexType type);
const char* GetDesc(tRenderTFilter filter);
const char* GetDesc(_tRenderAALias level);

// --- vertex records (layouts as in the tables above) ---

// 40-byte world vertex. The default constructor leaves it uninitialised.
struct tVXBsp
{
    tVect3 pos;
    tVect3 nor;
    float u, v;
    float u2, v2;

    tVXBsp() = default;
    tVXBsp(const tVect3& position, tVect3 normal, float u0, float v0, float u1, float v1)
        : pos(position), nor(normal), u(u0), v(v0), u2(u1), v2(v1)
    {
    }
};

// 24-byte immediate-drawing vertex: position, A8R8G8B8 colour, texture coordinates.
struct tVXColor
{
    tVect3 pos;
    uint32_t color;
    float u, v;
};

struct tVXMesh
{
    tVect3 pos;
    tVect3 nor;
    float u, v;
};

struct tVXTMesh
{
    tVect3 pos;
    tVect3 nor;
    uint32_t color;
    float u, v;
};

struct tVXBMesh
{
    tVect3 pos;
    float weight;
    tVect3 nor;
    float u, v;
};

// Three weights, then four bone indices packed one per byte.
struct tVXBMesh4Bone
{
    tVect3 pos;
    float weight[3];
    uint8_t bone[4];
    tVect3 nor;
    float u, v;
};

// 44-byte prelit world vertex. The default constructor leaves it uninitialised.
struct tVXPrelitBsp
{
    tVect3 pos;
    tVect3 nor;
    uint32_t color;
    float u, v;
    float u2, v2;
};

// Prelit skinned vertex in the order the device declares it: normal before colour.
struct tVXPrelitBMesh
{
    tVect3 pos;
    float weight;
    tVect3 nor;
    uint32_t color;
    float u, v;
};

static_assert(sizeof(tVXBsp) == 40 && sizeof(tVXColor) == 24 && sizeof(tVXMesh) == 32);
static_assert(sizeof(tVXTMesh) == 36 && sizeof(tVXBMesh) == 36 && sizeof(tVXBMesh4Bone) == 48);
static_assert(sizeof(tVXPrelitBsp) == 44 && sizeof(tVXPrelitBMesh) == 40);
static_assert(offsetof(tVXPrelitBMesh, nor) == 16 && offsetof(tVXPrelitBMesh, color) == 28);
