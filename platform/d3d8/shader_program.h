// A vs/ps 1.x token stream decoded and checked: every instruction is one the translator knows,
// every register exists for its role and the stream ends with the end token. The translator and
// the device only ever see programs that passed these checks.
#pragma once

#include "d3d8/shader_tokens.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::d3d8
{
struct tDestinationParameter
{
    DWORD type = 0; // tRegisterType
    DWORD index = 0;
    DWORD mask = 0xF; // x, y, z, w in bits 0..3
    bool saturate = false;
    int shift = 0; // result scaled by 2^shift (ps: _x2, _x4, _d2)
};

struct tSourceParameter
{
    DWORD type = 0;
    DWORD index = 0;
    bool relative = false; // vs constants: c[a0.x + index]
    DWORD swizzle = shader_token::kNoSwizzle;
    DWORD modifier = kModNone;
};

struct tShaderInstruction
{
    const tOpcodeInfo* info = nullptr;
    bool coissue = false;
    tDestinationParameter destination;
    tSourceParameter sources[3];
    float literal[4] = {}; // def
};

struct tShaderProgram
{
    tShaderStage stage = kVertexStage;
    DWORD version = 0;
    std::vector<tShaderInstruction> instructions;
};

// Register files of the versions the stand-in takes.
constexpr DWORD kVertexConstants = 96;
constexpr DWORD kVertexInputs = 16;
constexpr DWORD kVertexTemps = 12;
constexpr DWORD kTexCoordOutputs = 8;
constexpr DWORD kPixelConstants = 8;
constexpr DWORD kPixelTemps = 2;
constexpr DWORD kPixelTextures = 4;
constexpr DWORD kPixelInputs = 2;
// Longest stream read, so a stream without its end token is refused rather than followed on.
constexpr size_t kMaxShaderTokens = 8192;

// Rows a matrix instruction reads from consecutive registers of its second source; 0 for the rest.
UINT MatrixRows(DWORD opcode);

// Reads at most count tokens. False with a reason in error for anything malformed or not
// translated: wrong version or stage, unknown opcode, missing or stray parameter tokens,
// registers that do not exist or cannot be read or written there, a truncated stream.
bool DecodeShader(const DWORD* tokens, size_t count, tShaderStage stage, tShaderProgram& program,
                  std::string& error);
} // namespace platform::d3d8
