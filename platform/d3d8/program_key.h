// The state a generated GLSL program depends on: the vertex inputs, what each texture stage
// does, and the per-pixel switches (alpha test, fog, specular, shading). Every field is a
// 32-bit word so that keys compare and hash as plain memory; values that do not change the
// program text (colours, matrices, references) live in the uniform block instead.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <cstddef>
#include <functional>
#include <string>

namespace platform::d3d8
{
enum tStageTexture : DWORD
{
    kNoTexture = 0,
    kTexture2D = 1,
    kTextureCube = 2,
};

// One texture stage; stages from the first disabled one on stay all zero.
struct tStageKey
{
    DWORD texture = kNoTexture; // tStageTexture of the bound texture
    DWORD texCoordIndex = 0;    // the coordinate set it samples (low bits of TEXCOORDINDEX)
    DWORD texGen = 0;           // coordinates made from camera space instead (high bits)
    DWORD transformFlags = 0;   // TEXTURETRANSFORMFLAGS: components kept, projected
    DWORD sourceSize = 0;       // components of the set it reads, 0 when the vertex lacks it
    DWORD colourOp = 0;
    DWORD colourArg1 = 0;
    DWORD colourArg2 = 0;
    DWORD alphaOp = 0;
    DWORD alphaArg1 = 0;
    DWORD alphaArg2 = 0;

    bool operator==(const tStageKey&) const = default;
};

enum tFogMode : DWORD
{
    kFogNone = 0,
    kFogExp = 1,
    kFogExp2 = 2,
    kFogLinear = 3,
};

struct tProgramKey
{
    DWORD fvf = 0;                       // the fixed-function vertex input; 0 with a vertex shader
    DWORD vertexShader = 0;              // handle of the programmable vertex shader, 0 for the fixed pipeline
    DWORD pixelShader = 0;               // handle of the pixel shader, 0 for the texture stages
    DWORD alphaFunction = D3DCMP_ALWAYS; // D3DCMP_ALWAYS when the test is off
    DWORD flatShading = 0;
    DWORD fog = kFogNone;  // vertex fog mode
    DWORD rangeFog = 0;    // fog by distance instead of depth
    DWORD specular = 0;    // the specular colour is added after the stages
    DWORD vertexBlend = 0; // positions and normals blend two world matrices by one weight
    DWORD lighting = 0;    // vertex colours come from the lights (transformed vertices only)
    DWORD lights[4] = {};  // D3DLIGHTTYPE of each enabled light, 0 when off
    DWORD localViewer = 0;
    DWORD normalizeNormals = 0;
    DWORD diffuseSource = 0; // D3DMATERIALCOLORSOURCE, material when the vertex lacks the colour
    DWORD ambientSource = 0;
    DWORD specularSource = 0;
    DWORD emissiveSource = 0;
    tStageKey stages[D3D_MAX_TEXTURE_STAGES];

    bool operator==(const tProgramKey&) const = default;
};

struct tProgramKeyHash
{
    size_t operator()(const tProgramKey& key) const;
};

struct tVertexLayout;

// The GLSL text of a key's vertex and fragment stages. With a vertex shader the fragment stage
// reads the shader's coordinate sets (vTexCoord) by each stage's TEXCOORDINDEX.
std::string GenerateVertexShader(const tProgramKey& key, const tVertexLayout& layout);
std::string GenerateFragmentShader(const tProgramKey& key);
// What follows the pixel colour in every fragment program: the alpha test and fog.
std::string GeneratePixelTail(const tProgramKey& key);
} // namespace platform::d3d8
