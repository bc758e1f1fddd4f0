// The layered sky's tests: the device, a sky shader over sixteen generated textures, and a test
// double of the level's sky: a dome over the whole window made with CreateMAP (or given cloud
// coordinates), its stream data made through cPipelineInterfaceASky::m_pInstance, the detail cap
// set as the sky's SetMode does, and one draw with the pipeline's two values.
#pragma once

#include "pipeline_fixture.h"

#include "quorblet/render_color.h"

#include <array>
#include <cstdint>
#include <vector>

class cRSDGeometry;

namespace test
{
// Script parameters of the sky.
enum
{
    SKY_STARS_COLOUR,
    SKY_CLOUDS_COLOUR0,
    SKY_CLOUDS_COLOUR1,
    SKY_CLOUDS_COLOUR2,
    SKY_CLOUDS_COLOUR3,
    SKY_STORM_COLOUR,
    SKY_CLOUDS_MAT0 = 7,
    SKY_STORM_MASK_MAT = 14,
    SKY_INTERPOLATE = 15
};

class SkyPipelineTest : public PipelineTest
{
protected:
    using PipelineTest::PipelineTest;

    void SetUp() override;
    void TearDown() override;

    // Loads the sky shader over the textures given as rows of A8R8G8B8 pixels (one row each).
    void LoadSky(const std::array<std::vector<unsigned>, 16>& textures);
    // The dome: four corners over the window; cloud coordinates u across the window (0 at the
    // left, 1 at the right) when `across`, else CreateMAP's.
    cRSDGeometry* MakeDome(bool across);
    void SetVector(int parameter, const tColor& colour);
    void SetTranslation(int parameter, float x, float y);
    void SetConstant(int parameter, float value);
    // One frame of the sky at the detail cap; returns the pixels, and the passes drawn.
    std::vector<uint32_t> Frame(cRSDGeometry* dome, int detailCap, float haze, float stormPhase,
                                int* passes = nullptr);

    int m_shader = -1;

private:
    int m_previousCap = 0;
};
} // namespace test
