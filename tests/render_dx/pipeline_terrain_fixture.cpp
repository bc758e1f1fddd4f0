// The blended-terrain tests' textures, shader and flush.
#include "pipeline_terrain_fixture.h"

#include "render/dx/pipelines/terrain_buffers_dx.h"

#include "quorblet/render_camera.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace test
{
namespace
{
// Rounds to the nearest byte, so 0.5 becomes 128. The alpha is a byte already and is not clamped;
// it has to be within 0 to 255.
unsigned Pack(int alpha, const tRgb& c)
{
    const auto byte = [](float v) { return unsigned(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return unsigned(alpha) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

void WriteTexture(const TempDir& dir, const std::string& name, const std::vector<unsigned>& pixels, int width,
                  int height)
{
    WriteWholeFile(dir.File(name), EncodeTga(pixels, width, height, {2, 32, 0x28}));
}
} // namespace

// Layer 0 rises from 8 to 72 and layer 7 falls from 64 to 16, so neighbouring layers have
// different gradients. Layer 4 is flat at 40.
std::array<int, 2> TerrainPipelineTest::MaskAlphas(int layer)
{
    return {8 * (layer + 1), 72 - 8 * layer};
}

// Differs in every layer, so a missing or doubled layer changes the sum. No channel exceeds 70 /
// 255 for layers 0 to 7, and the masks of all eight add up to at most 352 / 255, so the full sum
// stays below 0.4 and never saturates.
tRgb TerrainPipelineTest::LayerColour(int layer)
{
    return {(10.0f + 8.0f * float(layer)) / 255.0f, (70.0f - 6.0f * float(layer)) / 255.0f,
            (30.0f + 20.0f * float(layer % 3)) / 255.0f};
}

tRgb TerrainPipelineTest::ColourMapColour()
{
    return {160.0f / 255.0f, 128.0f / 255.0f, 96.0f / 255.0f};
}

tRgb TerrainPipelineTest::CausticsColour()
{
    return {192.0f / 255.0f, 96.0f / 255.0f, 128.0f / 255.0f};
}

tRgb TerrainPipelineTest::ColourMapPathColour()
{
    return {64.0f / 255.0f, 192.0f / 255.0f, 128.0f / 255.0f};
}

// Takes the layers from firstLayer up to but not including endLayer; an empty range gives black.
tRgb TerrainPipelineTest::LayerSum(float fraction, int firstLayer, int endLayer)
{
    tRgb sum{0, 0, 0};
    for (int j = firstLayer; j < endLayer; ++j)
    {
        const auto alphas = MaskAlphas(j);
        // Linear between the left and right alpha. At fraction 0.5 each layer's mask is 40 / 255,
        // so the middle of the block cannot tell the masks apart; columns to either side can.
        const float mask = (float(alphas[0]) + float(alphas[1] - alphas[0]) * fraction) / 255.0f;
        const tRgb layer = LayerColour(j);
        sum = {sum.r + mask * layer.r, sum.g + mask * layer.g, sum.b + mask * layer.b};
    }
    return sum;
}

void TerrainPipelineTest::SetUp()
{
    PipelineTest::SetUp();
    if (IsSkipped()) return;
    std::string stages;
    const auto stage = [&](const std::string& name)
    { stages += "BeginStage(); Texture('" + name + "'); EndStage(); "; };
    // Stages are numbered in the order they are appended: mask j takes slot 2j and layer j slot 2j
    // + 1, which fills slots 0 to 15.
    for (int j = 0; j < 8; ++j)
    {
        const auto alphas = MaskAlphas(j);
        WriteTexture(dir, "mask" + std::to_string(j) + ".tga",
                     {Pack(alphas[0], {1, 1, 1}), Pack(alphas[1], {1, 1, 1})}, 2, 1);
        WriteTexture(dir, "layer" + std::to_string(j) + ".tga", {Pack(255, LayerColour(j))}, 1, 1);
        stage("mask" + std::to_string(j) + ".tga");
        stage("layer" + std::to_string(j) + ".tga");
    }
    WriteTexture(dir, "colourmap.tga", {Pack(255, ColourMapColour())}, 1, 1);
    // Fog ramp: alpha 0 at the fog start, 255 at its end.
    WriteTexture(dir, "fogramp.tga", {Pack(0, {1, 1, 1}), Pack(255, {1, 1, 1})}, 2, 1);
    WriteTexture(dir, "pathmap.tga", {Pack(255, ColourMapPathColour())}, 1, 1);
    // Height clip: transparent below the clip height (first row), opaque above.
    WriteTexture(dir, "clipramp.tga", {Pack(0, {1, 1, 1}), Pack(255, {1, 1, 1})}, 1, 2);
    WriteTexture(dir, "fademask.tga", {Pack(0, {1, 1, 1}), Pack(255, {1, 1, 1})}, 2, 1);
    WriteTexture(dir, "caustics.tga", {Pack(255, CausticsColour())}, 1, 1);
    // Continues at slot 16. The order has to agree with kColourMap (16, first) and kCaustics (21,
    // last); moving a name would silently bind another texture to those slots.
    for (const char* name :
         {"colourmap.tga", "fogramp.tga", "pathmap.tga", "clipramp.tga", "fademask.tga", "caustics.tga"})
        stage(name);
    Mount(dir.Path());
    std::string values;
    for (int j = 0; j < 8; ++j)
        values += "SetParam(" + std::to_string(2 * j) + ", 'CONSTANT', 1); ";
    values += "SetParam(16, 'CONSTANT', 1); ";
    m_shader = LoadShader("Terrain", "BeginPipeline('BlendTerPipe'); " + stages + values + "EndPipeline();");
    ASSERT_GE(m_shader, 0);
    // Pipeline() casts without a check and depends on this name having been confirmed.
    ASSERT_STREQ(shaderManager->GetShader(m_shader)->GetRenderPipeline()->GetName(), "BlendTerPipeDX");
    ASSERT_EQ(ScriptParam()->GetNumTextures(), 22);
    // Moves the quad, written around x = 0, to the camera's x of 5.
    m_world.m[3][0] = kCameraX;
}

void TerrainPipelineTest::TearDown()
{
    // The shader goes before the base class tears down the device. The number is still -1 when the
    // set-up was skipped or the load failed.
    if (m_shader >= 0) ReleaseShader(m_shader);
    PipelineTest::TearDown();
}

cBlendTerPipeDX& TerrainPipelineTest::Pipeline()
{
    return static_cast<cBlendTerPipeDX&>(*shaderManager->GetShader(m_shader)->GetRenderPipeline());
}

cRenderPipelineScriptParam* TerrainPipelineTest::ScriptParam()
{
    return shaderManager->GetShader(m_shader)->GetRenderPipelineScriptParam();
}

// The batch points at the fixture's m_world instead of holding a copy, so a change to the matrix
// after this call still reaches the draw, and the batch must not outlive the fixture.
tBlendTerrainBatch TerrainPipelineTest::Batch()
{
    tBlendTerrainBatch batch;
    batch.caustics = 1;
    batch.origin = m_origin;
    batch.unitSizes = m_units;
    // With the origin at x = 4 the block covers 4 to 6, exactly the quad's -1 to 1 after the world
    // matrix, so a column's fraction of the window is its fraction of the block.
    batch.blockExtent = 2.0f;
    batch.stageLimit = 8;
    batch.layerMask = 0xFF;
    batch.causticsTexture = kCaustics;
    batch.colourMapTexture = kColourMap;
    batch.vertexCount = 4;
    batch.indexCount = 6;
    batch.world = &m_world;
    batch.scriptParam = ScriptParam();
    return batch;
}

bool TerrainPipelineTest::WriteQuad()
{
    float* vertices = LockTerrainVertexBuffer();
    uint16_t* indices = LockTerrainIndexBuffer();
    if (vertices)
    {
        // Clockwise on screen: top left, top right, bottom right, bottom left.
        const float quad[] = {-1, 1, kDepth, 1, 1, kDepth, 1, -1, kDepth, -1, -1, kDepth};
        // Repeats the four corners, three floats each, through the whole buffer, so a batch that
        // starts at a later multiple of four vertices finds the same quad.
        for (int v = 0; v < TERRAIN_MAX_VERTICES; ++v)
            std::copy_n(quad + (v % 4) * 3, 3, vertices + v * 3);
    }
    if (indices)
    {
        const uint16_t corners[] = {0, 1, 2, 0, 2, 3};
        // Two triangles repeated, with indices that stay within 0 to 3; a start at a multiple of
        // six draws the full quad.
        for (int i = 0; i < TERRAIN_MAX_INDICES; ++i)
            indices[i] = corners[i % 6];
    }
    const bool unlocked = UnlockTerrainVertexBuffer() && UnlockTerrainIndexBuffer();
    // True only if both buffers could be locked and unlocked.
    return vertices && indices && unlocked;
}

std::vector<uint32_t> TerrainPipelineTest::Frame(const tBlendTerrainBatch& batch, int* passes)
{
    EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
    cRenderCamera camera;
    m4x4 view = i4x4;
    // Cancels the world matrix's shift: corner -1 goes to 4 and back to -1, and with the identity
    // projection the quad fills the window.
    view.m[3][0] = -kCameraX;
    camera.SetViewMatrix(view);
    Render()->SetCamera(camera);
    Render()->SetProj(i4x4);
    WriteQuad(); // fails while the buffers are missing
    // The quad has to be in the buffers before this draw, so it is written anew in each frame and
    // does not depend on what an earlier one left there.
    const int drawn = Pipeline().DrawBatch(batch);
    if (passes) *passes = drawn;
    Render()->EndFrame();
    return m_device.ReadBackBuffer();
}

uint32_t PixelAt(const std::vector<uint32_t>& pixels, int x, int y)
{
    return pixels[size_t(y) * kWindowSize + size_t(x)];
}

::testing::AssertionResult NearColour(uint32_t actual, const tRgb& expected, int tolerance)
{
    const float channels[] = {expected.r, expected.g, expected.b};
    for (int c = 0; c < 3; ++c)
    {
        // Expected values are clamped and rounded to a byte before comparing, so the tolerance
        // counts whole levels.
        const int want = int(std::lround(std::clamp(channels[c], 0.0f, 1.0f) * 255.0f));
        // Shifts of 16, 8 and 0 pick red, green and blue; the alpha byte is not compared.
        const int got = int((actual >> (16 - 8 * c)) & 0xFF);
        if (std::abs(got - want) > tolerance)
            return ::testing::AssertionFailure() << std::hex << actual << std::dec << ": channel " << c
                                                 << " is " << got << ", expected " << want;
    }
    return ::testing::AssertionSuccess();
}

// The device puts pixel centres on whole screen coordinates: column x lies at x / size.
float ColumnFraction(int x)
{
    return float(x) / float(kWindowSize);
}
} // namespace test
