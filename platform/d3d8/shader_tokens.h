// The Direct3D 8 shader binary format as the stand-in reads and the assembler writes it:
// vertex declarations (public: the back end builds them) and the vs/ps 1.x token layout with the
// table of instructions the translator knows.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <string_view>

namespace platform
{
// Vertex declaration tokens: a stream token, register loads and skips, then the end token.
enum D3DVSDT_TYPE : DWORD
{
    D3DVSDT_FLOAT1 = 0,
    D3DVSDT_FLOAT2 = 1,
    D3DVSDT_FLOAT3 = 2,
    D3DVSDT_FLOAT4 = 3,
    D3DVSDT_D3DCOLOR = 4, // bytes B, G, R, A read as (R, G, B, A) / 255
    D3DVSDT_UBYTE4 = 5,
    D3DVSDT_SHORT2 = 6,
    D3DVSDT_SHORT4 = 7,
};

constexpr DWORD D3DVSD_STREAM(DWORD stream)
{
    return 1u << 29 | stream;
}
constexpr DWORD D3DVSD_REG(DWORD vertexRegister, D3DVSDT_TYPE type)
{
    return 2u << 29 | DWORD(type) << 16 | vertexRegister;
}
constexpr DWORD D3DVSD_SKIP(DWORD dwords)
{
    return 2u << 29 | 1u << 28 | dwords << 16;
}
constexpr DWORD D3DVSD_END()
{
    return 0xFFFFFFFFu;
}
} // namespace platform

namespace platform::d3d8
{
// Token fields shared by instructions and their parameters.
namespace shader_token
{
constexpr DWORD kEnd = 0x0000FFFF;
constexpr DWORD kCommentOpcode = 0xFFFE;
constexpr DWORD kOpcodeMask = 0x0000FFFF;
constexpr DWORD kCommentSizeShift = 16;
constexpr DWORD kCommentSizeMask = 0x7FFF0000;
constexpr DWORD kCoissue = 0x40000000;
constexpr DWORD kParameter = 0x80000000; // set in every parameter token
constexpr DWORD kRegisterNumberMask = 0x00001FFF;
constexpr DWORD kRelative = 0x00002000; // source: constant indexed by a0.x
constexpr DWORD kWriteMaskShift = 16;   // destination: 4 bits, x first
constexpr DWORD kSaturate = 0x00100000; // destination result modifier
constexpr DWORD kResultModifierMask = 0x00F00000;
constexpr DWORD kShiftShift = 24;   // destination: 4-bit signed scale exponent
constexpr DWORD kSwizzleShift = 16; // source: 2 bits per component, x first
constexpr DWORD kSourceModifierShift = 24;
constexpr DWORD kRegisterTypeShift = 28;
constexpr DWORD kNoSwizzle = 0xE4; // x, y, z, w
} // namespace shader_token

enum tRegisterType : DWORD
{
    kTempRegister = 0,
    kInputRegister = 1,
    kConstRegister = 2,
    kAddressRegister = 3, // vs: a0; ps: the texture registers
    kTextureRegister = 3,
    kRasterOutRegister = 4, // oPos 0, oFog 1, oPts 2
    kAttributeOutRegister = 5,
    kTexCoordOutRegister = 6,
};

enum tSourceModifier : DWORD
{
    kModNone = 0,
    kModNegate = 1,
    kModBias = 2,
    kModBiasNegate = 3,
    kModSign = 4, // _bx2
    kModSignNegate = 5,
    kModComplement = 6,
};

enum tShaderOpcode : DWORD
{
    kOpNop = 0,
    kOpMov = 1,
    kOpAdd = 2,
    kOpSub = 3,
    kOpMad = 4,
    kOpMul = 5,
    kOpRcp = 6,
    kOpRsq = 7,
    kOpDp3 = 8,
    kOpDp4 = 9,
    kOpMin = 10,
    kOpMax = 11,
    kOpSlt = 12,
    kOpSge = 13,
    kOpExp = 14,
    kOpLog = 15,
    kOpLit = 16,
    kOpDst = 17,
    kOpLrp = 18,
    kOpFrc = 19,
    kOpM4x4 = 20,
    kOpM4x3 = 21,
    kOpM3x4 = 22,
    kOpM3x3 = 23,
    kOpM3x2 = 24,
    kOpTexCoord = 64,
    kOpTexKill = 65,
    kOpTex = 66,
    kOpTexBem = 67,
    kOpTexReg2Ar = 69,
    kOpTexReg2Gb = 70,
    kOpTexM3x2Pad = 71,
    kOpTexM3x2Tex = 72,
    kOpExpp = 78,
    kOpLogp = 79,
    kOpCnd = 80,
    kOpDef = 81,
};

enum tShaderStage : DWORD
{
    kVertexStage = 1,
    kPixelStage = 2,
};

// One instruction the stand-in translates: its assembler name, its parameters and where it is
// allowed. Texture instructions (ps) come before the arithmetic ones.
struct tOpcodeInfo
{
    tShaderOpcode opcode;
    std::string_view name;
    UINT sources;
    DWORD stages; // tShaderStage bits
    bool texture; // a ps texture-address instruction
};

// Null for opcodes the stand-in does not translate.
const tOpcodeInfo* FindOpcode(DWORD opcode);
const tOpcodeInfo* FindOpcode(std::string_view name);
} // namespace platform::d3d8
