// The values the generated programs read. Vertex programs read a std140 uniform block
// (binding 0): the transforms, the viewport mapping, fog distances, the material and the lights
// (in camera space); the device rewrites it when one of them changed since the last draw.
// Fragment programs read no block, only a few plain uniforms of their own (texture factor,
// alpha reference, fog colour, bump values, pixel shader constants), given to a program when it
// draws with values it has not seen: the software rasteriser copies a fragment program's whole
// state whenever any of its blocks is bound anew, and the vertex block is bound anew with every
// new world matrix. Every member is a vec4 or mat4 so the C++ and GLSL layouts agree.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <epoxy/gl.h>

namespace platform::d3d8
{
struct tVertexUniforms
{
    float worldViewProjection[16]; // world x view x projection (column-major: row vectors on the left)
    float worldView[16];           // world x view: camera space
    float screenScale[4];          // screen position to GL clip space: scale and offset of x, y, z
    float screenOffset[4];
    float clipAdjust[4];    // clip space to GL clip space: y flip and half-pixel move
    float fogRange[4];      // start, end, 1 / (end - start), density
    float normalMatrix[16]; // inverse transpose of world x view, for normals
    float ambient[4];
    float materialDiffuse[4];
    float materialAmbient[4];
    float materialSpecular[4];
    float materialEmissive[4];
    float materialPower[4];
    float lightDiffuse[4][4];
    float lightSpecular[4][4];
    float lightAmbient[4][4];
    float lightPosition[4][4];
    float lightDirection[4][4];   // where the light points, unit length
    float lightAttenuation[4][4]; // constant, linear, quadratic, range
    float lightSpot[4][4];        // cosine of half the inner and outer cones, falloff
    float worldView1[16];         // the second blend matrix times the view
    float normalMatrix1[16];
    float projection[16];
    float textureMatrix[8][16];
};

struct tPixelUniforms
{
    float textureFactor[4];  // TEXTUREFACTOR as RGBA
    float alphaReference[4]; // x: ALPHAREF (0 to 255)
    float fogColour[4];
    float bumpMatrix[8][4];    // per bump stage: BUMPENVMAT00, 01, 10, 11
    float bumpLuminance[8][4]; // per bump stage: BUMPENVLSCALE, BUMPENVLOFFSET
};

// Where a linked program keeps the pixel uniforms; -1 for those it does not read.
struct tPixelLocations
{
    GLint textureFactor = -1;
    GLint alphaReference = -1;
    GLint fogColour = -1;
    GLint bumpMatrix = -1;
    GLint bumpLuminance = -1;
    GLint constants = -1;
};

enum : GLuint
{
    kVertexUniformBinding = 0,
    kVertexConstantBinding = 1,
};

// The GLSL declarations: the vertex block (binding 0) and the fragment programs' uniforms.
extern const char* const kVertexUniformsGlsl;
extern const char* const kPixelUniformsGlsl;
// The fragment programs' name of the pixel shader constants.
extern const char* const kPixelConstantsName;

tPixelLocations FindPixelLocations(GLuint program);
void UploadPixelValues(GLuint program, const tPixelLocations& at, const tPixelUniforms& values);
void UploadPixelConstants(GLuint program, const tPixelLocations& at, const float (*constants)[4], UINT count);
} // namespace platform::d3d8
