// Blended terrain through a test double of the terrain's flush: each pixel is the sum of mask x
// layer over the layers, twice the colour map (and caustics) as the stage recipes make it, the
// same under every stage count; both fog forms, the height clip and the camera fade follow their
// formulas; batches with nothing to draw, or refused, leave the frame alone.
#include "pipeline_terrain_fixture.h"
#include "render/dx/pipelines/terrain_buffers_dx.h"
#include "render/dx/pipelines/terrain_packing.h"

#include "quorblet/render_camera.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"
#include "support/test_support.h"

#include <epoxy/gl.h>

#include <cmath>
#include <random>

namespace
{
using test::NearColour;
using test::PixelAt;
using test::tRgb;

constexpr int kRow = 32;
constexpr int kColumns[] = {3, 21, 42, 60};
constexpr uint32_t kBlack = 0xFF000000u;

tRgb Scaled(const tRgb& c, const tRgb& by, float factor)
{
    return {c.r * by.r * factor, c.g * by.g * factor, c.b * by.b * factor};
}

tRgb Plus(const tRgb& a, const tRgb& b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

tRgb Mix(const tRgb& a, const tRgb& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

bool AllBlack(const std::vector<uint32_t>& pixels)
{
    for (uint32_t p : pixels)
        if ((p & 0xFFFFFFu) != 0) return false;
    return true;
}

class TerrainPipeline : public test::TerrainPipelineTest
{
protected:
    // Every layer's mask x colour at column x, times twice the colour map.
    static tRgb AllLayers(int x)
    {
        return Scaled(LayerSum(test::ColumnFraction(x), 0, 8), ColourMapColour(), 2.0f);
    }

    // The layer path's passes for the batch, as the estimates give them.
    static int EstimatedPasses(int stages, int normal, int caustic, bool fog)
    {
        const tTerrainPacking packing = ChooseTerrainPacking(stages, normal, caustic, fog);
        return packing.estimate[packing.packing];
    }
};

TEST_F(TerrainPipeline, LayersSumTimesTwiceTheColourMapUnderEveryStageCount)
{
    for (int stages : {2, 3, 4, 8})
    {
        tBlendTerrainBatch batch = Batch();
        batch.stageLimit = stages;
        int passes = 0;
        const std::vector<uint32_t> pixels = Frame(batch, &passes);
        EXPECT_EQ(passes, EstimatedPasses(stages, 8, 0, false)) << stages << " stages";
        for (int x : kColumns)
            EXPECT_TRUE(NearColour(PixelAt(pixels, x, kRow), AllLayers(x), 4))
                << stages << " stages, column " << x;
    }
}

TEST_F(TerrainPipeline, CausticLayersAreModulatedTwiceByTheCaustics)
{
    // Packing 0 (eight stages, three passes), 1 (four) and 2 (two: the caustics in a pass of
    // their own) all give the same image.
    const struct
    {
        int stages, passes;
    } cases[] = {{8, 3}, {4, 6}, {2, 10}};
    for (const auto& c : cases)
    {
        tBlendTerrainBatch batch = Batch();
        batch.stageLimit = c.stages;
        batch.firstCausticLayer = 6;
        batch.causticLayerCount = 2;
        int passes = 0;
        const std::vector<uint32_t> pixels = Frame(batch, &passes);
        EXPECT_EQ(passes, c.passes) << c.stages << " stages";
        EXPECT_EQ(passes, EstimatedPasses(c.stages, 6, 2, false));
        for (int x : kColumns)
        {
            const float f = test::ColumnFraction(x);
            const tRgb caustic = Scaled(LayerSum(f, 6, 8), CausticsColour(), 2.0f);
            const tRgb expected = Scaled(Plus(caustic, LayerSum(f, 0, 6)), ColourMapColour(), 2.0f);
            EXPECT_TRUE(NearColour(PixelAt(pixels, x, kRow), expected, 4))
                << c.stages << " stages, column " << x;
        }
    }
}

// -1 names no caustic layer and no caustics texture: the layers are drawn as normal ones, as
// with the caustics switched off.
TEST_F(TerrainPipeline, MinusOneSlotsMeanNoCaustics)
{
    tBlendTerrainBatch off = Batch();
    off.caustics = 0;
    off.firstCausticLayer = 6;
    off.causticLayerCount = 2;
    const std::vector<uint32_t> reference = Frame(off);
    for (int x : kColumns)
        EXPECT_TRUE(NearColour(PixelAt(reference, x, kRow), AllLayers(x), 4));

    tBlendTerrainBatch noLayer = off;
    noLayer.caustics = 1;
    noLayer.firstCausticLayer = -1;
    EXPECT_EQ(Frame(noLayer), reference);
    tBlendTerrainBatch noTexture = off;
    noTexture.caustics = 1;
    noTexture.causticsTexture = -1;
    EXPECT_EQ(Frame(noTexture), reference);
}

// Device fog in every pass (packing 0, the fog colour added by the first pass only) and the fog
// pass over the ramp (packing 1) both mix the terrain towards the fog colour by the depth.
TEST_F(TerrainPipeline, BothFogFormsMixTowardsTheFogColourByDepth)
{
    const tRgb fog{0.0f, 0.0f, 1.0f};
    Render()->EnableFog(0xFF0000FFu, 0.0f, 1.0f);
    const float amount = (kDepth - 0.0f) / (1.0f - 0.0f);
    for (int stages : {8, 2})
    {
        tBlendTerrainBatch batch = Batch();
        batch.stageLimit = stages;
        int passes = 0;
        const std::vector<uint32_t> pixels = Frame(batch, &passes);
        EXPECT_EQ(passes, EstimatedPasses(stages, 8, 0, true)) << stages << " stages";
        for (int x : kColumns)
        {
            const tRgb terrain = AllLayers(x);
            EXPECT_TRUE(NearColour(PixelAt(pixels, x, kRow), Mix(terrain, fog, amount), 5))
                << stages << " stages, column " << x;
        }
    }
    Render()->DisableFog();
}

TEST_F(TerrainPipeline, HeightClipKeepsWhatLiesAboveTheClipHeight)
{
    tBlendTerrainBatch batch = Batch();
    batch.colourMapOnly = 1;
    batch.heightClip = 1;
    batch.clipHeight = 0.25f; // rows above 24 lie higher
    int passes = 0;
    const std::vector<uint32_t> pixels = Frame(batch, &passes);
    EXPECT_EQ(passes, 1);
    for (int y : {2, 20})
        EXPECT_TRUE(NearColour(PixelAt(pixels, 30, y), ColourMapPathColour(), 1)) << y;
    for (int y : {28, 60})
        EXPECT_EQ(PixelAt(pixels, 30, y), kBlack) << y;
}

// The fade mask spans 2r around the camera; its alpha blends the colour map over the frame.
TEST_F(TerrainPipeline, CameraFadeBlendsByTheMaskAroundTheCamera)
{
    tBlendTerrainBatch batch = Batch();
    batch.colourMapOnly = 1;
    batch.cameraFade = 1;
    batch.fadeRadius = 1.0f;
    const std::vector<uint32_t> pixels = Frame(batch);
    for (int x : {4, 24, 32, 40, 60})
    {
        // u = (x - camera x) / 2r + 0.5; the two-texel mask's alpha at u.
        const float u = test::ColumnFraction(x);
        const float alpha = std::clamp(2.0f * u - 0.5f, 0.0f, 1.0f);
        const tRgb c = ColourMapPathColour();
        EXPECT_TRUE(NearColour(PixelAt(pixels, x, kRow), {c.r * alpha, c.g * alpha, c.b * alpha}, 2)) << x;
    }
    batch.cameraFade = 0;
    EXPECT_TRUE(NearColour(PixelAt(Frame(batch), 4, kRow), ColourMapPathColour(), 1)) << "no fade: opaque";
}

TEST_F(TerrainPipeline, BelowTwoStagesOrWithoutLayersNothingIsDrawn)
{
    const struct
    {
        int stageLimit, layerMask, colourMapOnly;
    } cases[] = {{1, 0xFF, 0}, {0, 0xFF, 1}, {8, 0, 0}, {2, 0, 0}};
    for (const auto& c : cases)
    {
        tBlendTerrainBatch batch = Batch();
        batch.stageLimit = c.stageLimit;
        batch.layerMask = c.layerMask;
        batch.colourMapOnly = c.colourMapOnly;
        int passes = -1;
        EXPECT_TRUE(AllBlack(Frame(batch, &passes))) << c.stageLimit << " " << c.layerMask;
        EXPECT_EQ(passes, 0);
    }
}

// Each bad argument alone: one message, nothing drawn.
TEST_F(TerrainPipeline, BadArgumentsAreRefusedWithOneMessage)
{
    const std::pair<const char*, void (*)(tBlendTerrainBatch&)> cases[] = {
        {"vertices", [](tBlendTerrainBatch& b) { b.vertexCount = TERRAIN_MAX_VERTICES + 1; }},
        {"indices", [](tBlendTerrainBatch& b) { b.indexCount = TERRAIN_MAX_INDICES + 3; }},
        {"not a multiple of 3", [](tBlendTerrainBatch& b) { b.indexCount = 5; }},
        {"negative count", [](tBlendTerrainBatch& b) { b.vertexCount = -4; }},
        {"layer past 7", [](tBlendTerrainBatch& b) { b.layerMask = 0x1FF; }},
        {"colour map slot", [](tBlendTerrainBatch& b) { b.colourMapTexture = 22; }},
        {"colour map none", [](tBlendTerrainBatch& b) { b.colourMapTexture = -1; }},
        {"colour-map path slot",
         [](tBlendTerrainBatch& b)
         {
             b.colourMapOnly = 1;
             b.colourMapTexture = 20;
         }},
        {"caustics texture",
         [](tBlendTerrainBatch& b)
         {
             b.firstCausticLayer = 6;
             b.causticLayerCount = 2;
             b.causticsTexture = 22;
         }},
        {"caustic layers past 7",
         [](tBlendTerrainBatch& b)
         {
             b.firstCausticLayer = 6;
             b.causticLayerCount = 3;
         }},
        {"block extent", [](tBlendTerrainBatch& b) { b.blockExtent = 0.0f; }},
        {"fade radius",
         [](tBlendTerrainBatch& b)
         {
             b.colourMapOnly = 1;
             b.cameraFade = 1;
             b.fadeRadius = std::nanf("");
         }},
        {"origin", [](tBlendTerrainBatch& b) { b.origin = nullptr; }},
        {"world", [](tBlendTerrainBatch& b) { b.world = nullptr; }},
        {"script parameters", [](tBlendTerrainBatch& b) { b.scriptParam = nullptr; }},
    };
    for (const auto& [name, spoil] : cases)
    {
        tBlendTerrainBatch batch = Batch();
        spoil(batch);
        test::LogCapture log;
        int passes = -1;
        EXPECT_TRUE(AllBlack(Frame(batch, &passes))) << name;
        EXPECT_EQ(passes, 0) << name;
        const std::string text = log.Text();
        EXPECT_NE(text.find("DrawBlendTerrainDX: batch refused"), std::string::npos) << name;
        EXPECT_EQ(text.find("refused"), text.rfind("refused")) << name << ": one message";
    }

    // A plane value that no int holds, read only with plane selection on.
    const float huge = 3e9f;
    ScriptParam()->SetFunction(3, cShader::m_pFunctionManager->CreateFunction("CONSTANT", &huge, 1));
    tBlendTerrainBatch batch = Batch();
    int passes = -1;
    Frame(batch, &passes);
    EXPECT_GT(passes, 0) << "planes are not read without plane selection";
    batch.planeSelection = 1;
    test::LogCapture log;
    EXPECT_TRUE(AllBlack(Frame(batch, &passes)));
    EXPECT_EQ(passes, 0);
    EXPECT_NE(log.Text().find("projection plane"), std::string::npos) << log.Text();
}

// Random arguments around and beyond the limits: no crash, no GL error, and a call that draws
// nothing leaves the frame black.
TEST_F(TerrainPipeline, HostileArgumentsDrawSafely)
{
    std::mt19937 random(4130);
    const float floats[] = {0.0f, 1.0f, -1.0f, 2.0f, 1e30f, -1e30f, std::nanf(""), INFINITY};
    const auto pick = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    test::LogCapture log;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    for (int round = 0; round < 48; ++round)
    {
        tBlendTerrainBatch b = Batch();
        b.caustics = pick(0, 1);
        b.colourMapOnly = pick(0, 3) == 0;
        b.heightClip = pick(0, 1);
        b.clipHeight = floats[pick(0, 7)];
        b.cameraFade = pick(0, 1);
        b.fadeRadius = floats[pick(0, 7)];
        b.blockExtent = floats[pick(0, 7)];
        b.stageLimit = pick(-2, 10);
        b.planeSelection = pick(0, 1);
        b.layerMask = int(random() % 0x400);
        b.causticsTexture = pick(-2, 24);
        b.colourMapTexture = pick(-3, 24);
        b.firstCausticLayer = pick(-2, 9);
        b.causticLayerCount = pick(-1, 9);
        b.vertexCount = pick(0, 3) ? pick(0, 4) : pick(-10, TERRAIN_MAX_VERTICES + 10);
        b.indexCount = pick(0, 3) ? 6 : pick(-10, TERRAIN_MAX_INDICES + 10);
        if (pick(0, 9) == 0) b.origin = nullptr;
        const float value = floats[pick(0, 7)];
        ScriptParam()->SetFunction(pick(0, 16),
                                   cShader::m_pFunctionManager->CreateFunction("CONSTANT", &value, 1));
        int passes = -1;
        const std::vector<uint32_t> pixels = Frame(b, &passes);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << round;
        if (passes == 0)
        {
            EXPECT_TRUE(AllBlack(pixels)) << round;
        }
    }
    EXPECT_NE(log.Text().find("DrawBlendTerrainDX: batch refused"), std::string::npos);
}

TEST_F(TerrainPipeline, BuffersFollowTheDeviceAndCountOnlyWhatExists)
{
    const int vertexBuffers = Render()->GetVertexBufferCount();
    const int indexBuffers = Render()->GetIndexBufferCount();
    Pipeline().DestroyPlatformData();
    EXPECT_EQ(Render()->GetVertexBufferCount(), vertexBuffers - 1);
    EXPECT_EQ(Render()->GetIndexBufferCount(), indexBuffers - 1);
    {
        test::LogCapture log;
        EXPECT_EQ(LockTerrainVertexBuffer(), nullptr);
        EXPECT_EQ(LockTerrainIndexBuffer(), nullptr);
        EXPECT_EQ(UnlockTerrainVertexBuffer(), 0);
        EXPECT_EQ(UnlockTerrainIndexBuffer(), 0);
        EXPECT_EQ(log.Text(), "") << "a missing buffer locks silently";
        int passes = -1;
        EXPECT_TRUE(AllBlack(Frame(Batch(), &passes)));
        EXPECT_EQ(passes, 0);
    }
    Pipeline().Restore(nullptr);
    Pipeline().Restore(nullptr); // twice: the old pair goes first
    EXPECT_EQ(Render()->GetVertexBufferCount(), vertexBuffers);
    EXPECT_EQ(Render()->GetIndexBufferCount(), indexBuffers);
    int passes = 0;
    Frame(Batch(), &passes);
    EXPECT_GT(passes, 0) << "locking works again after Restore";
}

// The plane mapping at a camera away from the origin: world points land on their (u, v).
TEST_F(TerrainPipeline, PlaneMatricesMapWorldPointsThroughTheCamera)
{
    cRenderCamera camera;
    m4x4 view = i4x4;
    view.m[3][0] = -3.0f;
    view.m[3][2] = -2.0f;
    camera.SetViewMatrix(view);
    Render()->SetCamera(camera);
    const float origin[3] = {1.0f, 2.0f, 3.0f};
    const tVect3 world{5.0f, 4.0f, 9.0f};
    const tVect3 cameraSpace{world.x - 3.0f, world.y, world.z - 2.0f};
    const struct
    {
        int plane;
        float u, v;
    } cases[] = {{0, 0.5f * 6, -0.5f * 2},
                 {1, 0.5f * 4 + 0.25f, 0.5f * 6 + 0.25f},
                 {2, 0.5f * 4, -0.5f * 2},
                 {7, 5.0f, 4.0f}};
    for (const auto& c : cases)
    {
        m4x4 m;
        MakeTerrainPlaneMatrix(m, c.plane, 0.5f, origin, nullptr, 0.25f);
        const tVect3 uv = cameraSpace * m;
        EXPECT_NEAR(uv.x, c.u, 1e-4f) << c.plane;
        EXPECT_NEAR(uv.y, c.v, 1e-4f) << c.plane;
    }
}
} // namespace
