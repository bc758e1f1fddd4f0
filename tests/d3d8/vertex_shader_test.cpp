// Vertex shaders: each instruction family assembled, drawn with its result as the diffuse
// colour and compared with the same computation done here; relative addressing, colour inputs,
// declarations with skipped dwords, fog and coordinate outputs.
#include "shader_fixture.h"

#include <cmath>
#include <functional>

namespace test
{
namespace
{
using namespace platform;

// Constants c0..c7 of every case: a matrix in c2..c5.
const std::vector<tVec4> kConstants = {{0.1f, 0.2f, 0.3f, 0.4f},   {0.9f, 0.8f, 0.7f, 0.6f},
                                       {0.5f, 0.0f, 0.25f, 0.1f},  {0.0f, 0.5f, 0.25f, 0.1f},
                                       {0.25f, 0.25f, 0.0f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.1f},
                                       {0.5f, 0.25f, 2.0f, 4.0f},  {0.0f, 1.0f, 0.5f, 0.75f}};
// The components of a and b take turns being the larger: 0.6 > 0.2, 0.3 < 0.4, 0.8 > 0.1, 0.5 <
// 0.7. The min, max and slt cases therefore pick from both operands within one draw.
const tVec4 kA = {0.6f, 0.3f, 0.8f, 0.5f};
const tVec4 kB = {0.2f, 0.4f, 0.1f, 0.7f};

using tConstants = std::vector<tVec4>;
// One row of the instruction table: shader text for the device and the same arithmetic for the
// CPU. The two must be changed together, since the test compares their results.
struct tVertexCase
{
    const char* name;
    const char* body; // after "mov oPos, v0"; writes oD0 from v1 (a), v2 (b) and c0..c7
    std::function<tVec4(const tVec4& a, const tVec4& b, const tConstants& c)> expected;
};

// Leaves w out, which is what separates the dp3 and m3x* cases from dp4 and m4x*: for kA and kB it
// gives 0.12 + 0.12 + 0.08 = 0.32, while Dot4 adds 0.35 to reach 0.67.
float Dot3(const tVec4& x, const tVec4& y)
{
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}
float Dot4(const tVec4& x, const tVec4& y)
{
    return Dot3(x, y) + x[3] * y[3];
}
// Applies f to matching components. The parameter is a plain function pointer, so the lambdas
// handed in must not capture anything; a scalar operand is first widened with All.
tVec4 Each(const tVec4& x, const tVec4& y, float (*f)(float, float))
{
    return {f(x[0], y[0]), f(x[1], y[1]), f(x[2], y[2]), f(x[3], y[3])};
}
// Spreads a scalar over the four components, as a replicate swizzle such as v2.x does, and as dp3,
// rcp and rsq do with their single result.
tVec4 All(float value)
{
    return {value, value, value, value};
}

// A body has to leave all four components of oD0 written. Instructions that write fewer, such as
// m3x2, are therefore preceded by a mov from c1, whose values must survive in the rest. An
// expected value may exceed 1: add gives 0.5 + 0.7 = 1.2 in w.
const tVertexCase kVertexCases[] = {
    {"mov", "mov oD0, v1", [](auto& a, auto&, auto&) { return a; }},
    {"add", "add oD0, v1, v2",
     [](auto& a, auto& b, auto&) { return Each(a, b, [](float x, float y) { return x + y; }); }},
    {"sub", "sub oD0, v1, v2.x",
     [](auto& a, auto& b, auto&) { return Each(a, All(b[0]), [](float x, float y) { return x - y; }); }},
    {"mul", "mul oD0, v1, v2",
     [](auto& a, auto& b, auto&) { return Each(a, b, [](float x, float y) { return x * y; }); }},
    {"mad", "mad oD0, v1, v2, c0",
     [](auto& a, auto& b, auto& c)
     {
         // The product comes first and c0 is added to it: x is 0.6 * 0.2 + 0.1 = 0.22 and w is 0.5
         // * 0.7 + 0.4 = 0.75.
         const tVec4 p = Each(a, b, [](float x, float y) { return x * y; });
         return Each(p, c[0], [](float x, float y) { return x + y; });
     }},
    {"swizzle and negate", "add oD0, v1.wzyx, -v2.x",
     [](auto& a, auto& b, auto&) {
         // wzyx reverses a, and -v2.x subtracts 0.2 from each component, giving {0.3, 0.6, 0.1,
         // 0.4}. A swizzle that was ignored would give {0.4, 0.1, 0.6, 0.3}.
         return tVec4{a[3] - b[0], a[2] - b[0], a[1] - b[0], a[0] - b[0]};
     }},
    {"write mask", "mov oD0, c1\nmov oD0.xz, v1",
     [](auto& a, auto&, auto& c) {
         // The second mov touches x and z, so y and w still hold c1: {0.6, 0.8, 0.8, 0.6}.
         return tVec4{a[0], c[1][1], a[2], c[1][3]};
     }},
    {"dp3", "dp3 oD0, v1, v2", [](auto& a, auto& b, auto&) { return All(Dot3(a, b)); }},
    {"dp4", "dp4 oD0, v1, v2", [](auto& a, auto& b, auto&) { return All(Dot4(a, b)); }},
    {"m4x4", "m4x4 oD0, v1, c2",
     [](auto& a, auto&, auto& c) {
         // The matrix operand names its first row, and the following registers supply the others.
         // The x result is a · c2 = 0.6 * 0.5 + 0.8 * 0.25 + 0.5 * 0.1 = 0.55.
         return tVec4{Dot4(a, c[2]), Dot4(a, c[3]), Dot4(a, c[4]), Dot4(a, c[5])};
     }},
    {"m4x3", "mov oD0, c1\nm4x3 oD0, v1, c2",
     [](auto& a, auto&, auto& c) {
         // Three rows write x, y and z; w keeps the 0.6 that the mov took from c1.
         return tVec4{Dot4(a, c[2]), Dot4(a, c[3]), Dot4(a, c[4]), c[1][3]};
     }},
    {"m3x4", "m3x4 oD0, v1, c2",
     [](auto& a, auto&, auto& c) {
         // Four rows but three-component products: x is 0.3 + 0.2 = 0.5, without the 0.05 that a.w
         // adds in m4x4.
         return tVec4{Dot3(a, c[2]), Dot3(a, c[3]), Dot3(a, c[4]), Dot3(a, c[5])};
     }},
    {"m3x3", "mov oD0, c1\nm3x3 oD0, v1, c2",
     [](auto& a, auto&, auto& c) {
         return tVec4{Dot3(a, c[2]), Dot3(a, c[3]), Dot3(a, c[4]), c[1][3]};
     }},
    {"m3x2", "mov oD0, c1\nm3x2 oD0, v1, c2",
     [](auto& a, auto&, auto& c) {
         // Two rows write x and y, so z and w remain 0.7 and 0.6 from c1.
         return tVec4{Dot3(a, c[2]), Dot3(a, c[3]), c[1][2], c[1][3]};
     }},
    {"rcp", "rcp r0, c6.z\nrcp r1.y, c6.w\nmul oD0, r0, r1.y",
     [](auto&, auto&, auto&) { return All(0.5f * 0.25f); }},
    {"rcp of one is exact", "rcp r0, c7.y\nsub r0, r0, c7.y\nadd oD0, r0, c0",
     [](auto&, auto&, auto& c) { return c[0]; }},
    {"rsq", "rsq oD0, c6.w", [](auto&, auto&, auto&) { return All(0.5f); }},
    {"rsq of a negative", "rsq oD0, -c6.w", [](auto&, auto&, auto&) { return All(0.5f); }},
    {"min", "min oD0, v1, v2",
     [](auto& a, auto& b, auto&) { return Each(a, b, [](float x, float y) { return std::fmin(x, y); }); }},
    {"max", "max oD0, v1, v2",
     [](auto& a, auto& b, auto&) { return Each(a, b, [](float x, float y) { return std::fmax(x, y); }); }},
    {"slt", "slt oD0, v1, v2",
     [](auto& a, auto& b, auto&)
     { return Each(a, b, [](float x, float y) { return x < y ? 1.0f : 0.0f; }); }},
    {"sge", "sge oD0, v1, v1.y",
     [](auto& a, auto&, auto&)
     { return Each(a, All(a[1]), [](float x, float y) { return x >= y ? 1.0f : 0.0f; }); }},
    {"temporaries", "mov r11, v2\nmov r5, r11.yxwz\nmov oD0, r5",
     [](auto&, auto& b, auto&) {
         // The value passes through r11, the highest temporary of vs.1.1, and through r5. The
         // swizzle yxwz swaps within each pair, so b arrives as {0.4, 0.2, 0.7, 0.1}.
         return tVec4{b[1], b[0], b[3], b[2]};
     }},
    {"frc", "add r0, v1, c6.z\nfrc oD0.xy, r0\nmov oD0.zw, c7",
     [](auto& a, auto&, auto& c) {
         // Adding 2 to a and taking the fraction returns a, since 0.6 and 0.3 lie below 1. In
         // vs.1.1 frc can write no more than x and y, so z and w are filled from c7.
         return tVec4{a[0], a[1], c[7][2], c[7][3]};
     }},
    {"exp", "exp oD0, -c6.x", [](auto&, auto&, auto&) { return All(std::exp2(-0.5f)); }},
    {"log", "log r0, c6.z\nmul oD0, r0, v1", [](auto& a, auto&, auto&) { return a; }},
    {"dst", "dst oD0, v1, v2",
     [](auto& a, auto& b, auto&) {
         // dst builds (1, a.y * b.y, a.z, b.w), here {1, 0.12, 0.8, 0.7}; the remaining inputs
         // have no effect.
         return tVec4{1.0f, a[1] * b[1], a[2], b[3]};
     }},
    {"lit", "mov r0, v1\nmov r0.w, c6.z\nlit oD0, r0",
     [](auto& a, auto&, auto&) {
         // lit takes the diffuse term from x, the specular base from y and the exponent from w,
         // which the body sets to 2. With x and y positive the result is {1, 0.6, 0.3 * 0.3 =
         // 0.09, 1}.
         return tVec4{1.0f, a[0], a[1] * a[1], 1.0f};
     }},
    {"expp", "expp r0, c6.z\nmul oD0, r0, c0",
     [](auto&, auto&, auto& c) {
         // For input 2 expp gives 2^floor(2) = 4 in x, the fraction 0 in y, the power 4 in z and 1
         // in w. Multiplied by c0 that is {0.4, 0, 1.2, 0.4}.
         return tVec4{4 * c[0][0], 0.0f, 4 * c[0][2], c[0][3]};
     }},
};

// Cases print by name in failures.
void PrintTo(const tVertexCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// Joins the device fixture with the table parameter, so one test body runs once per row, with a
// newly built fixture object for each.
class VertexShaderTest : public ShaderTest, public ::testing::WithParamInterface<tVertexCase>
{
};

// Draws a quad whose diffuse colour is the instruction's result, then evaluates the row's lambda
// on the same a, b and constants. The shader has to be set before drawing, and a row that fails to
// set stops there instead of comparing pixels.
TEST_P(VertexShaderTest, DrawsWhatTheCpuComputes)
{
    const tVertexCase& testCase = GetParam();
    // The version line and the position copy are put in front of each body, so a table row needs
    // to care about oD0 alone.
    const DWORD shader = CreateVertexShader(std::string("vs.1.1\nmov oPos, v0\n") + testCase.body);
    ASSERT_EQ(m_device->SetVertexShader(shader), D3D_OK);
    SetVertexConstants(0, kConstants);
    DrawQuad(kA, kB);
    const tVec4 expected = testCase.expected(kA, kB, kConstants);
    // The inputs are meant to be the same all over the quad, so the centre and the bottom left
    // corner must show one colour.
    EXPECT_TRUE(ColourNear(PixelAt(kSize / 2, kSize / 2), expected)) << testCase.name;
    EXPECT_TRUE(ColourNear(PixelAt(0, kSize - 1), expected)) << testCase.name;
}

INSTANTIATE_TEST_SUITE_P(Instructions, VertexShaderTest, ::testing::ValuesIn(kVertexCases),
                         [](const auto& info)
                         {
                             // GoogleTest accepts letters, digits and underscores in parameter
                             // names, so "rsq of a negative" becomes "rsq_of_a_negative". Names
                             // must still differ after the replacement, or registration fails.
                             std::string name = info.param.name;
                             // The cast to unsigned char below matters: std::isalnum is undefined
                             // for negative values other than EOF, and plain char may be signed.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

using VertexShaderDrawTest = ShaderTest;

// The address register is floored, so 3 x byte / 255 scaled slightly above 765 picks row 3 x byte
// exactly; reads outside the constant file give 0.
TEST_F(VertexShaderDrawTest, RelativeAddressingFloorsTheAddressRegister)
{
    // Exercises both ways of writing a relative address, c[a0.x + n] and c[n + a0.x], with a
    // positive and a negative register value. The last add writes w alone, so x, y and z still
    // come from the first lookup.
    const DWORD shader = CreateVertexShader("vs.1.1\nmov oPos, v0\n"
                                            "mul r0, v3.zyxw, c0.x\n"
                                            "mov a0.x, r0.x\n"
                                            "mov oD0, c[a0.x + 1]\n"
                                            "mov a0.x, -v1.x\n"
                                            "add oD0.w, c[4 + a0.x], c[a0.x + 90].w\n");
    ASSERT_EQ(m_device->SetVertexShader(shader), D3D_OK);
    // Rows that should not be picked hold 0.9, so an index off by one shows as a nearly white
    // pixel.
    std::vector<tVec4> constants(8, tVec4{0.9f, 0.9f, 0.9f, 0.9f});
    // 2 / 255 * 765.005859375 is about 6.00005, which floors to 6. With exactly 765 a rounding
    // error could leave the product just under 6 and pick row 5.
    constants[0] = {765.005859375f, 0, 0, 0};
    constants[7] = {0.25f, 0.5f, 0.75f, 0.0f};
    SetVertexConstants(0, constants);
    // Blue byte 2 (z after the reorder): row 3 x 2 + 1 = c7. a0.x = floor(-0.5) = -1: c3 and c89.
    const tVec4 a = {0.5f, 0, 0, 0};
    constants[3] = {0, 0, 0, 0.375f};
    // c3 was already uploaded with the filler, so it is replaced here on its own. Its w of 0.375
    // and the 0.25 of c89 add up to the expected 0.625.
    SetVertexConstants(3, {constants[3]});
    SetVertexConstants(89, {{0, 0, 0, 0.25f}});
    DrawQuad(a, a, 0x00000002);
    EXPECT_TRUE(ColourNear(PixelAt(kSize / 2, kSize / 2), {0.25f, 0.5f, 0.75f, 0.625f}));

    // An address beyond the constants reads zero instead of memory past them.
    const DWORD outside = CreateVertexShader("vs.1.1\nmov oPos, v0\nmov a0.x, c0.x\nmov oD0, c[a0.x + 1]\n");
    ASSERT_EQ(m_device->SetVertexShader(outside), D3D_OK);
    SetVertexConstants(0, {{200.0f, 0, 0, 0}});
    // c95 is the last constant of the file. Address 200 + 1 lies far past it, and a lookup that
    // clamped to the last row would draw white instead of 0.
    SetVertexConstants(95, {{1, 1, 1, 1}});
    DrawQuad(a, a);
    EXPECT_TRUE(ColourNear(PixelAt(kSize / 2, kSize / 2), {0, 0, 0, 0}));
}

// A matrix whose rows are inputs reads every row, declared or not by the other instructions.
TEST_F(VertexShaderDrawTest, MatrixRowsFromInputsAreRead)
{
    // The rows are v1 and the register after it, v2, which the text never names. An input scan
    // that looks at the written operands alone would miss it and lose the 0.32 expected in y.
    const DWORD shader = CreateVertexShader("vs.1.1\nmov oPos, v0\nm3x2 oD0.xy, v1, v1\nmov oD0.zw, c0\n");
    ASSERT_EQ(m_device->SetVertexShader(shader), D3D_OK);
    SetVertexConstants(0, kConstants);
    DrawQuad(kA, kB);
    EXPECT_TRUE(ColourNear(PixelAt(kSize / 2, kSize / 2), {Dot3(kA, kA), Dot3(kA, kB), 0.3f, 0.4f}));
}

// A colour input reads bytes B, G, R, A as (R, G, B, A); skipped dwords move what follows.
TEST_F(VertexShaderDrawTest, DeclarationsReadColoursAndSkipDwords)
{
    // Offsets follow from the order of the tokens: position at byte 0, two skipped dwords at 12,
    // colour at 20 and the float pair at 24. tVertex below has to keep this layout and its 32
    // bytes.
    const DWORD declaration[] = {D3DVSD_STREAM(0),
                                 D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_SKIP(2),
                                 D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                                 D3DVSD_REG(2, D3DVSDT_FLOAT2),
                                 D3DVSD_END()};
    // The swizzle xxxy multiplies the colour by 1 and alpha by 0.5, which proves that the pair
    // after the colour is read from the right place as well.
    const std::vector<DWORD> tokens = Assemble("vs.1.0\nmov oPos, v0\nmul oD0, v1, v2.xxxy\n");
    DWORD shader = 0;
    ASSERT_EQ(m_device->CreateVertexShader(declaration, tokens.data(), &shader, D3DUSAGE_SOFTWAREPROCESSING),
              D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(shader), D3D_OK);
    struct tVertex
    {
        float x, y, z;
        float skipped[2];
        D3DCOLOR colour;
        float s, t;
    };
    // Position w reads 1; the skipped floats would turn the pixel red if they were read.
    const tVertex quad[4] = {{-1, 1, 0.5f, {9, 9}, 0x80402010, 1.0f, 0.5f},
                             {1, 1, 0.5f, {9, 9}, 0x80402010, 1.0f, 0.5f},
                             {-1, -1, 0.5f, {9, 9}, 0x80402010, 1.0f, 0.5f},
                             {1, -1, 0.5f, {9, 9}, 0x80402010, 1.0f, 0.5f}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tVertex)), D3D_OK);
    // 0x80402010 is A, R, G, B from the top byte down. Red, green and blue pass unchanged, and
    // alpha 0x80 is halved to 0x40.
    EXPECT_TRUE(ColourNear(PixelAt(5, 5), {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x40 / 255.0f}));
}

// oFog carries the fog factor: 1 no fog, 0 all fog colour.
TEST_F(VertexShaderDrawTest, FogFactorFromTheShader)
{
    // With factor 0.25 the blue diffuse colour keeps a quarter and the red fog supplies the rest:
    // {0.75, 0, 0.25}. Alpha takes no part in the blend.
    const DWORD shader = CreateVertexShader("vs.1.1\nmov oPos, v0\nmov oD0, c0\nmov oFog.x, c1.x\n");
    ASSERT_EQ(m_device->SetVertexShader(shader), D3D_OK);
    SetVertexConstants(0, {{0, 0, 1, 1}, {0.25f, 0, 0, 0}});
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000), D3D_OK);
    DrawQuad({}, {});
    EXPECT_TRUE(ColourNear(PixelAt(8, 8), {0.75f, 0, 0.25f, 1}));
}

// Texture coordinates reach the stages by their coordinate index; projected stages divide by w.
TEST_F(VertexShaderDrawTest, CoordinateOutputsFeedTheStages)
{
    // Rows run top first: red and green above, blue and white below. Each quadrant has its own
    // colour, so the pixel tells which coordinates were used.
    SetTexture(0, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, 2);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), D3D_OK);
    // Stage 0 reads set 3 instead of set 0. oT0 is written with (0.25, 0.25), which would show red
    // if the index were ignored.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 3), D3D_OK);
    const DWORD shader = CreateVertexShader("vs.1.1\nmov oPos, v0\nmov oT0, c0\nmov oT3, v1\n");
    ASSERT_EQ(m_device->SetVertexShader(shader), D3D_OK);
    SetVertexConstants(0, {{0.25f, 0.25f, 0, 1}});
    DrawQuad({0.75f, 0.25f, 0, 1}, {});
    EXPECT_EQ(PixelAt(8, 8), 0xFF00FF00u); // set 3 at (0.75, 0.25): top right

    constexpr DWORD kProjected = 0x100;
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, kProjected), D3D_OK);
    // Without the divide, (0.375, 0.375) would fall in the top left texel and show red.
    DrawQuad({0.375f, 0.375f, 0, 0.5f}, {}); // (0.75, 0.75) after the divide: bottom right
    EXPECT_EQ(PixelAt(8, 8), 0xFFFFFFFFu);
}
} // namespace
} // namespace test
