// The instructions the translator knows.
#include "d3d8/shader_tokens.h"

namespace platform::d3d8
{
namespace
{
// Holds one static table of the instructions the translator accepts and two lookups into it, by
// opcode number and by assembler name. Both scan from the top and return a pointer into the table
// itself, so a decoded instruction can keep it as its info. Apart from nop and def, a new entry
// also needs a case in the translator's Value or TextureCode, whose defaults give vec4(0.0) or no
// statement.
constexpr DWORD kBoth = kVertexStage | kPixelStage;

// The count is of source parameters, not of registers read: m4x4 lists 2 yet reads four rows
// through its second source, and def lists 0 because its floats go into the instruction's literal.
constexpr tOpcodeInfo kOpcodes[] = {
    {kOpNop, "nop", 0, kBoth, false},
    {kOpMov, "mov", 1, kBoth, false},
    {kOpAdd, "add", 2, kBoth, false},
    {kOpSub, "sub", 2, kBoth, false},
    {kOpMad, "mad", 3, kBoth, false},
    {kOpMul, "mul", 2, kBoth, false},
    {kOpRcp, "rcp", 1, kVertexStage, false},
    {kOpRsq, "rsq", 1, kVertexStage, false},
    {kOpDp3, "dp3", 2, kBoth, false},
    {kOpDp4, "dp4", 2, kVertexStage, false},
    {kOpMin, "min", 2, kVertexStage, false},
    {kOpMax, "max", 2, kVertexStage, false},
    {kOpSlt, "slt", 2, kVertexStage, false},
    {kOpSge, "sge", 2, kVertexStage, false},
    {kOpExp, "exp", 1, kVertexStage, false},
    {kOpLog, "log", 1, kVertexStage, false},
    {kOpLit, "lit", 1, kVertexStage, false},
    {kOpDst, "dst", 2, kVertexStage, false},
    {kOpLrp, "lrp", 3, kPixelStage, false},
    {kOpFrc, "frc", 1, kVertexStage, false},
    {kOpM4x4, "m4x4", 2, kVertexStage, false},
    {kOpM4x3, "m4x3", 2, kVertexStage, false},
    {kOpM3x4, "m3x4", 2, kVertexStage, false},
    {kOpM3x3, "m3x3", 2, kVertexStage, false},
    {kOpM3x2, "m3x2", 2, kVertexStage, false},
    {kOpTexCoord, "texcoord", 0, kPixelStage, true},
    {kOpTexKill, "texkill", 0, kPixelStage, true},
    {kOpTex, "tex", 0, kPixelStage, true},
    {kOpTexBem, "texbem", 1, kPixelStage, true},
    {kOpTexReg2Ar, "texreg2ar", 1, kPixelStage, true},
    {kOpTexReg2Gb, "texreg2gb", 1, kPixelStage, true},
    {kOpTexM3x2Pad, "texm3x2pad", 1, kPixelStage, true},
    {kOpTexM3x2Tex, "texm3x2tex", 1, kPixelStage, true},
    {kOpExpp, "expp", 1, kVertexStage, false},
    {kOpLogp, "logp", 1, kVertexStage, false},
    {kOpCnd, "cnd", 3, kPixelStage, false},
    {kOpDef, "def", 0, kPixelStage, false},
};
} // namespace

const tOpcodeInfo* FindOpcode(DWORD opcode)
{
    for (const tOpcodeInfo& info : kOpcodes)
        if (info.opcode == opcode) return &info;
    return nullptr;
}

const tOpcodeInfo* FindOpcode(std::string_view name)
{
    // The comparison is case-sensitive, so "MOV" finds nothing.
    for (const tOpcodeInfo& info : kOpcodes)
        if (info.name == name) return &info;
    return nullptr;
}
} // namespace platform::d3d8
