// Pixel shaders: each instruction family and modifier assembled, drawn and compared per texel
// with the same computation done here, including the [-1, 1] range of the registers, co-issued
// pairs, the dependent reads of texm3x2pad/texm3x2tex and the alpha test after the shader.
#include "shader_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace test
{
namespace
{
using namespace platform;

// These values are both drawn as vertex colours and handed to the CPU computation, so they can be
// changed in one place. Their alphas also matter to the tests: AlphaTestFollowsTheShader relies on
// 0.5 lying between its two reference values.
const tVec4 kColourV0 = {0.6f, 0.3f, 0.8f, 0.5f};
const tVec4 kColourV1 = {0.2f, 0.4f, 0.1f, 0.7f};
// c3 lies outside [-1, 1] and reads clamped.
const std::vector<tVec4> kConstants = {{0.1f, 0.2f, 0.3f, 0.4f},
                                       {0.9f, 0.8f, 0.7f, 0.6f},
                                       {0.5f, 0.25f, 0.75f, 0.5f},
                                       {2.0f, -2.0f, 0.5f, 0.5f}};
// Stage 0's 2 x 2 texture: one texel per quarter of the target.
const D3DCOLOR kTexels[4] = {0x80FF4020, 0x4000FF80, 0xFF2080FF, 0xC0808080};

// Reorders the packed alpha, red, green, blue into the registers' red, green, blue, alpha and
// scales to 0..1: 0x80FF4020 becomes about (1, 0.251, 0.125, 0.502).
tVec4 Unpacked(D3DCOLOR colour)
{
    return {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
            float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
}

// The members carry the names of the shader registers whose values they hold, so an expectation
// reads like the shader text next to it.
struct tPixelInputs
{
    tVec4 v0, v1, t0;
    std::vector<tVec4> c;
};

struct tPixelCase
{
    const char* name;
    const char* body; // after "ps.1.1"
    // Computes the colour without limiting it to what the target can store: add_x4 gives 4 * (0.1
    // - 0.3) = -0.8 in blue. The comparison with the pixel is left to ColourNear.
    std::function<tVec4(const tPixelInputs&)> expected;
};

// Builds a colour by calling the function with 0 to 3, for red, green, blue and alpha.
tVec4 Map(const std::function<float(int)>& f)
{
    return {f(0), f(1), f(2), f(3)};
}
float Clamp1(float x)
{
    return std::clamp(x, -1.0f, 1.0f);
}

// The constants are chosen so that a wrong rule gives a different colour. cnd compares with c2's
// alpha of exactly 0.5, which must pick the second source, and with c1's 0.6, which picks the
// first. In the range case red is 4 * 0.36 = 1.44, kept as 1 and halved to 0.5; without the limit
// it would be 0.72.
const tPixelCase kPixelCases[] = {
    {"mov", "mov r0, v0", [](auto& in) { return in.v0; }},
    {"second colour", "mov r0, v1", [](auto& in) { return in.v1; }},
    {"add", "add r0, v0, v1", [](auto& in) { return Map([&](int i) { return in.v0[i] + in.v1[i]; }); }},
    {"sub", "sub r0, v0, v1", [](auto& in) { return Map([&](int i) { return in.v0[i] - in.v1[i]; }); }},
    {"mul", "mul r0, v0, v1", [](auto& in) { return Map([&](int i) { return in.v0[i] * in.v1[i]; }); }},
    {"mad", "mad r0, v0, v1, c0",
     [](auto& in) { return Map([&](int i) { return in.v0[i] * in.v1[i] + in.c[0][i]; }); }},
    {"lrp", "lrp r0, c2, v0, v1",
     [](auto& in)
     { return Map([&](int i) { return in.c[2][i] * in.v0[i] + (1 - in.c[2][i]) * in.v1[i]; }); }},
    {"dp3", "dp3 r0, v0, v1",
     [](auto& in)
     {
         // Three components enter the product and alpha does not: 0.12 + 0.12 + 0.08 = 0.32,
         // copied to the four channels.
         const float d = in.v0[0] * in.v1[0] + in.v0[1] * in.v1[1] + in.v0[2] * in.v1[2];
         return tVec4{d, d, d, d};
     }},
    {"dp3 of signed values", "dp3 r0, v0_bx2, c2",
     [](auto& in)
     {
         // _bx2 maps v0 to (0.2, -0.4, 0.6), so the sum is 0.1 - 0.1 + 0.45 = 0.45. The negative
         // middle term would be lost if the modifier clamped at zero.
         float d = 0;
         for (int i = 0; i < 3; ++i)
             d += (2 * in.v0[i] - 1) * in.c[2][i];
         return tVec4{d, d, d, d};
     }},
    {"cnd at one half", "mov r0, c2\ncnd r0, r0.a, v0, v1", [](auto& in) { return in.v1; }},
    {"cnd above one half", "mov r0, c1\ncnd r0, r0.a, v0, v1", [](auto& in) { return in.v0; }},
    {"x2", "mul_x2 r0, v0, v1", [](auto& in) { return Map([&](int i) { return 2 * in.v0[i] * in.v1[i]; }); }},
    {"x4", "add_x4 r0, v1, -c0",
     [](auto& in) { return Map([&](int i) { return 4 * (in.v1[i] - in.c[0][i]); }); }},
    {"d2", "mad_d2 r0, v0, v1, c1",
     [](auto& in) { return Map([&](int i) { return (in.v0[i] * in.v1[i] + in.c[1][i]) / 2; }); }},
    {"sat", "add_sat r1, -v0, v1\nadd r0, r1, c2",
     [](auto& in) { return Map([&](int i) { return std::max(in.v1[i] - in.v0[i], 0.0f) + in.c[2][i]; }); }},
    {"complement", "mov r0, 1-v0", [](auto& in) { return Map([&](int i) { return 1 - in.v0[i]; }); }},
    {"negated bias", "add r0, v0, -v1_bias",
     [](auto& in) { return Map([&](int i) { return in.v0[i] - (in.v1[i] - 0.5f); }); }},
    {"bias", "add r0, c0, v1_bias",
     [](auto& in) { return Map([&](int i) { return in.c[0][i] + in.v1[i] - 0.5f; }); }},
    {"negated signed scale", "add r0, c2, -v1_bx2",
     [](auto& in) { return Map([&](int i) { return in.c[2][i] - (2 * in.v1[i] - 1); }); }},
    {"alpha replicate", "mov r0, v0.a", [](auto& in) { return Map([&](int) { return in.v0[3]; }); }},
    {"registers keep -1 to 1", "mul_x4 r1, v0, v0\nmul r0, r1, c2.a",
     [](auto& in) { return Map([&](int i) { return Clamp1(4 * in.v0[i] * in.v0[i]) * 0.5f; }); }},
    {"constants read clamped", "mul r0, c3, c2",
     [](auto& in) { return Map([&](int i) { return Clamp1(in.c[3][i]) * in.c[2][i]; }); }},
    {"co-issue reads the registers before the pair", "mov r0, c1\nmov r0.rgb, v0\n+mov r0.a, r0.b",
     [](auto& in) {
         // Alpha is c1's blue, 0.7, which r0 held before the pair. Running the two halves one
         // after the other would give v0's blue, 0.8.
         return tVec4{in.v0[0], in.v0[1], in.v0[2], in.c[1][2]};
     }},
    {"def", "def c5, 0.25, 0.5, 0.75, 1.0\nmul r0, v0, c5",
     [](auto& in) {
         // c5 lies past the four constants the test uploads, so its value can come only from the
         // def in the shader.
         return tVec4{in.v0[0] * 0.25f, in.v0[1] * 0.5f, in.v0[2] * 0.75f, in.v0[3]};
     }},
    {"tex", "tex t0\nmov r0, t0", [](auto& in) { return in.t0; }},
    {"tex modulated", "tex t0\nmul r0, t0, v0",
     [](auto& in) { return Map([&](int i) { return in.t0[i] * in.v0[i]; }); }},
    {"tint with co-issued alpha", "tex t0\nmul r0.rgb, t0, c1\n+mad r0.a, v0, 1-c0, c0",
     [](auto& in)
     {
         // The colour half and the alpha half compute different things in one pair: alpha is 0.5 *
         // (1 - 0.4) + 0.4 = 0.7.
         return tVec4{in.t0[0] * in.c[1][0], in.t0[1] * in.c[1][1], in.t0[2] * in.c[1][2],
                      in.v0[3] * (1 - in.c[0][3]) + in.c[0][3]};
     }},
    {"texture register signed", "tex t0\nadd r0, t0_bx2, c2",
     [](auto& in) { return Map([&](int i) { return 2 * in.t0[i] - 1 + in.c[2][i]; }); }},
};

// Hands both colours and the first coordinate set through, and fills sets 1 and 2 from c0 and c1.
// Tests can thus choose those coordinates with vertex constants, the same for the whole quad, so
// the pixel they look at hardly matters.
const char* const kPassThrough = "vs.1.1\nmov oPos, v0\nmov oD0, v1\nmov oD1, v2\nmov oT0, v4\n"
                                 "mov oT1, c0\nmov oT2, c1\n";

// Cases print by name in failures.
void PrintTo(const tPixelCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class PixelShaderTest : public ShaderTest, public ::testing::WithParamInterface<tPixelCase>
{
protected:
    // The base class must run first, as the vertex shader is created on its device. The shader
    // stays bound for the draws of the test.
    void SetUp() override
    {
        ShaderTest::SetUp();
        ASSERT_EQ(m_device->SetVertexShader(CreateVertexShader(kPassThrough)), D3D_OK);
    }
};

TEST_P(PixelShaderTest, DrawsWhatTheCpuComputes)
{
    const tPixelCase& testCase = GetParam();
    SetTexture(0, std::vector<D3DCOLOR>(std::begin(kTexels), std::end(kTexels)), 2);
    ASSERT_EQ(m_device->SetPixelShader(CreatePixelShader(std::string("ps.1.1\n") + testCase.body)), D3D_OK);
    SetPixelConstants(0, kConstants);
    DrawQuad(kColourV0, kColourV1);
    const std::vector<uint32_t> pixels = TargetPixels();
    for (UINT quarter = 0; quarter < 4; ++quarter)
    {
        // The centre of the quarter, well away from the borders between texels: quarter 1 is at
        // three quarters of the width and one quarter of the height. Quarters count in row order
        // like the texels.
        const UINT x = quarter % 2 * kSize / 2 + kSize / 4, y = quarter / 2 * kSize / 2 + kSize / 4;
        const tPixelInputs inputs{kColourV0, kColourV1, Unpacked(kTexels[quarter]), kConstants};
        EXPECT_TRUE(ColourNear(pixels[y * kSize + x], testCase.expected(inputs)))
            << testCase.name << ", quarter " << quarter;
    }
}

// Parameter names may hold just letters, digits and underscores, so other characters are replaced:
// "dp3 of signed values" becomes dp3_of_signed_values. Names must remain distinct after the
// replacement.
INSTANTIATE_TEST_SUITE_P(Instructions, PixelShaderTest, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info)
                         {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

using PixelShaderDrawTest = PixelShaderTest;

// texcoord reads the set as (u, v, w, 1) clamped to 0..1.
TEST_F(PixelShaderDrawTest, TexcoordReadsTheCoordinatesClamped)
{
    ASSERT_EQ(m_device->SetPixelShader(CreatePixelShader("ps.1.1\ntexcoord t1\nmov r0, t1\n")), D3D_OK);
    // c0 leaves the vertex shader as coordinate set 1. One component is in range, one above, one
    // below, and the fourth must come back as 1 in place of 7.
    SetVertexConstants(0, {{0.25f, 1.5f, -0.5f, 7.0f}});
    DrawQuad({}, {});
    EXPECT_TRUE(ColourNear(PixelAt(20, 20), {0.25f, 1.0f, 0.0f, 1.0f}));
}

// The dependent read: (u, v) = (T1 . (2b - 1), T2 . (2b - 1)) picks a texel of stage 2.
TEST_F(PixelShaderDrawTest, Texm3x2ReadsAtDotProductsOfTheFirstTexel)
{
    const D3DCOLOR perturbation = 0xFFFF80FF; // (1, 1/255, 1) after _bx2
    const D3DCOLOR image[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // A texture of a single texel, so the first read gives the same value wherever set 0 points.
    SetTexture(0, {perturbation}, 1);
    // Bound to stage 2 because texm3x2tex writes t2 and samples the stage of that number.
    SetTexture(2, std::vector<D3DCOLOR>(std::begin(image), std::end(image)), 2);
    ASSERT_EQ(m_device->SetPixelShader(CreatePixelShader(
                  "ps.1.0\ntex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2\nmov r0, t2\n")),
              D3D_OK);
    const tVec4 b = Unpacked(perturbation);
    // The rows reach three different texels: (0.25, 0.75) the bottom left, (0.75, 0.2) the top
    // right and about (0.835, 0.8) the bottom right. In the last, the 9.0 adds 9 / 255, about
    // 0.035, through the nearly zero middle component.
    const struct
    {
        tVec4 t1, t2;
    } rows[] = {{{0.25f, 0, 0, 0}, {0, 0, 0.75f, 0}},
                {{0.4f, 0, 0.35f, 0}, {0.1f, 0, 0.1f, 0}},
                {{0.5f, 9.0f, 0.3f, 0}, {0.2f, 0, 0.6f, 0}}};
    for (const auto& row : rows)
    {
        SetVertexConstants(0, {row.t1, row.t2});
        DrawQuad({}, {});
        float u = 0, v = 0;
        for (int i = 0; i < 3; ++i)
        {
            u += row.t1[i] * (2 * b[i] - 1);
            v += row.t2[i] * (2 * b[i] - 1);
        }
        // Each texel spans half of the coordinate range, so doubling and truncating gives its
        // column or row. The clamp keeps a coordinate of 1 or more on the last texel.
        const int column = std::clamp(int(u * 2), 0, 1), line = std::clamp(int(v * 2), 0, 1);
        EXPECT_EQ(PixelAt(10, 10), image[line * 2 + column]) << "u " << u << ", v " << v;
    }
}

// texbem moves stage 1's coordinates by the first texel through stage 1's bump matrix
// (u += du M00 + dv M10, v += du M01 + dv M11); texreg2ar reads at the first texel's alpha and red.
TEST_F(PixelShaderDrawTest, TexbemAndTexreg2arReadAtTheFirstTexel)
{
    const D3DCOLOR image[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    SetTexture(0, {0xC0802040}, 1); // a 0.75, r 0.5, g 0.125
    SetTexture(1, std::vector<D3DCOLOR>(std::begin(image), std::end(image)), 2);
    SetVertexConstants(0, {{0.1f, 0.1f, 0, 1}});
    // With M01 alone set, red moves v and leaves u as it was: v becomes 0.1 + 0.502 = 0.602, in
    // the lower half. A transposed matrix would move u instead and hit the top right texel.
    const float matrix[4] = {0, 1, 0, 0}; // 00, 01, 10, 11
    for (DWORD i = 0; i < 4; ++i)
    {
        DWORD bits;
        // Stage states are passed as DWORDs, so the float's bits are copied unchanged; a
        // conversion would turn the number into an integer. The loop relies on the four matrix
        // states being numbered consecutively.
        std::memcpy(&bits, &matrix[i], sizeof bits);
        ASSERT_EQ(m_device->SetTextureStageState(1, D3DTEXTURESTAGESTATETYPE(D3DTSS_BUMPENVMAT00 + i), bits),
                  D3D_OK);
    }
    ASSERT_EQ(m_device->SetPixelShader(CreatePixelShader("ps.1.1\ntex t0\ntexbem t1, t0\nmov r0, t1\n")),
              D3D_OK);
    DrawQuad({}, {});
    EXPECT_EQ(PixelAt(10, 10), image[2]); // (0.1, 0.1 + du): the bottom left
    ASSERT_EQ(m_device->SetPixelShader(CreatePixelShader("ps.1.1\ntex t0\ntexreg2ar t1, t0\nmov r0, t1\n")),
              D3D_OK);
    DrawQuad({}, {});
    EXPECT_EQ(PixelAt(10, 10), image[3]); // (0.75, 0.5): the bottom right
}

// The alpha test and the texture stages' absence: the shader's alpha decides what is kept.
TEST_F(PixelShaderDrawTest, AlphaTestFollowsTheShader)
{
    ASSERT_EQ(m_device->SetPixelShader(CreatePixelShader("ps.1.1\nmov r0, v0\n")), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL), D3D_OK);
    // The pixel passes when its alpha is at least the reference. An alpha of 0.5 is about 128 of
    // 255, below 0x90 (144) and above 0x70 (112), so changing the reference alone flips the
    // result.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAREF, 0x90), D3D_OK);
    DrawQuad(kColourV0, kColourV1); // alpha 0.5 fails
    EXPECT_EQ(PixelAt(8, 8), 0u);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAREF, 0x70), D3D_OK);
    DrawQuad(kColourV0, kColourV1);
    EXPECT_TRUE(ColourNear(PixelAt(8, 8), kColourV0));
}

// Constants changed while another shader drew reach the first shader when it draws again.
TEST_F(PixelShaderDrawTest, ShadersDrawingAgainReadTheLatestConstants)
{
    const DWORD plain = CreatePixelShader("ps.1.1\nmov r0, c0\n");
    const DWORD modulated = CreatePixelShader("ps.1.1\nmul r0, c0, v0\n");
    const tVec4 white = {1, 1, 1, 1}, first = {0.2f, 0.4f, 0.6f, 1}, second = {0.8f, 0.6f, 0.2f, 1};
    // Both shaders read c0. The third draw sets nothing and expects the value uploaded while the
    // other shader was bound, so constants remembered per shader would bring back the first
    // colour.
    const struct
    {
        DWORD shader;
        const tVec4* constant; // set before the draw when not null
        tVec4 expected;
    } draws[] = {{plain, &first, first}, {modulated, &second, second}, {plain, nullptr, second}};
    for (const auto& draw : draws)
    {
        ASSERT_EQ(m_device->SetPixelShader(draw.shader), D3D_OK);
        // Set after the shader is bound, so the second value arrives while the modulating shader
        // is the current one, which is the situation under test.
        if (draw.constant) SetPixelConstants(0, {*draw.constant});
        // White as the first colour makes the multiplication return c0 itself, so both shaders
        // should show the plain constant.
        DrawQuad(white, {});
        EXPECT_TRUE(ColourNear(PixelAt(8, 8), draw.expected));
    }
}
} // namespace
} // namespace test
