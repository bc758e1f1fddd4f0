// The values the generated programs read from two std140 uniform blocks. The vertex block
// (binding 0) holds the transforms, the viewport mapping, fog distances, the material and the
// lights (in camera space); the pixel block (binding 2) what the pixel stages read. Fragment
// programs see only the small pixel block, so a new world matrix leaves their state alone (the
// software rasteriser copies a fragment program's whole state whenever one of its blocks
// changes). The device rewrites a block when one of its values changed since the last draw;
// programs never hold uniforms of their own. Every member is a vec4 or mat4 so the C++ and
// GLSL layouts agree.
#pragma once

#include "d3d8/d3d8_constants.h"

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

enum : unsigned
{
    kVertexUniformBinding = 0,
    kVertexConstantBinding = 1,
    kPixelUniformBinding = 2,
    kPixelConstantBinding = 3,
};

// The GLSL declarations of the blocks.
extern const char* const kVertexUniformsGlsl;
extern const char* const kPixelUniformsGlsl;
} // namespace platform::d3d8
