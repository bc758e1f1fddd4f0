// What the shader calls refuse and keep: malformed or untranslatable token streams and
// declarations, shader handles against vertex format codes, constant ranges, the assembler's
// encoding and its error messages.
#include "shader_fixture.h"

#include "d3d8/shader_program.h"
#include "d3d8/shader_translator.h"
#include "d3d8/vertex_declaration.h"

#include <cstring>
#include <initializer_list>

namespace test
{
namespace
{
using namespace platform;
using namespace platform::d3d8;
using namespace platform::d3d8::shader_token;

// Token streams are built by hand from small encoding helpers or assembled from text, then given
// to the device's create calls, to the decoders or to the assembler, and the result code, handle
// or message is checked. Tables hold the refused inputs, one row per case, and parameterised tests
// run over them, while the single tests cover truncation, handle lifetime, constant ranges, exact
// encodings and float definitions. Cases that need a device derive from ShaderTest; the decoder,
// assembler error and translation tests run without one.
constexpr DWORD kVs11 = D3DVS_VERSION(1, 1), kPs11 = D3DPS_VERSION(1, 1);

// Shifts bind tighter than the bitwise or, so the fields combine without brackets. Bit 31 marks a
// parameter, the register type starts at bit 28 and the write mask at bit 16: oPos with the full
// mask gives 0xC00F0000, and with mask 1 (x only) 0xC0010000.
DWORD Destination(DWORD type, DWORD index, DWORD mask = 0xF)
{
    return kParameter | type << kRegisterTypeShift | index | mask << kWriteMaskShift;
}
// A source has a swizzle of two bits per component where a destination has its write mask, and a
// modifier from bit 24 up. v0 unchanged is 0x90E40000; t0 with _bx2 is 0xB4E40000.
DWORD Source(DWORD type, DWORD index, DWORD modifier = kModNone)
{
    return kParameter | type << kRegisterTypeShift | index | kNoSwizzle << kSwizzleShift |
           modifier << kSourceModifierShift;
}

// Operands shared by the table rows. kOPos and kR0 are encoded as destinations and kV0 as a
// source; they are not interchangeable, because bits 16 to 23 mean different things in the two
// forms.
const DWORD kOPos = Destination(kRasterOutRegister, 0);
const DWORD kV0 = Source(kInputRegister, 0);
const DWORD kR0 = Destination(kTempRegister, 0);

struct tStreamCase
{
    // Also becomes the test's name once other characters are replaced by underscores, so names
    // must stay distinct after that replacement.
    const char* name;
    tShaderStage stage;
    std::vector<DWORD> tokens; // each ends with the end token
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of a dump of its bytes.
void PrintTo(const tStreamCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// Register rows sit just past the end of a file: a vertex shader has r0 to r11, v0 to v15, c0 to
// c95 and oT0 to oT7, a pixel shader r0, r1 and t0 to t3. The comment row claims 0x7FFF tokens of
// payload in a stream that has one left. Other rows break an order: tex comes before arithmetic, a
// texm3x2pad is completed by its texm3x2tex, and a co-issued pair splits into one colour and one
// alpha write.
const tStreamCase kMalformed[] = {
    {"pixel version for a vertex shader", kVertexStage, {kPs11, kOpMov, kOPos, kV0, kEnd}},
    {"version 2.0", kVertexStage, {D3DVS_VERSION(2, 0), kOpMov, kOPos, kV0, kEnd}},
    {"unknown opcode", kVertexStage, {kVs11, 0x1234, kOPos, kV0, kEnd}},
    {"pixel instruction in a vertex shader",
     kVertexStage,
     {kVs11, kOpTex, Destination(kTempRegister, 0), kEnd}},
    {"vertex instruction in a pixel shader",
     kPixelStage,
     {kPs11, kOpRcp, kR0, Source(kInputRegister, 0), kEnd}},
    {"missing source", kVertexStage, {kVs11, kOpAdd, kOPos, kV0, kEnd}},
    {"instruction token where a parameter belongs", kVertexStage, {kVs11, kOpMov, kOPos, kOpMov, kEnd}},
    {"parameter token where an instruction belongs", kVertexStage, {kVs11, kV0, kEnd}},
    {"unknown control bits", kVertexStage, {kVs11, kOpMov | 0x00010000, kOPos, kV0, kEnd}},
    {"temporary r12", kVertexStage, {kVs11, kOpMov, Destination(kTempRegister, 12), kV0, kEnd}},
    {"writing a constant", kVertexStage, {kVs11, kOpMov, Destination(kConstRegister, 0), kV0, kEnd}},
    {"writing an input", kVertexStage, {kVs11, kOpMov, Destination(kInputRegister, 0), kV0, kEnd}},
    {"oT8", kVertexStage, {kVs11, kOpMov, Destination(kTexCoordOutRegister, 8), kV0, kEnd}},
    {"empty write mask", kVertexStage, {kVs11, kOpMov, Destination(kTempRegister, 0, 0), kV0, kEnd}},
    {"a0.y", kVertexStage, {kVs11, kOpMov, Destination(kAddressRegister, 0, 0x2), kV0, kEnd}},
    {"a0 from add", kVertexStage, {kVs11, kOpAdd, Destination(kAddressRegister, 0, 0x1), kV0, kV0, kEnd}},
    {"saturate in a vertex shader", kVertexStage, {kVs11, kOpMov, kOPos | kSaturate, kV0, kEnd}},
    {"input v16", kVertexStage, {kVs11, kOpMov, kOPos, Source(kInputRegister, 16), kEnd}},
    {"constant c96", kVertexStage, {kVs11, kOpMov, kOPos, Source(kConstRegister, 96), kEnd}},
    {"reading a0", kVertexStage, {kVs11, kOpMov, kOPos, Source(kAddressRegister, 0), kEnd}},
    {"indexed input", kVertexStage, {kVs11, kOpMov, kOPos, kV0 | kRelative, kEnd}},
    {"_bx2 in a vertex shader",
     kVertexStage,
     {kVs11, kOpMov, kOPos, Source(kInputRegister, 0, kModSign), kEnd}},
    {"co-issue in a vertex shader", kVertexStage, {kVs11, kOpMov | kCoissue, kOPos, kV0, kEnd}},
    {"comment past the stream", kVertexStage, {kVs11, kCommentOpcode | 0x7FFF0000, kEnd}},
    {"def in a vertex shader",
     kVertexStage,
     {kVs11, kOpDef, Destination(kConstRegister, 0), 0, 0, 0, 0, kEnd}},
    {"r2 in a pixel shader", kPixelStage, {kPs11, kOpMov, kR0, Source(kTempRegister, 2), kEnd}},
    {"t4", kPixelStage, {kPs11, kOpTex, Destination(kTextureRegister, 4), kEnd}},
    {"indexed constant in a pixel shader",
     kPixelStage,
     {kPs11, kOpMov, kR0, Source(kConstRegister, 0) | kRelative, kEnd}},
    {"shift by 8", kPixelStage, {kPs11, kOpMov, kR0 | 3u << kShiftShift, Source(kInputRegister, 0), kEnd}},
    {"tex into a temporary", kPixelStage, {kPs11, kOpTex, kR0, kEnd}},
    {"tex after arithmetic",
     kPixelStage,
     {kPs11, kOpMov, kR0, Source(kInputRegister, 0), kOpTex, Destination(kTextureRegister, 0), kEnd}},
    {"texm3x2pad alone",
     kPixelStage,
     {kPs11, kOpTex, Destination(kTextureRegister, 0), kOpTexM3x2Pad, Destination(kTextureRegister, 1),
      Source(kTextureRegister, 0), kEnd}},
    {"texm3x2tex alone",
     kPixelStage,
     {kPs11, kOpTex, Destination(kTextureRegister, 0), kOpTexM3x2Tex, Destination(kTextureRegister, 2),
      Source(kTextureRegister, 0), kEnd}},
    {"a texture register sampled twice",
     kPixelStage,
     {kPs11, kOpTex, Destination(kTextureRegister, 0), kOpTexM3x2Pad, Destination(kTextureRegister, 1),
      Source(kTextureRegister, 0), kOpTexM3x2Tex, Destination(kTextureRegister, 2),
      Source(kTextureRegister, 0), kOpTexM3x2Pad, Destination(kTextureRegister, 1),
      Source(kTextureRegister, 0), kOpTexM3x2Tex, Destination(kTextureRegister, 2),
      Source(kTextureRegister, 0), kEnd}},
    {"texture read of a later register",
     kPixelStage,
     {kPs11, kOpTexReg2Ar, Destination(kTextureRegister, 1), Source(kTextureRegister, 2), kEnd}},
    {"co-issue of two colour writes",
     kPixelStage,
     {kPs11, kOpMov, Destination(kTempRegister, 0, 0x7), Source(kInputRegister, 0), kOpMov | kCoissue,
      Destination(kTempRegister, 1, 0x7), Source(kInputRegister, 1), kEnd}},
    {"co-issue first",
     kPixelStage,
     {kPs11, kOpMov | kCoissue, Destination(kTempRegister, 0, 0x8), Source(kInputRegister, 0), kEnd}},
};

// ShaderTest supplies the device and its clean-up; WithParamInterface adds the parameter without a
// second ::testing::Test base.
class MalformedStreamTest : public ShaderTest, public ::testing::WithParamInterface<tStreamCase>
{
};

TEST_P(MalformedStreamTest, IsRefused)
{
    const tStreamCase& testCase = GetParam();
    // A marker value, so that the last check can tell whether a refused call left the caller's
    // handle alone.
    DWORD handle = 0x1234;
    // Neither create call takes a token count, so the decoder has to find the end from the stream
    // itself; this is why the rows end with the end token. Vertex cases share one declaration,
    // leaving the program as the part that varies.
    const HRESULT result =
        testCase.stage == kVertexStage
            ? m_device->CreateVertexShader(kShaderDeclaration, testCase.tokens.data(), &handle, 0)
            : m_device->CreatePixelShader(testCase.tokens.data(), &handle);
    EXPECT_EQ(result, D3DERR_INVALIDCALL) << testCase.name;
    EXPECT_EQ(handle, 0x1234u);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "version 2.0"
// becomes version_2_0.
INSTANTIATE_TEST_SUITE_P(Streams, MalformedStreamTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& info)
                         {
                             std::string name = info.param.name;
                             // The cast in the loop matters: isalnum is undefined for a negative
                             // char other than EOF.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Streams cut short are refused without reading past the count given.
TEST(ShaderStreamTest, TruncatedStreamsAreRefused)
{
    // Eight tokens: version, a comment header announcing two payload tokens, the payload (7, 7), a
    // mov with its two operands, and the end. The single decoded instruction shows that the
    // payload was skipped and not read as opcodes.
    const std::vector<DWORD> whole = {
        kVs11, kCommentOpcode | 2u << kCommentSizeShift, 7, 7, kOpMov, kOPos, kV0, kEnd};
    tShaderProgram program;
    std::string error;
    ASSERT_TRUE(DecodeShader(whole.data(), whole.size(), kVertexStage, program, error)) << error;
    EXPECT_EQ(program.instructions.size(), 1u);
    // Counts 0 to 7 cut the stream in every possible place: before the version, inside the
    // comment, between the mov and its operands, and just before the end token.
    for (size_t count = 0; count < whole.size(); ++count)
    {
        // Copying the prefix into a vector of its own puts the cut at the end of the elements, so
        // a memory checker can notice a read past the count; a pointer into the whole stream would
        // hide it.
        const std::vector<DWORD> cut(whole.begin(), whole.begin() + long(count));
        EXPECT_FALSE(DecodeShader(cut.data(), cut.size(), kVertexStage, program, error)) << count;
    }
    // A null pointer is refused even when the count claims there are tokens.
    EXPECT_FALSE(DecodeShader(nullptr, 4, kVertexStage, program, error));
}

struct tDeclarationCase
{
    const char* name;
    std::vector<DWORD> tokens;
};

void PrintTo(const tDeclarationCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// Type 8 lies one past D3DVSDT_SHORT4, the last type. In the constant load, 4 << 29 is the token
// type and 1 << 25 a count of one register, which is why four data tokens follow it.
const tDeclarationCase kBadDeclarations[] = {
    {"stream 1", {D3DVSD_STREAM(1), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()}},
    {"no stream", {D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()}},
    {"nothing", {D3DVSD_END()}},
    {"register v16", {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT4), D3DVSD_END()}},
    {"register loaded twice",
     {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_REG(0, D3DVSDT_FLOAT2), D3DVSD_END()}},
    {"unknown type", {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_TYPE(8)), D3DVSD_END()}},
    {"tessellator stream", {D3DVSD_STREAM(0) | 1u << 28, D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()}},
    {"constant load",
     {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), 4u << 29 | 1u << 25, 0, 0, 0, 0, D3DVSD_END()}},
};

class BadDeclarationTest : public ShaderTest, public ::testing::WithParamInterface<tDeclarationCase>
{
};

TEST_P(BadDeclarationTest, IsRefused)
{
    // The program is valid and the same for each row, so the refusal has to come from the
    // declaration.
    const std::vector<DWORD> tokens = Assemble("vs.1.1\nmov oPos, v0\n");
    DWORD handle = 0;
    EXPECT_EQ(m_device->CreateVertexShader(GetParam().tokens.data(), tokens.data(), &handle, 0),
              D3DERR_INVALIDCALL);
}

INSTANTIATE_TEST_SUITE_P(Declarations, BadDeclarationTest, ::testing::ValuesIn(kBadDeclarations),
                         [](const auto& info)
                         {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(ShaderStreamTest, DeclarationWithoutEndIsRefusedWithinItsCount)
{
    // Without the end token the decoder has only the count to stop it.
    const DWORD tokens[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_SKIP(3),
                            D3DVSD_REG(1, D3DVSDT_D3DCOLOR)};
    tVertexDeclaration declaration;
    std::string error;
    EXPECT_FALSE(DecodeDeclaration(tokens, std::size(tokens), declaration, error));
    const DWORD ended[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_SKIP(3),
                           D3DVSD_REG(1, D3DVSDT_D3DCOLOR), D3DVSD_END()};
    ASSERT_TRUE(DecodeDeclaration(ended, std::size(ended), declaration, error)) << error;
    ASSERT_EQ(declaration.inputs.size(), 2u);
    // FLOAT3 takes 12 bytes and the skip of three DWORDs another 12, so the colour starts at 24;
    // its own 4 bytes make the vertex 28.
    EXPECT_EQ(declaration.inputs[1].offset, 24u);
    EXPECT_EQ(declaration.size, 28u);
}

using ShaderHandleTest = ShaderTest;

// Handles are odd (format codes never are), distinct and never reused; deleted ones are refused.
TEST_F(ShaderHandleTest, HandlesNeverMeetFormatCodesOrDeletedShaders)
{
    // The same text twice: handles name creations, not program contents, so the two must differ.
    const DWORD first = CreateVertexShader("vs.1.1\nmov oPos, v0\n");
    const DWORD second = CreateVertexShader("vs.1.1\nmov oPos, v0\n");
    const DWORD pixel = CreatePixelShader("ps.1.1\nmov r0, v0\n");
    for (DWORD handle : {first, second, pixel})
        EXPECT_EQ(handle & 1, 1u) << handle;
    EXPECT_NE(first, second);
    EXPECT_NE(second, pixel);

    ASSERT_EQ(m_device->SetVertexShader(first), D3D_OK);
    DWORD current = 0;
    ASSERT_EQ(m_device->GetVertexShader(&current), D3D_OK);
    EXPECT_EQ(current, first);
    ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
    // Setting bit 0 gives the format code the form of a handle, and no shader was created under
    // that number.
    EXPECT_EQ(m_device->SetVertexShader(kScreenFvf | 1), D3DERR_INVALIDCALL);

    // The current vertex shader is the format code set above, so this deletes a shader that is not
    // in use; DrawsNeedLiveShaders covers deleting the current one.
    EXPECT_EQ(m_device->DeleteVertexShader(first), D3D_OK);
    EXPECT_EQ(m_device->DeleteVertexShader(first), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetVertexShader(first), D3DERR_INVALIDCALL);
    // The kinds are kept apart: a pixel handle is refused here, and the shader must survive the
    // attempt because it is set a few lines below.
    EXPECT_EQ(m_device->DeleteVertexShader(pixel), D3DERR_INVALIDCALL);
    // Created after the deletion, when a scheme that recycles free slots would be likeliest to
    // hand out the old number.
    const DWORD third = CreateVertexShader("vs.1.1\nmov oPos, v0\n");
    EXPECT_NE(third, first);

    ASSERT_EQ(m_device->SetPixelShader(pixel), D3D_OK);
    // Deleting the current pixel shader also deselects it, so the getter then reports 0, the value
    // that means no pixel shader.
    EXPECT_EQ(m_device->DeletePixelShader(pixel), D3D_OK);
    ASSERT_EQ(m_device->GetPixelShader(&current), D3D_OK);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(m_device->SetPixelShader(pixel), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetPixelShader(0), D3D_OK);
}

// Drawing with a deleted current shader fails instead of using a freed program; a pixel
// shader needs a vertex shader.
TEST_F(ShaderHandleTest, DrawsNeedLiveShaders)
{
    const DWORD vertex = CreateVertexShader("vs.1.1\nmov oPos, v0\nmov oD0, v1\n");
    ASSERT_EQ(m_device->SetVertexShader(vertex), D3D_OK);
    // The program copies v1, the first vector, to oD0, so opaque red proves that the shader draws
    // before it is deleted.
    DrawQuad({1, 0, 0, 1}, {});
    EXPECT_EQ(PixelAt(4, 4), 0xFFFF0000u);
    // The deletion itself succeeds although the shader is current; it is the next draw that is
    // refused. The zeroed vertices serve only to make the call, since the result code is what
    // counts.
    ASSERT_EQ(m_device->DeleteVertexShader(vertex), D3D_OK);
    const tShaderVertex quad[3] = {};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, quad, sizeof(tShaderVertex)),
              D3DERR_INVALIDCALL);

    ASSERT_EQ(m_device->SetPixelShader(CreatePixelShader("ps.1.1\nmov r0, v0\n")), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
    const tScreenVertex screen[3] = {};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, screen, sizeof(tScreenVertex)),
              D3DERR_INVALIDCALL);
    // The same vertices and format code now draw, which pins the refusal above on the pixel
    // shader.
    ASSERT_EQ(m_device->SetPixelShader(0), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, screen, sizeof(tScreenVertex)), D3D_OK);
}

TEST_F(ShaderHandleTest, ConstantRanges)
{
    const std::vector<tVec4> values = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // First plus count may reach the size of the file but not pass it: 94 + 2 = 96 fits the 96
    // vertex constants and 95 + 2 = 97 does not. Pixel shaders have 8, so 6 + 2 fits and 7 + 2
    // does not.
    EXPECT_EQ(m_device->SetVertexShaderConstant(94, values.data(), 2), D3D_OK);
    EXPECT_EQ(m_device->SetVertexShaderConstant(95, values.data(), 2), D3DERR_INVALIDCALL);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which a check on the plain sum would let through.
    EXPECT_EQ(m_device->SetVertexShaderConstant(0xFFFFFFFF, values.data(), 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetPixelShaderConstant(6, values.data(), 2), D3D_OK);
    EXPECT_EQ(m_device->SetPixelShaderConstant(7, values.data(), 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetPixelShaderConstant(0, nullptr, 1), D3DERR_INVALIDCALL);
    std::vector<tVec4> read(2);
    // Read after the refused calls, so it also shows that they wrote nothing: a partial write
    // starting at c95 would have replaced {5, 6, 7, 8} with {1, 2, 3, 4}.
    ASSERT_EQ(m_device->GetVertexShaderConstant(94, read.data(), 2), D3D_OK);
    EXPECT_EQ(read, values);
    ASSERT_EQ(m_device->GetPixelShaderConstant(6, read.data(), 2), D3D_OK);
    EXPECT_EQ(read, values);
}

// The assembler writes the published layout: version, opcode, then destination and sources
// with register type, number, mask, swizzle and modifiers in their fields.
TEST_F(ShaderHandleTest, AssemblerEncoding)
{
    // In 0xA0E42005 the 0x2000 bit marks indexing by a0.x and the low bits hold the 5. In
    // 0x81390003 the 1 below the top digit is the negation, and 0x39 is yzwx: y=1, z=2, w=3, x=0,
    // packed from the lowest bits up.
    EXPECT_EQ(Assemble("vs.1.1 ; comment\n// another\ndp4 oPos.x, v0, c[a0.x + 5]\nmov oT1.xy, -r3.yzwx\n"),
              (std::vector<DWORD>{0xFFFE0101, 0x00000009, 0xC0010000, 0x90E40000, 0xA0E42005, 0x00000001,
                                  0xE0030001, 0x81390003, 0x0000FFFF}));
    // 0x81170000 combines x2 (1 << 24), saturate (1 << 20) and mask rgb (7 << 16) on r0. The
    // leading plus sets bit 30 of the mov token, hence 0x40000001, and c0.a repeats component 3
    // four times, giving 0xFF.
    EXPECT_EQ(Assemble("ps.1.1\ntex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2\n"
                       "mul_x2_sat r0.rgb, 1-t2, c0.a\n+mov r0.a, v1\n"),
              (std::vector<DWORD>{0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000047, 0xB00F0001, 0xB4E40000,
                                  0x00000048, 0xB00F0002, 0xB4E40000, 0x00000005, 0x81170000, 0xB6E40002,
                                  0xA0FF0000, 0x40000001, 0x80080000, 0x90E40001, 0x0000FFFF}));
}

struct tTextCase
{
    const char* name;
    const char* text;
    const char* message; // part of the error text
};

void PrintTo(const tTextCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// An index must be checked before it is packed: 8192 is 0x2000, the indexing bit, so c8192 would
// otherwise turn into c[a0.x], and 65536 would spill into bit 16. 4294967295 + 1 wraps to 0 in 32
// bits. Matrix instructions read consecutive registers: m4x4 from c94 needs c94 to c97, m3x3 from
// r10 needs r12, m4x4 from v13 needs v16. 1e39 exceeds the largest float, about 3.4e38.
const tTextCase kBadTexts[] = {
    {"no version", "mov oPos, v0\n", "line 1"},
    {"empty", "; nothing\n", "version"},
    {"ps.1.4", "ps.1.4\n", "line 1"},
    {"unknown instruction", "vs.1.1\nmov oPos, v0\nfoo r0, v0\n", "line 3"},
    {"unknown register", "vs.1.1\nmov oPos, q0\n", "line 2"},
    {"operand count", "vs.1.1\nadd r0, v0\n", "line 2"},
    {"write mask out of order", "vs.1.1\nmov r0.yx, v0\n", "line 2"},
    {"swizzle letter", "vs.1.1\nmov r0, v0.q\n", "line 2"},
    {"instruction modifier", "ps.1.1\nmov_x8 r0, v0\n", "line 2"},
    {"modifier in a vertex shader", "vs.1.1\nmov r0, v0_bx2\n", "modifier"},
    {"complement with bias", "ps.1.1\nmov r0, 1-v0_bias\n", "line 2"},
    {"def value", "ps.1.1\ndef c0, 1, x, 0, 0\n", "line 2"},
    {"indexed destination", "vs.1.1\nmov c[a0.x], v0\n", "line 2"},
    {"texture register in a vertex shader", "vs.1.1\nmov oPos, t0\n", "line 2"},
    {"constant past the token's field", "vs.1.1\nmov oPos, c8192\n", "does not exist"},
    {"input past the token's field", "vs.1.1\nmov oPos, v65536\n", "does not exist"},
    {"temporary past the token's field", "vs.1.1\nmov r65536, v0\n", "does not exist"},
    {"indexed constant past the token's field", "vs.1.1\nmov oPos, c[a0.x + 8190 + 2]\n", "does not exist"},
    {"huge index", "vs.1.1\nmov oPos, c[4294967295 + 1]\n", "line 2"},
    {"matrix rows past the constants", "vs.1.1\nm4x4 oPos, v0, c94\n", "matrix rows"},
    {"matrix rows past the temporaries", "vs.1.1\nm3x3 r0.xyz, v0, r10\n", "matrix rows"},
    {"matrix rows past the inputs", "vs.1.1\nm4x4 oPos, v0, v13\n", "matrix rows"},
    {"infinite definition", "ps.1.1\ndef c0, inf, 0, 0, 0\nmov r0, c0\n", "infinite"},
    {"definition beyond a float", "ps.1.1\ndef c0, 0, 1e39, 0, 0\nmov r0, c0\n", "infinite"},
    {"undefined definition", "ps.1.1\ndef c0, 0, 0, nan, 0\nmov r0, c0\n", "not a number"},
    {"constant past the register file", "vs.1.1\nmov oPos, c96\n", "does not exist"},
    {"temporary past the register file", "vs.1.1\nmov oPos, r12\n", "does not exist"},
};

// Assembling needs no device, so the plain GoogleTest base is enough.
class AssemblerErrorTest : public ::testing::TestWithParam<tTextCase>
{
};

TEST_P(AssemblerErrorTest, NamesTheProblem)
{
    const tTextCase& testCase = GetParam();
    ID3DXBuffer* tokens = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(
        D3DXAssembleShader(testCase.text, UINT(std::strlen(testCase.text)), 0, nullptr, &tokens, &errors),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(tokens, nullptr);
    // Fatal on failure, because the next line reads through the pointer.
    ASSERT_NE(errors, nullptr);
    // Copied into a string, so the text outlives the buffer. The check that follows is not fatal,
    // so the Release below it runs even on a mismatch.
    const std::string message = static_cast<const char*>(errors->GetBufferPointer());
    EXPECT_NE(message.find(testCase.message), std::string::npos) << message;
    errors->Release();
}

INSTANTIATE_TEST_SUITE_P(Texts, AssemblerErrorTest, ::testing::ValuesIn(kBadTexts),
                         [](const auto& info)
                         {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Definitions reach the generated program bit for bit, not rounded to a few decimals.
TEST(ShaderTranslationTest, DefinitionsKeepEveryBit)
{
    // Values that suffer from decimal printing: with six decimals -0.0000004f becomes -0.000000
    // and a third loses its low bits.
    const float values[4] = {0.1f, 1.0f / 3.0f, -0.0000004f, 0.999999f};
    // The last token is the destination c0 with all four channels: the constant type 2 << 28
    // together with 0x800F0000 makes 0xA00F0000. The four values follow as raw float bits.
    std::vector<DWORD> tokens = {D3DPS_VERSION(1, 1), kOpDef, 0x800F0000u | kConstRegister << 28};
    for (float value : values)
    {
        DWORD bits;
        // memcpy takes the bit pattern without converting the number or breaking the aliasing
        // rules.
        std::memcpy(&bits, &value, sizeof bits);
        tokens.push_back(bits);
    }
    tokens.push_back(0xFFFF);
    tShaderProgram program;
    std::string error;
    ASSERT_TRUE(DecodeShader(tokens.data(), tokens.size(), kPixelStage, program, error)) << error;
    const std::string text = TranslatePixelShader(program, tProgramKey{});
    for (float value : values)
    {
        DWORD bits;
        std::memcpy(&bits, &value, sizeof bits);
        // "0x", eight digits and the terminator need 11 of the 16 characters.
        char expected[16];
        // The search is textual, so the translator has to write the same form, lower case and
        // padded to eight digits: 0.1f is looked up as 0x3dcccccd.
        std::snprintf(expected, sizeof expected, "0x%08x", bits);
        EXPECT_NE(text.find(expected), std::string::npos) << value << " in\n" << text;
    }
}
} // namespace
} // namespace test
