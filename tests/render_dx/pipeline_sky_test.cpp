// The layered sky through a test double of the level's sky. With uniform textures each pixel is
// the CPU composite of the passes the detail, storm phase and alphas select; a two-colour
// texture's edge lands where the texture matrix (translation moved into row 2, the storm mask's
// scaled by the phase) puts it; out-of-range colours are clamped; two stages drop texture 15.
#include "pipeline_sky_fixture.h"
#include "pipeline_terrain_fixture.h" // the colour comparison
#include "render/dx/stream/rsd_asky_dx.h"

#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "support/test_support.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace
{
using test::SkyPipelineTest;

// A colour of four channels on a 0 to 1 scale with plain, not premultiplied, alpha. Expected
// frames are computed in this type and turned into bytes only for the comparison, so the products
// and blends below add no rounding of their own beyond the texture factor's bytes.
struct tRgba
{
    float r, g, b, a;
};

// Takes red, green, blue, alpha but packs alpha into the top byte: Bytes(51, 102, 153, 255) is
// 0xFF336699. Nothing is masked, so an argument outside 0 to 255 would spill into the neighbouring
// channels.
unsigned Bytes(int r, int g, int b, int a)
{
    return unsigned(a) << 24 | unsigned(r) << 16 | unsigned(g) << 8 | unsigned(b);
}

// Undoes Bytes: 0xFF336699 becomes 0.2, 0.4, 0.6 with alpha 1.
tRgba Colour(unsigned bytes)
{
    return {float((bytes >> 16) & 0xFF) / 255.0f, float((bytes >> 8) & 0xFF) / 255.0f,
            float(bytes & 0xFF) / 255.0f, float(bytes >> 24) / 255.0f};
}

// The texture factor's bytes: truncated, each clamped.
float FactorByte(float v)
{
    // Clamping comes before the scaling, so 2.0 gives 1 and -1.0 gives 0. Truncation makes 0.5
    // into 127 / 255, not 128 / 255, which is why expected values go through here and not through
    // the raw float.
    return std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

tRgba Factor(const tColor& c)
{
    return {FactorByte(c.r), FactorByte(c.g), FactorByte(c.b), FactorByte(c.a)};
}

// Multiplies alpha along with the colour, as a modulating texture stage does; the cloud and storm
// recipes rely on this to let a mask texture thin out a layer.
tRgba operator*(const tRgba& x, const tRgba& y)
{
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}

// The uniform textures of the composite table, by script texture number.
const std::array<unsigned, 16> kUniform = {
    Bytes(51, 102, 153, 255),  Bytes(204, 51, 102, 255),  Bytes(255, 255, 255, 204),
    Bytes(128, 128, 128, 191), Bytes(64, 192, 128, 230),  Bytes(77, 128, 179, 255),
    Bytes(230, 230, 230, 128), Bytes(102, 153, 204, 153), Bytes(179, 77, 128, 179),
    Bytes(255, 255, 255, 128), Bytes(77, 77, 89, 204),    Bytes(51, 64, 77, 153),
    Bytes(255, 255, 255, 191), Bytes(204, 204, 204, 64),  Bytes(255, 204, 153, 204),
    Bytes(128, 255, 128, 128)};

// The alphas of kStars and kClouds2 are replaced case by case in the composite table. The storm's
// 0.9 counts at detail 2, where it truncates to 229 / 255; the detail 1 storm pass puts the folded
// phase in its place.
const tColor kStars{0.5f, 0.5f, 0.25f, 1.0f}, kClouds0{0.8f, 0.8f, 0.8f, 1.0f},
    kClouds1{0.6f, 0.7f, 0.8f, 1.0f}, kClouds2{1, 1, 1, 1}, kClouds3{1, 1, 1, 1},
    kStorm{0.9f, 0.9f, 0.9f, 0.9f};
// Becomes 63 / 255 as a factor, the weight of texture 1 in the gradient; texture 0 gets the
// remaining 192 / 255.
constexpr float kInterpolate = 0.25f;
// Also 63 / 255 as a factor. The haze adds it to the alpha of texture 13, so the opacity is (64 +
// 63) / 255, about one half, and the passes below still show through.
constexpr float kHaze = 0.25f;
constexpr unsigned kFogColour = 0xFF806040u;

// The frame after the named passes, each computed from its recipe over a black background.
struct cSkyComposite
{
    // Runs from 0 to 2 in the table: the storm builds up to 1 and fades again towards 2.
    float phase = 0.0f;
    float starsAlpha = 1.0f, clouds2Alpha = 1.0f;
    // Changes one recipe only, the second texture of the stars; which passes make up the frame
    // comes from the string given to Draw.
    int detail = 2;
    bool threeStages = true;

    tRgba T(int n) const { return Colour(kUniform[size_t(n)]); }

    // Source-over blending with the source alpha. The clamp matters for the haze, whose alpha is a
    // sum and can pass 1; without it the old frame would be subtracted. The frame's own alpha
    // stays 1.
    static void Over(tRgba& frame, const tRgba& src)
    {
        const float a = std::clamp(src.a, 0.0f, 1.0f);
        frame = {src.r * a + frame.r * (1 - a), src.g * a + frame.g * (1 - a), src.b * a + frame.b * (1 - a),
                 1};
    }

    // Runs the pass names from left to right, so their order in the string is the blending order.
    // Names are separated by exactly one space; an unknown name fails the test instead of being
    // skipped. An empty string gives the black background.
    tRgba Draw(const std::string& passes) const
    {
        tRgba frame{0, 0, 0, 1};
        // Folds the phase around 1, so 1.5 has the same storm opacity as 0.5 and 2 has the same as
        // 0.
        const float folded = phase > 1 ? 2 - phase : phase;
        for (size_t at = 0; at < passes.size();)
        {
            // For the last name find returns npos, which min brings down to the string's size; the
            // next start is then one past the size and ends the loop.
            const size_t end = std::min(passes.find(' ', at), passes.size());
            const std::string pass = passes.substr(at, end - at);
            at = end + 1;
            if (pass == "base")
            {
                // The base is opaque: it replaces the frame and the alpha of texture 5 has no
                // effect.
                const tRgba c = T(5) * Factor(kClouds0);
                frame = {c.r, c.g, c.b, 1};
            }
            else if (pass == "gradient")
            {
                const float f = FactorByte(kInterpolate);
                frame = {T(1).r * f + T(0).r * (1 - f), T(1).g * f + T(0).g * (1 - f),
                         T(1).b * f + T(0).b * (1 - f), 1};
            }
            else if (pass == "stars")
            {
                // The stars are added to the frame, weighted by their alpha, and do not darken
                // what lies under them.
                const tRgba s =
                    T(2) * Factor({kStars.r, kStars.g, kStars.b, starsAlpha}) * T(detail == 1 ? 4 : 3);
                // Stands for an alpha test at level 32, with half a level of slack for rounding.
                // At detail 2 with full stars alpha the level is 204 * 191 / 255, about 153, and
                // passes. A stars alpha of 0.001 truncates to 0 and changes no pixel, though the
                // pass is still drawn and counted.
                if (s.a * 255.0f >= 32.0f - 0.5f)
                    frame = {frame.r + s.r * s.a, frame.g + s.g * s.a, frame.b + s.b * s.a, 1};
            }
            else if (pass == "clouds1")
                Over(frame, T(6) * Factor(kClouds1) * T(14));
            else if (pass == "clouds2")
                Over(frame, T(7) * Factor({1, 1, 1, clouds2Alpha}) * T(9));
            else if (pass == "clouds3")
                Over(frame,
                     threeStages ? T(8) * Factor(kClouds3) * T(15) * T(9) : T(8) * Factor(kClouds3) * T(9));
            else if (pass == "storm")
                Over(frame, T(10) * Factor({kStorm.r, kStorm.g, kStorm.b, folded}));
            else if (pass == "storm1" || pass == "storm2")
                Over(frame, T(pass == "storm1" ? 10 : 11) * Factor(kStorm) * T(12));
            else if (pass == "haze")
            {
                // The haze is the one recipe that adds its factor to the texture's alpha; the
                // colour is the texture's times the fog colour.
                const tRgba fog = Colour(kFogColour);
                Over(frame, {T(13).r * fog.r, T(13).g * fog.g, T(13).b * fog.b, T(13).a + FactorByte(kHaze)});
            }
            else
                ADD_FAILURE() << "unknown pass " << pass;
        }
        return frame;
    }
};

// Counts separators, so an empty string would give 1; callers have to treat "no passes"
// themselves.
size_t PassCount(const std::string& passes)
{
    return size_t(std::count(passes.begin(), passes.end(), ' ')) + 1;
}

::testing::AssertionResult Near(uint32_t actual, const tRgba& expected, int tolerance)
{
    return test::NearColour(actual, {expected.r, expected.g, expected.b}, tolerance);
}

// Pixels are stored row after row, kWindowSize to a row; this is the middle column of the middle
// row.
uint32_t Centre(const std::vector<uint32_t>& pixels)
{
    return pixels[size_t(test::kWindowSize / 2) * test::kWindowSize + test::kWindowSize / 2];
}

// Column x of the middle row. The column is not checked against the window size.
uint32_t At(const std::vector<uint32_t>& pixels, int x)
{
    return pixels[size_t(test::kWindowSize / 2) * test::kWindowSize + size_t(x)];
}

// One texel per texture, so a sample is the same wherever the texture matrices move it and the
// composite needs no coordinates.
std::array<std::vector<unsigned>, 16> UniformTextures()
{
    std::array<std::vector<unsigned>, 16> textures;
    for (size_t i = 0; i < textures.size(); ++i)
        textures[i] = {kUniform[i]};
    return textures;
}

// Loads the uniform textures and the colours the composite assumes. A test that changes a
// parameter has to build its expected frame from the changed value, because cSkyComposite reads
// the constants above.
class SkyPipeline : public SkyPipelineTest
{
protected:
    using SkyPipelineTest::SkyPipelineTest;

    void SetUp() override
    {
        SkyPipelineTest::SetUp();
        // The base set-up may skip the test; going on would load a shader without a usable device.
        if (IsSkipped()) return;
        LoadSky(UniformTextures());
        SetVector(test::SKY_STARS_COLOUR, kStars);
        SetVector(test::SKY_CLOUDS_COLOUR0, kClouds0);
        SetVector(test::SKY_CLOUDS_COLOUR1, kClouds1);
        SetVector(test::SKY_CLOUDS_COLOUR2, kClouds2);
        SetVector(test::SKY_CLOUDS_COLOUR3, kClouds3);
        SetVector(test::SKY_STORM_COLOUR, kStorm);
        SetConstant(test::SKY_INTERPOLATE, kInterpolate);
        // Enabling passes the fog colour to the renderer and disabling follows at once: the sky is
        // drawn with fog off, yet the haze pass is expected to carry this colour.
        Render()->EnableFog(kFogColour, 0.0f, 1.0f);
        Render()->DisableFog();
    }

    // Draws a table of cases and compares the centre pixel with the composite.
    void ExpectComposites(bool threeStages)
    {
        cRSDGeometry* dome = MakeDome(false);
        ASSERT_NE(dome, nullptr);
        // The detail is the smaller of skymode and cap. Phase 1 leaves the storm and haze alone,
        // phases 0 and 2 have no storm, and 0.001 is the lowest alpha at which stars or second
        // clouds are still drawn. At 0.001 the factor's byte is 0, so those rows differ from the
        // 0.0009 rows in the pass count and not in the picture. The last row has detail 3, which
        // draws nothing.
        const struct
        {
            int skymode, cap;
            float phase, starsAlpha, clouds2Alpha;
            const char* passes;
        } cases[] = {
            {2, 0, 0.5f, 1, 1, "base haze"},
            {0, 2, 1.0f, 1, 1, "base haze"},
            {1, 2, 0.0f, 1, 1, "base stars haze"},
            {1, 2, 0.5f, 1, 1, "base stars storm haze"},
            {1, 2, 1.0f, 1, 1, "storm haze"},
            {1, 2, 1.5f, 1, 1, "base stars storm haze"},
            {1, 2, 2.0f, 1, 1, "base stars haze"},
            {2, 1, 0.5f, 0.0009f, 1, "base storm haze"},
            {2, 1, 0.5f, 0.001f, 1, "base stars storm haze"},
            {2, 2, 0.0f, 1, 1, "gradient stars clouds1 clouds2 clouds3 haze"},
            {2, 2, 0.5f, 1, 1, "gradient stars clouds1 clouds2 clouds3 storm1 storm2 haze"},
            {2, 2, 1.0f, 1, 1, "storm1 storm2 haze"},
            {2, 2, 1.5f, 1, 1, "gradient stars clouds1 clouds2 clouds3 storm1 storm2 haze"},
            {2, 2, 2.0f, 1, 1, "gradient stars clouds1 clouds2 clouds3 haze"},
            {2, 2, 0.0f, 0.0f, 1, "gradient clouds1 clouds2 clouds3 haze"},
            {2, 2, 0.5f, 1, 0.0009f, "gradient stars clouds1 clouds3 storm1 storm2 haze"},
            {2, 2, 0.5f, 1, 0.001f, "gradient stars clouds1 clouds2 clouds3 storm1 storm2 haze"},
            {3, 3, 0.5f, 1, 1, ""},
        };
        cRenderPipelineScriptParam* script =
            shaderManager->GetShader(m_shader)->GetRenderPipelineScriptParam();
        for (const auto& c : cases)
        {
            script->SetState(0, unsigned(c.skymode));
            SetVector(test::SKY_STARS_COLOUR, {kStars.r, kStars.g, kStars.b, c.starsAlpha});
            SetVector(test::SKY_CLOUDS_COLOUR2, {1, 1, 1, c.clouds2Alpha});
            // Starts at -1 so that a Frame that never reports its passes cannot match a count, not
            // even the empty row's 0.
            int passes = -1;
            const std::vector<uint32_t> pixels = Frame(dome, c.cap, kHaze, c.phase, &passes);
            const std::string expected = c.passes;
            const size_t count = expected.empty() ? 0 : PassCount(expected);
            EXPECT_EQ(size_t(passes), count) << expected;
            cSkyComposite composite;
            composite.phase = c.phase;
            composite.starsAlpha = c.starsAlpha;
            composite.clouds2Alpha = c.clouds2Alpha;
            // Must follow the same rule as the drawn sky, or the composite would pick the wrong
            // star texture: skymode 2 under cap 1 is detail 1 and uses texture 4.
            composite.detail = std::min(c.skymode, c.cap);
            composite.threeStages = threeStages;
            const tRgba want = count ? composite.Draw(expected) : tRgba{0, 0, 0, 1};
            // Four levels per channel leave room for the rounding of up to eight blended passes.
            EXPECT_TRUE(Near(Centre(pixels), want, 4))
                << "skymode " << c.skymode << ", cap " << c.cap << ", phase " << c.phase << ": " << expected;
        }
        // The last row leaves mode 3, which draws nothing; mode 2 lets a caller draw full detail
        // again.
        script->SetState(0, 2);
    }
};

TEST_F(SkyPipeline, EachPixelIsTheCompositeOfTheSelectedPasses)
{
    ExpectComposites(true);
}

// Runs the same table with the device capabilities filtered to 2, where the third cloud layer is
// expected without texture 15 and all else unchanged, pass counts included.
class SkyPipelineTwoStages : public SkyPipeline
{
protected:
    SkyPipelineTwoStages() : SkyPipeline(platform::d3d8::tCapsFilter{2}) {}
};

TEST_F(SkyPipelineTwoStages, CloudLayerThreeDropsItsDetailTextureOnly)
{
    ExpectComposites(false);
    // The table tells the two apart: texture 15 changes the detail-2 frame by more than its tolerance.
    cSkyComposite three, two;
    two.threeStages = false;
    const char* passes = "gradient stars clouds1 clouds2 clouds3 haze";
    const tRgba a = three.Draw(passes), b = two.Draw(passes);
    // Eight levels is twice the table's tolerance. NearColour fails on a single channel, so one
    // channel this far apart is enough to keep the table from accepting the wrong recipe.
    EXPECT_GT(std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}), 8.0f / 255.0f);
}

// Colours outside 0 ... 1 become bytes 0 or 255, each on its own.
TEST_F(SkyPipeline, TextureFactorsAreClampedByteByByte)
{
    cRSDGeometry* dome = MakeDome(false);
    ASSERT_NE(dome, nullptr);
    // Becomes the bytes 255, 0, 127, 255. A conversion that let one channel overflow would disturb
    // its neighbours, which is why each channel leaves the range differently.
    SetVector(test::SKY_CLOUDS_COLOUR0, {2.0f, -1.0f, 0.5f, 3.0f});
    // Detail 0 with a haze that hides nothing: base, then the haze at opacity -1 (clamped to 0).
    const std::vector<uint32_t> pixels = Frame(dome, 0, -1.0f, 0.0f);
    // Texture 5 is 77, 128, 179, so the base is 77, 0 and about 89.
    const tRgba base = Colour(kUniform[5]) * tRgba{1.0f, 0.0f, FactorByte(0.5f), 1.0f};
    const tRgba haze = Colour(kUniform[13]) * Colour(kFogColour);
    tRgba expected = {base.r, base.g, base.b, 1};
    // Opacity -1 clamps to 0 and adds nothing, which leaves the texture's own alpha of 64 / 255.
    // Red ends near 83: a quarter of the haze's 102 over three quarters of 77.
    cSkyComposite::Over(expected, {haze.r, haze.g, haze.b, Colour(kUniform[13]).a});
    EXPECT_TRUE(Near(Centre(pixels), expected, 3));

    // An interpolation past 1 selects texture 1 alone.
    shaderManager->GetShader(m_shader)->GetRenderPipelineScriptParam()->SetState(0, 2);
    SetConstant(test::SKY_INTERPOLATE, 7.0f);
    // Alpha 0 drops the stars pass, so the expected frame goes straight from the gradient to the
    // clouds.
    SetVector(test::SKY_STARS_COLOUR, {1, 1, 1, 0});
    const std::vector<uint32_t> high = Frame(dome, 2, 0.0f, 2.0f); // storm gone: no storm passes
    const tRgba gradient = Colour(kUniform[1]);
    tRgba frame{gradient.r, gradient.g, gradient.b, 1};
    cSkyComposite::Over(frame, Colour(kUniform[6]) * Factor(kClouds1) * Colour(kUniform[14]));
    // The second and third cloud colours are white with alpha 1 and are left out of the products;
    // the first one is not white and stays in.
    cSkyComposite::Over(frame, Colour(kUniform[7]) * Colour(kUniform[9]));
    cSkyComposite::Over(frame, Colour(kUniform[8]) * Colour(kUniform[15]) * Colour(kUniform[9]));
    cSkyComposite::Over(frame, {haze.r, haze.g, haze.b, Colour(kUniform[13]).a});
    EXPECT_TRUE(Near(Centre(high), frame, 4));
}

TEST_F(SkyPipeline, DomeIsRebuiltFromMemoryAfterAReset)
{
    cRSDGeometry* dome = MakeDome(false);
    ASSERT_NE(dome, nullptr);
    const std::vector<uint32_t> before = Frame(dome, 2, kHaze, 0.5f);
    // Taken with the dome already built; an equal count after the reset means its vertex buffer
    // was neither lost nor created a second time beside the old one.
    const int vertexBuffers = Render()->GetVertexBufferCount();
    ResetDeviceData();
    EXPECT_EQ(Render()->GetVertexBufferCount(), vertexBuffers);
    // The same dome pointer is drawn again and compared exactly, without tolerance, since the same
    // input on the same device must give the same pixels.
    EXPECT_EQ(Frame(dome, 2, kHaze, 0.5f), before);

    // Without its buffers the dome draws nothing.
    dome->DestroyPlatformData();
    int passes = -1;
    const std::vector<uint32_t> missing = Frame(dome, 2, kHaze, 0.5f, &passes);
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(Centre(missing), 0xFF000000u);
}

TEST_F(SkyPipeline, TheInterfaceInstanceLivesWithThePipeline)
{
    ASSERT_NE(cPipelineInterfaceASky::GetInstance(), nullptr);
    // The shader is what holds the pipeline here, so releasing it takes the interface instance
    // away; geometry has to be created while a sky shader is loaded.
    ReleaseShader(m_shader);
    // Back to the value for "no shader", so that the released number is not used again.
    m_shader = -1;
    EXPECT_EQ(cPipelineInterfaceASky::GetInstance(), nullptr);
}

TEST_F(SkyPipeline, SourceIndicesPastTheVertexCountAreRefused)
{
    // Seven floats to a vertex. Index 3 below is the first one past three vertices, the closest
    // wrong value.
    float vertices[3][7] = {};
    unsigned short indices[] = {0, 1, 3};
    test::LogCapture log;
    const struct
    {
        // The further rows give negative counts, more vertices than 16-bit indices can reach, and
        // no vertex data. The array holds three vertices, so the row with 70000 has to be refused
        // before the vertices are read.
        int vertexCount, indexCount;
        bool nullVertices;
    } cases[] = {{3, 3, false}, {-1, 3, false}, {3, -3, false}, {70000, 3, false}, {3, 3, true}};
    const int instances = m_streams.GetNumInstances();
    for (const auto& c : cases)
    {
        tRSDASkySource source{c.nullVertices ? nullptr : &vertices[0][0], c.vertexCount, indices,
                              c.indexCount};
        EXPECT_EQ(cPipelineInterfaceASky::GetInstance()->CreateRSD(&source), nullptr) << c.vertexCount;
    }
    EXPECT_EQ(m_streams.GetNumInstances(), instances) << "nothing kept";
    EXPECT_NE(log.Text().find("Sky geometry refused: an index past the vertex count"), std::string::npos);
    // With this one index corrected the same data is accepted, which shows that the index caused
    // the first refusal.
    indices[2] = 2;
    tRSDASkySource good{&vertices[0][0], 3, indices, 3};
    EXPECT_NE(cPipelineInterfaceASky::GetInstance()->CreateRSD(&good), nullptr);
}

// Random sources, phases, hazes and colours: no crash, no GL error.
TEST_F(SkyPipeline, HostileGeometryAndValuesDrawSafely)
{
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 random(4131);
    const float values[] = {0.0f, 0.5f, 1.0f, 2.0f, -1e30f, 1e30f, std::nanf(""), INFINITY};
    const auto pick = [&] { return values[random() % 8]; };
    test::LogCapture log;
    // glGetError hands out one recorded error at a time. Errors from the set-up are drained here,
    // or the first round would be blamed for them.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    for (int round = 0; round < 24; ++round)
    {
        // Room for six vertices, and the count passed below is 0 to 6, so the source never claims
        // more than the array holds. Indices run from 0 to 7 and can therefore lie past the count.
        std::vector<float> vertices(size_t(7 * 6));
        for (float& v : vertices)
            v = pick();
        std::vector<unsigned short> indices(size_t(random() % 10));
        for (auto& i : indices)
            i = static_cast<unsigned short>(random() % 8);
        tRSDASkySource source{vertices.data(), int(random() % 7), indices.data(), int(indices.size())};
        cRSDGeometry* dome = cPipelineInterfaceASky::GetInstance()->CreateRSD(&source);
        // Parameters 0 to 5 are the six colours.
        SetVector(int(random() % 6), {pick(), pick(), pick(), pick()});
        SetConstant(test::SKY_INTERPOLATE, pick());
        shaderManager->GetShader(m_shader)->GetRenderPipelineScriptParam()->SetState(0,
                                                                                     unsigned(random() % 5));
        Frame(dome, int(random() % 4), pick(), pick());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << round;
        // A refused source gives a null dome, which is still passed to Frame above but has nothing
        // to delete.
        if (dome) m_streams.DeleteStreamData(dome);
    }
}

// Derives from SkyPipelineTest directly, so no textures are loaded in advance and each test loads
// its own. LeftWeight follows from the texel centres: the last left one is at u = 3.5 / 8, the
// first right one at 4.5 / 8, and the weight falls from 1 to 0 between them. It models this middle
// edge only, not a repeat at the ends of the texture.
class SkyScroll : public SkyPipelineTest
{
protected:
    // Eight texels: the left half `left`, the right half `right`.
    static std::vector<unsigned> Halves(unsigned left, unsigned right)
    {
        std::vector<unsigned> row(4, left);
        row.insert(row.end(), 4, right);
        return row;
    }
    // The left half's weight at coordinate u under bilinear filtering of the eight texels.
    static float LeftWeight(float u) { return std::clamp(4.5f - 8.0f * u, 0.0f, 1.0f); }
};

// "cloudsmat0" moves the base layer by its translation (moved into row 2 for (u, v, 1)).
TEST_F(SkyScroll, TheBaseLayersEdgeMovesWithItsTranslation)
{
    std::array<std::vector<unsigned>, 16> textures = UniformTextures();
    textures[5] = Halves(Bytes(255, 0, 0, 255), Bytes(0, 0, 255, 255));
    textures[13] = {Bytes(0, 0, 0, 0)}; // the haze hides nothing
    LoadSky(textures);
    // White leaves the texture's red and blue as they are, so the pixel shows the filter weight
    // directly.
    SetVector(test::SKY_CLOUDS_COLOUR0, {1, 1, 1, 1});
    cRSDGeometry* dome = MakeDome(true);
    ASSERT_NE(dome, nullptr);
    for (float shift : {0.0f, 0.25f})
    {
        SetTranslation(test::SKY_CLOUDS_MAT0, shift, 0.0f);
        const std::vector<uint32_t> pixels = Frame(dome, 0, 0.0f, 0.0f);
        for (int x : {12, 16, 24, 32, 36})
        {
            // The column's fraction of the window is its u. With shift 0.25, a column a quarter of
            // the way across samples u = 0.5, weight 4.5 - 4 = 0.5: half red, half blue.
            const float left = LeftWeight(float(x) / float(test::kWindowSize) + shift);
            EXPECT_TRUE(Near(At(pixels, x), {left, 0, 1 - left, 1}, 3))
                << "shift " << shift << ", column " << x;
        }
    }
}

// The storm mask's translation is scaled by the storm phase (1.5 slides it three times as far as 0.5).
TEST_F(SkyScroll, TheStormMaskSlidesWithThePhase)
{
    std::array<std::vector<unsigned>, 16> textures;
    textures.fill({Bytes(0, 0, 0, 0)});
    // Both gradient textures are opaque black, so the background is black whatever the
    // interpolation.
    textures[0] = textures[1] = {Bytes(0, 0, 0, 255)};
    textures[10] = {Bytes(255, 255, 255, 255)};
    // Both halves are white and differ in alpha alone; filtering then changes the storm's opacity
    // and not its colour, and the pixel's grey level equals the mask's weight.
    textures[12] = Halves(Bytes(255, 255, 255, 255), Bytes(255, 255, 255, 0));
    LoadSky(textures);
    SetVector(test::SKY_STARS_COLOUR, {1, 1, 1, 0});
    SetVector(test::SKY_CLOUDS_COLOUR2, {1, 1, 1, 0});
    SetVector(test::SKY_STORM_COLOUR, {1, 1, 1, 1});
    SetTranslation(test::SKY_STORM_MASK_MAT, 0.1f, 0.0f);
    cRSDGeometry* dome = MakeDome(true);
    ASSERT_NE(dome, nullptr);
    // Both phases fold to the same storm strength of 0.5, so a slide scaled by the folded phase
    // would give equal frames and fail here.
    for (float phase : {0.5f, 1.5f})
    {
        const std::vector<uint32_t> pixels = Frame(dome, 2, 0.0f, phase);
        for (int x : {14, 22, 26, 30, 36})
        {
            // The slide is 0.05 at phase 0.5 and 0.15 at phase 1.5. At u = 0.35 the later phase
            // samples 0.5 and gives half white, while the earlier one samples 0.4 and gives full
            // white.
            const float white = LeftWeight(float(x) / float(test::kWindowSize) + 0.1f * phase);
            EXPECT_TRUE(Near(At(pixels, x), {white, white, white, 1}, 3))
                << "phase " << phase << ", column " << x;
        }
    }
}
} // namespace
