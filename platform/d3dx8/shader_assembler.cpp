// The vs/ps 1.x assembler: one statement per line, ';' and '//' comments, the version first,
// then instructions with their modifiers ("mad_x2_sat", "+mov", "-r0_bx2.a", "1-c0", "c[a0.x + 4]")
// written as tokens and checked by the same decoder the device uses.
#include "d3dx8/d3dx8.h"

#include "d3d8/ref_counted.h"
#include "d3d8/shader_program.h"
#include "quorblet/debug_system.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
namespace
{
using namespace d3d8;
using namespace d3d8::shader_token;

// Bytes held for the caller, released with the last reference.
class cBuffer final : public d3d8::tRefCounted<ID3DXBuffer>
{
public:
    explicit cBuffer(DWORD size) : m_bytes(size) {}
    void* GetBufferPointer() override { return m_bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(m_bytes.size()); }

private:
    std::vector<BYTE> m_bytes;
};

ID3DXBuffer* MakeBuffer(const void* data, size_t size)
{
    auto* buffer = new cBuffer(DWORD(size));
    // An empty source may come with a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (size) std::memcpy(buffer->GetBufferPointer(), data, size);
    return buffer;
}

std::string_view Trim(std::string_view text)
{
    // The cast matters: isspace is undefined for a negative char. Trimming also drops the carriage
    // return that CRLF text leaves at the end of each line.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Accepts unsigned decimal digits only, with blanks around them. Empty text, a sign, trailing
// characters and a value too large for a DWORD all give nullopt.
std::optional<DWORD> ParseNumber(std::string_view text)
{
    text = Trim(text);
    DWORD value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits at commas outside square brackets. The loop runs one step past the end to close the last
// operand, so "r0," gives "r0" and an empty one, and empty text gives one empty operand rather
// than none.
std::vector<std::string_view> SplitOperands(std::string_view text)
{
    std::vector<std::string_view> operands;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] == '[') ++depth;
        if (i < text.size() && text[i] == ']') --depth;
        if (i == text.size() || (text[i] == ',' && depth == 0))
        {
            operands.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return operands;
}

// Component letters xyzw or rgba to indices 0..3.
int Component(char letter)
{
    switch (letter)
    {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        // Below every valid index, which lets Destination catch it in its order test.
        return -1;
    }
}

struct tRegister
{
    DWORD type = 0;
    DWORD index = 0;
    bool relative = false;
};

// Assembles one stream; every failure names the line.
class cAssembler
{
public:
    // Fills tokens only on success. Use an object once: the line count, the tokens and the version
    // flag are not reset.
    bool Assemble(std::string_view text, std::vector<DWORD>& tokens, std::string& error);

private:
    bool Statement(std::string_view statement);
    bool Version(std::string_view statement);
    bool Instruction(std::string_view statement);
    bool OpcodeModifiers(std::string_view modifiers, DWORD& destinationBits);
    bool Register(std::string_view text, tRegister& reg);
    bool ConstantIndex(std::string_view inside, tRegister& reg);
    bool Destination(std::string_view text, DWORD modifierBits, DWORD& token);
    bool Source(std::string_view text, DWORD& token);
    bool Definition(const std::vector<std::string_view>& operands, DWORD destination);
    bool Fail(const std::string& reason);

    std::vector<DWORD> m_tokens;
    tShaderStage m_stage = kVertexStage;
    bool m_versionSeen = false;
    int m_line = 0;
    std::string m_error;
};

// Returns false so that a caller can record the reason and fail in one statement.
bool cAssembler::Fail(const std::string& reason)
{
    m_error = "line " + std::to_string(m_line) + ": " + reason;
    return false;
}

bool cAssembler::Assemble(std::string_view text, std::vector<DWORD>& tokens, std::string& error)
{
    size_t start = 0;
    while (start <= text.size())
    {
        // Without a further newline the line runs to the end of the text, and start then passes
        // the end, which stops the loop.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        ++m_line;
        start = end + 1;
        line = line.substr(0, std::min(line.find(';'), line.find("//")));
        line = Trim(line);
        if (!line.empty() && !Statement(line))
        {
            error = m_error;
            return false;
        }
    }
    if (!m_versionSeen)
    {
        error = "no vs.1.x or ps.1.x version";
        return false;
    }
    // The end token goes on first so that DecodeShader gets the complete stream. It is handed
    // error directly, so no line number is added as Fail would.
    m_tokens.push_back(kEnd);
    tShaderProgram program;
    if (!DecodeShader(m_tokens.data(), m_tokens.size(), m_stage, program, error)) return false;
    tokens = std::move(m_tokens);
    return true;
}

bool cAssembler::Statement(std::string_view statement)
{
    // The first non-empty line has to be the version, because the stage it sets decides which
    // opcodes and registers are legal.
    if (!m_versionSeen) return Version(Lower(statement));
    return Instruction(statement);
}

bool cAssembler::Version(std::string_view statement)
{
    const bool vertex = statement.starts_with("vs.1."), pixel = statement.starts_with("ps.1.");
    // The clamp keeps substr from throwing on a statement shorter than the prefix. For "vs.1.1"
    // the number read is 1 and the token is FFFE0101.
    const std::optional<DWORD> minor = ParseNumber(statement.substr(std::min<size_t>(5, statement.size())));
    if ((!vertex && !pixel) || !minor || *minor > 1) return Fail("expected vs.1.0, vs.1.1, ps.1.0 or ps.1.1");
    m_stage = vertex ? kVertexStage : kPixelStage;
    m_tokens.push_back(vertex ? D3DVS_VERSION(1, *minor) : D3DPS_VERSION(1, *minor));
    m_versionSeen = true;
    return true;
}

// Reads modifiers from left to right and merges their bits into destinationBits, since they are
// stored in the destination token, not the opcode. "_x2_sat" gives "_x2", then "_sat".
bool cAssembler::OpcodeModifiers(std::string_view modifiers, DWORD& destinationBits)
{
    while (!modifiers.empty())
    {
        const size_t next = modifiers.find('_', 1);
        const std::string_view modifier = modifiers.substr(0, next);
        modifiers.remove_prefix(modifier.size());
        // The shift field holds a signed power of two: 1 doubles, 2 multiplies by four, and F is
        // -1 in four bits, which halves.
        if (modifier == "_sat")
            destinationBits |= kSaturate;
        else if (modifier == "_x2")
            destinationBits |= 1u << kShiftShift;
        else if (modifier == "_x4")
            destinationBits |= 2u << kShiftShift;
        else if (modifier == "_d2")
            destinationBits |= 0xFu << kShiftShift;
        else
            return Fail("unknown instruction modifier " + std::string(modifier));
    }
    return true;
}

// Writes the opcode token, the destination, then the sources: "mad_x2_sat r0, r1, c0, c1" gives
// five tokens, with the modifier bits in the one for r0. Tokens may already be pushed when a later
// check fails; Assemble then returns without handing any over.
bool cAssembler::Instruction(std::string_view statement)
{
    DWORD opcodeToken = 0;
    if (statement.front() == '+')
    {
        opcodeToken |= kCoissue;
        statement = Trim(statement.substr(1));
    }
    const size_t nameEnd = std::min(statement.find_first_of(" \t"), statement.size());
    const std::string word = Lower(statement.substr(0, nameEnd));
    const size_t modifierStart = std::min(word.find('_'), word.size());
    const tOpcodeInfo* info = FindOpcode(std::string_view(word).substr(0, modifierStart));
    if (!info || !(info->stages & m_stage)) return Fail("unknown instruction " + word);
    DWORD destinationBits = 0;
    if (!OpcodeModifiers(std::string_view(word).substr(modifierStart), destinationBits)) return false;
    const std::string_view rest = Trim(statement.substr(nameEnd));
    // Checked here because SplitOperands would turn empty text into one empty operand.
    const std::vector<std::string_view> operands =
        rest.empty() ? std::vector<std::string_view>{} : SplitOperands(rest);
    m_tokens.push_back(opcodeToken | info->opcode);
    if (info->opcode == kOpNop) return operands.empty() || Fail("nop takes no operands");
    if (operands.empty()) return Fail("missing destination");
    DWORD destination = 0;
    if (!Destination(operands[0], destinationBits, destination)) return false;
    // def leaves here because its values are numbers, which Source would refuse as registers.
    if (info->opcode == kOpDef) return Definition(operands, destination);
    // sources leaves out the destination, hence the + 1: mad has three and takes four operands.
    if (operands.size() != info->sources + 1)
        return Fail(std::string(info->name) + " takes " + std::to_string(info->sources + 1) + " operands");
    m_tokens.push_back(destination);
    for (size_t i = 1; i < operands.size(); ++i)
    {
        DWORD source = 0;
        if (!Source(operands[i], source)) return false;
        m_tokens.push_back(source);
    }
    return true;
}

// Adds the destination and four raw float tokens, six in all with the opcode: 1.0 becomes
// 3F800000.
bool cAssembler::Definition(const std::vector<std::string_view>& operands, DWORD destination)
{
    if (operands.size() != 5) return Fail("def takes a register and four values");
    m_tokens.push_back(destination);
    for (size_t i = 1; i < 5; ++i)
    {
        // strtof needs a terminated string, which a string_view does not promise. Anything it
        // leaves unread fails the value, so "1.0f" is refused.
        const std::string text(operands[i]);
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        if (text.empty() || *end) return Fail("def value is not a number: " + text);
        DWORD bits;
        std::memcpy(&bits, &value, sizeof bits);
        m_tokens.push_back(bits);
    }
    return true;
}

// c[n], c[a0.x], c[a0.x + n], c[n + a0.x]
bool cAssembler::ConstantIndex(std::string_view inside, tRegister& reg)
{
    // Adds up the terms between plus signs. "a0.x + 4" sets relative and gives index 4; "1 + 2"
    // gives 3. A trailing plus leaves an empty term, which ParseNumber refuses.
    DWORD index = 0;
    for (size_t start = 0; start <= inside.size();)
    {
        const size_t plus = std::min(inside.find('+', start), inside.size());
        const std::string term = Lower(Trim(inside.substr(start, plus - start)));
        start = plus + 1;
        if (term == "a0.x")
        {
            if (reg.relative) return Fail("a0.x used twice");
            reg.relative = true;
        }
        else if (const std::optional<DWORD> number = ParseNumber(term);
                 number && *number <= kRegisterNumberMask)
        {
            index += *number;
            // Tested after every number, so the sum never passes twice the mask and cannot wrap.
            if (index > kRegisterNumberMask)
                return Fail("constant c[" + std::string(inside) + "] does not exist");
        }
        else
        {
            return Fail("bad constant index " + std::string(inside));
        }
    }
    reg.index = index;
    return true;
}

bool cAssembler::Register(std::string_view text, tRegister& reg)
{
    const std::string name = Lower(text);
    reg = tRegister{};
    if (name.size() > 2 && name[0] == 'c' && name[1] == '[' && name.back() == ']')
    {
        reg.type = kConstRegister;
        return ConstantIndex(std::string_view(name).substr(2, name.size() - 3), reg);
    }
    struct tNamed
    {
        std::string_view prefix;
        DWORD type;
        DWORD fixedIndex; // ~0u: a number follows
    };
    static const tNamed kNames[] = {
        {"opos", kRasterOutRegister, 0},   {"ofog", kRasterOutRegister, 1},
        {"opts", kRasterOutRegister, 2},   {"od", kAttributeOutRegister, ~0u},
        {"ot", kTexCoordOutRegister, ~0u}, {"a0", kAddressRegister, 0},
        {"r", kTempRegister, ~0u},         {"v", kInputRegister, ~0u},
        {"c", kConstRegister, ~0u},        {"t", kTextureRegister, ~0u},
    };
    // Each prefix is tried in turn; a match whose remainder does not fit only moves on, so "opos1"
    // ends as an unknown register.
    for (const tNamed& named : kNames)
    {
        if (!name.starts_with(named.prefix)) continue;
        const std::string_view number = std::string_view(name).substr(named.prefix.size());
        if (named.fixedIndex != ~0u)
        {
            if (!number.empty()) continue;
            reg.type = named.type;
            reg.index = named.fixedIndex;
            return true;
        }
        const std::optional<DWORD> index = ParseNumber(number);
        if (!index || number.empty()) continue;
        // t registers belong to pixel shaders; a vertex shader naming one gets the unknown
        // register error.
        if (named.type == kTextureRegister && m_stage != kPixelStage) continue;
        // Larger numbers would spill into the token's other fields.
        if (*index > kRegisterNumberMask) return Fail("register " + std::string(text) + " does not exist");
        reg.type = named.type;
        reg.index = *index;
        return true;
    }
    return Fail("unknown register " + std::string(text));
}

bool cAssembler::Destination(std::string_view text, DWORD modifierBits, DWORD& token)
{
    const size_t dot = text.rfind('.');
    // With a bracket present the dot may belong to a0.x, so the text goes to Register whole.
    const bool masked = dot != std::string_view::npos && text.find(']') == std::string_view::npos;
    DWORD mask = 0xF;
    if (masked)
    {
        mask = 0;
        int last = -1;
        for (char letter : Lower(text.substr(dot + 1)))
        {
            const int component = Component(letter);
            // Letters must rise in the order x, y, z, w. That also stops repeats, and unknown
            // letters, which are -1 and so never above last. "r0.xz" gives 1 | 4 = 5.
            if (component <= last) return Fail("bad write mask " + std::string(text));
            mask |= 1u << component;
            last = component;
        }
        if (!mask) return Fail("empty write mask");
        text = text.substr(0, dot);
    }
    tRegister reg;
    if (!Register(Trim(text), reg)) return false;
    if (reg.relative) return Fail("destination cannot be indexed");
    token = kParameter | reg.type << kRegisterTypeShift | reg.index | mask << kWriteMaskShift | modifierBits;
    return true;
}

// Peels the text from the outside in: the prefix, then the swizzle, then the suffix, until a bare
// register remains. "-r0_bx2.a" loses "-", ".a" and "_bx2", leaving r0 with kModSignNegate. A
// suffix after the swizzle, as in "r0.a_bx2", is read as five swizzle letters and refused.
bool cAssembler::Source(std::string_view text, DWORD& token)
{
    DWORD modifier = kModNone;
    if (text.starts_with("1-"))
    {
        modifier = kModComplement;
        text = Trim(text.substr(2));
    }
    else if (text.starts_with('-'))
    {
        modifier = kModNegate;
        text = Trim(text.substr(1));
    }
    DWORD swizzle = kNoSwizzle;
    const size_t close = text.rfind(']');
    const size_t dot = text.rfind('.');
    // Only a dot after the last ']' starts a swizzle; the one in "c[a0.x + 4]" is part of the
    // index.
    if (dot != std::string_view::npos && (close == std::string_view::npos || dot > close))
    {
        const std::string letters = Lower(text.substr(dot + 1));
        if (letters.empty() || letters.size() > 4) return Fail("bad swizzle " + std::string(text));
        swizzle = 0;
        for (size_t i = 0; i < 4; ++i)
        {
            // A short swizzle repeats its last letter, with two bits for each component: "xy"
            // reads as x, y, y, y and gives 54 in hex.
            const int component = Component(letters[std::min(i, letters.size() - 1)]);
            if (component < 0) return Fail("bad swizzle " + std::string(text));
            swizzle |= DWORD(component) << (i * 2);
        }
        text = text.substr(0, dot);
    }
    const std::string lower = Lower(text);
    if (lower.ends_with("_bx2") || lower.ends_with("_bias"))
    {
        const bool sign = lower.ends_with("_bx2");
        if (modifier == kModComplement) return Fail("complement does not combine with " + lower);
        modifier = sign ? (modifier == kModNegate ? kModSignNegate : kModSign)
                        : (modifier == kModNegate ? kModBiasNegate : kModBias);
        text = text.substr(0, text.size() - (sign ? 4 : 5));
    }
    tRegister reg;
    if (!Register(Trim(text), reg)) return false;
    token = kParameter | reg.type << kRegisterTypeShift | reg.index | (reg.relative ? kRelative : 0) |
            swizzle << kSwizzleShift | modifier << kSourceModifierShift;
    return true;
}
} // namespace

HRESULT D3DXAssembleShader(const void* source, UINT length, DWORD, ID3DXBuffer** constants,
                           ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    // Outputs are cleared before anything can fail, so a caller is not left with a stale pointer.
    // constants stays null even on success: def values travel inside the shader tokens.
    if (constants) *constants = nullptr;
    if (errors) *errors = nullptr;
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    if (!source) return D3DERR_INVALIDCALL;
    const std::string_view text(static_cast<const char*>(source), length);
    std::vector<DWORD> tokens;
    std::string error;
    cAssembler assembler;
    // The source ends at the first NUL, so a length that counts the terminator is fine.
    if (!assembler.Assemble(text.substr(0, std::min(text.find('\0'), text.size())), tokens, error))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Shader assembly failed: %s\n", error.c_str());
        // The + 1 keeps the terminator, so the buffer can be read as a C string. The argument
        // errors above return without a message.
        if (errors) *errors = MakeBuffer(error.c_str(), error.size() + 1);
        return D3DERR_INVALIDCALL;
    }
    *shader = MakeBuffer(tokens.data(), tokens.size() * sizeof(DWORD));
    return D3D_OK;
}
} // namespace platform
