// The fixed-function pixel pipeline against a small CPU reference of the platform's formulas:
// texture stage operations and arguments, specular, alpha test, blending, stencil, colour
// masks, fill and shade modes, and vertex fog. Drawn into an 8 x 8 A8R8G8B8 target.
#include "d3d8_fixture.h"
#include "texture_texels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace test
{
namespace
{
using namespace platform;

using tColour = std::array<float, 4>; // r, g, b, a in 0..1

// The alpha byte sits on top of the D3DCOLOR but goes last in the array, so index 3 is alpha
// throughout. 0x80FF0000 becomes {1, 0, 0, 0.502}.
tColour FromArgb(D3DCOLOR colour)
{
    return {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
            float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
}

// Values outside 0..1 are clamped before they are scaled, so an overflow can't spill into the
// neighbouring byte. 0.25 gives 63.75, which rounds to 64, or 0x40.
D3DCOLOR ToArgb(const tColour& colour)
{
    auto byte = [](float value) { return D3DCOLOR(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    return byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
}

// Allows each byte to be off by up to 2 steps, which absorbs rounding between the device and the
// float reference. The bytes are cast to int first, as an unsigned difference below zero would
// wrap to a huge value.
bool Near(D3DCOLOR actual, D3DCOLOR expected)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2) return false;
    return true;
}

// The inputs of one pixel.
struct tInputs
{
    // CombinerTest fills this by position, so a change of order here has to be made there as well.
    tColour diffuse, specular, texel, factor;
};

// The CPU reference of a stage argument and operation.
struct tReference
{
    // Held by reference: the inputs must outlive the reference object.
    const tInputs& in;
    // The running colour between stages. The caller starts it as the diffuse colour, which is what
    // D3DTA_CURRENT means in the first stage.
    tColour current;

    // The low bits select the source and the two flag bits modify it. The source is copied into
    // value, so the modifiers leave the inputs and current as they were.
    tColour Argument(DWORD argument) const
    {
        tColour value;
        switch (argument & D3DTA_SELECTMASK)
        {
        case D3DTA_DIFFUSE:
            value = in.diffuse;
            break;
        case D3DTA_CURRENT:
            value = current;
            break;
        case D3DTA_TEXTURE:
            value = in.texel;
            break;
        case D3DTA_TFACTOR:
            value = in.factor;
            break;
        // Other sources read as specular; the table of cases below names just the four handled
        // above.
        default:
            value = in.specular;
            break;
        }
        if (argument & D3DTA_COMPLEMENT)
            for (float& channel : value)
                channel = 1.0f - channel;
        // Runs after the complement, so with both flags set the inverted alpha is what spreads
        // over the four channels.
        if (argument & D3DTA_ALPHAREPLICATE) value = {value[3], value[3], value[3], value[3]};
        return value;
    }

    // Returns the raw result for one channel, which may lie below 0 or above 1; Stage does the
    // clamping. The full colours are passed since one operation needs the first argument's alpha
    // while it works on a colour channel.
    float Operate(DWORD op, const tColour& x, const tColour& y, int channel) const
    {
        const float a = x[channel], b = y[channel];
        // The weight belongs to the first argument. With texel red 160, diffuse red 128 and texel
        // alpha 96, the blend gives 128 + 32 * 96 / 255, about 140.
        auto blend = [&](float alpha) { return a * alpha + b * (1.0f - alpha); };
        switch (op)
        {
        case D3DTOP_SELECTARG1:
            return a;
        case D3DTOP_SELECTARG2:
            return b;
        case D3DTOP_MODULATE:
            return a * b;
        case D3DTOP_MODULATE2X:
            return a * b * 2.0f;
        case D3DTOP_MODULATE4X:
            return a * b * 4.0f;
        case D3DTOP_ADD:
            return a + b;
        case D3DTOP_SUBTRACT:
            return a - b;
        case D3DTOP_BLENDTEXTUREALPHA:
            return blend(in.texel[3]);
        case D3DTOP_BLENDFACTORALPHA:
            return blend(in.factor[3]);
        case D3DTOP_BLENDCURRENTALPHA:
            return blend(current[3]);
        // The first argument's colour plus its alpha times the second argument: red is 160 + 96 /
        // 255 * 128, about 208. As an alpha operation it passes the first argument through.
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
            return channel == 3 ? a : a + x[3] * b;
        // Operations without a case come out as 0, so a new table entry needs its operation added
        // here first.
        default:
            return 0.0f;
        }
    }

    // Colour and alpha have separate operations and arguments, as on the device. Clamping at the
    // end of the stage matters with two stages: the second one sees the saturated value, not the
    // excess.
    void Stage(DWORD colourOp, DWORD c1, DWORD c2, DWORD alphaOp, DWORD a1, DWORD a2)
    {
        // Gathered apart from current, so both operations read the previous stage's output until
        // all four channels are done.
        tColour result;
        for (int channel = 0; channel < 3; ++channel)
            result[channel] = std::clamp(Operate(colourOp, Argument(c1), Argument(c2), channel), 0.0f, 1.0f);
        result[3] = std::clamp(Operate(alphaOp, Argument(a1), Argument(a2), 3), 0.0f, 1.0f);
        current = result;
    }
};

struct tStage
{
    // Same order as the parameters of tReference::Stage and as the braces in the table of cases.
    DWORD colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
};

struct tCombinerCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<tStage> stages;
    // Turns on the specular add that follows the last stage.
    bool specular;
};

// In the diffuse, specular and texel colours the four bytes all differ, so swapped channels would
// change the result.
constexpr D3DCOLOR kDiffuse = 0xC0806040;
constexpr D3DCOLOR kSpecular = 0x00302010;
constexpr D3DCOLOR kTexel = 0x60A0C0FF;
constexpr D3DCOLOR kFactor = 0x40204080;

struct tVertex
{
    // The field order is the one Direct3D prescribes for the flags in kFvf: position with rhw,
    // diffuse, specular, then one pair of coordinates. A field added here needs its flag there, or
    // the device misreads what follows.
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

class FixedFunctionTest : public D3D8Test
{
protected:
    // The base set-up runs first because the later lines use its m_device. The surfaces obtained
    // here are references that TearDown gives back.
    void SetUp() override
    {
        D3D8Test::SetUp();
        // The target has its own alpha channel, so the tests can check the alpha that the stages
        // and blending write.
        ASSERT_EQ(m_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          &m_target),
                  D3D_OK);
        ASSERT_EQ(m_target->GetSurfaceLevel(0, &m_surface), D3D_OK);
        // The existing depth and stencil surface is kept and bound together with the small target;
        // the stencil test depends on it.
        ASSERT_EQ(m_device->GetDepthStencilSurface(&m_depth), D3D_OK);
        ASSERT_EQ(m_device->SetRenderTarget(m_surface, m_depth), D3D_OK);
        ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture), D3D_OK);
        // With a single texel, the coordinates have no influence on the sampled colour. The macro
        // is needed because a fatal failure inside the helper would otherwise end only the helper.
        ASSERT_NO_FATAL_FAILURE(test::WriteTextureRows(*m_texture, {kTexel}, 1, 1));
        ASSERT_EQ(m_device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor), D3D_OK);
        ASSERT_EQ(m_device->SetVertexShader(kFvf), D3D_OK);
        ASSERT_EQ(Clear(0), D3D_OK);
    }
    // Textures and render target are unbound before the references are released, so the device no
    // longer uses them by then. Two stages are enough, as no case in the table has more.
    void TearDown() override
    {
        for (DWORD stage = 0; stage < 2; ++stage)
            m_device->SetTexture(stage, nullptr);
        // GetBackBuffer adds a reference, which is given back as soon as the back buffer is the
        // target again.
        IDirect3DSurface8* backBuffer = nullptr;
        m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        m_device->SetRenderTarget(backBuffer, m_depth);
        backBuffer->Release();
        m_depth->Release();
        m_surface->Release();
        m_target->Release();
        m_texture->Release();
        D3D8Test::TearDown();
    }

    // Also resets depth to 1 and stencil to 0. StencilMarksAndMasks counts on that 0 for the
    // pixels it has not marked.
    HRESULT Clear(D3DCOLOR colour)
    {
        return m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, colour,
                               1.0f, 0);
    }

    // A quad over pixels left .. right - 1 of every row.
    void Draw(float left, float right, D3DCOLOR diffuse = kDiffuse, D3DCOLOR specular = kSpecular)
    {
        // The corners go top left, top right, bottom left, bottom right: clockwise for the first
        // triangle, so Direct3D's default culling keeps it. All four share one colour, which
        // leaves nothing to interpolate.
        const tVertex quad[4] = {{left, 0, 0.5f, 1, diffuse, specular, 0.5f, 0.5f},
                                 {right, 0, 0.5f, 1, diffuse, specular, 0.5f, 0.5f},
                                 {left, 8, 0.5f, 1, diffuse, specular, 0.5f, 0.5f},
                                 {right, 8, 0.5f, 1, diffuse, specular, 0.5f, 0.5f}};
        // A failed assertion here returns from Draw only; the calling test goes on and fails again
        // at its pixel check.
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tVertex)), D3D_OK);
    }

    void SetStage(DWORD stage, const tStage& s)
    {
        ASSERT_EQ(m_device->SetTexture(stage, m_texture), D3D_OK);
        // The vertices carry one coordinate set, while stage 1 would read set 1 by default.
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_COLOROP, s.colourOp), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_COLORARG1, s.colourArg1), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_COLORARG2, s.colourArg2), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_ALPHAOP, s.alphaOp), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, s.alphaArg1), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, s.alphaArg2), D3D_OK);
    }

    // Reads back the whole surface on each call and picks one pixel. The 8 is the target's width;
    // row 4 lies well inside the quads of Draw.
    D3DCOLOR Pixel(UINT x, UINT y = 4) { return ReadPixels(m_surface)[y * 8 + x]; }

    // m_surface is level 0 of m_target. The fixture owns one reference to each of these four and
    // releases them in TearDown.
    IDirect3DTexture8* m_target = nullptr;
    IDirect3DSurface8* m_surface = nullptr;
    IDirect3DSurface8* m_depth = nullptr;
    IDirect3DTexture8* m_texture = nullptr;
};

class CombinerTest : public FixedFunctionTest, public ::testing::WithParamInterface<tCombinerCase>
{
};

// The device and the CPU reference get the same stages in the same order; then one pixel of the
// device's result is compared with the reference's colour.
TEST_P(CombinerTest, StagesCombineAsTheReference)
{
    const tCombinerCase& entry = GetParam();
    const tInputs inputs{FromArgb(kDiffuse), FromArgb(kSpecular), FromArgb(kTexel), FromArgb(kFactor)};
    // The second value seeds current with the diffuse colour.
    tReference reference{inputs, inputs.diffuse};
    for (DWORD stage = 0; stage < entry.stages.size(); ++stage)
    {
        const tStage& s = entry.stages[stage];
        SetStage(stage, s);
        reference.Stage(s.colourOp, s.colourArg1, s.colourArg2, s.alphaOp, s.alphaArg1, s.alphaArg2);
    }
    // Ends the cascade right behind the last stage used: index 1 after one stage, 2 after two.
    ASSERT_EQ(m_device->SetTextureStageState(DWORD(entry.stages.size()), D3DTSS_COLOROP, D3DTOP_DISABLE),
              D3D_OK);
    if (entry.specular)
    {
        ASSERT_EQ(m_device->SetRenderState(D3DRS_SPECULARENABLE, 1), D3D_OK);
        // Specular is added once, after all stages, to red, green and blue only; alpha stays. For
        // SpecularAdded red is 160 * 128 / 255 + 48, about 128.
        for (int channel = 0; channel < 3; ++channel)
            reference.current[channel] =
                std::min(reference.current[channel] + inputs.specular[channel], 1.0f);
    }
    Draw(0, 8);
    const D3DCOLOR expected = ToArgb(reference.current);
    EXPECT_PRED2(Near, Pixel(3), expected) << std::hex << Pixel(3) << " expected " << expected;
}

constexpr DWORD kTex = D3DTA_TEXTURE, kDif = D3DTA_DIFFUSE, kCur = D3DTA_CURRENT, kFac = D3DTA_TFACTOR;

// In bytes, Modulate4xSaturates exceeds 255 in each colour channel: about 321, 289 and 256.
// SubtractClampsAtZero leaves no colour but an alpha of 192 - 96 = 96. BlendCurrentAlpha first
// puts the texel's alpha into current, then blends by it, so its second stage depends on the
// first.
INSTANTIATE_TEST_SUITE_P(
    Operations, CombinerTest,
    ::testing::Values(
        tCombinerCase{"Modulate", {{D3DTOP_MODULATE, kTex, kDif, D3DTOP_MODULATE, kTex, kDif}}, false},
        tCombinerCase{"Modulate2x", {{D3DTOP_MODULATE2X, kTex, kDif, D3DTOP_SELECTARG1, kTex, kDif}}, false},
        tCombinerCase{
            "Modulate4xSaturates", {{D3DTOP_MODULATE4X, kTex, kDif, D3DTOP_SELECTARG2, kTex, kDif}}, false},
        tCombinerCase{"AddSaturates", {{D3DTOP_ADD, kTex, kDif, D3DTOP_ADD, kTex, kFac}}, false},
        tCombinerCase{
            "SubtractClampsAtZero", {{D3DTOP_SUBTRACT, kDif, kTex, D3DTOP_SUBTRACT, kDif, kTex}}, false},
        tCombinerCase{
            "SelectFactor", {{D3DTOP_SELECTARG1, kFac, kTex, D3DTOP_SELECTARG1, kFac, kTex}}, false},
        tCombinerCase{"Complement",
                      {{D3DTOP_SELECTARG2, kTex, kDif | D3DTA_COMPLEMENT, D3DTOP_SELECTARG1,
                        kTex | D3DTA_COMPLEMENT, kDif}},
                      false},
        tCombinerCase{"AlphaReplicate",
                      {{D3DTOP_MODULATE, kTex | D3DTA_ALPHAREPLICATE, kDif, D3DTOP_SELECTARG1, kDif, kTex}},
                      false},
        tCombinerCase{"BlendTextureAlpha",
                      {{D3DTOP_BLENDTEXTUREALPHA, kTex, kDif, D3DTOP_SELECTARG1, kDif, kTex}},
                      false},
        tCombinerCase{"BlendFactorAlpha",
                      {{D3DTOP_BLENDFACTORALPHA, kTex, kDif, D3DTOP_SELECTARG1, kDif, kTex}},
                      false},
        tCombinerCase{"BlendCurrentAlpha",
                      {{D3DTOP_SELECTARG1, kFac, kDif, D3DTOP_SELECTARG1, kTex, kDif},
                       {D3DTOP_BLENDCURRENTALPHA, kTex, kDif, D3DTOP_SELECTARG1, kCur, kTex}},
                      false},
        tCombinerCase{"ModulateAlphaAddColour",
                      {{D3DTOP_MODULATEALPHA_ADDCOLOR, kTex, kDif, D3DTOP_SELECTARG1, kTex, kDif}},
                      false},
        tCombinerCase{"TwoStagesThroughCurrent",
                      {{D3DTOP_SELECTARG1, kTex, kDif, D3DTOP_SELECTARG1, kTex, kDif},
                       {D3DTOP_MODULATE, kCur, kFac, D3DTOP_ADD, kCur, kFac}},
                      false},
        tCombinerCase{"SpecularAdded", {{D3DTOP_MODULATE, kTex, kDif, D3DTOP_SELECTARG2, kTex, kDif}}, true}),
    [](const ::testing::TestParamInfo<tCombinerCase>& info) { return std::string(info.param.name); });

TEST_F(FixedFunctionTest, AlphaTestComparesEightBitAlphaWithTheReference)
{
    // The second argument is D3DTA_CURRENT by default, the diffuse colour in stage 0, so the drawn
    // colour reaches the target without a texture.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAREF, 0x80), D3D_OK);
    // 0x7F is one below the reference and fails; 0x80 is equal and passes. The less-than test
    // after it swaps the two outcomes, so both sides of the boundary are covered.
    Draw(0, 2, 0x7FFF0000);
    Draw(2, 4, 0x80FF0000);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS), D3D_OK);
    Draw(4, 6, 0x7F00FF00);
    Draw(6, 8, 0x8000FF00);
    // A rejected pixel writes neither colour nor alpha and keeps the cleared 0.
    EXPECT_EQ(Pixel(1), 0u);
    EXPECT_EQ(Pixel(3), 0x80FF0000u);
    EXPECT_EQ(Pixel(5), 0x7F00FF00u);
    EXPECT_EQ(Pixel(7), 0u);
}

TEST_F(FixedFunctionTest, BlendingMixesSourceAndDestination)
{
    // Opaque blue is the destination for both blends.
    ASSERT_EQ(Clear(0xFF0000FF), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    // The factors apply to alpha too, so the source alpha of about 0.25 is multiplied by itself:
    // 0.25 * 0.25 + 0.75 * 1 = 0.8125.
    Draw(0, 4, 0x40FF0000);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE), D3D_OK);
    // With both factors one, 0x00004000 plus 0xFF0000FF gives 0xFF0040FF; the source alpha of 0
    // adds nothing.
    Draw(4, 8, 0x00004000);
    // 0.25 red over blue; green added to blue.
    EXPECT_PRED2(Near, Pixel(1), ToArgb({0.25f, 0.0f, 0.75f, 0.25f * 0.25f + 0.75f}));
    EXPECT_PRED2(Near, Pixel(6), 0xFF0040FFu);
}

TEST_F(FixedFunctionTest, StencilMarksAndMasks)
{
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILENABLE, 1), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILREF, 3), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILPASS, 3), D3D_OK); // replace
    // A colour mask of 0 doesn't stop stencil writes: the red draw leaves 3 in the stencil of
    // columns 0 to 3 and no visible colour.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0), D3D_OK);
    Draw(0, 4, 0xFFFF0000);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF), D3D_OK);
    // The reference is still 3, so the full-width green draw passes in the left half and fails on
    // the cleared 0 in the right.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILPASS, 1), D3D_OK); // keep
    Draw(0, 8, 0xFF00FF00);
    EXPECT_EQ(Pixel(2), 0xFF00FF00u);
    EXPECT_EQ(Pixel(6), 0u);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x4 | 0x8), D3D_OK); // blue and alpha only
    ASSERT_EQ(m_device->SetRenderState(D3DRS_STENCILENABLE, 0), D3D_OK);
    // White with red and green masked off adds blue and alpha to what is there: green 0xFF00FF00
    // turns into 0xFF00FFFF, and the empty pixel into 0xFF0000FF.
    Draw(0, 8, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(2), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(6), 0xFF0000FFu);
}

TEST_F(FixedFunctionTest, WireframeAndFlatShading)
{
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME), D3D_OK);
    // The shared edge runs from (7, 0) to (1, 8). In row 2 it crosses near x = 5.1, clear of the
    // pixel at 3.
    Draw(1, 7, 0xFFFF0000);
    EXPECT_EQ(Pixel(3, 2), 0u);          // inside, off the outline and the diagonal
    EXPECT_EQ(Pixel(1, 3), 0xFFFF0000u); // on the left edge
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT), D3D_OK);
    // Three different colours, so interpolation would show. Pixel (5, 1) is covered, as 5.5 + 1.5
    // is below 8, and lies nearest to the red vertex, yet must be green.
    const tVertex triangle[3] = {{0, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                                 {8, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                                 {0, 8, 0.5f, 1, 0xFF0000FF, 0, 0, 0}};
    ASSERT_EQ(Clear(0), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(tVertex)), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 1), 0xFF00FF00u); // the first vertex's colour everywhere
}

// A texture factor changed while another program drew reaches the first program when it draws
// again.
TEST_F(FixedFunctionTest, ProgramsDrawingAgainReadTheLatestTextureFactor)
{
    const tStage select{D3DTOP_SELECTARG1, kFac, kDif, D3DTOP_SELECTARG1, kFac, kDif};
    const tStage modulate{D3DTOP_MODULATE, kFac, kDif, D3DTOP_MODULATE, kFac, kDif};
    const struct
    {
        // Refers to one of the two stages above, which therefore must outlive the array.
        const tStage& stage;
        D3DCOLOR factor; // 0: left as it is
        D3DCOLOR expected;
    } draws[] = {
        {select, 0xFF336699, 0xFF336699}, {modulate, 0xFF996633, 0xFF996633}, {select, 0, 0xFF996633}};
    for (const auto& draw : draws)
    {
        SetStage(0, draw.stage);
        if (draw.factor)
        {
            ASSERT_EQ(m_device->SetRenderState(D3DRS_TEXTUREFACTOR, draw.factor), D3D_OK);
        }
        // White diffuse makes the modulating stage return the factor unchanged, so both stages can
        // be compared exactly. The third draw expects the factor set for the second one.
        Draw(0, 8, 0xFFFFFFFF, 0);
        EXPECT_EQ(Pixel(3), draw.expected);
    }
}

TEST_F(FixedFunctionTest, ScreenVertexFogTakesTheSpecularAlpha)
{
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGVERTEXMODE, 3), D3D_OK); // linear
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF), D3D_OK);
    // Transformed vertices have no camera depth to compute fog from, so the factor comes from the
    // specular alpha, 0x40. The result is 0.25 of the red plus 0.75 of the blue fog colour; fog
    // leaves alpha alone.
    Draw(0, 8, 0xFFFF0000, 0x40000000); // fog factor 0.25: three quarters fog
    EXPECT_PRED2(Near, Pixel(3), ToArgb({0.25f, 0.0f, 0.75f, 1.0f}));
}

// Linear fog over camera-space depth: (end - z) / (end - start); a new fog end alone shows in
// the next draw.
TEST_F(FixedFunctionTest, LinearVertexFogFollowsCameraDepth)
{
    // A position without rhw, so these vertices go through the view and projection transforms.
    struct tWorldVertex
    {
        float x, y, z;
        D3DCOLOR diffuse;
    };
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGVERTEXMODE, 3), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF), D3D_OK);
    const float start = 2.0f;
    // Render states are DWORDs; fog distances are passed as the bits of a float, not as a
    // converted integer.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(start)), D3D_OK);
    // The view moves the quad at z = 0 to z = 4.5 in front of the camera; an orthographic projection.
    const D3DMATRIX view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 4.5f, 1}}};
    // Depth becomes 4.5 * 0.05 = 0.225 and w stays 1. Neither would give the expected fog, so the
    // test tells camera depth apart from both.
    const D3DMATRIX projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.05f, 0}, {0, 0, 0, 1}}};
    ASSERT_EQ(m_device->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(m_device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    // The corners at -1 and 1 fill the target. The quad is black, so the brightness of a pixel is
    // the fog's share alone.
    const tWorldVertex quad[4] = {
        {-1, 1, 0, 0xFF000000}, {1, 1, 0, 0xFF000000}, {-1, -1, 0, 0xFF000000}, {1, -1, 0, 0xFF000000}};
    ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    // An end of 12 gives 7.5 / 10 = 0.75 and a grey of 0.25; an end of 7 gives 2.5 / 5 = 0.5 and a
    // grey of 0.5. No other state changes between the two draws.
    for (const float end : {12.0f, 7.0f})
    {
        ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(end)), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(tWorldVertex)), D3D_OK);
        const float fog = (end - 4.5f) / (end - start); // the object's share of the colour
        EXPECT_PRED2(Near, Pixel(3), ToArgb({1.0f - fog, 1.0f - fog, 1.0f - fog, 1.0f})) << end;
    }
}
} // namespace
} // namespace test
