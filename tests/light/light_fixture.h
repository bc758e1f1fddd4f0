// Shared by the light tests: a builder-made level with its light block, and the recording
// render device standing in as `render` for a test's lifetime.
#pragma once

#include "../../tools/map_builder/level_builder.h"
#include "../render/recording_render.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/light_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test
{
inline mapbuilder::tDescription DescribeLights(const std::string& text)
{
    mapbuilder::tDescription description;
    std::string error;
    EXPECT_TRUE(mapbuilder::Parse(text, description, error)) << error;
    return description;
}

// The light block a description's ambient and light lines give over the built level's surfaces.
inline std::vector<uint8_t> LightBlockOf(const mapbuilder::tDescription& description, const tBspLevel& level)
{
    mapbuilder::tLightBlockDesc lights = description.lights;
    mapbuilder::PairLightSurfaces(level, lights);
    return mapbuilder::WriteLightBlock(lights);
}

// A level written and loaded from the description, and an engine bound to it with its lights.
class LitLevelTest : public ::testing::Test
{
protected:
    void LoadLevel(const std::string& text)
    {
        const mapbuilder::tDescription description = DescribeLights(text);
        const std::string map = dir.File("lit.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(description, map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS));
        block = LightBlockOf(description, tree.Level());
        engine.SetMap(&tree);
        ASSERT_EQ(1, engine.Load(block.data(), static_cast<int>(block.size())));
    }

    TempDir dir;
    cBspTree tree;
    cLightEngine engine;
    std::vector<uint8_t> block;
};

// Installs a recording device as `render` and puts the previous one back.
class RenderStandIn
{
public:
    RenderStandIn() : m_saved(render)
    {
        EXPECT_EQ(device.Init(nullptr, tRenderParam{}), 1);
        render = &device;
    }
    ~RenderStandIn() { render = m_saved; }
    RenderStandIn(const RenderStandIn&) = delete;
    RenderStandIn& operator=(const RenderStandIn&) = delete;

    cRecordingRender device;

private:
    cRender* m_saved;
};
} // namespace test
