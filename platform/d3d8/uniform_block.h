// The values every generated program reads from one std140 uniform block (binding 0): the
// transforms, the viewport mapping, the texture factor, alpha reference and fog. The device
// rewrites the block when one of them changed since the last draw; programs never hold
// uniforms of their own. Every member is a vec4 or mat4 so the C++ and GLSL layouts agree.
#pragma once

#include "d3d8/d3d8_constants.h"

namespace platform::d3d8
{
struct tUniformBlock
{
    float worldViewProjection[16]; // world x view x projection (column-major: row vectors on the left)
    float worldView[16];           // world x view: camera space
    float screenScale[4];          // screen position to GL clip space: scale and offset of x, y, z
    float screenOffset[4];
    float clipAdjust[4];     // clip space to GL clip space: y flip and half-pixel move
    float textureFactor[4];  // TEXTUREFACTOR as RGBA
    float alphaReference[4]; // x: ALPHAREF / 255
    float fogColour[4];
    float fogRange[4]; // start, end, 1 / (end - start)
};

// The GLSL declaration of the block.
extern const char* const kUniformBlockGlsl;
} // namespace platform::d3d8
