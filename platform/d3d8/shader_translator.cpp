// vs/ps 1.x instructions as GLSL statements. Each instruction computes a vec4 value from its
// sources and writes the masked components of its destination; the two halves of a co-issued
// pair both read the registers as they were before the pair.
#include "d3d8/shader_translator.h"

#include "d3d8/uniform_block.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform::d3d8
{
namespace
{
// Writes decoded vertex and pixel programs out as GLSL 4.50 text. Both public functions declare
// uniforms and varyings, model the Direct3D registers as initialised locals in main, append the
// translated instructions and end by copying result registers to the outputs. Source and Value
// build expressions, Store and ArithmeticCode turn them into ordered statements, and TextureCode
// handles the pixel texture instructions, which also depend on the stage settings in the key.
// Nothing here reports errors, so opcodes and register numbers must have been checked by the
// decoder.
std::string Number(UINT value)
{
    return std::to_string(value);
}

// The exact value from its bits, whatever the locale.
std::string Float(float value)
{
    // The text takes 28 characters and a terminator; 0.5 becomes uintBitsToFloat(0x3f000000u).
    char text[32];
    std::snprintf(text, sizeof text, "uintBitsToFloat(0x%08xu)", std::bit_cast<uint32_t>(value));
    return text;
}

// The GLSL twins of the two halves of tShaderConstants: a block for vertex programs, plain
// uniforms for pixel programs.
std::string VertexConstantsGlsl()
{
    // In std140 an array of vec4 has a stride of 16 bytes, so the registers lie packed as four
    // floats each.
    return "layout(std140, binding = 1) uniform VertexConstants\n{\n    vec4 uVertexConst[" +
           Number(kVertexConstants) + "];\n};\n";
}

std::string PixelConstantsGlsl()
{
    // PixelConstants reads this array by the literal name uPixelConst, so kPixelConstantsName has
    // to hold that same name.
    return std::string("uniform vec4 ") + kPixelConstantsName + "[" + Number(kPixelConstants) + "];\n";
}

// Registers whose reads are not plain names: indexed constants and, in pixel shaders, locals.
std::string RegisterName(const tSourceParameter& s, tShaderStage stage)
{
    switch (s.type)
    {
    case kTempRegister:
        return "r" + Number(s.index);
    case kInputRegister:
        return "v" + Number(s.index);
    case kConstRegister:
        if (stage == kPixelStage) return "c" + Number(s.index);
        // A relative read goes through the Const helper, which checks the range at run time
        // because a0.x is known only then; a direct index is a plain array access.
        return s.relative ? "Const(a0.x + " + Number(s.index) + ")" : "uVertexConst[" + Number(s.index) + "]";
    default: // the pixel shaders' texture registers
        return "t" + Number(s.index);
    }
}

std::string SwizzleText(DWORD swizzle)
{
    // Two bits select each component, lowest pair first: 0xE4 needs no suffix and 0xFF yields
    // .wwww. All four letters are written so the result stays a vec4.
    if (swizzle == shader_token::kNoSwizzle) return "";
    std::string text = ".";
    for (int component = 0; component < 4; ++component)
        text += "xyzw"[(swizzle >> (component * 2)) & 3];
    return text;
}

std::string Source(const tSourceParameter& s, tShaderStage stage)
{
    // The swizzle applies before the modifier. Modified forms are parenthesised so that callers
    // can append a component suffix: a negated r0 read at w becomes (-r0).w.
    const std::string value = RegisterName(s, stage) + SwizzleText(s.swizzle);
    switch (s.modifier)
    {
    case kModNegate:
        return "(-" + value + ")";
    case kModBias:
        return "(" + value + " - 0.5)";
    case kModBiasNegate:
        return "(0.5 - " + value + ")";
    case kModSign:
        return "(2.0 * " + value + " - 1.0)";
    case kModSignNegate:
        return "(1.0 - 2.0 * " + value + ")";
    case kModComplement:
        return "(1.0 - " + value + ")";
    default:
        return value;
    }
}

std::string MaskText(DWORD mask)
{
    // Mask 0x5 gives xz; a zero mask gives an empty string, which Store takes as nothing to write.
    std::string text;
    for (int component = 0; component < 4; ++component)
        if (mask & (1u << component)) text += "xyzw"[component];
    return text;
}

std::string DestinationName(const tDestinationParameter& d)
{
    switch (d.type)
    {
    case kTempRegister:
        return "r" + Number(d.index);
    case kTextureRegister: // a0 of vertex shaders is stored apart
        return "t" + Number(d.index);
    case kRasterOutRegister:
        return d.index == 0 ? "oPos" : d.index == 1 ? "oFog" : "oPts";
    case kAttributeOutRegister:
        return "oD" + Number(d.index);
    case kTexCoordOutRegister:
        return "oT[" + Number(d.index) + "]";
    default:
        return "c" + Number(d.index);
    }
}

// The rows of a matrix macro: the second source at consecutive registers.
std::string MatrixValue(const tShaderInstruction& instruction, UINT rows, bool threeColumns)
{
    const std::string vector = Source(instruction.sources[0], kVertexStage);
    std::string text = "vec4(";
    for (UINT row = 0; row < 4; ++row)
    {
        if (row) text += ", ";
        if (row >= rows)
        {
            text += "0.0";
            continue;
        }
        // Advancing a copy leaves the instruction unchanged and applies the same swizzle and
        // modifier to every row. An m3x2 on c4 uses c4 and c5, then pads with two zeros.
        tSourceParameter matrixRow = instruction.sources[1];
        matrixRow.index += row;
        const std::string rowText = Source(matrixRow, kVertexStage);
        text += threeColumns ? "dot(" + vector + ".xyz, " + rowText + ".xyz)"
                             : "dot(" + vector + ", " + rowText + ")";
    }
    return text + ")";
}

// The value of an arithmetic instruction as a vec4 expression.
std::string Value(const tShaderInstruction& instruction, tShaderStage stage)
{
    std::string s[3];
    for (UINT i = 0; i < instruction.info->sources; ++i)
        s[i] = Source(instruction.sources[i], stage);
    switch (instruction.info->opcode)
    {
    case kOpMov:
        return s[0];
    case kOpAdd:
        return s[0] + " + " + s[1];
    case kOpSub:
        return s[0] + " - " + s[1];
    case kOpMul:
        return s[0] + " * " + s[1];
    case kOpMad:
        return s[0] + " * " + s[1] + " + " + s[2];
    case kOpRcp:
        // Scalar instructions read w; a replicated swizzle such as .xxxx puts the chosen component
        // there too.
        return "vec4(Rcp(" + s[0] + ".w))";
    case kOpRsq:
        return "vec4(Rsq(" + s[0] + ".w))";
    case kOpDp3:
        return "vec4(dot(" + s[0] + ".xyz, " + s[1] + ".xyz))";
    case kOpDp4:
        return "vec4(dot(" + s[0] + ", " + s[1] + "))";
    case kOpMin:
        return "min(" + s[0] + ", " + s[1] + ")";
    case kOpMax:
        return "max(" + s[0] + ", " + s[1] + ")";
    case kOpSlt:
        return "vec4(lessThan(" + s[0] + ", " + s[1] + "))";
    case kOpSge:
        return "vec4(greaterThanEqual(" + s[0] + ", " + s[1] + "))";
    case kOpExp:
        return "vec4(exp2(" + s[0] + ".w))";
    case kOpLog:
        return "vec4(Log2(" + s[0] + ".w))";
    case kOpExpp:
        return "Expp(" + s[0] + ".w)";
    case kOpLogp:
        return "Logp(" + s[0] + ".w)";
    case kOpLit:
        return "Lit(" + s[0] + ")";
    case kOpDst:
        return "vec4(1.0, " + s[0] + ".y * " + s[1] + ".y, " + s[0] + ".z, " + s[1] + ".w)";
    case kOpFrc:
        return "fract(" + s[0] + ")";
    case kOpLrp:
        // GLSL's mix weights its second argument by the third, hence the reversed operands: a
        // first source of 0.25 gives 0.25 * s[1] + 0.75 * s[2].
        return "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")";
    case kOpCnd:
        // The comparison becomes 1.0 or 0.0 per component, so mix picks s[1] where s[0] is above
        // 0.5 and s[2] elsewhere, exactly 0.5 included.
        return "mix(" + s[2] + ", " + s[1] + ", vec4(greaterThan(" + s[0] + ", vec4(0.5))))";
    case kOpM4x4:
        return MatrixValue(instruction, 4, false);
    case kOpM4x3:
        return MatrixValue(instruction, 3, false);
    case kOpM3x4:
        return MatrixValue(instruction, 4, true);
    case kOpM3x3:
        return MatrixValue(instruction, 3, true);
    case kOpM3x2:
        return MatrixValue(instruction, 2, true);
    default:
        return "vec4(0.0)";
    }
}

// Components a macro writes, whatever the mask says beyond them.
DWORD WrittenMask(const tShaderInstruction& instruction)
{
    // MatrixValue pads missing rows with 0.0. Without this cut an m3x2 with mask 0xF would
    // overwrite z and w with those zeros; 0xF & 0x3 leaves just xy.
    const DWORD mask = instruction.destination.mask;
    switch (instruction.info->opcode)
    {
    case kOpM4x3:
    case kOpM3x3:
        return mask & 0x7;
    case kOpM3x2:
        return mask & 0x3;
    default:
        return mask;
    }
}

// The statement that stores a computed value: shift, saturation and, in pixel shaders, the
// [-1, 1] range of the registers.
std::string Store(const tShaderInstruction& instruction, const std::string& value, tShaderStage stage)
{
    const tDestinationParameter& d = instruction.destination;
    const std::string mask = MaskText(WrittenMask(instruction));
    if (mask.empty()) return "";
    // The floor makes negative values round down: -0.5 selects -1, where int alone would truncate
    // to 0.
    if (stage == kVertexStage && d.type == kAddressRegister)
        return "    a0.x = int(floor(" + value + ".x));\n";
    std::string result = value;
    // Scaling comes first, then saturation, then the register range. Shift 1 appends * 2.0, and -1
    // appends * 1.0 * 0.5. A pixel value of 0.75 with shift 1 becomes 1.5 and is stored as 1.0.
    if (d.shift)
        result = "(" + result + ") * " + std::to_string(d.shift > 0 ? 1 << d.shift : 1) + ".0" +
                 (d.shift < 0 ? " * 0.5" : "");
    if (d.saturate) result = "clamp(" + result + ", 0.0, 1.0)";
    if (stage == kPixelStage) result = "clamp(" + result + ", -1.0, 1.0)";
    return "    " + DestinationName(d) + "." + mask + " = (" + result + ")." + mask + ";\n";
}

// Arithmetic instructions in order; a co-issued instruction is computed before its partner's
// result is stored.
std::string ArithmeticCode(const tShaderProgram& program, tShaderStage stage)
{
    // pendingStore holds the last instruction's store until it is known whether the next one is
    // co-issued with it. For A, B co-issued with A, then C, the text runs value A, value B, store
    // A, store B, value C, so B still reads the registers A is about to change.
    std::string text, pendingStore;
    UINT counter = 0;
    for (const tShaderInstruction& instruction : program.instructions)
    {
        if (instruction.info->texture || instruction.info->opcode == kOpDef ||
            instruction.info->opcode == kOpNop)
            continue;
        const std::string name = "value" + Number(counter++);
        if (!instruction.coissue) text += pendingStore;
        text += "    vec4 " + name + " = " + Value(instruction, stage) + ";\n";
        const std::string store = Store(instruction, name, stage);
        pendingStore = instruction.coissue ? pendingStore + store : store;
        if (instruction.coissue)
        {
            text += pendingStore;
            pendingStore.clear();
        }
    }
    // The last instruction has no successor to flush its store.
    return text + pendingStore;
}

// GLSL leaves inversesqrt and log2 undefined at zero and below, so zero maps to an infinity and
// negatives go through abs. Expp(2.5) gives 4.0, 0.5, about 5.657 and 1.0; Logp(10.0) gives 3.0,
// 1.25, about 3.32 and 1.0. Lit calls pow only with a positive base, since a negative one is
// undefined.
const char* const kVertexHelpersGlsl =
    "const float kInfinity = uintBitsToFloat(0x7F800000u);\n"
    "float Rcp(float x) { return x == 1.0 ? 1.0 : x == 0.0 ? kInfinity : 1.0 / x; }\n"
    "float Rsq(float x) { return x == 1.0 ? 1.0 : x == 0.0 ? kInfinity : inversesqrt(abs(x)); }\n"
    "float Log2(float x) { return x == 0.0 ? -kInfinity : log2(abs(x)); }\n"
    "vec4 Expp(float x) { return vec4(exp2(floor(x)), fract(x), exp2(x), 1.0); }\n"
    "vec4 Logp(float x)\n{\n    if (x == 0.0) return vec4(-kInfinity, 1.0, -kInfinity, 1.0);\n"
    "    float e = floor(log2(abs(x)));\n    return vec4(e, abs(x) / exp2(e), log2(abs(x)), 1.0);\n}\n"
    "vec4 Lit(vec4 s)\n{\n    float power = clamp(s.w, -127.9961, 127.9961);\n"
    "    float specular = s.x > 0.0 && s.y > 0.0 ? pow(s.y, power) : 0.0;\n"
    "    return vec4(1.0, max(s.x, 0.0), specular, 1.0);\n}\n";

UINT HighestInput(const tShaderProgram& program)
{
    // The result is a count, one past the highest register read: v3 gives 4, and an m4x3 whose
    // rows start at v2 reads up to v4 and gives 5. Without input reads it is 0.
    UINT inputs = 0;
    for (const tShaderInstruction& instruction : program.instructions)
        for (UINT i = 0; i < instruction.info->sources; ++i)
        {
            const tSourceParameter& s = instruction.sources[i];
            // A matrix reads its rows from the registers after its second source.
            const UINT rows = i == 1 ? std::max(MatrixRows(instruction.info->opcode), 1u) : 1u;
            if (s.type == kInputRegister) inputs = std::max(inputs, s.index + rows);
        }
    return inputs;
}

std::string Varyings(const tProgramKey& key, const char* direction)
{
    // The two stages pass out and in, so names, types and the flat qualifier agree for one key.
    // Only the colours turn flat; fog and coordinates stay interpolated.
    const std::string colour = key.flatShading ? std::string("flat ") + direction : direction;
    return colour + " vec4 vDiffuse;\n" + colour + " vec4 vSpecular;\n" + direction + " float vFog;\n" +
           direction + " vec4 vTexCoord[" + Number(kTexCoordOutputs) + "];\n";
}

// Stage n's coordinates as a pixel shader reads them: its coordinate set, divided when the stage
// projects (by the last counted component, or w).
std::string StageCoordinate(const tProgramKey& key, UINT stage)
{
    const tStageKey& s = key.stages[stage];
    const std::string set = "vTexCoord[" + Number(s.texCoordIndex % kTexCoordOutputs) + "]";
    // Bit 256 asks for the divide and the low byte holds the count: 256 + 3 divides by z, while a
    // count of 0, 1 or above 4 falls back to w.
    if (!(s.transformFlags & 256)) return set;
    const UINT count = s.transformFlags & 0xFF;
    return set + " / " + set + "." + "xyzw"[count >= 2 && count <= 4 ? count - 1 : 3];
}

std::string Sample(const tProgramKey& key, UINT stage, const std::string& coordinate)
{
    const DWORD texture = key.stages[stage].texture;
    // TranslatePixelShader declares no sampler for a stage without a texture, so naming one here
    // would not compile; the stage reads opaque black instead.
    if (texture == kNoTexture) return "vec4(0.0, 0.0, 0.0, 1.0)";
    const bool cube = texture == kTextureCube;
    // The coordinate may be a division, so the parentheses make the suffix apply to the whole
    // result.
    return "texture(uTexture" + Number(stage) + ", (" + coordinate + ")" + (cube ? ".xyz" : ".xy") + ")";
}

// One texture-address instruction; texm3x2pad leaves its dot product for the texm3x2tex after it.
std::string TextureCode(const tShaderInstruction& instruction, const tProgramKey& key)
{
    const UINT n = instruction.destination.index;
    const std::string t = "t" + Number(n), coordinate = StageCoordinate(key, n);
    const std::string source = instruction.info->sources ? Source(instruction.sources[0], kPixelStage) : "";
    const std::string set = "vTexCoord[" + Number(key.stages[n].texCoordIndex % kTexCoordOutputs) + "]";
    switch (instruction.info->opcode)
    {
    case kOpTex:
        return "    " + t + " = " + Sample(key, n, coordinate) + ";\n";
    case kOpTexCoord:
        return "    " + t + " = clamp(vec4(" + set + ".xyz, 1.0), 0.0, 1.0);\n";
    case kOpTexKill:
        // This tests the stage's coordinate set itself and leaves the t register unwritten.
        return "    if (any(lessThan(" + set + ".xyz, vec3(0.0)))) discard;\n";
    case kOpTexBem:
    {
        // With source r and g, the first coordinate moves by r * x + g * z of the matrix and the
        // second by r * y + g * w. The set is used undivided even when the stage projects.
        const std::string matrix = "uBumpMatrix[" + Number(n) + "]";
        return "    " + t + " = " +
               Sample(key, n,
                      "vec4(" + set + ".xy + vec2(dot(" + source + ".rg, " + matrix + ".xz), dot(" + source +
                          ".rg, " + matrix + ".yw)), 0.0, 0.0)") +
               ";\n";
    }
    case kOpTexReg2Ar:
        return "    " + t + " = " + Sample(key, n, "vec4(" + source + ".ar, 0.0, 0.0)") + ";\n";
    case kOpTexReg2Gb:
        return "    " + t + " = " + Sample(key, n, "vec4(" + source + ".gb, 0.0, 0.0)") + ";\n";
    case kOpTexM3x2Pad:
        // The local is named after its stage, and texm3x2tex reads the one from the stage before:
        // a pad on t1 declares pad1, which t2 uses. The pad must therefore be emitted first.
        return "    float pad" + Number(n) + " = dot(" + set + ".xyz, " + source + ".rgb);\n";
    case kOpTexM3x2Tex:
        return "    " + t + " = " +
               Sample(key, n,
                      "vec4(pad" + Number(n - 1) + ", dot(" + set + ".xyz, " + source + ".rgb), 0.0, 0.0)") +
               ";\n";
    default:
        return "";
    }
}

std::string PixelConstants(const tShaderProgram& program)
{
    // Constants are copied into clamped locals and def values are assigned afterwards, so a def
    // overrides whatever the uniform holds for that register; of two defs for one register the
    // later wins.
    std::string text;
    for (UINT i = 0; i < kPixelConstants; ++i)
        text += "    vec4 c" + Number(i) + " = clamp(uPixelConst[" + Number(i) + "], -1.0, 1.0);\n";
    for (const tShaderInstruction& instruction : program.instructions)
        if (instruction.info->opcode == kOpDef)
        {
            const float* v = instruction.literal;
            text += "    c" + Number(instruction.destination.index) + " = clamp(vec4(" + Float(v[0]) + ", " +
                    Float(v[1]) + ", " + Float(v[2]) + ", " + Float(v[3]) + "), -1.0, 1.0);\n";
        }
    return text;
}
} // namespace

std::string TranslateVertexShader(const tShaderProgram& program, const tProgramKey& key)
{
    std::string text = "#version 450 core\n";
    text += kVertexUniformsGlsl;
    text += VertexConstantsGlsl();
    // Each register below the count is declared, read or not, with its number as the attribute
    // location.
    const UINT inputs = HighestInput(program);
    for (UINT i = 0; i < inputs; ++i)
        text += "layout(location = " + Number(i) + ") in vec4 v" + Number(i) + ";\n";
    text += Varyings(key, "out");
    // Indexed reads outside the constants give 0.
    text += "vec4 Const(int i) { return i >= 0 && i < " + Number(kVertexConstants) +
            " ? uVertexConst[i] : vec4(0.0); }\n";
    text += kVertexHelpersGlsl;
    text += "void main()\n{\n";
    // GLSL locals are undefined until written and a program need not write them all, so temps
    // start at zero and the outputs below at fixed defaults.
    for (UINT i = 0; i < kVertexTemps; ++i)
        text += "    vec4 r" + Number(i) + " = vec4(0.0);\n";
    text += "    ivec4 a0 = ivec4(0);\n"
            "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oFog = vec4(1.0), oPts = vec4(1.0);\n"
            "    vec4 oD0 = vec4(1.0), oD1 = vec4(0.0);\n"
            "    vec4 oT[" +
            Number(kTexCoordOutputs) + "];\n    for (int i = 0; i < " + Number(kTexCoordOutputs) +
            "; ++i) oT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // The program writes only locals, so the copies to the real outputs have to follow it. There
    // uClipAdjust.zw is multiplied by w so that the offset stays constant after the perspective
    // divide.
    text += ArithmeticCode(program, kVertexStage);
    // Clip space to GL's: rows downward and the half-pixel move, as for fixed-function positions.
    text += "    gl_Position = vec4(oPos.xy * uClipAdjust.xy + oPos.w * uClipAdjust.zw, oPos.zw);\n"
            "    vDiffuse = clamp(oD0, 0.0, 1.0);\n    vSpecular = clamp(oD1, 0.0, 1.0);\n"
            "    vFog = clamp(oFog.x, 0.0, 1.0);\n    vTexCoord = oT;\n";
    return text + "}\n";
}

std::string TranslatePixelShader(const tShaderProgram& program, const tProgramKey& key)
{
    std::string text = "#version 450 core\n";
    text += kPixelUniformsGlsl;
    text += PixelConstantsGlsl();
    text += Varyings(key, "in");
    text += "layout(location = 0) out vec4 outColour;\n";
    // Only stages with a texture in the key get a sampler, the same test Sample makes before
    // naming one.
    for (UINT stage = 0; stage < kPixelTextures; ++stage)
        if (key.stages[stage].texture != kNoTexture)
            text += "layout(binding = " + Number(stage) + ") uniform " +
                    (key.stages[stage].texture == kTextureCube ? "samplerCube" : "sampler2D") + " uTexture" +
                    Number(stage) + ";\n";
    text += "void main()\n{\n    vec4 v0 = vDiffuse, v1 = vSpecular;\n";
    text += "    vec4 r0 = vec4(0.0), r1 = vec4(0.0);\n";
    for (UINT i = 0; i < kPixelTextures; ++i)
        text += "    vec4 t" + Number(i) + " = vec4(0.0);\n";
    text += PixelConstants(program);
    // Texture instructions are emitted ahead of the arithmetic, so the t registers are filled
    // before arithmetic reads them.
    for (const tShaderInstruction& instruction : program.instructions)
        if (instruction.info->texture) text += TextureCode(instruction, key);
    text += ArithmeticCode(program, kPixelStage);
    // The program's result is r0. The text from GeneratePixelTail goes between this declaration
    // and the final store, which reads current, so the name must stay the same in both places.
    text += "    vec4 current = clamp(r0, 0.0, 1.0);\n";
    text += GeneratePixelTail(key);
    return text + "    outColour = current;\n}\n";
}
} // namespace platform::d3d8
