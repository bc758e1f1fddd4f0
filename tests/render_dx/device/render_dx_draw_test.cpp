// Drawing through cRenderDX with shaders loaded from scripts: sprites of the dynamic batch and
// managed buffers, with pixels read back and the state cache compared with the device.
#include "render_dx/render_dx_fixture.h"

#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "render/dx/dx_state_cache.h"
#include "render/dx/render_buffer_dx.h"
#include "render/dx/shader_pass_dx.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"

#include <cstring>
#include <filesystem>

namespace
{
using namespace platform;

// The scripts the tests load by function name. The last three MaterialDiffuse arguments are red,
// green and blue: Constant's (1, 0, 1, 0) reads back as 0xFF00FF00. Wavy gives two functions for Y
// and joins them with an add, which gives the shader a vertex deformation. AddPass is a helper
// called with a colour, so the three passes of ThreeAdds add a quarter of one channel each.
const char* const kDrawShaders =
    "function VertexColour() BeginShader(); BeginStage(); ColorGen(SHADER_VERTEX_COLOR); "
    "EndStage(); EndShader(); end\n"
    "function Constant() BeginShader(); BeginStage(); MaterialDiffuse(1, 0, 1, 0); "
    "ColorGen(SHADER_CUSTOM); EndStage(); EndShader(); end\n"
    "function Wavy() BeginShader(); BeginStage(); ColorGen(SHADER_VERTEX_COLOR); EndStage(); "
    "BeginVertexDef(); DefFunc(SHADER_COMPONENT_Y, 2); DefFunc(SHADER_COMPONENT_Y, 3); "
    "DefOp(SHADER_COMPONENT_Y, SHADER_ADD); EndVertexDef(); EndShader(); end\n"
    "function Rock() BeginShader(); BeginStage(); Texture('rock.tga'); EndStage(); EndShader(); end\n"
    "function AddPass(r, g, b) BeginPass(); BeginStage(); MaterialDiffuse(1, r, g, b); "
    "ColorGen(SHADER_CUSTOM); EndStage(); BeginBlend(SHADER_BLEND); SrcBlend(SHADER_ONE); "
    "DestBlend(SHADER_ONE); EndBlend(); EndPass(); end\n"
    "function ThreeAdds() BeginShader(); AddPass(0.25, 0, 0); AddPass(0, 0.25, 0); AddPass(0, 0, 0.25); "
    "EndShader(); end\n";

// Three different channel values, so swapped channels would show up in the pixel.
constexpr uint32_t kRock = 0xFF3366CCu;

// A typical test loads a shader by name, draws with it between BeginFrame and EndFrame, reads
// pixels back and then checks that the state cache agrees with the device, since a cache gone
// wrong would make later draws skip states they need.
class RenderDXDrawTest : public test::RenderDXFilesTest
{
protected:
    void SetUp() override
    {
        RenderDXFilesTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(shaderManager->ExecuteBuffer(kDrawShaders), 1);
    }

    // Called after drawing, so a state the renderer changed without telling the cache would show.
    // Entries still unknown are passed over, because the device has a value for them and the cache
    // does not.
    void ExpectCacheEqualsDevice()
    {
        for (int index = 0; index < DXRS_COUNT; ++index)
        {
            if (g_DXRenderState[index].value == DX_STATE_UNKNOWN) continue;
            DWORD value = 0;
            cRenderDX::m_d3dd->GetRenderState(g_DXRenderState[index].type, &value);
            EXPECT_EQ(value, g_DXRenderState[index].value) << "render state " << index;
        }
        for (int stage = 0; stage < g_nDXNumStages; ++stage)
            for (int entry = 0; entry < DXTSS_COUNT; ++entry)
            {
                if (g_pDXRenderStageState[stage][entry].value == DX_STATE_UNKNOWN) continue;
                DWORD value = 0;
                cRenderDX::m_d3dd->GetTextureStageState(DWORD(stage),
                                                        g_pDXRenderStageState[stage][entry].type, &value);
                EXPECT_EQ(value, g_pDXRenderStageState[stage][entry].value) << stage << ", " << entry;
            }
        DWORD shader = 0;
        cRenderDX::m_d3dd->GetVertexShader(&shader);
        if (g_nDXVertexShader != -1)
        {
            EXPECT_EQ(shader, DWORD(g_nDXVertexShader));
        }
    }
};

TEST_F(RenderDXDrawTest, ASpriteOfVertexColourIsDrawnWhereItLies)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("VertexColour");
    ASSERT_GE(shader, 0);
    ASSERT_EQ(dx->BeginFrame(0xFF000000u), 1);
    // In pixels: left 16, top 8, right 48, bottom 40. The samples below lie inside at column 30,
    // row 20, above at row 4 and to the right at column 52.
    dx->DrawSprite(tRenderRect<float>{16.0f, 8.0f, 48.0f, 40.0f}, tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f},
                   shader, 0xFFFF8000u);
    dx->EndFrame();
    // The sprite goes into the dynamic batch first; a single flush in the frame sends it to the
    // device.
    EXPECT_EQ(cRender::GetFlushesCount(), 1);
    const std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
    EXPECT_EQ(pixels[size_t(20) * test::kWindowSize + 30], 0xFFFF8000u);
    EXPECT_EQ(pixels[size_t(4) * test::kWindowSize + 30], 0xFF000000u) << "above the sprite";
    EXPECT_EQ(pixels[size_t(20) * test::kWindowSize + 52], 0xFF000000u) << "right of the sprite";
    // The rule is triangles x (passes + 1), here 2 x (1 + 1) = 4. The other counts in these tests
    // follow it too.
    EXPECT_EQ(cRender::GetSystemTriangleCount(), 4) << "two triangles, counted once more than the passes";
    ExpectCacheEqualsDevice();
    shaderManager->DeleteShader(shader);
}

TEST_F(RenderDXDrawTest, ACustomColourGeneratorDrawsTheTextureFactor)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("Constant");
    ASSERT_GE(shader, 0);
    auto* pass = static_cast<cShaderPassDX*>(shaderManager->GetShader(shader)->GetPass(0));
    ASSERT_NE(pass->GetStageStates(), nullptr);
    // A custom colour is not in the vertices; the stage takes it from the device's texture factor,
    // so the sprite's white vertex colour must not appear.
    EXPECT_EQ(pass->GetStageStates()[0].colorArg2, DWORD(D3DTA_TFACTOR));
    ASSERT_EQ(dx->BeginFrame(0xFF000000u), 1);
    dx->DrawSprite(tRenderRect<float>{0.0f, 0.0f, 64.0f, 64.0f}, tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f},
                   shader, 0xFFFFFFFFu);
    dx->EndFrame();
    const std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
    EXPECT_EQ(pixels[size_t(32) * test::kWindowSize + 32], 0xFF00FF00u);
    ExpectCacheEqualsDevice();
    shaderManager->DeleteShader(shader);
}

TEST_F(RenderDXDrawTest, AManagedBufferIsDrawnThroughItsShader)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("VertexColour");
    // A quad over the whole viewport in clip space: identity view, projection and world.
    tVXColor vertices[4] = {{{-1.0f, 1.0f, 0.5f}, 0xFF0000FFu, 0.0f, 0.0f},
                            {{1.0f, 1.0f, 0.5f}, 0xFF0000FFu, 1.0f, 0.0f},
                            {{-1.0f, -1.0f, 0.5f}, 0xFF0000FFu, 0.0f, 1.0f},
                            {{1.0f, -1.0f, 0.5f}, 0xFF0000FFu, 1.0f, 1.0f}};
    // Both triangles, 0-1-2 and 1-3-2, run clockwise on the screen, so culling treats them alike.
    unsigned short indices[6] = {0, 1, 2, 1, 3, 2};
    const int vb = dx->CreateVertexBuffer(RENDER_VERTEX_COLOR, vertices, 4);
    const int ib = dx->CreateIndexBuffer(indices, 6);
    m_device.Render()->SetView(i4x4);
    m_device.Render()->SetProj(i4x4);
    ASSERT_EQ(dx->BeginFrame(0xFF000000u), 1);
    dx->DrawBuffer(vb, ib, i4x4, shader);
    dx->EndFrame();
    // Managed buffers are counted apart from the dynamic batch: two triangles, one pass, again 2 x
    // (1 + 1).
    EXPECT_EQ(cRender::GetTnlTriangleCount(), 4);
    for (uint32_t pixel : m_device.ReadBackBuffer())
        ASSERT_EQ(pixel, 0xFF0000FFu);
    ExpectCacheEqualsDevice();
    shaderManager->DeleteShader(shader);
}
TEST_F(RenderDXDrawTest, WireframeOverlayEndsSolid)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("VertexColour");
    cRender::SetWireShader(shader);
    // The flag and the wire shader are static, so both are put back right after the frame; left
    // on, they would change the counts of later tests.
    cRender::m_bShowTris = 1;
    ASSERT_EQ(dx->BeginFrame(0xFF000000u), 1);
    dx->DrawSprite(tRenderRect<float>{0.0f, 0.0f, 8.0f, 8.0f}, tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f},
                   shader, 0xFFFFFFFFu);
    dx->EndFrame();
    cRender::m_bShowTris = 0;
    cRender::SetWireShader(-1);
    EXPECT_EQ(cRender::GetSystemTriangleCount(), 8) << "the overlay draws the triangles again";
    DWORD fill = 0;
    // The overlay draws in wireframe; if that fill mode stayed on, the next frame would draw
    // outlines. The device is asked directly, so a wrong cache cannot hide it.
    cRenderDX::m_d3dd->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_EQ(fill, DWORD(D3DFILL_SOLID));
    ExpectCacheEqualsDevice();
    shaderManager->DeleteShader(shader);
}

TEST_F(RenderDXDrawTest, ADeformedBufferIsRebuiltOncePerFrameAndParameter)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("Wavy");
    ASSERT_GE(shader, 0);
    cShader* wavy = shaderManager->GetShader(shader);
    ASSERT_NE(wavy->GetVertexDeformation(), nullptr);
    tVXMesh vertices[3] = {{{0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
                           {{1.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, 1.0f, 0.0f},
                           {{0.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, 0.0f, 1.0f}};
    unsigned short indices[3] = {0, 1, 2};
    const int vb = dx->CreateVertexBuffer(RENDER_VERTEX_MESH, vertices, 3);
    const int ib = dx->CreateIndexBuffer(indices, 3);
    auto* buffer = static_cast<cRenderBufferDX*>(dx->GetBuffer(vb));
    dx->DrawBuffer(vb, ib, i4x4, shader);
    // The buffer remembers the frame and parameter of its last rebuild, and a draw with the same
    // pair reuses the contents. No frame is begun or ended between the draws here, so only the
    // parameter changes.
    EXPECT_EQ(buffer->GetLastDeformFrame(), int(dx->GetCurrentFrame()));
    // Marked inside the buffer: a second draw of the same frame and parameter leaves it.
    void* data = nullptr;
    // Four bytes are the first vertex's x. Wavy deforms only y, so x shows purely whether the
    // buffer was written again: 99 stays if it was not, the source's 0 returns if it was.
    ASSERT_EQ(buffer->Lock(&data, 0, 4), 1);
    static_cast<float*>(data)[0] = 99.0f;
    buffer->Unlock();
    dx->DrawBuffer(vb, ib, i4x4, shader);
    ASSERT_EQ(buffer->Lock(&data, 0, 4), 1);
    EXPECT_EQ(static_cast<float*>(data)[0], 99.0f);
    buffer->Unlock();
    // A new parameter makes the remembered pair differ, so the next draw rebuilds within the same
    // frame.
    wavy->SetParam(0.5f);
    dx->DrawBuffer(vb, ib, i4x4, shader);
    ASSERT_EQ(buffer->Lock(&data, 0, 4), 1);
    EXPECT_EQ(static_cast<float*>(data)[0], 0.0f) << "rebuilt from the source for the new parameter";
    buffer->Unlock();
    EXPECT_EQ(buffer->GetLastDeformParam(), 0.5f);
    shaderManager->DeleteShader(shader);
}

// Colour-layout vertices have no normals: a deforming shader leaves their buffer as it was
// filled, writing nothing past its vertices.
TEST_F(RenderDXDrawTest, ADeformingShaderLeavesBuffersWithoutNormalsAlone)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("Wavy");
    ASSERT_GE(shader, 0);
    shaderManager->GetShader(shader)->SetParam(0.5f);
    tVXColor vertices[3] = {{{0.0f, 0.0f, 0.5f}, 0xFFFF0000u, 0.0f, 0.0f},
                            {{1.0f, 0.0f, 0.5f}, 0xFF00FF00u, 1.0f, 0.0f},
                            {{0.0f, 1.0f, 0.5f}, 0xFF0000FFu, 0.0f, 1.0f}};
    const int vb = dx->CreateVertexBuffer(RENDER_VERTEX_COLOR, vertices, 3);
    auto* buffer = static_cast<cRenderBufferDX*>(dx->GetBuffer(vb));
    dx->DrawBuffer(vb, -1, i4x4, shader, 1, RENDER_PRIMITIVE_TRILIST);
    // Still -1 after a draw with a deforming shader, so no rebuild was recorded.
    EXPECT_EQ(buffer->GetLastDeformFrame(), -1);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(&data, 0, sizeof vertices), 1);
    EXPECT_EQ(std::memcmp(data, vertices, sizeof vertices), 0);
    buffer->Unlock();
    shaderManager->DeleteShader(shader);
}

// The stage's current texture is a manager index: a shader whose texture is not the manager's
// first must still draw its own texels.
TEST_F(RenderDXDrawTest, ATextureLaterInTheManagerIsDrawnByItsShader)
{
    cRenderDX* dx = m_device.Render();
    // The two textures have different plain colours: if the stage used index 0 by mistake, the
    // sprite would come out in 0xFF00FF00 and not in kRock.
    test::WriteWholeFile(dir.File("first.tga"),
                         test::EncodeTga(std::vector<unsigned>(16, 0xFF00FF00u), 4, 4, {2, 32, 0x20}));
    test::WriteWholeFile(dir.File("rock.tga"),
                         test::EncodeTga(std::vector<unsigned>(16, kRock), 4, 4, {2, 32, 0x20}));
    Mount(dir.Path());
    const int first = textureManager->LoadTexture("first.tga");
    // Takes index 0 so that rock.tga gets a later one when the shader loads it.
    ASSERT_EQ(first, 0);
    const int shader = shaderManager->LoadShader("Rock");
    ASSERT_GE(shader, 0);
    ASSERT_EQ(dx->BeginFrame(0xFF000000u), 1);
    dx->DrawSprite(tRenderRect<float>{8.0f, 8.0f, 56.0f, 56.0f}, tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f},
                   shader, 0xFFFFFFFFu);
    dx->EndFrame();
    EXPECT_EQ(m_device.ReadBackBuffer()[size_t(32) * test::kWindowSize + 32], kRock);
    shaderManager->DeleteShader(shader);
    textureManager->DeleteTexture(first);
}

TEST_F(RenderDXDrawTest, ATexturedShaderSurvivesSuspendWithItsHandleAndPixels)
{
    cRenderDX* dx = m_device.Render();
    test::WriteWholeFile(dir.File("rock.tga"),
                         test::EncodeTga(std::vector<unsigned>(16, kRock), 4, 4, {2, 32, 0x20}));
    Mount(dir.Path());
    const int shader = shaderManager->LoadShader("Rock");
    ASSERT_GE(shader, 0);
    auto drawFrame = [&]
    {
        EXPECT_EQ(dx->BeginFrame(0xFF000000u), 1);
        dx->DrawSprite(tRenderRect<float>{8.0f, 8.0f, 56.0f, 56.0f},
                       tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f}, shader, 0xFFFFFFFFu);
        dx->EndFrame();
        return m_device.ReadBackBuffer();
    };
    const std::vector<uint32_t> before = drawFrame();
    EXPECT_EQ(before[size_t(32) * test::kWindowSize + 32], kRock)
        << "the texel itself: SELECTARG1 of TEXTURE";
    EXPECT_EQ(before[size_t(2) * test::kWindowSize + 2], 0xFF000000u);

    // Read before the suspend, because the manager holds no textures afterwards; the count must
    // come out the same again once the shader has been restored.
    const int textureRefs = textureManager->GetTexture(0)->GetRef();
    ASSERT_EQ(dx->RenderSuspend(), 1);
    EXPECT_EQ(shaderManager->GetShader(shader), nullptr) << "shaders go with the device";
    EXPECT_EQ(textureManager->GetTexturesCount(), 0);
    dx->RenderRestore();
    ASSERT_NE(cRenderDX::m_d3dd, nullptr);
    // A handle held by the caller has to stay good across the loss of the device: the shader comes
    // back under the same index, with a single reference as after one LoadShader.
    EXPECT_EQ(shaderManager->GetShaderIndex("Rock"), shader);
    ASSERT_NE(shaderManager->GetShader(shader), nullptr);
    EXPECT_EQ(shaderManager->GetShader(shader)->GetRef(), 1);
    ASSERT_EQ(textureManager->GetTexturesCount(), 1) << "the shader brings its texture back";
    EXPECT_EQ(textureManager->GetTexture(0)->GetRef(), textureRefs);
    EXPECT_EQ(drawFrame(), before);
    ExpectCacheEqualsDevice();
    shaderManager->DeleteShader(shader);
}

TEST_F(RenderDXDrawTest, ASkinnedMeshBlendsItsTwoWorldsByWeight)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("Constant");
    ASSERT_GE(shader, 0);
    // A quad over the middle half of clip space; weight 1 follows world 0, weight 0 world 1.
    auto quad = [](float weight)
    {
        // The four corners share one weight, so the quad moves as a whole and does not stretch
        // between the two worlds.
        std::vector<tVXBMesh> v(4);
        const float corners[4][2] = {{-0.5f, 1.0f}, {0.5f, 1.0f}, {-0.5f, -1.0f}, {0.5f, -1.0f}};
        for (int i = 0; i < 4; ++i)
            v[i] = {{corners[i][0], corners[i][1], 0.5f}, weight, {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f};
        return v;
    };
    unsigned short indices[6] = {0, 1, 2, 1, 3, 2};
    m4x4 left = i4x4, right = i4x4;
    // Row 3 holds the translation. The quad spans x -0.5 to 0.5, so world 0 moves it to -1 to 0,
    // columns 0 to 31, and world 1 to 0 to 1, columns 32 to 63. Columns 8 and 56 lie well inside
    // the two halves.
    left.m[3][0] = -0.5f;
    right.m[3][0] = 0.5f;
    m_device.Render()->SetView(i4x4);
    m_device.Render()->SetProj(i4x4);
    for (const float weight : {1.0f, 0.0f})
    {
        SCOPED_TRACE(weight);
        std::vector<tVXBMesh> vertices = quad(weight);
        ASSERT_EQ(dx->BeginFrame(0xFF000000u), 1);
        dx->DrawMesh(vertices.data(), 4, indices, 6, 2, left, right, shader, RENDER_PRIMITIVE_TRILIST);
        dx->EndFrame();
        // 1 means one weight per vertex; Direct3D gives the second matrix the rest, 1 minus the
        // weight. Weight 1 is thus all world 0 and weight 0 all world 1.
        EXPECT_EQ(g_DXRenderState[DXRS_VERTEXBLEND].value, 1u);
        const std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
        const uint32_t inLeft = pixels[size_t(32) * test::kWindowSize + 8];
        const uint32_t inRight = pixels[size_t(32) * test::kWindowSize + 56];
        EXPECT_EQ(inLeft, weight == 1.0f ? 0xFF00FF00u : 0xFF000000u);
        EXPECT_EQ(inRight, weight == 1.0f ? 0xFF000000u : 0xFF00FF00u);
        ExpectCacheEqualsDevice();
    }
    shaderManager->DeleteShader(shader);
}

TEST_F(RenderDXDrawTest, NormalsAreWhiteLinesFromTheWorldPositions)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("Constant");
    const int wire = shaderManager->LoadShader("VertexColour");
    cRender::SetWireShader(wire);
    cRender::m_bShowNormals = 1;
    m_device.Render()->SetView(i4x4);
    m_device.Render()->SetProj(i4x4);
    // On the centre line of pixel row 31; the normals point right by 0.8 of clip space.
    const float y = 1.0f / 64.0f;
    // The normals are deliberately not of unit length: the line is as long as the normal given, so
    // 0.8 here sets where it must end.
    tVXMesh vertices[3] = {{{-0.6f, y, 0.5f}, {0.8f, 0.0f, 0.0f}, 0.0f, 0.0f},
                           {{-0.6f, 0.6f, 0.5f}, {0.8f, 0.0f, 0.0f}, 0.0f, 0.0f},
                           {{-0.9f, y, 0.5f}, {0.8f, 0.0f, 0.0f}, 0.0f, 0.0f}};
    unsigned short indices[3] = {0, 2, 1};
    m4x4 world = i4x4;
    // Moves x by 0.1, so that lines drawn from the source positions can be told apart. The first
    // vertex goes from -0.6 to -0.5.
    world.m[3][0] = 0.1f;
    ASSERT_EQ(dx->BeginFrame(0xFF000000u), 1);
    dx->DrawMesh(vertices, 3, indices, 3, 1, world, shader, RENDER_VERTEX_MESH, RENDER_PRIMITIVE_TRILIST);
    dx->EndFrame();
    cRender::m_bShowNormals = 0;
    cRender::SetWireShader(-1);
    // One triangle in one pass counts 2; the three normal lines are counted twice as well, 3 x 2 =
    // 6, together 8.
    EXPECT_EQ(cRender::GetSystemTriangleCount(), 2 + 3 * 2) << "the mesh, then one line per vertex";
    const std::vector<uint32_t> pixels = m_device.ReadBackBuffer();
    const size_t row = size_t(31) * test::kWindowSize;
    // The first vertex's line runs from x = -0.5 to 0.3 in clip space: columns 16 to 41.
    EXPECT_EQ(pixels[row + 24], 0xFFFFFFFFu);
    // Unmoved, the first line would end at x = 0.2, which is column 38, so white at column 40
    // needs the world matrix.
    EXPECT_EQ(pixels[row + 40], 0xFFFFFFFFu) << "drawn from the moved position";
    EXPECT_EQ(pixels[row + 46], 0xFF000000u) << "past the end of the normal";
    // At row 20 the moved triangle covers about columns 12 to 16. No normal line runs along this
    // row, so the mesh's own green shows.
    EXPECT_EQ(pixels[size_t(20) * test::kWindowSize + 14], 0xFF00FF00u) << "inside the mesh";
    ExpectCacheEqualsDevice();
    shaderManager->DeleteShader(wire);
    shaderManager->DeleteShader(shader);
}

TEST_F(RenderDXDrawTest, OnlyThePassesOfTheDrawMaskAddTheirColours)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("ThreeAdds");
    ASSERT_GE(shader, 0);
    cShader* adds = shaderManager->GetShader(shader);
    ASSERT_EQ(adds->GetNumPasses(), 3);
    // 0x5 is binary 101: passes 0 and 2, red and blue, are drawn and pass 1, green, is left out.
    adds->SetDrawPassMask(0x5);
    ASSERT_EQ(dx->BeginFrame(0xFF000000u), 1);
    dx->DrawSprite(tRenderRect<float>{0.0f, 0.0f, 64.0f, 64.0f}, tRenderRect<float>{0.0f, 0.0f, 1.0f, 1.0f},
                   shader, 0xFFFFFFFFu);
    dx->EndFrame();
    // 0.25 of each channel truncates to 0x3F: red and blue passes only.
    EXPECT_EQ(m_device.ReadBackBuffer()[size_t(32) * test::kWindowSize + 32], 0xFF3F003Fu);
    // The masked pass is not counted: two passes drawn plus one, times two triangles.
    EXPECT_EQ(cRender::GetSystemTriangleCount(), 3 * 2);
    ExpectCacheEqualsDevice();
    shaderManager->DeleteShader(shader);
}

TEST_F(RenderDXDrawTest, BatchNormalsAreDrawnForTrianglesButNotForLines)
{
    cRenderDX* dx = m_device.Render();
    const int shader = shaderManager->LoadShader("Constant");
    // The test keeps no copy of this handle, so its end has to ask for it with GetWireShader
    // before setting -1.
    cRender::SetWireShader(shaderManager->LoadShader("VertexColour"));
    cRender::m_bShowNormals = 1;
    tVXMesh vertices[3] = {{{0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
                           {{1.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, 1.0f, 0.0f},
                           {{0.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, 0.0f, 1.0f}};
    unsigned short indices[3] = {0, 1, 2};
    // The expected counts: one triangle gives 2 for itself and 3 lines x 2 for its normals, 8 in
    // all. One line gives 1 x (1 + 1) = 2, with nothing added for normals although the flag is on.
    struct tCase
    {
        _tRenderPrimitive primitive;
        int indexCount;
        int primitives;
        int triangles;
    } cases[] = {
        {RENDER_PRIMITIVE_TRILIST, 3, 1, 2 + 3 * 2},
        {RENDER_PRIMITIVE_LINELIST, 2, 1, 2},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.primitive);
        // Without this the second case would read the sum of both cases, 10 in place of 2.
        dx->Flip(); // clears the statistics
        dx->SetShader(shader);
        dx->PushDynamicElements(vertices, 3, indices, c.indexCount, RENDER_VERTEX_MESH, c.primitive,
                                c.primitives, 0);
        dx->Flush();
        EXPECT_EQ(cRender::GetSystemTriangleCount(), c.triangles);
    }
    cRender::m_bShowNormals = 0;
    shaderManager->DeleteShader(cRender::GetWireShader());
    cRender::SetWireShader(-1);
    shaderManager->DeleteShader(shader);
}
} // namespace
