// The enumerations shared by shader descriptions, compiled shaders and the back ends' translation
// tables: culling, depth functions, blend factors, stage operations, mapping sources, colour
// generation and blend kinds, address modes, buffer types and vertex-deformation components.
#pragma once

#include <cstdint>

enum _tRenderCulling : int32_t
{
    SHADER_NONE = 0,
    SHADER_CW = 1,
    SHADER_CCW = 2,
};

enum _tRenderDepthFunction : int32_t
{
    SHADER_NEVER = 0,
    SHADER_LESS,
    SHADER_EQUAL,
    SHADER_LESSEQUAL,
    SHADER_GREATER,
    SHADER_NOTEQUAL,
    SHADER_GREATEREQUAL,
    SHADER_ALWAYS,
};

// Frame-buffer blend factors; SHADER_NEGATE may be ORed into a factor.
enum _tRenderBlend : int32_t
{
    SHADER_ZERO = 0,
    SHADER_ONE,
    SHADER_SRCCOLOR,
    SHADER_INVSRCCOLOR,
    SHADER_SRCALPHA,
    SHADER_INVSRCALPHA,
    SHADER_DESTCOLOR,
    SHADER_INVDESTCOLOR,
    SHADER_DESTALPHA,
    SHADER_INVDESTALPHA,
    SHADER_NEGATE = 256,
};

// How a stage combines with the stages before it (or a pass with the frame).
enum _tRenderOperation : int32_t
{
    SHADER_REPLACE = 0,
    SHADER_KEEP = 1,
    SHADER_ADD = 2,
    SHADER_MODULATE = 3,
    SHADER_DETAILOP = 4,
    SHADER_ALPHABLEND = 5,
    SHADER_ENVBUMP = 6,
    SHADER_LUMENVBUMP = 7,
    SHADER_SUBTRACT = 8,
    SHADER_DSTALPHABLEND = 9,
    SHADER_DSTALPHABLEND_ADD = 10,
    SHADER_NO_OPERATION = 12,
};
constexpr int SHADER_OPERATION_COUNT = 11;

enum _tShaderInterfaceMappingSource : int32_t
{
    SHADER_DEFAULT = 0,
    SHADER_LIGHTMAP = 1,
    SHADER_ENV = 2,
    SHADER_PLANAR_ENV = 3,
    SHADER_CAMERA_POS = 4,
    SHADER_PROJECTIVE = 5,
    SHADER_WORLD_ENV = 10,
    SHADER_WORLD_PLANAR_ENV = 11,
    SHADER_WORLD_POS = 12,
    SHADER_WORLD_PROJECTIVE = 13,
};

// Colour generation bits.
enum : unsigned
{
    SHADER_DISABLE = 0,
    SHADER_VERTEX_LIGHT = 1,
    SHADER_CUSTOM = 4,
    SHADER_VERTEX_COLOR = 8,
};

// Blend kind bits.
enum : unsigned
{
    SHADER_BLEND = 1,
    SHADER_ALPHATEST = 2,
};

enum tRenderAddressMode : int32_t
{
    SHADER_WRAP = 0,
    SHADER_MIRROR = 1,
    SHADER_CLAMP = 2,
};

enum _tShaderBufferType : int32_t
{
    SHADER_BSP = 0,
    SHADER_FX = 1,
    SHADER_MESH = 2,
    SHADER_TMESH = 3,
    SHADER_BMESH = 4,
};

enum _tShaderInterfaceVertexDeformationComponent : int32_t
{
    SHADER_COMPONENT_X = 0,
    SHADER_COMPONENT_Y,
    SHADER_COMPONENT_Z,
    SHADER_COMPONENT_NORMAL,
    SHADER_COMPONENT_NORMAL_X,
    SHADER_COMPONENT_NORMAL_Y,
    SHADER_COMPONENT_NORMAL_Z,
    SHADER_COMPONENT_COUNT,
};

enum _tShaderInterfaceTextureDeformation : int32_t
{
    SHADER_TEXDEF_ROTATE = 0,
    SHADER_TEXDEF_SCALE,
    SHADER_TEXDEF_TRANSLATE,
    SHADER_TEXDEF_MATRIX,
    SHADER_TEXDEF_PROJ_MATRIX,
    SHADER_TEXDEF_PROJ_MATRIX_CURRENT_CAMERA,
    SHADER_TEXDEF_KINDS,
};

enum _tShaderInterfaceGeometryCompileMethod : int32_t
{
    RW_METHOD_DEFAULT_TRISTRIP = 0,
    RW_METHOD_DEFALUT_IGNORE_WINDING_TRISTRIP,
    RW_METHOD_TRIVIAL_TRISTRIP,
    RW_METHOD_PREPROCESS_TRISTRIP,
    RW_METHOD_PREPROCESS_IGNORE_WINDING_TRISTRIP,
    RW_METHOD_EXHAUSTIVE_TRISTRIP,
    RW_METHOD_EXHAUSTIVE_IGNORE_WINDING_TRISTRIP,
    RW_METHOD_TUNNELING_TRISTRIP,
    RW_METHOD_TUNNELING_INGNORE_WINDING_TRISTRIP,
    RW_METHOD_TRILIST,
};

// Texture types the game supplies through the shader manager; 0 is none.
using _tCustomTextureType = int32_t;
constexpr _tCustomTextureType CUSTOM_TEXTURE_PROJECTIVE = 1;
