#include "../render/recording_render.h"
#include "path_grid_level.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Draws through the recording device and counts the lines of each colour it was given.
class PathGridDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Init(nullptr, tRenderParam{}), 1);
        cRender::SetLineShader(11);
        saved = render;
        render = &device;
    }
    void TearDown() override
    {
        render = saved;
        cRender::SetLineShader(-1);
    }
    // The lines drawn since the last call, counted by colour.
    std::map<unsigned, int> Lines()
    {
        device.Flush();
        std::map<unsigned, int> counts;
        for (const test::tFlushRecord& flush : device.flushes)
            if (flush.primitive == RENDER_PRIMITIVE_LINELIST)
                for (size_t v = 0; v + 1 < flush.vertices.size(); v += 2)
                    ++counts[flush.vertices[v].color];
        device.flushes.clear();
        return counts;
    }

    test::cRecordingRender device;
    cRender* saved = nullptr;
    test::tFloorPlan plan = []
    {
        test::tFloorPlan p;
        p.width = 10;
        p.depth = 4;
        p.sectorStarts = {0, 5};
        return p;
    }();
    test::cGridLevel level{plan};
};

TEST_F(PathGridDraw, TheGridShowsItsNodesLinksBlocksSectorsAndBeacons)
{
    const int nodes = level.grid.NodeCount(); // 9 by 3
    level.grid.DrawGrid(nullVect, GRID_DRAW_NODES);
    EXPECT_EQ(nodes, Lines()[0xffffffffu]);
    level.grid.DrawGrid(nullVect, 0);
    EXPECT_EQ(2, Lines()[0xff00ffffu]); // the two marked nodes
    const int markerGreen = [&]
    {
        level.grid.DrawGrid(nullVect, 0);
        return Lines()[0xff00ff00u];
    }();

    level.grid.DrawGrid(nullVect, GRID_DRAW_LINKS);
    EXPECT_EQ(static_cast<int>(level.graph.nodeLinks.size()), Lines()[0xfff00000u]);
    level.grid.BlockNode(level.Node(2, 2));
    level.grid.BlockNode(level.Node(7, 1));
    level.grid.DrawGrid(nullVect, GRID_DRAW_BLOCKED);
    EXPECT_EQ(2, Lines()[0xffffffffu]);
    level.grid.DrawGrid(nullVect, GRID_DRAW_SECTORS);
    const std::map<unsigned, int> sectors = Lines();
    EXPECT_EQ(4 * 3, sectors.at(0xff00007fu)); // sector 0: columns 1 .. 4
    EXPECT_EQ(5 * 3, sectors.at(0xffffffffu)); // sector 1: columns 5 .. 9
    level.grid.DrawGrid(nullVect, GRID_DRAW_BEACONS);
    EXPECT_EQ(markerGreen + 2, Lines()[0xff00ff00u]); // each beacon to the one beyond its border

    // Seen from a position, the nodes of the leaves visible from the leaf below it.
    level.grid.DrawGrid({3.0f, 1.0f, 2.0f}, GRID_DRAW_NODES);
    EXPECT_EQ(nodes, Lines()[0xffffffffu]);
}

TEST_F(PathGridDraw, ASolutionShowsItsBeaconsAndNodes)
{
    cPathGrid::m_called = 0;
    auto* handle = static_cast<cPathHandle*>(level.grid.CreateSolution(-1));
    ASSERT_EQ(1, level.grid.FindSolution({1.0f, 1.0f, 1.0f}, {9.0f, 1.0f, 3.0f}, handle));
    cPathGrid::m_called = 0;
    handle->Draw();
    const std::map<unsigned, int> lines = Lines();
    EXPECT_EQ(12 * handle->GetNodeCount(), lines.at(0xff00ffffu));
    EXPECT_EQ(12 * handle->Seek().beaconCount, lines.at(0xffffffffu));
    cPathSolInterface* solution = handle;
    level.grid.DestroySolution(solution);
}
} // namespace
