// The blended-terrain tests' device, shader and a test double of the terrain's flush: one quad
// over the whole window written into the terrain buffers, then DrawBlendTerrainDX. The block's
// textures are generated: gradient masks, solid layers, a colour map, the fog ramp, the height
// clip ramp, the camera fade mask and the caustics, in the slots the terrain's shaders use.
#pragma once

#include "pipeline_fixture.h"
#include "render/dx/pipelines/blend_ter_pipe_dx.h"

#include <array>
#include <cstdint>
#include <vector>

namespace test
{
// A channel triple of 0 to 1.
struct tRgb
{
    float r, g, b;
};

class TerrainPipelineTest : public PipelineTest
{
protected:
    // Script texture slots.
    static constexpr int kColourMap = 16;
    static constexpr int kCaustics = 21;
    static constexpr float kBackground = 0.0f;
    // The camera looks along z from x = kCameraX; the quad lies at z = kDepth, spans the window and
    // the block's extent.
    static constexpr float kCameraX = 5.0f;
    static constexpr float kDepth = 0.5f;

    // Mask alphas (left, right) and layer colours of layer j.
    static std::array<int, 2> MaskAlphas(int layer);
    static tRgb LayerColour(int layer);
    static tRgb ColourMapColour();
    static tRgb CausticsColour();
    static tRgb ColourMapPathColour();

    void SetUp() override;
    void TearDown() override;

    // A batch of the quad with every layer bit set, the layer path at stage limit 8.
    tBlendTerrainBatch Batch();
    // One frame with the batch drawn; `passes` receives what the draw returned.
    std::vector<uint32_t> Frame(const tBlendTerrainBatch& batch, int* passes = nullptr);
    // Writes the quad into the terrain buffers (the whole index buffer repeats it).
    bool WriteQuad();
    cBlendTerPipeDX& Pipeline();
    cRenderPipelineScriptParam* ScriptParam();

    // Mask-weighted layer colours at a fraction of the block: the listed layers only.
    static tRgb LayerSum(float fraction, int firstLayer, int endLayer);

    int m_shader = -1;
    float m_origin[3] = {kCameraX - 1.0f, 0.0f, kDepth};
    float m_units[3] = {1.0f, 1.0f, 1.0f};
    m4x4 m_world = i4x4;
};

uint32_t PixelAt(const std::vector<uint32_t>& pixels, int x, int y);
// Each channel within `tolerance` levels of the expected colour (clamped to 0 ... 1).
::testing::AssertionResult NearColour(uint32_t actual, const tRgb& expected, int tolerance);
// The fraction of the block under column x.
float ColumnFraction(int x);
} // namespace test
