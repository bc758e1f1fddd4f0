// The state a generated GLSL program depends on: the vertex inputs and what each texture stage
// does. Every field is a 32-bit word so that keys compare and hash as plain memory; states that
// do not change the program text never enter the key.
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

struct tStageKey
{
    DWORD texture = kNoTexture; // tStageTexture of the bound texture (none when disabled)
    DWORD texCoordIndex = 0;    // the coordinate set it samples

    bool operator==(const tStageKey&) const = default;
};

struct tProgramKey
{
    DWORD fvf = 0;
    tStageKey stages[D3D_MAX_TEXTURE_STAGES];

    bool operator==(const tProgramKey&) const = default;
};

struct tProgramKeyHash
{
    size_t operator()(const tProgramKey& key) const;
};

struct tVertexLayout;

// The GLSL text of a key's vertex and fragment stages.
std::string GenerateVertexShader(const tProgramKey& key, const tVertexLayout& layout);
std::string GenerateFragmentShader(const tProgramKey& key, const tVertexLayout& layout);
} // namespace platform::d3d8
