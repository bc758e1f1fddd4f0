// The water and mirror pipeline (PertRRDX) on the test device: construction, the draw chosen over
// the capability filter and the shader's switches, the wave, the world's reflection protocol
// through a test double, and the pixels of the base, reflection and fixed draws against their
// formulas.
#include "pipeline_fixture.h"
#include "render/dx/pipelines/draw_block.h"
#include "render/dx/pipelines/pertrr_dx.h"
#include "render/dx/pipelines/pertrr_wave.h"
#include "render/dx/stream/rsd_pertrr_dx.h"
#include "render_dx/rsd_fixture.h"

#include "quorblet/render_interface.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <cmath>
#include <functional>

namespace
{
using namespace platform;
using PertRRI = cPipelineInterfacePertRRDX;

uint32_t PertRRAt(const std::vector<uint32_t>& pixels, int x, int y)
{
    return pixels[size_t(y) * test::kWindowSize + size_t(x)];
}

int PertRRChannel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

// A water quad over the middle of the window (clip space -0.5 .. 0.5) at depth 0.5, facing -z.
test::tMeshSource PertRRWaterQuad(const char* bone = "Water")
{
    test::tMeshSource mesh;
    mesh.bones = {bone};
    mesh.positions = {{-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    mesh.normals.assign(4, tVect3{0, 0, -1});
    mesh.uvs = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    mesh.triangles = {{0, 1, 2}, {2, 1, 3}};
    return mesh;
}

// The scene: red grows with the column, green with the row (4 per pixel), alpha 255.
std::vector<unsigned> PertRRGradient()
{
    std::vector<unsigned> pixels;
    for (int y = 0; y < test::kWindowSize; ++y)
        for (int x = 0; x < test::kWindowSize; ++x)
            pixels.push_back(0xFF000000u | unsigned(x * 4) << 16 | unsigned(y * 4) << 8);
    return pixels;
}

class PertRRPipeline : public test::PipelineTest
{
protected:
    using PipelineTest::PipelineTest;

    // Refraction needs destination alpha, post-processing on and the frame-copy texture.
    void ReopenWithAlphaBackBuffer()
    {
        m_savedInterface = renderInterface;
        renderInterface = new cRenderInterface; // its default configuration has post-processing on
        tRenderParam params = test::DefaultParams();
        params.word[RPARAM_BACKBUFFER] = PF_A8R8G8B8;
        Render()->Close();
        ASSERT_TRUE(Render()->Init(test::TestWindow(), params));
        m_screen =
            textureManager->LoadTexture(TEXTURE_SOURCE_EMPTY, TEXTURE_ALPHA | TEXTURE_TARGET,
                                        cRenderInterface::GetPostProcessingTextureName(), nullptr, 64, 64, 0);
        ASSERT_GE(m_screen, 0);
    }

    void SetUp() override
    {
        PipelineTest::SetUp();
        if (IsSkipped()) return;
        if (m_bAlpha) ReopenWithAlphaBackBuffer();
        // Base texture: left half white, right half grey 128 (wide enough that filtering keeps
        // each half's inner pixels).
        std::vector<unsigned> halves(4, 0xFFFFFFFFu);
        halves.resize(8, 0xFF808080u);
        test::WriteWholeFile(dir.File("base.tga"), test::EncodeTga(halves, 8, 1, {2, 32, 0x28}));
        test::WriteWholeFile(dir.File("env.tga"), test::EncodeTga({0xFF00FF00u}, 1, 1, {2, 32, 0x28}));
        Mount(dir.Path());
        m_water =
            LoadShader("Water", "BeginPipeline('PertRR'); BeginStage(); Texture('base.tga'); EndStage(); "
                                "BeginStage(); Texture('env.tga'); EndStage(); EndPipeline();");
        ASSERT_GE(m_water, 0);
        m_shader = m_water;
        ASSERT_STREQ(Pipeline().GetName(), "PertRRDX");
        m_quad = MakeSurface(PertRRWaterQuad());
        ASSERT_NE(m_quad, nullptr);
        SetConstant(PertRRI::POS_AMP, 0);
        SetConstant(PertRRI::NOR_AMP, 0);
    }
    void TearDown() override
    {
        for (int shader : {m_water, m_refracting})
            if (shader >= 0) ReleaseShader(shader);
        if (m_scene >= 0) shaderManager->DeleteShader(m_scene);
        if (m_screen >= 0) textureManager->DeleteTexture(m_screen);
        if (m_bAlpha)
        {
            delete renderInterface;
            renderInterface = m_savedInterface;
        }
        cPipelineInterfacePertRR::m_bUseReflection = 1;
        PipelineTest::TearDown();
    }

    cPertRRDX& Pipeline()
    {
        return static_cast<cPertRRDX&>(*shaderManager->GetShader(m_water)->GetRenderPipeline());
    }
    cRenderPipelineScriptParam& Script()
    {
        return *shaderManager->GetShader(m_shader)->GetRenderPipelineScriptParam();
    }
    void SetConstant(int parameter, float value)
    {
        Script().SetFunction(parameter, cShader::m_pFunctionManager->CreateFunction("CONSTANT", &value, 1));
    }
    void SetState(int state, unsigned value) { Script().SetState(state, value); }
    // Base pass drawn as it is; the second pass leaves the frame alone.
    void BaseOnly()
    {
        SetState(PertRRI::PASS0_SRC_BLEND, SHADER_ONE);
        SetState(PertRRI::PASS0_DST_BLEND, SHADER_ZERO);
        SetState(PertRRI::PASS1_SRC_BLEND, SHADER_ZERO);
        SetState(PertRRI::PASS1_DST_BLEND, SHADER_ONE);
    }
    // Reflection on; the base pass leaves the frame alone and the reflection pass replaces it.
    void ReflectionOnly()
    {
        SetState(PertRRI::REFLECT, 1);
        SetState(PertRRI::PASS0_SRC_BLEND, SHADER_ZERO);
        SetState(PertRRI::PASS0_DST_BLEND, SHADER_ONE);
        SetState(PertRRI::PASS1_SRC_BLEND, SHADER_ONE);
        SetState(PertRRI::PASS1_DST_BLEND, SHADER_ZERO);
    }
    // The gradient as a plain shader, drawn over the current target by DrawScene.
    void LoadScene()
    {
        test::WriteWholeFile(dir.File("scene.tga"), test::EncodeTga(PertRRGradient(), 64, 64, {2, 32, 0x28}));
        m_scene = LoadShader("Scene", "BeginStage(); Texture('scene.tga'); EndStage();");
        ASSERT_GE(m_scene, 0);
    }
    void DrawScene()
    {
        Render()->DrawSprite(tRenderRect<float>{0, 0, 64, 64}, tRenderRect<float>{0, 0, 1, 1}, m_scene,
                             0xFFFFFFFFu);
        Render()->Flush();
    }
    // The world's mirrored pass, stood in for: paint draws the mirror image into the target.
    void PaintMirror(const std::function<void()>& paint)
    {
        cPipelineInterfacePertRR* world = cPipelineInterfacePertRR::GetInstance();
        ASSERT_EQ(world->SetRenderTarget(), 1);
        paint();
        world->RestoreRenderTarget();
    }
    // A stream data of the mesh, owned by the fixture's manager; null when it does not load.
    cRSDPertRRDX* MakeSurface(const test::tMeshSource& mesh)
    {
        test::cMeshItems items({mesh});
        auto* surface = static_cast<cRSDPertRRDX*>(m_streams.InstanceStreamData("RSDPertRRDX"));
        if (surface->Instance(items.Root(), nullptr) == 1) return surface;
        m_streams.DeleteStreamData(surface);
        return nullptr;
    }
    void DrawSurface(const cRSDPertRRDX& surface, int shader, unsigned mask = ~0u)
    {
        m4x4 world = i4x4;
        m4x4* matrices[1] = {&world};
        surface.Draw(shader, matrices, matrices, &mask);
    }
    void DrawWater(unsigned mask = ~0u) { DrawSurface(*m_quad, m_shader, mask); }
    std::vector<uint32_t> EndFrameAndRead()
    {
        Render()->EndFrame();
        std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
        Render()->Flip();
        return pixels;
    }
    // What the surface's vertex buffer holds.
    static std::vector<tPertRRVertex> BufferVertices(const cRSDPertRRDX& surface)
    {
        BYTE* bytes = nullptr;
        if (!surface.GetVertexBuffer() ||
            surface.GetVertexBuffer()->Lock(0, 0, &bytes, D3DLOCK_READONLY) != D3D_OK)
            return {};
        const auto* vertices = reinterpret_cast<const tPertRRVertex*>(bytes);
        std::vector<tPertRRVertex> held(vertices, vertices + surface.GetNumVertices());
        surface.GetVertexBuffer()->Unlock();
        return held;
    }
    std::vector<uint32_t> WaterFrame(unsigned mask = ~0u)
    {
        EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
        Render()->SetView(i4x4);
        Render()->SetProj(i4x4);
        DrawWater(mask);
        return EndFrameAndRead();
    }

    int m_water = -1;
    int m_refracting = -1;
    int m_scene = -1;
    int m_shader = -1; // the shader DrawWater and Script use
    int m_screen = -1;
    bool m_bAlpha = false;
    cRenderInterface* m_savedInterface = nullptr;
    cRSDPertRRDX* m_quad = nullptr;
};

TEST_F(PertRRPipeline, ConstructionMakesEightShadersAndTheTargets)
{
    cPertRRDX& pipeline = Pipeline();
    EXPECT_TRUE(pipeline.ShadersUsable());
    EXPECT_TRUE(pipeline.ProjectedTextures());
    EXPECT_EQ(pipeline.GetTextureSize(), 64);
    EXPECT_NE(pipeline.GetReflectionTexture(), nullptr);
    EXPECT_NE(pipeline.GetRefractionTexture(), nullptr);
    const cRenderTarget& target = pipeline.GetReflectionTarget();
    EXPECT_EQ(target.width, 64);
    EXPECT_EQ(target.kind, RENDER_TARGET_TEXTURE);
    EXPECT_EQ(target.viewport.right, 64.0f);
    EXPECT_NE(target.depthSurface, nullptr);
    EXPECT_EQ(GetMaskPassFlag(*render), 0) << "its own slot, 0 until the world sets it";
    EXPECT_GE(pipeline.GetMaxPixelShaderValue(), 1.0f);
    EXPECT_EQ(cPipelineInterfacePertRR::GetInstance(), pipeline.GetPipelineInterface());
}

TEST_F(PertRRPipeline, TextureSizesAndFresnelClamps)
{
    const int sizes[][2] = {{480, 256}, {768, 512}, {1024, 1024}, {64, 64},          {65, 64},
                            {1, 1},     {0, 0},     {2, 2},       {1 << 20, 1 << 16}};
    for (const auto& s : sizes)
        EXPECT_EQ(cPertRRDX::TextureSizeFor(s[0]), s[1]) << s[0];
    const float fresnels[][3] = {{-0.33f, 8, -0.33f}, {-0.33f, 1, 0}, {1.5f, 1, 1}, {0.4f, 1, 0.4f}};
    for (const auto& f : fresnels)
        EXPECT_FLOAT_EQ(cPertRRDX::ClampFresnel(f[0], f[1]), f[2]) << f[0] << " with " << f[1];
}

// The choice as a table: only variants whose textures exist; bit 0 of each switch.
TEST_F(PertRRPipeline, VariantTable)
{
    using V = ePertRRVariant;
    const struct
    {
        tPertRRChoice choice;
        V expected;
    } cases[] = {
        {{true, true, true, true, 1, 1, 1, 1, 1}, V::REFRACTION_REFLECTION},
        {{true, true, true, true, 0, 1, 1, 1, 1}, V::REFRACTION},
        {{true, true, true, true, 1, 0, 1, 1, 1}, V::REFLECTION},
        {{true, true, true, true, 0, 0, 1, 1, 1}, V::BASE},
        {{true, true, true, true, 1, 1, 0, 1, 1}, V::REFLECTION},  // r_postprocess 0
        {{true, true, true, true, 1, 1, 1, 0, 1}, V::REFRACTION},  // reflection switched off
        {{true, true, true, true, 1, 1, 1, 1, 0}, V::REFLECTION},  // refraction switched off
        {{true, true, true, true, 2, 2, 1, 1, 1}, V::BASE},        // bit 0 only
        {{true, true, false, true, 1, 1, 1, 1, 1}, V::REFLECTION}, // no screen copy target
        {{true, false, false, false, 1, 1, 1, 1, 1}, V::BASE},     // no projected textures
        {{true, true, true, false, 1, 0, 1, 1, 1}, V::BASE},       // no reflection texture
        {{false, true, true, true, 1, 1, 1, 1, 1}, V::FIXED_REFLECTION},
        {{false, false, false, true, 1, 1, 1, 1, 1}, V::FIXED},
        {{false, true, false, true, 0, 0, 1, 1, 1}, V::FIXED},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ChoosePertRRVariant(cases[i].choice), cases[i].expected) << i;
}

// The test device's back buffer has no alpha, so the mask pass could not mark the water:
// refraction is never chosen and the reflection or base draw runs instead.
TEST_F(PertRRPipeline, RefractionNeedsAnAlphaBackBuffer)
{
    EXPECT_FALSE(Pipeline().HasRefractionTargets());
    EXPECT_EQ(Pipeline().ChooseVariant(0, 1), ePertRRVariant::BASE);
    EXPECT_EQ(Pipeline().ChooseVariant(1, 1), ePertRRVariant::REFLECTION);
    EXPECT_EQ(Pipeline().GetPipelineInterface()
                  ? static_cast<PertRRI*>(Pipeline().GetPipelineInterface())->GetRefractionSupported()
                  : 1,
              0);
}

// Base pass: texture x factor, u' = u x scale + bias; the second pass adds nothing here.
TEST_F(PertRRPipeline, TheBaseDrawIsTextureTimesFactorWithScaleAndBias)
{
    BaseOnly();
    SetConstant(PertRRI::P0_COLOR_A + 1, 1.0f);  // r
    SetConstant(PertRRI::P0_COLOR_A + 2, 0.5f);  // g
    SetConstant(PertRRI::P0_COLOR_A + 3, 0.25f); // b
    std::vector<uint32_t> pixels = WaterFrame();
    EXPECT_EQ(Pipeline().GetLastVariant(), ePertRRVariant::BASE);
    // Left half of the quad samples the white texel, right half the grey one.
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 20, 32), 16), 255, 2);
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 20, 32), 8), 127, 2);
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 20, 32), 0), 63, 2);
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 43, 32), 16), 128, 3);
    EXPECT_EQ(PertRRAt(pixels, 4, 4), 0xFF000000u) << "outside the quad";
    // Bias 0.5 moves the halves over.
    SetConstant(PertRRI::P0_SCALE_U + 2, 0.5f);
    pixels = WaterFrame();
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 20, 32), 16), 128, 3);
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 43, 32), 16), 255, 2);
}

TEST_F(PertRRPipeline, AMeshOfAHiddenBoneDrawsNothing)
{
    BaseOnly();
    const std::vector<uint32_t> pixels = WaterFrame(0u);
    EXPECT_EQ(PertRRAt(pixels, 32, 32), 0xFF000000u);
}

// The world's mirrored pass through a double: a known image in the reflection target; the water
// shows it times the tint.
TEST_F(PertRRPipeline, TheReflectionDrawShowsTheMirroredImageTimesTheTint)
{
    ReflectionOnly();
    SetConstant(PertRRI::P1_COLOR_R + 1, 0.5f);
    cPipelineInterfacePertRR* world = cPipelineInterfacePertRR::GetInstance();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
    ASSERT_EQ(world->SetRenderTarget(), 1);
    EXPECT_EQ(world->SetRenderTarget(), 0) << "no nesting";
    Render()->Clear(1, 1.0f, 0xFF8040C0u, 0);
    world->RestoreRenderTarget();
    Render()->SetView(i4x4);
    Render()->SetProj(i4x4);
    DrawWater();
    const std::vector<uint32_t> pixels = EndFrameAndRead();
    EXPECT_EQ(Pipeline().GetLastVariant(), ePertRRVariant::REFLECTION);
    const uint32_t pixel = PertRRAt(pixels, 32, 32);
    EXPECT_NEAR(PertRRChannel(pixel, 16), 0x80, 3);
    EXPECT_NEAR(PertRRChannel(pixel, 8), 0x20, 3);
    EXPECT_NEAR(PertRRChannel(pixel, 0), 0xC0, 3);
    EXPECT_EQ(PertRRAt(pixels, 4, 4), 0xFF000000u) << "the frame's own target came back";
}

// A surface crossing the near plane is clipped on the processor: its reflection covers what a
// polygon clipped at z = 0 covers; one wholly behind draws nothing. Clip w = z + 1.
TEST_F(PertRRPipeline, SurfacesAtTheNearPlaneCoverTheirClippedReference)
{
    ReflectionOnly();
    SetState(PertRRI::PASS1_ZTEST, 0);
    const m4x4 projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    const struct
    {
        const char* what;
        float nearZ, farZ; // of the bottom and top edges
        std::vector<test::tTriangle> reference;
    } cases[] = {
        // The bottom edge at z = -0.5 is cut where z = 0, half way up: y = 0 there, w = 1.
        {"crossing",
         -0.5f,
         0.5f,
         {{{-0.5f, 0, 0}, {-0.5f / 1.5f, 0.5f / 1.5f, 0}, {0.5f / 1.5f, 0.5f / 1.5f, 0}},
          {{-0.5f, 0, 0}, {0.5f / 1.5f, 0.5f / 1.5f, 0}, {0.5f, 0, 0}}}},
        {"behind", -0.5f, -0.2f, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::tMeshSource tilted = PertRRWaterQuad();
        for (tVect3& p : tilted.positions)
            p.z = p.y < 0 ? c.nearZ : c.farZ;
        cRSDPertRRDX* surface = MakeSurface(tilted);
        ASSERT_NE(surface, nullptr);
        cPipelineInterfacePertRR* world = cPipelineInterfacePertRR::GetInstance();
        EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
        ASSERT_EQ(world->SetRenderTarget(), 1);
        Render()->Clear(1, 1.0f, 0xFFFFFFFFu, 0);
        world->RestoreRenderTarget();
        Render()->SetView(i4x4);
        Render()->SetProj(projection);
        DrawSurface(*surface, m_shader);
        const std::vector<uint32_t> pixels = EndFrameAndRead();
        const test::tCoverCompare cover = test::CompareCover(pixels, 0xFF000000u, c.reference);
        EXPECT_EQ(cover.differing, 0);
        EXPECT_EQ(cover.covered > 0, !c.reference.empty());
        m_streams.DeleteStreamData(surface);
    }
}

// The reflection pass fogs by f = (end - w) / (end - start), w = 1 here, towards pass1_fog taken as
// a colour, or the device's colour when it is 255; without device fog nothing changes.
TEST_F(PertRRPipeline, TheReflectionFogsToThePassColourOrTheDevices)
{
    ReflectionOnly();
    for (int channel = 0; channel < 3; ++channel)
        SetConstant(PertRRI::P1_COLOR_R + channel, 1.0f);
    const struct
    {
        unsigned fogState;
        bool fog;
        float end;
        uint32_t expected;
    } cases[] = {
        {255, true, 0.5f, 0x00FF00}, {0, true, 0.5f, 0x000000}, {0xFFFF0000u, true, 0.5f, 0xFF0000},
        {255, true, 2.0f, 0x80FF80}, {0, true, 2.0f, 0x808080}, {0, false, 0.5f, 0xFFFFFF},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.fogState << (c.fog ? " fog to " : " no fog ") << c.end);
        SetState(PertRRI::PASS1_FOG, c.fogState);
        if (c.fog) Render()->EnableFog(0xFF00FF00u, 0, c.end);
        EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
        PaintMirror([this] { Render()->Clear(1, 1.0f, 0xFFFFFFFFu, 0); });
        Render()->SetView(i4x4);
        Render()->SetProj(i4x4);
        DrawWater();
        const std::vector<uint32_t> pixels = EndFrameAndRead();
        Render()->DisableFog();
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 32, 32), shift), PertRRChannel(c.expected, shift), 3)
                << shift;
    }
}

// The environment pass looks the image up by the reflection vector: V = normalize(e - v),
// R = 2 (V . n) n - V, (u, v) = R through the shader's matrix, interpolated over the quad. The eye
// sits at z = -1 before the quad at z = 0.5, so at every corner |e - v| = sqrt(2.75) and
// R.x = x / sqrt(2.75); the matrix adds 0.5. The gradient image gives 4 per texel in red (u) and
// green (v).
TEST_F(PertRRPipeline, TheEnvironmentIsLookedUpByTheReflectionVector)
{
    LoadScene();
    test::WriteWholeFile(dir.File("flat.tga"), test::EncodeTga({0xFF8080FFu}, 1, 1, {2, 32, 0x28}));
    m_refracting =
        LoadShader("Mirrored", "BeginPipeline('PertRR'); BeginStage(); Texture('flat.tga'); EndStage(); "
                               "BeginStage(); Texture('scene.tga'); EndStage(); EndPipeline();");
    ASSERT_GE(m_refracting, 0);
    m_shader = m_refracting;
    BaseOnly();
    SetState(PertRRI::PASS0_SRC_BLEND, SHADER_ZERO);
    SetState(PertRRI::PASS0_DST_BLEND, SHADER_ONE);
    SetState(PertRRI::PASS1_SRC_BLEND, SHADER_ONE);
    SetState(PertRRI::PASS1_DST_BLEND, SHADER_ZERO);
    for (int channel = 0; channel < 3; ++channel)
        SetConstant(PertRRI::P1_COLOR_R + channel, 1.0f);
    for (int bump = 0; bump < 4; ++bump)
        SetConstant(PertRRI::P1_BUMP00 + bump, 0.0f);
    m4x4 environment = o4x4;
    environment.m[0][0] = environment.m[1][1] = environment.m[3][3] = 1;
    environment.m[3][0] = environment.m[3][1] = 0.5f;
    cRenderPipelineParam* param = shaderManager->GetShader(m_shader)->GetRenderPipelineParam();
    ASSERT_NE(param, nullptr);
    ASSERT_GE(param->GetSize(), sizeof(m4x4));
    param->SetValue(0, environment);
    cRenderCamera camera;
    camera.SetPosition({0, 0, -1});

    EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
    Render()->SetCamera(camera);
    Render()->SetView(i4x4);
    Render()->SetProj(i4x4);
    DrawWater();
    const std::vector<uint32_t> pixels = EndFrameAndRead();
    EXPECT_EQ(Pipeline().GetLastVariant(), ePertRRVariant::BASE);

    const float slope = 1.0f / std::sqrt(2.75f); // clip space is object space here
    const auto texel = [slope](float clip) { return ((0.5f + slope * clip) * 64 - 0.5f) * 4; };
    for (int x : {20, 26, 32, 38, 44})
        for (int y : {20, 32, 44})
        {
            const uint32_t pixel = PertRRAt(pixels, x, y);
            EXPECT_NEAR(PertRRChannel(pixel, 16), texel((x + 0.5f) / 32 - 1), 6) << x << "," << y;
            EXPECT_NEAR(PertRRChannel(pixel, 8), texel(1 - (y + 0.5f) / 32), 6) << x << "," << y;
        }
}

TEST_F(PertRRPipeline, TheReflectionTargetIsRefusedWhenSwitchedOff)
{
    cPipelineInterfacePertRR* world = cPipelineInterfacePertRR::GetInstance();
    cPipelineInterfacePertRR::m_bUseReflection = 0;
    EXPECT_EQ(world->SetRenderTarget(), 0);
    world->RestoreRenderTarget(); // nothing open: nothing to restore
    EXPECT_EQ(world->GetReflectionSupported(), 1);
}

// Without shaders the fixed-function draw runs: base pass, then the environment image times
// the tint at alpha 0x7F.
class PertRRWithoutShaders : public PertRRPipeline
{
protected:
    PertRRWithoutShaders() : PertRRPipeline(platform::d3d8::tCapsFilter{0, true, false, false}) {}
};

TEST_F(PertRRWithoutShaders, TakesTheFixedDraw)
{
    EXPECT_FALSE(Pipeline().ShadersUsable());
    EXPECT_EQ(Pipeline().GetRefractionTexture(), nullptr);
    EXPECT_EQ(Pipeline().ChooseVariant(1, 1), ePertRRVariant::FIXED_REFLECTION);
    EXPECT_EQ(Pipeline().ChooseVariant(0, 1), ePertRRVariant::FIXED);
    BaseOnly();
    const std::vector<uint32_t> pixels = WaterFrame();
    EXPECT_EQ(Pipeline().GetLastVariant(), ePertRRVariant::FIXED);
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 20, 32), 16), 255, 2);
}

// The fixed draw with reflect samples the mirror image through the projective texture matrix:
// u = 0.5 x/w + 0.5, v = 0.5 y/w + 0.5, so each pixel shows the mirror texel at its own screen
// position with v = 0 at the bottom, also on a surface tilted away under a perspective camera.
TEST_F(PertRRWithoutShaders, TheFixedReflectionSamplesTheMirrorAtTheScreenPosition)
{
    LoadScene();
    ReflectionOnly();
    for (int channel = 0; channel < 3; ++channel)
        SetConstant(PertRRI::P1_COLOR_R + channel, 1.0f);
    test::tMeshSource tilted = PertRRWaterQuad();
    for (tVect3& p : tilted.positions)
        p = {p.x * 2, p.y * 2, p.y < 0 ? 1.5f : 2.5f};
    cRSDPertRRDX* surface = MakeSurface(tilted);
    ASSERT_NE(surface, nullptr);
    cRenderCamera camera; // perspective, 90 degrees
    camera.SetViewMatrix(i4x4);

    EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
    PaintMirror([this] { DrawScene(); });
    Render()->SetCamera(camera);
    DrawSurface(*surface, m_shader);
    const std::vector<uint32_t> pixels = EndFrameAndRead();
    m_streams.DeleteStreamData(surface);
    EXPECT_EQ(Pipeline().GetLastVariant(), ePertRRVariant::FIXED_REFLECTION);

    int inside = 0;
    for (int y = 1; y < test::kWindowSize - 1; ++y)
        for (int x = 1; x < test::kWindowSize - 1; ++x)
        {
            bool covered = true; // with its neighbours, away from the edges
            for (int n = 0; n < 9; ++n)
                covered = covered && PertRRAt(pixels, x - 1 + n % 3, y - 1 + n / 3) != 0xFF000000u;
            if (!covered) continue;
            ++inside;
            const uint32_t pixel = PertRRAt(pixels, x, y);
            EXPECT_NEAR(PertRRChannel(pixel, 16), x * 4, 6) << x << "," << y;
            EXPECT_NEAR(PertRRChannel(pixel, 8), (63 - y) * 4, 6) << x << "," << y;
        }
    EXPECT_GT(inside, 200) << "the surface covers the middle of the frame";
}

// Without projected textures neither target exists: reflection is never chosen or offered.
class PertRRWithoutProjection : public PertRRPipeline
{
protected:
    PertRRWithoutProjection() : PertRRPipeline(platform::d3d8::tCapsFilter{0, false, true, false}) {}
};

TEST_F(PertRRWithoutProjection, OffersNoReflection)
{
    EXPECT_EQ(Pipeline().GetReflectionTexture(), nullptr);
    EXPECT_EQ(cPipelineInterfacePertRR::GetInstance()->SetRenderTarget(), 0);
    EXPECT_EQ(cPipelineInterfacePertRR::GetInstance()->GetReflectionSupported(), 0);
    EXPECT_EQ(Pipeline().ChooseVariant(1, 0), ePertRRVariant::BASE);
    BaseOnly();
    EXPECT_NEAR(PertRRChannel(PertRRAt(WaterFrame(), 20, 32), 16), 255, 2);
}

// --- the wave ---

TEST_F(PertRRPipeline, TheWaveFollowsItsFormula)
{
    const struct
    {
        float period, oosu, oosv, time;
    } cases[] = {{2, 0, 0, 0.5f}, {2, 4, 2, 1.25f}, {0.5f, 1, -1, 3}, {10, 0.25f, 0, 7.5f}};
    const tPertRRVertex rest[2] = {{{1, 2, 3}, {0, 1, 0}, 0, 0}, {{0, 0, 0}, {0.6f, 0, 0.8f}, 0.25f, 0.5f}};
    for (const auto& c : cases)
    {
        const tPertRRWave wave{c.period, c.oosu, c.oosv, 0.2f, 0.04f};
        tPertRRVertex animated[2] = {rest[0], rest[1]};
        ASSERT_TRUE(PertRRWaveMoves(wave));
        AnimatePertRRWave(rest, animated, 2, wave, c.time);
        for (int i = 0; i < 2; ++i)
        {
            const float s =
                std::sin(6.2831855f / c.period * (c.time - c.oosu * rest[i].u - c.oosv * rest[i].v));
            EXPECT_NEAR(animated[i].position.y, rest[i].position.y + 0.2f * s * rest[i].normal.y, 1e-5f);
            EXPECT_NEAR(animated[i].position.z, rest[i].position.z + 0.2f * s * rest[i].normal.z, 1e-5f);
            EXPECT_NEAR(animated[i].normal.x, rest[i].normal.x + 0.04f * s, 1e-5f);
            EXPECT_EQ(animated[i].normal.y, rest[i].normal.y);
            EXPECT_EQ(animated[i].u, rest[i].u);
        }
    }
    for (const tPertRRWave still :
         {tPertRRWave{2, 4, 2, 0, 0}, tPertRRWave{0, 4, 2, 1, 1}, tPertRRWave{std::nanf(""), 4, 2, 1, 1},
          tPertRRWave{INFINITY, 0, 0, 1, 0}})
        EXPECT_FALSE(PertRRWaveMoves(still)) << still.period << " " << still.posAmp;
}

TEST_F(PertRRPipeline, TheWaveAnimatesOncePerFrameAndNotAtZeroAmplitude)
{
    BaseOnly();
    WaterFrame();
    EXPECT_EQ(m_quad->GetAnimationStamp(), cRSDPertRRDX::FRAME_NONE) << "zero amplitudes write nothing";
    SetConstant(PertRRI::POS_AMP, 0.2f);
    shaderManager->SetAnimateTime(0.5f); // sin(pi t) = 1 at u = v = 0 with period 2
    EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
    DrawWater();
    const unsigned stamp = m_quad->GetAnimationStamp();
    EXPECT_EQ(stamp, render->GetCurrentFrame());
    const tPertRRVertex first = m_quad->GetAnimatedVertices()[1]; // u = v = 0
    EXPECT_NEAR(first.position.z, 0.5f - 0.2f, 1e-5f);
    shaderManager->SetAnimateTime(1.0f);
    DrawWater();
    EXPECT_EQ(m_quad->GetAnimatedVertices()[1].position.z, first.position.z) << "a second draw of the frame";
    Render()->EndFrame();
    Render()->Flip();
}

// A shader without the pipeline draws the fixed passes from a copy deformed by its vertex
// deformation: the quad covers its own triangles moved by the deformation's offsets.
TEST_F(PertRRPipeline, TheFixedDrawShowsTheVertexDeformation)
{
    const struct
    {
        const char* deformation;
        float dx, dy;
    } cases[] = {
        {"DefFunc(SHADER_COMPONENT_X, 0.25);", 0.25f, 0},
        {"DefFunc(SHADER_COMPONENT_Y, -0.125);", 0, -0.125f},
        {"DefFunc(SHADER_COMPONENT_X, -0.25); DefFunc(SHADER_COMPONENT_Y, 0.25);", -0.25f, 0.25f},
    };
    const test::tMeshSource quad = PertRRWaterQuad();
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deformation);
        const int shader = LoadShader("Deformed" + std::to_string(number++),
                                      std::string("BeginVertexDef(); ") + c.deformation +
                                          " EndVertexDef(); BeginStage(); Texture('env.tga'); EndStage();");
        ASSERT_GE(shader, 0);
        EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
        Render()->SetView(i4x4);
        Render()->SetProj(i4x4);
        DrawSurface(*m_quad, shader);
        const std::vector<uint32_t> pixels = EndFrameAndRead();
        shaderManager->DeleteShader(shader);

        std::vector<test::tTriangle> moved;
        for (const auto& t : quad.triangles)
        {
            tVect3 corners[3];
            for (int k = 0; k < 3; ++k)
                corners[k] = quad.positions[size_t(t[size_t(k)])] + tVect3{c.dx, c.dy, -0.5f};
            moved.push_back({corners[0], corners[1], corners[2]});
        }
        const test::tCoverCompare cover = test::CompareCover(pixels, 0xFF000000u, moved);
        EXPECT_EQ(cover.differing, 0);
        EXPECT_GT(cover.covered, 0);
    }
}

// The drawn surface moves by the wave: with rest normals along +y each corner rises by
// pos_amp x sin(2 pi / period x (t - oosu u - oosv v)), here +0.2 on the left (u = 0) and -0.2 on
// the right (u = 1), and the frame covers the sheared quad.
TEST_F(PertRRPipeline, TheDrawnSurfaceMovesByTheWave)
{
    BaseOnly();
    for (int channel = 0; channel < 4; ++channel)
        SetConstant(PertRRI::P0_COLOR_A + channel, 1.0f);
    const tPertRRWave wave{2, 1, 0, 0.2f, 0};
    SetConstant(PertRRI::PERIOD, wave.period);
    SetConstant(PertRRI::OOSU, wave.oosu);
    SetConstant(PertRRI::OOSV, wave.oosv);
    SetConstant(PertRRI::POS_AMP, wave.posAmp);
    test::tMeshSource upright = PertRRWaterQuad();
    upright.normals.assign(4, tVect3{0, 1, 0});
    m_streams.DeleteStreamData(m_quad); // the quad drawn is the upright one
    m_quad = MakeSurface(upright);
    ASSERT_NE(m_quad, nullptr);
    const float time = 0.5f;
    shaderManager->SetAnimateTime(time);
    const std::vector<uint32_t> pixels = WaterFrame();

    std::vector<tVect3> moved = upright.positions;
    for (size_t i = 0; i < moved.size(); ++i)
        moved[i].y +=
            wave.posAmp * std::sin(6.2831855f / wave.period *
                                   (time - wave.oosu * upright.uvs[i].x - wave.oosv * upright.uvs[i].y));
    std::vector<test::tTriangle> reference;
    for (const auto& t : upright.triangles)
        reference.push_back({moved[size_t(t[0])], moved[size_t(t[1])], moved[size_t(t[2])]});
    const test::tCoverCompare cover = test::CompareCover(pixels, 0xFF000000u, reference);
    EXPECT_EQ(cover.differing, 0);
    EXPECT_GT(cover.covered, 0);
}

// The vertex buffer always starts from the vertices at rest: a frame drawn again gives the same
// positions, a second deforming shader of the frame its own offsets, a plain shader or a still
// wave the quad at rest, and the wave of the frame replaces a deformation.
TEST_F(PertRRPipeline, TheFixedDrawDeformsTheVerticesAtRestEveryTime)
{
    const int right =
        LoadShader("Right", "BeginVertexDef(); DefFunc(SHADER_COMPONENT_X, 0.25); EndVertexDef(); "
                            "BeginStage(); Texture('env.tga'); EndStage();");
    const int down =
        LoadShader("Down", "BeginVertexDef(); DefFunc(SHADER_COMPONENT_Y, -0.125); EndVertexDef(); "
                           "BeginStage(); Texture('env.tga'); EndStage();");
    const int plain = LoadShader("Plain", "BeginStage(); Texture('env.tga'); EndStage();");
    ASSERT_TRUE(right >= 0 && down >= 0 && plain >= 0);
    const tPertRRVertex* rest = m_quad->GetRestVertices();
    // Each vertex moved by (dx, dy) from its place at rest, read back from the device buffer.
    auto expectMoved = [&](float dx, float dy)
    {
        const std::vector<tPertRRVertex> held = BufferVertices(*m_quad);
        ASSERT_EQ(held.size(), size_t(m_quad->GetNumVertices()));
        for (size_t i = 0; i < held.size(); ++i)
        {
            EXPECT_FLOAT_EQ(held[i].position.x, rest[i].position.x + dx) << i;
            EXPECT_FLOAT_EQ(held[i].position.y, rest[i].position.y + dy) << i;
            EXPECT_FLOAT_EQ(held[i].position.z, rest[i].position.z) << i;
        }
    };
    auto frame = [&](std::initializer_list<int> shaders)
    {
        EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
        Render()->SetView(i4x4);
        Render()->SetProj(i4x4);
        for (int shader : shaders)
            DrawSurface(*m_quad, shader);
        EndFrameAndRead();
    };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        frame({right});
        expectMoved(0.25f, 0);
    }
    frame({right, down});
    expectMoved(0, -0.125f);
    frame({plain});
    expectMoved(0, 0);
    frame({right, m_water}); // zero amplitudes: the wave stands still
    expectMoved(0, 0);

    SetConstant(PertRRI::POS_AMP, 0.2f);
    shaderManager->SetAnimateTime(0.5f);
    frame({right, m_water});
    EXPECT_NE(m_quad->GetAnimationStamp(), cRSDPertRRDX::FRAME_NONE);
    const std::vector<tPertRRVertex> held = BufferVertices(*m_quad);
    ASSERT_EQ(held.size(), size_t(m_quad->GetNumVertices()));
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i].position.z, m_quad->GetAnimatedVertices()[i].position.z) << i;
    for (int shader : {right, down, plain})
        shaderManager->DeleteShader(shader);
}

// The drawn quad moves by the wave: pushed along -z by the amplitude (depth only), so with a
// perspective-free view the cover stays and a draw after a reset shows the same pixels.
TEST_F(PertRRPipeline, DrawsTheSamePixelsAfterADeviceReset)
{
    BaseOnly();
    SetConstant(PertRRI::P0_COLOR_A + 2, 0.5f);
    const std::vector<uint32_t> before = WaterFrame();
    ResetDeviceData();
    EXPECT_EQ(WaterFrame(), before);
}

TEST_F(PertRRPipeline, HostileScriptStatesDrawSafely)
{
    test::LogCapture log;
    for (unsigned value : {17u, 0xFFFFFFFFu, 255u})
    {
        for (int state = 0; state < Script().GetNumStates(); ++state)
            SetState(state, value);
        const float values[] = {std::nanf(""), -1e30f, 1e30f};
        for (int parameter = 0; parameter < Script().GetNumFunctions(); ++parameter)
            SetConstant(parameter, values[size_t(parameter) % 3]);
        WaterFrame();
    }
    SUCCEED();
}
// --- refraction, on a device whose back buffer keeps alpha ---

class PertRRRefraction : public PertRRPipeline
{
protected:
    void SetUp() override
    {
        m_bAlpha = true;
        PertRRPipeline::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        LoadScene();
        // Flat: (128, 128, 255); tilted: red 255 turns the lookup by c6's first column.
        test::WriteWholeFile(dir.File("flat.tga"), test::EncodeTga({0xFF8080FFu}, 1, 1, {2, 32, 0x28}));
        test::WriteWholeFile(dir.File("tilt.tga"), test::EncodeTga({0xFFFF80FFu}, 1, 1, {2, 32, 0x28}));
    }
    void UseMap(const char* map)
    {
        if (m_refracting >= 0) ReleaseShader(m_refracting);
        m_refracting =
            LoadShader(std::string("Refracting") + (map[0] == 'f' ? "Flat" : "Tilt"),
                       std::string("BeginPipeline('PertRR'); BeginStage(); Texture('") + map +
                           "'); EndStage(); BeginStage(); Texture('env.tga'); EndStage(); EndPipeline();");
        ASSERT_GE(m_refracting, 0);
        m_shader = m_refracting;
        SetState(PertRRI::REFRACT, 1);
        SetState(PertRRI::PASS1_SRC_BLEND, SHADER_ZERO); // the environment pass adds nothing
        SetState(PertRRI::PASS1_DST_BLEND, SHADER_ONE);
        SetConstant(PertRRI::POS_AMP, 0);
        SetConstant(PertRRI::NOR_AMP, 0);
        SetConstant(PertRRI::P0_BUMP00, 0.1f);
        SetConstant(PertRRI::P0_BUMP00 + 3, 0.0f);
    }
    // Opens a frame over the scene, ready for water in clip space.
    void BeginSceneFrame()
    {
        EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
        DrawScene();
        Render()->SetView(i4x4);
        Render()->SetProj(i4x4);
    }
    // The scene, then the world's two draws of the water list: mask (flag 1) and real (flag 0).
    std::vector<uint32_t> RefractedFrame(bool mask = true)
    {
        BeginSceneFrame();
        if (mask)
        {
            SetMaskPassFlag(*render, 1);
            DrawWater();
            SetMaskPassFlag(*render, 0);
        }
        DrawWater();
        return EndFrameAndRead();
    }
};

TEST_F(PertRRRefraction, AFlatMapShowsTheSceneAtEachPixelsOwnPosition)
{
    UseMap("flat.tga");
    ASSERT_TRUE(Pipeline().HasRefractionTargets());
    const int copies = Pipeline().GetScreenCopies();
    const std::vector<uint32_t> pixels = RefractedFrame();
    EXPECT_EQ(Pipeline().GetLastVariant(), ePertRRVariant::REFRACTION);
    EXPECT_EQ(Pipeline().GetScreenCopies(), copies + 1);
    for (int x : {20, 32, 44})
        for (int y : {20, 32, 44})
        {
            EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, x, y), 16), x * 4, 6) << x << "," << y;
            EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, x, y), 8), y * 4, 6) << x << "," << y;
        }
}

TEST_F(PertRRRefraction, ATiltedMapShiftsTheLookupByThePerturbationMatrix)
{
    UseMap("tilt.tga");
    const std::vector<uint32_t> pixels = RefractedFrame();
    // u moves by c6.x x (2 x 1 - 1) = 0.1 of the texture: 6.4 pixels, 25.6 in red.
    for (int x : {20, 32})
        EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, x, 32), 16), x * 4 + 25.6f, 7) << x;
}

TEST_F(PertRRRefraction, TheMaskPassWritesOnlyAlphaAndTheCopyIsSharedByTheSurfacesThatFollow)
{
    UseMap("flat.tga");
    const int copies = Pipeline().GetScreenCopies();
    BeginSceneFrame();
    SetMaskPassFlag(*render, 1);
    DrawWater();
    SetMaskPassFlag(*render, 0);
    DrawWater();
    DrawWater();
    Render()->EndFrame();
    Render()->Flip();
    EXPECT_EQ(Pipeline().GetScreenCopies(), copies + 1) << "one copy for the surfaces after one mask pass";
    // A frame without a mask pass copies once too, rather than refract the last frame's copy.
    RefractedFrame(false);
    EXPECT_EQ(Pipeline().GetScreenCopies(), copies + 2);
}
// The world draws nearer things before the water: where one covers the water the mask pass fails
// the depth test and leaves alpha 255, so a water pixel whose perturbed lookup lands on it fails
// the alpha test and keeps the scene under it instead of pulling the nearer quad in.
TEST_F(PertRRRefraction, AQuadInFrontOfTheWaterIsNotPulledIn)
{
    m_shader = m_water; // the nearer quad: a blue base draw that writes depth
    BaseOnly();
    SetState(PertRRI::PASS0_ZWRITE, 1);
    SetState(PertRRI::PASS0_ZTEST, 1);
    SetConstant(PertRRI::P0_SCALE_U, 0);
    SetConstant(PertRRI::P0_SCALE_U + 2, 1.0f / 16); // the white texel's centre
    const float blue[4] = {1, 0, 0, 1};
    for (int channel = 0; channel < 4; ++channel)
        SetConstant(PertRRI::P0_COLOR_A + channel, blue[channel]);
    // Pixels 32 to 39 across, 24 to 39 down; depth 0.25, before the water's 0.5.
    test::tMeshSource nearer = PertRRWaterQuad("Nearer");
    nearer.positions = {{0, -0.25f, 0.25f}, {0, 0.25f, 0.25f}, {0.25f, -0.25f, 0.25f}, {0.25f, 0.25f, 0.25f}};
    cRSDPertRRDX* quad = MakeSurface(nearer);
    ASSERT_NE(quad, nullptr);
    UseMap("tilt.tga"); // lookups 6.4 pixels to the right

    BeginSceneFrame();
    DrawSurface(*quad, m_water);
    SetMaskPassFlag(*render, 1);
    DrawWater();
    SetMaskPassFlag(*render, 0);
    DrawWater();
    const std::vector<uint32_t> pixels = EndFrameAndRead();
    m_streams.DeleteStreamData(quad);

    EXPECT_EQ(PertRRAt(pixels, 36, 32) & 0xFFFFFFu, 0x0000FFu) << "the nearer quad";
    for (int x : {28, 30}) // lookups at 34.4 and 36.4 land on the nearer quad: the scene stays
    {
        EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, x, 32), 16), x * 4, 6) << x;
        EXPECT_EQ(PertRRChannel(PertRRAt(pixels, x, 32), 0), 0) << x;
    }
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 20, 32), 16), 20 * 4 + 25.6f, 7) << "refracted beside it";
    EXPECT_NEAR(PertRRChannel(PertRRAt(pixels, 44, 32), 16), 44 * 4, 6) << "lookup outside the water";
}
} // namespace
