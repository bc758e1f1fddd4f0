// Decoding and checking vs/ps 1.x token streams. Every read is checked against the count first.
#include "d3d8/shader_program.h"

#include <bit>
#include <cmath>

namespace platform::d3d8
{
namespace
{
using namespace shader_token;

// Walks the tokens of one stream; every read checks the count first.
class cTokenReader
{
public:
    // Borrows the tokens without copying them, so the array has to outlive the reader.
    cTokenReader(const DWORD* tokens, size_t count) : m_tokens(tokens), m_count(count) {}
    bool Read(DWORD& token)
    {
        if (m_next >= m_count) return false;
        token = m_tokens[m_next++];
        return true;
    }
    // The test subtracts instead of adding to m_next, so a huge count cannot wrap round. The
    // subtraction itself cannot underflow, because m_next never passes m_count. A refused skip
    // leaves the position unchanged.
    bool Skip(size_t tokens)
    {
        if (tokens > m_count - m_next) return false;
        m_next += tokens;
        return true;
    }

private:
    const DWORD* m_tokens;
    size_t m_count;
    size_t m_next = 0;
};

// Returns false so that a check can record its reason and fail in one expression, either as
// "return Fail(...)" or as "valid || Fail(...)".
bool Fail(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

DWORD RegisterType(DWORD token)
{
    return (token >> kRegisterTypeShift) & 0x7;
}

bool ValidVertexDestination(const tDestinationParameter& d, const tOpcodeInfo& info)
{
    switch (d.type)
    {
    case kTempRegister:
        return d.index < kVertexTemps;
    // The address register is accepted as a0.x written by mov and in no other form.
    case kAddressRegister:
        return d.index == 0 && d.mask == 0x1 && info.opcode == kOpMov;
    case kRasterOutRegister:
        return d.index <= 2;
    case kAttributeOutRegister:
        return d.index < 2;
    case kTexCoordOutRegister:
        return d.index < kTexCoordOutputs;
    default:
        return false;
    }
}

// The opcode decides which register file may be written: def writes a constant, texture
// instructions write a texture register, and the rest write temporaries or texture registers. A
// constant is therefore never the target of arithmetic.
bool ValidPixelDestination(const tDestinationParameter& d, const tOpcodeInfo& info)
{
    if (info.opcode == kOpDef) return d.type == kConstRegister && d.index < kPixelConstants;
    if (info.texture) return d.type == kTextureRegister && d.index < kPixelTextures;
    return (d.type == kTempRegister && d.index < kPixelTemps) ||
           (d.type == kTextureRegister && d.index < kPixelTextures);
}

bool ValidVertexSource(const tSourceParameter& s)
{
    if (s.modifier != kModNone && s.modifier != kModNegate) return false;
    switch (s.type)
    {
    case kTempRegister:
        return !s.relative && s.index < kVertexTemps;
    case kInputRegister:
        return !s.relative && s.index < kVertexInputs;
    // With relative addressing the register reached depends on the address register when the
    // shader runs, so the index alone is compared with the limit only for direct reads.
    case kConstRegister:
        return s.relative || s.index < kVertexConstants;
    default:
        return false;
    }
}

bool ValidPixelSource(const tSourceParameter& s)
{
    // Source modifiers are accepted by number, up to and including kModComplement, so this line
    // relies on the order of those constants.
    if (s.relative || s.modifier > kModComplement) return false;
    switch (s.type)
    {
    case kTempRegister:
        return s.index < kPixelTemps;
    case kInputRegister:
        return s.index < kPixelInputs;
    case kConstRegister:
        return s.index < kPixelConstants;
    case kTextureRegister:
        return s.index < kPixelTextures;
    default:
        return false;
    }
}

// Unpacks one destination token and checks it against the stage's rules. The instruction's info
// must already be set, since the registers allowed depend on the opcode.
bool ReadDestination(cTokenReader& reader, tShaderStage stage, tShaderInstruction& instruction,
                     std::string& error)
{
    DWORD token;
    if (!reader.Read(token)) return Fail(error, "stream ends inside an instruction");
    if (!(token & kParameter)) return Fail(error, "destination is not a parameter token");
    tDestinationParameter& d = instruction.destination;
    d.type = RegisterType(token);
    d.index = token & kRegisterNumberMask;
    d.mask = (token >> kWriteMaskShift) & 0xF;
    const DWORD modifier = token & kResultModifierMask;
    d.saturate = modifier == kSaturate;
    const DWORD shift = (token >> kShiftShift) & 0xF;
    // The shift is a signed four-bit field: 1 stays 1, while 15 becomes 15 - 16 = -1.
    d.shift = shift >= 8 ? int(shift) - 16 : int(shift);
    // Saturate on its own is the one result modifier accepted; another bit, alone or combined with
    // it, is refused. An empty write mask is refused too, so later code can count on at least one
    // channel being written.
    if (token & kRelative || (modifier && !d.saturate) || d.mask == 0)
        return Fail(error, "destination has a modifier or mask that does not exist");
    const tOpcodeInfo& info = *instruction.info;
    if (stage == kVertexStage)
    {
        if (d.saturate || d.shift) return Fail(error, "vertex shaders take no result modifiers");
        if (!ValidVertexDestination(d, info)) return Fail(error, "vertex shader cannot write this register");
        return true;
    }
    // The shift is a power of two, so -1 halves the result and 2 multiplies it by four.
    if (d.shift < -1 || d.shift > 2) return Fail(error, "result shift out of range");
    if (!ValidPixelDestination(d, info)) return Fail(error, "pixel shader cannot write this register");
    return true;
}

bool ReadSource(cTokenReader& reader, tShaderStage stage, tSourceParameter& s, std::string& error)
{
    DWORD token;
    if (!reader.Read(token)) return Fail(error, "stream ends inside an instruction");
    if (!(token & kParameter)) return Fail(error, "source is not a parameter token");
    s.type = RegisterType(token);
    s.index = token & kRegisterNumberMask;
    s.relative = token & kRelative;
    // Two bits select the component for each of four channels, so all 256 values are meaningful
    // and need no check. For example, 0xE4 is the plain x, y, z, w order.
    s.swizzle = (token >> kSwizzleShift) & 0xFF;
    s.modifier = (token >> kSourceModifierShift) & 0xF;
    const bool valid = stage == kVertexStage ? ValidVertexSource(s) : ValidPixelSource(s);
    return valid || Fail(error, "source register or modifier does not exist here");
}

// Constant values are raw float bits, so the parameter bit is not tested here: -1.0 is 0xBF800000
// and has the top bit set, 1.0 is 0x3F800000 and does not. Infinities and NaNs are refused.
bool ReadLiteral(cTokenReader& reader, tShaderInstruction& instruction, std::string& error)
{
    for (float& value : instruction.literal)
    {
        DWORD bits;
        if (!reader.Read(bits)) return Fail(error, "stream ends inside a constant definition");
        value = std::bit_cast<float>(bits);
        if (!std::isfinite(value)) return Fail(error, "constant definition is infinite or not a number");
    }
    return true;
}

// Every row of a matrix instruction is a register the shader may read.
bool CheckMatrixRows(const tShaderInstruction& instruction, std::string& error)
{
    const UINT rows = MatrixRows(instruction.info->opcode);
    // The second source names the first row and the others follow it in consecutive registers, so
    // checking the last one covers them all. An m4x4 starting at c10 reads up to 10 + 4 - 1 = c13.
    tSourceParameter last = instruction.sources[1];
    if (rows == 0 || last.relative) return true;
    last.index += rows - 1;
    return ValidVertexSource(last) || Fail(error, "matrix rows pass the end of the register file");
}

// Pixel-shader ordering: texture instructions first, each register sampled once, reading only
// registers already sampled; texm3x2pad directly followed by its texm3x2tex; co-issue pairs one
// colour and one alpha write.
bool CheckPixelOrder(const tShaderProgram& program, const tShaderInstruction& instruction, bool& arithmetic,
                     std::string& error)
{
    const tOpcodeInfo& info = *instruction.info;
    // The current instruction has not been appended yet, so the last one in the program is its
    // predecessor.
    const tShaderInstruction* previous =
        program.instructions.empty() ? nullptr : &program.instructions.back();
    const bool afterPad = previous && previous->info->opcode == kOpTexM3x2Pad;
    // One comparison catches both mistakes: a pad followed by something else, and a texm3x2tex
    // without a pad. Past it, a texm3x2tex is known to have a predecessor, which the next check
    // dereferences.
    if (afterPad != (info.opcode == kOpTexM3x2Tex))
        return Fail(error, "texm3x2pad must be followed by texm3x2tex");
    // For example, a pad writing t1 from t0 must be followed by a texm3x2tex writing t2 from t0.
    if (info.opcode == kOpTexM3x2Tex && (instruction.destination.index != previous->destination.index + 1 ||
                                         instruction.sources[0].index != previous->sources[0].index))
        return Fail(error, "texm3x2tex must follow its texm3x2pad on the next register");
    if (info.texture)
    {
        if (arithmetic) return Fail(error, "texture instruction after arithmetic");
        // texkill tests the register in its destination field instead of writing it, so it may
        // name one that was already sampled, and it does not count as a sampling itself.
        if (info.opcode != kOpTexKill)
            for (const tShaderInstruction& earlier : program.instructions)
                if (earlier.info->texture && earlier.info->opcode != kOpTexKill &&
                    earlier.destination.index == instruction.destination.index)
                    return Fail(error, "texture register sampled twice");
        if (info.sources && instruction.sources[0].type != kTextureRegister)
            return Fail(error, "texture instruction reads a texture register");
        // The comparison goes by register number: an instruction writing t2 may read t0 or t1, but
        // not t2 or t3.
        if (info.sources && instruction.sources[0].index >= instruction.destination.index)
            return Fail(error, "texture instruction reads a register not yet sampled");
        if (info.opcode == kOpTexCoord || info.opcode == kOpTexKill || info.opcode == kOpTex) return true;
        return instruction.sources[0].modifier == kModNone || instruction.sources[0].modifier == kModSign ||
               Fail(error, "texture instruction source modifier");
    }
    // The flag belongs to the caller and stays set for the rest of the stream. Constant
    // definitions leave it alone, so they may come before texture instructions.
    if (info.opcode != kOpDef) arithmetic = true;
    if (!instruction.coissue) return true;
    const DWORD first = previous ? previous->destination.mask : 0;
    const DWORD second = instruction.destination.mask;
    // The flagged instruction is the second of its pair. Requiring an unflagged predecessor stops
    // three from being chained, and the masks must be 0x7 (colour) and 0x8 (alpha), in either
    // order.
    const bool pair = previous && !previous->coissue && !previous->info->texture &&
                      previous->info->opcode != kOpDef &&
                      ((first == 0x7 && second == 0x8) || (first == 0x8 && second == 0x7));
    return pair || Fail(error, "co-issue pairs a colour write with an alpha write");
}

// Decodes one instruction whose first token has already been read, and appends it only after all
// its checks have passed.
bool ReadInstruction(cTokenReader& reader, DWORD token, tShaderProgram& program, bool& arithmetic,
                     std::string& error)
{
    if (token & kParameter) return Fail(error, "parameter token where an instruction belongs");
    tShaderInstruction instruction;
    instruction.info = FindOpcode(token & kOpcodeMask);
    // Stages are bit flags, so one opcode entry can serve both kinds of shader.
    if (!instruction.info || !(instruction.info->stages & program.stage))
        return Fail(error, "instruction " + std::to_string(token & kOpcodeMask) + " is not translated");
    instruction.coissue = token & kCoissue;
    if (token & ~(kOpcodeMask | kCoissue)) return Fail(error, "instruction token has unknown control bits");
    if (instruction.coissue && program.stage != kPixelStage)
        return Fail(error, "co-issue in a vertex shader");
    const tOpcodeInfo& info = *instruction.info;
    // A nop has no parameter tokens, so reading a destination here would swallow the next
    // instruction.
    if (info.opcode != kOpNop)
    {
        // The reads follow the order of the tokens in the stream: destination, then a definition's
        // literal values, then the sources.
        if (!ReadDestination(reader, program.stage, instruction, error)) return false;
        if (info.opcode == kOpDef && !ReadLiteral(reader, instruction, error)) return false;
        for (UINT i = 0; i < info.sources; ++i)
            if (!ReadSource(reader, program.stage, instruction.sources[i], error)) return false;
        if (!CheckMatrixRows(instruction, error)) return false;
    }
    // This has to run before the append below, because it takes the last stored instruction as the
    // previous one.
    if (program.stage == kPixelStage && !CheckPixelOrder(program, instruction, arithmetic, error))
        return false;
    program.instructions.push_back(instruction);
    return true;
}

bool ValidVersion(DWORD version, tShaderStage stage)
{
    const DWORD expected = stage == kVertexStage ? D3DVS_VERSION(1, 0) : D3DPS_VERSION(1, 0);
    // The minor version sits in the lowest bits, so adding one turns 1.0 into 1.1.
    return version == expected || version == expected + 1;
}
} // namespace

// The second digit of the name is the number of rows, and so of consecutive registers read: m4x3
// reads three and m3x4 reads four. Zero means the opcode is not a matrix instruction.
UINT MatrixRows(DWORD opcode)
{
    switch (opcode)
    {
    case kOpM4x4:
    case kOpM3x4:
        return 4;
    case kOpM4x3:
    case kOpM3x3:
        return 3;
    case kOpM3x2:
        return 2;
    default:
        return 0;
    }
}

// Decodes a whole stream into program, which is reset first. On failure it returns false with the
// reason in error, and program may hold the instructions decoded so far, so callers must go by the
// result. On success error is left untouched.
bool DecodeShader(const DWORD* tokens, size_t count, tShaderStage stage, tShaderProgram& program,
                  std::string& error)
{
    program = tShaderProgram{};
    program.stage = stage;
    if (!tokens) return Fail(error, "no tokens");
    // The limit bounds the work on an overlong stream: one whose end token lies beyond it fails as
    // having no end.
    cTokenReader reader(tokens, count < kMaxShaderTokens ? count : kMaxShaderTokens);
    if (!reader.Read(program.version) || !ValidVersion(program.version, stage))
        return Fail(error, stage == kVertexStage ? "not a vs.1.0 or vs.1.1 stream"
                                                 : "not a ps.1.0 or ps.1.1 stream");
    // Lives outside the loop because the ordering rule spans the whole stream.
    bool arithmetic = false;
    for (DWORD token; reader.Read(token);)
    {
        // The end token is tested before anything is decoded as an instruction, and whatever
        // follows it is ignored.
        if (token == kEnd)
        {
            // The ordering check looks backwards from each new instruction, so a pad that comes
            // last has to be caught here.
            if (!program.instructions.empty() && program.instructions.back().info->opcode == kOpTexM3x2Pad)
                return Fail(error, "texm3x2pad must be followed by texm3x2tex");
            return true;
        }
        // Comments are skipped before the instruction checks and are not stored, so one may stand
        // between a texm3x2pad and its texm3x2tex. The size counts the tokens after this one: a
        // size of 3 skips three more.
        if ((token & kOpcodeMask) == kCommentOpcode && !(token & kParameter))
        {
            if (!reader.Skip((token & kCommentSizeMask) >> kCommentSizeShift))
                return Fail(error, "comment runs past the stream");
            continue;
        }
        if (!ReadInstruction(reader, token, program, arithmetic, error)) return false;
    }
    return Fail(error, "stream has no end token");
}
} // namespace platform::d3d8
