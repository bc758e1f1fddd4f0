// Warp surfaces over a known background: each covered pixel is the frame copy at its own screen
// position moved by the warp vector through "dudv_mat", times the texture factor; colour 128
// moves nothing; two warps of a frame share one copy; hostile script states draw safely.
#include "pipeline_fixture.h"
#include "render/dx/pipelines/rsd_warp_dx.h"
#include "render/dx/pipelines/warp_dx.h"

#include "quorblet/render_interface.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <cmath>
#include <random>

namespace
{
using namespace platform;

// The background: red grows with the column, green with the row (4 per pixel).
std::vector<unsigned> Gradient()
{
    std::vector<unsigned> pixels;
    for (int y = 0; y < test::kWindowSize; ++y)
        for (int x = 0; x < test::kWindowSize; ++x)
            pixels.push_back(0xFF000000u | unsigned(x * 4) << 16 | unsigned(y * 4) << 8);
    return pixels;
}

int Red(uint32_t pixel)
{
    return int((pixel >> 16) & 0xFF);
}

int Green(uint32_t pixel)
{
    return int((pixel >> 8) & 0xFF);
}

class WarpPipeline : public test::PipelineTest
{
protected:
    using PipelineTest::PipelineTest;

    void SetUp() override
    {
        PipelineTest::SetUp();
        if (IsSkipped()) return;
        test::WriteWholeFile(dir.File("gradient.tga"), test::EncodeTga(Gradient(), 64, 64, {2, 32, 0x28}));
        Mount(dir.Path());
        m_screen =
            textureManager->LoadTexture(TEXTURE_SOURCE_EMPTY, TEXTURE_ALPHA | TEXTURE_TARGET,
                                        cRenderInterface::GetPostProcessingTextureName(), nullptr, 64, 64, 0);
        ASSERT_GE(m_screen, 0);
        m_background = LoadShader("Background", "BeginStage(); Texture('gradient.tga'); EndStage();");
        test::WriteWholeFile(dir.File("dudv.tga"), test::EncodeTga({0xFFFF0000u}, 1, 1, {2, 32, 0x28}));
        m_warp = LoadShader("Warps", "BeginPipeline('Warp'); EndPipeline();");
        m_bumpWarp = LoadShader("BumpWarps", "BeginPipeline('Warp'); BeginStage(); Texture('dudv.tga'); "
                                             "EndStage(); EndPipeline();");
        ASSERT_GE(m_background, 0);
        ASSERT_GE(m_warp, 0);
        ASSERT_STREQ(Pipeline().GetName(), "WarpDX");
        m_view = render->GetViewMatrix();
        m_proj = render->GetProjMatrix();
    }
    void TearDown() override
    {
        if (m_warp >= 0) ReleaseShader(m_warp);
        if (m_bumpWarp >= 0) ReleaseShader(m_bumpWarp);
        if (m_background >= 0) shaderManager->DeleteShader(m_background);
        if (m_screen >= 0) textureManager->DeleteTexture(m_screen);
        PipelineTest::TearDown();
    }

    cWarpDX& Pipeline()
    {
        return static_cast<cWarpDX&>(*shaderManager->GetShader(m_warp)->GetRenderPipeline());
    }

    // A quad over the middle of the window (clip space -0.5 .. 0.5) with one colour.
    cRSDGeometry* Quad(uint32_t colour)
    {
        const tVXColor vertices[4] = {{{-0.5f, 0.5f, 0.5f}, colour, 0, 0},
                                      {{0.5f, 0.5f, 0.5f}, colour, 1, 0},
                                      {{0.5f, -0.5f, 0.5f}, colour, 1, 1},
                                      {{-0.5f, -0.5f, 0.5f}, colour, 0, 1}};
        const unsigned short indices[6] = {0, 1, 2, 0, 2, 3};
        return m_streams.InstanceStreamDataAndLoad("RSDWarpDX", vertices, 4, RENDER_VERTEX_COLOR, indices, 6);
    }

    // Opens a frame over the background with identity view and projection.
    void BeginFrame()
    {
        EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
        Render()->SetView(m_view);
        Render()->SetProj(m_proj);
        Render()->DrawSprite(tRenderRect<float>{0, 0, 64, 64}, tRenderRect<float>{0, 0, 1, 1}, m_background,
                             0xFFFFFFFFu);
        Render()->Flush();
        Render()->SetView(i4x4);
        Render()->SetProj(i4x4);
    }
    void DrawWarp(cRSDGeometry& geometry, int shader = -1, unsigned mask = ~0u)
    {
        m4x4 world = i4x4;
        m4x4* matrices[1] = {&world};
        geometry.Draw(shader < 0 ? m_warp : shader, matrices, matrices, &mask);
    }
    // The shader's "color" parameter: a grey that halves the frame copy.
    void HalveColour(int shader)
    {
        cShaderFunctionManager* functions = cShader::m_pFunctionManager;
        const float values[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        cShaderFunction* parts[4];
        for (int i = 0; i < 4; ++i)
            parts[i] = functions->CreateFunction("CONSTANT", &values[i], 1);
        shaderManager->GetShader(shader)->GetRenderPipelineScriptParam()->SetFunction(
            0, functions->CreateFunctionComplex("VECTOR", parts, 4));
    }
    // Closes and shows the frame: the next one is another frame.
    std::vector<uint32_t> EndFrame()
    {
        Render()->EndFrame();
        std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
        Render()->Flip();
        return pixels;
    }
    std::vector<uint32_t> WarpFrame(cRSDGeometry& geometry)
    {
        BeginFrame();
        DrawWarp(geometry);
        return EndFrame();
    }

    m4x4 m_view = i4x4;
    m4x4 m_proj = i4x4;
    int m_screen = -1;
    int m_background = -1;
    int m_warp = -1;
    int m_bumpWarp = -1;
};

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
{
    return pixels[size_t(y) * test::kWindowSize + x];
}

TEST_F(WarpPipeline, ColourVectorsAreTheWarpVectors)
{
    EXPECT_NEAR(cRSDWarpDX::WarpOf(128 / 255.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(cRSDWarpDX::WarpOf(1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(cRSDWarpDX::WarpOf(1 / 255.0f), -1.0f, 1e-5f);
    EXPECT_NEAR(cRSDWarpDX::WarpOf(0.0f), -1.0079f, 1e-4f);
}

// Default "dudv_mat" scales u by 0.1 and v by 0: red 255 moves the lookup a tenth of the screen
// (6.4 pixels) to the right, red 128 not at all.
TEST_F(WarpPipeline, EachPixelIsTheFrameCopyMovedByItsWarpVector)
{
    const struct
    {
        uint32_t colour;
        float shift; // pixels
    } cases[] = {{0xFF8080FFu, 0}, {0xFFFF80FFu, 6.4f}, {0xFF0180FFu, -6.4f}};
    BeginFrame();
    const std::vector<uint32_t> background = EndFrame();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shift);
        cRSDGeometry* quad = Quad(c.colour);
        ASSERT_NE(quad, nullptr);
        const std::vector<uint32_t> pixels = WarpFrame(*quad);
        for (int x : {24, 32, 40})
        {
            EXPECT_NEAR(Red(At(pixels, x, 32)), Red(At(background, x, 32)) + c.shift * 4, 4) << x;
            EXPECT_EQ(Green(At(pixels, x, 32)), Green(At(background, x, 32))) << x;
        }
        EXPECT_EQ(At(pixels, 4, 4), At(background, 4, 4)) << "outside: the background";
        m_streams.DeleteStreamData(quad);
    }
}

// The device counts the triangles it draws, once.
TEST_F(WarpPipeline, AMeshOfAHiddenBoneIsNotDrawnAndAShownOneCountedOnce)
{
    cRSDGeometry* quad = Quad(0xFFFF80FFu);
    ASSERT_NE(quad, nullptr);
    BeginFrame();
    const std::vector<uint32_t> background = EndFrame();
    BeginFrame();
    int before = cRender::GetTnlTriangleCount();
    DrawWarp(*quad, m_warp, 0u);
    EXPECT_EQ(cRender::GetTnlTriangleCount(), before);
    EXPECT_EQ(EndFrame(), background);
    BeginFrame();
    before = cRender::GetTnlTriangleCount();
    DrawWarp(*quad);
    EXPECT_EQ(cRender::GetTnlTriangleCount(), before + 2);
    EndFrame();
    m_streams.DeleteStreamData(quad);
}

TEST_F(WarpPipeline, TwoWarpsOfAFrameShareOneCopy)
{
    cRSDGeometry* quad = Quad(0xFFFF80FFu);
    ASSERT_NE(quad, nullptr);
    const int copies = Pipeline().GetScreenCopies();
    BeginFrame();
    DrawWarp(*quad);
    DrawWarp(*quad);
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_EQ(Pipeline().GetScreenCopies(), copies + 1);
    // The second warp read the frame before the first: the same shift, not twice it.
    EXPECT_NEAR(Red(At(pixels, 32, 32)), Red(At(pixels, 8, 32)) + (24 + 6.4f) * 4, 5);
    WarpFrame(*quad);
    EXPECT_EQ(Pipeline().GetScreenCopies(), copies + 2);
    m_streams.DeleteStreamData(quad);
}

TEST_F(WarpPipeline, DrawsTheSamePixelsAfterADeviceReset)
{
    cRSDGeometry* quad = Quad(0xFFFF80FFu);
    ASSERT_NE(quad, nullptr);
    const std::vector<uint32_t> before = WarpFrame(*quad);
    ResetDeviceData();
    EXPECT_EQ(WarpFrame(*quad), before);
    m_streams.DeleteStreamData(quad);
}

// With bump mapping and a du/dv map the frame copy is sampled through the camera-space position
// projected to the screen, moved by the map through "dsdt_mat" (du 1 by 0.1: 6.4 pixels), times
// the colour.
TEST_F(WarpPipeline, TheBumpPathSamplesTheScreenPositionThroughTheDuDvMap)
{
    ASSERT_NE(shaderManager->GetShader(m_bumpWarp)->GetRenderPipelineScriptParam()->GetTexture(0), nullptr);
    HalveColour(m_bumpWarp);
    cRSDGeometry* quad = Quad(0xFFFF80FFu);
    ASSERT_NE(quad, nullptr);
    BeginFrame();
    const std::vector<uint32_t> background = EndFrame();
    BeginFrame();
    m4x4 perspective = i4x4; // clip w = camera z, so the projected lookup lands on the screen
    perspective.m[2][3] = 1;
    perspective.m[3][3] = 0;
    Render()->SetProj(perspective);
    DrawWarp(*quad, m_bumpWarp);
    const std::vector<uint32_t> pixels = EndFrame();
    for (int x : {24, 32, 40})
        EXPECT_NEAR(Red(At(pixels, x, 32)), (Red(At(background, x, 32)) + 6.4f * 4) / 2, 3) << x;
    m_streams.DeleteStreamData(quad);
}

// Without bump mapping "use_dsdt" leaves the du/dv map unloaded and the vertex program draws.
class WarpWithoutBumpMapping : public WarpPipeline
{
protected:
    WarpWithoutBumpMapping() : WarpPipeline(platform::d3d8::tCapsFilter{0, false, false, true}) {}
};

TEST_F(WarpWithoutBumpMapping, TakesTheVertexProgramPath)
{
    EXPECT_EQ(shaderManager->GetShader(m_bumpWarp)->GetRenderPipelineScriptParam()->GetTexture(0), nullptr);
    cRSDGeometry* quad = Quad(0xFFFF80FFu);
    ASSERT_NE(quad, nullptr);
    BeginFrame();
    const std::vector<uint32_t> background = EndFrame();
    const std::vector<uint32_t> pixels = WarpFrame(*quad);
    EXPECT_NEAR(Red(At(pixels, 32, 32)), Red(At(background, 32, 32)) + 6.4f * 4, 4);
    m_streams.DeleteStreamData(quad);
}

// Without vertex colours there is nothing to warp by; without the frame target nothing to copy.
TEST_F(WarpPipeline, WarpGeometryWithoutColoursIsRefused)
{
    test::LogCapture log;
    const tVXMesh vertices[3] = {};
    const unsigned short indices[3] = {0, 1, 2};
    EXPECT_EQ(m_streams.InstanceStreamDataAndLoad("RSDWarpDX", vertices, 3, RENDER_VERTEX_MESH, indices, 3),
              nullptr);
    EXPECT_NE(log.Text().find("Format should have vertex color"), std::string::npos) << log.Text();
}

// Every state and parameter given hostile values: the draw neither crashes nor upsets the device.
TEST_F(WarpPipeline, HostileScriptStatesDrawSafely)
{
    cRSDGeometry* quad = Quad(0xFFFF80FFu);
    ASSERT_NE(quad, nullptr);
    cRenderPipelineScriptParam* script = shaderManager->GetShader(m_warp)->GetRenderPipelineScriptParam();
    std::mt19937 random(48);
    test::LogCapture log;
    for (int round = 0; round < 8; ++round)
    {
        for (int state = 0; state < script->GetNumStates(); ++state)
            script->SetState(state, round % 2 ? random() : random() % 16);
        // Parameters of the wrong kind or out of range, NaN among them.
        const float values[] = {std::nanf(""), -1e30f, 1e30f, float(random() % 7) - 3};
        for (int parameter = 0; parameter < script->GetNumFunctions(); ++parameter)
            script->SetFunction(parameter, cShader::m_pFunctionManager->CreateFunction(
                                               "CONSTANT", &values[(round + parameter) % 4], 1));
        WarpFrame(*quad);
    }
    EXPECT_NE(log.Text().find("Pipeline 'WarpDX': script"), std::string::npos);
    m_streams.DeleteStreamData(quad);
}
} // namespace
