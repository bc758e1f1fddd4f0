#include "../render/recording_render.h"
#include "nav/level_map_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr unsigned kFrame = 0xff102030u, kLine = 0xff405060u;

// Reaches the conversion buffers and radar state, as a game's own map class would.
class cProbeMap : public cLevelMap
{
public:
    using cLevelMap::m_agentBuffer;
    using cLevelMap::m_edgeMarks;
    using cLevelMap::m_exitBuffer;
    using cLevelMap::m_infoBuffer;
    using cLevelMap::m_radarPoints;
    using cLevelMap::ToRadar;
};

struct tLine
{
    tVect3 from, to;
    unsigned colour;
};

class LevelMapDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Init(nullptr, tRenderParam{}), 1);
        device.SetScreen(640, 480); // aspect ratio 1
        cRender::SetLineShader(11);
        saved = render;
        render = &device;
        ASSERT_EQ(
            1, test::LoadLevelMap(map, test::LevelMapBytes(test::TwoLevelMap(), true), LEVEL_MAP_EDGE_MARKS));
        map.SetStyle(_tLMapDefs{kFrame, kLine, {1, 2, 3}});
    }
    void TearDown() override
    {
        render = saved;
        cRender::SetLineShader(-1);
    }
    // The lines drawn since the last call.
    std::vector<tLine> Lines()
    {
        device.Flush();
        std::vector<tLine> lines;
        for (const test::tFlushRecord& flush : device.flushes)
            if (flush.primitive == RENDER_PRIMITIVE_LINELIST)
                for (size_t v = 0; v + 1 < flush.vertices.size(); v += 2)
                    lines.push_back(
                        {flush.vertices[v].pos, flush.vertices[v + 1].pos, flush.vertices[v].color});
        device.flushes.clear();
        return lines;
    }
    int Count(const std::vector<tLine>& lines, unsigned colour)
    {
        int n = 0;
        for (const tLine& line : lines)
            n += line.colour == colour;
        return n;
    }
    // Whether a line of the route colour joins the two screen points, either way round.
    bool HasLine(const std::vector<tLine>& lines, tVect2 a, tVect2 b)
    {
        tVect3 ca, cb;
        device.Transform2dTo3dCameraSpace(a.x, a.y, ca);
        device.Transform2dTo3dCameraSpace(b.x, b.y, cb);
        const auto near = [](const tVect3& p, const tVect3& q) { return VectLen(p - q) < 1e-4f; };
        for (const tLine& line : lines)
            if (line.colour == kLine &&
                ((near(line.from, ca) && near(line.to, cb)) || (near(line.from, cb) && near(line.to, ca))))
                return true;
        return false;
    }

    test::cRecordingRender device;
    cRender* saved = nullptr;
    cProbeMap map;
};

TEST_F(LevelMapDraw, AWindowDrawsTheLevelsRoutesInsideItsFrame)
{
    // The whole map in 100 by 100 pixels inside the frame: 10 pixels a unit.
    map.Draw(10, 20, 102.0f, 102.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 1);
    std::vector<tLine> lines = Lines();
    EXPECT_EQ(4, Count(lines, kFrame));
    EXPECT_EQ(4, Count(lines, kLine));
    EXPECT_TRUE(HasLine(lines, {11, 121}, {111, 121}));
    EXPECT_TRUE(HasLine(lines, {111, 21}, {11, 21}));

    // Conversions use the last window: x and z to the screen, the rest kept.
    int count = 0;
    EXPECT_EQ(2, map.GetAgentPoints(0, nullptr, count, 1));
    EXPECT_EQ(2, count);
    EXPECT_FLOAT_EQ(20.0f, map.m_agentBuffer[0].x);
    EXPECT_FLOAT_EQ(110.0f, map.m_agentBuffer[0].z);
    EXPECT_EQ(1, map.GetInfoPoints(0, nullptr, count, 1));
    EXPECT_STREQ("door", map.m_infoBuffer[0].text);
    EXPECT_FLOAT_EQ(40.0f, map.m_infoBuffer[0].position.x);
    EXPECT_EQ(1, map.GetExitAreas(0, nullptr, count, 1));
    EXPECT_EQ(9.0f, map.m_exitBuffer[0].corner[0].z);
    EXPECT_FLOAT_EQ(25.0f, map.m_exitBuffer[0].position.z);
    EXPECT_EQ(-1, map.GetExitAreas(2, nullptr, count, 1));
    tVect3 agent{0.0f, 42.0f, 0.0f};
    map.GetNextAgentPoint(0, agent, 1);
    EXPECT_FLOAT_EQ(20.0f, agent.x);
    EXPECT_EQ(42.0f, agent.y);

    // Dots in place of the edges.
    map.Draw(10, 20, 102.0f, 102.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, LEVEL_MAP_DOTS);
    lines = Lines();
    EXPECT_EQ(0, Count(lines, kFrame));
    EXPECT_TRUE(HasLine(lines, {11, 121}, {12, 121}));
    EXPECT_EQ(4, Count(lines, kLine));
}

TEST_F(LevelMapDraw, PointsOnTheWindowEdgeDrawTheirEdgesButCountOutsideAsFarEnds)
{
    // Window x 0 .. 5: corners 0 and 3 lie on its left edge, 1 and 2 beyond its right.
    map.Draw(0, 0, 102.0f, 102.0f, 0.25f, 0.5f, 0.25f, 0.5f, 0, 0);
    const std::vector<tLine> lines = Lines();
    EXPECT_EQ(2, Count(lines, kLine)); // 0 -> 1 and 3 -> 0; 2 -> 3 ends on the edge from outside
    EXPECT_TRUE(HasLine(lines, {1, 1}, {1, 101}));

    const tLevelMapWindow window{0.0f, 5.0f, 0.0f, 10.0f};
    EXPECT_EQ(1, map.Drawable({0, 0, 10}, window));
    EXPECT_EQ(0, map.Drawable({10, 0, 10}, {0, 0, 10}, window));
    EXPECT_EQ(1, map.Drawable({10, 0, 5}, {2, 0, 5}, window));
    EXPECT_EQ(1, map.Drawable({-1, 0, 5}, {7, 0, 5}, window)); // crosses from side to side
    EXPECT_EQ(0, map.Drawable({-1, 0, 5}, {-2, 0, 5}, window));
}

TEST_F(LevelMapDraw, NothingToDrawForAWindowOfNoSizeOrALevelOutOfRange)
{
    map.Draw(0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0, 1);
    std::vector<tLine> lines = Lines();
    EXPECT_EQ(4, Count(lines, kFrame));
    EXPECT_EQ(0, Count(lines, kLine));
    map.Draw(0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 0.5f, 0.5f, 2, 1);
    map.Draw({0, 0, 1}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 1.0f, -1, 1);
    EXPECT_TRUE(Lines().empty());
    map.Draw({0, 0, 1}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 0.0f, 0, 1); // radar of no radius
    lines = Lines();
    EXPECT_EQ(4, Count(lines, kFrame));
    EXPECT_EQ(0, Count(lines, kLine));
}

TEST_F(LevelMapDraw, TheRadarDrawsWhatItsCircleReaches)
{
    // Radius² = 200 zoom²; the corners lie 7.07 from the centre, the sides 5. At radius 6 the sides
    // cross the circle and are marked, but lie beyond the rectangle inside it and are clipped.
    const struct
    {
        float radius;
        int level, lines, marked;
    } cases[] = {{14.2f, 0, 4, 0}, {6.0f, 0, 0, 4}, {4.0f, 0, 0, 0}, {14.2f, 1, 2, 0}};
    for (const auto& c : cases)
    {
        std::fill(map.m_edgeMarks.begin(), map.m_edgeMarks.end(), uint8_t{0});
        map.Draw({0, 0, 1}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5f, c.radius / std::sqrt(200.0f), c.level, 1);
        const std::vector<tLine> lines = Lines();
        EXPECT_EQ(4, Count(lines, kFrame)) << c.radius;
        EXPECT_EQ(c.lines, Count(lines, kLine)) << c.radius;
        int marked = 0;
        for (const uint8_t mark : map.m_edgeMarks)
            marked += mark & 0x01;
        EXPECT_EQ(c.marked, marked) << c.radius;
    }

    // Radius √200 over a screen radius of √5000: 5 pixels a unit round the centre (50, 50).
    map.Draw({0, 0, 1}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 1.0f, 0, 0);
    EXPECT_TRUE(HasLine(Lines(), {25, 73}, {75, 73}));
}

TEST_F(LevelMapDraw, TheRadarRecomputesOnlyWhenItsViewChanges)
{
    map.Draw({0, 0, 1}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 1.0f, 0, 0);
    const tVect3 computed = map.m_radarPoints[2];
    map.m_radarPoints[2] = {-1, -1, -1};
    map.Draw({0.0004f, 0, 1}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 1.0f, 0, 0);
    EXPECT_EQ(-1.0f, map.m_radarPoints[2].x);
    map.Draw({0, 0, 1}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5001f, 1.0f, 0, 0);
    EXPECT_NEAR(computed.x, map.m_radarPoints[2].x, 1e-3f);

    // Ahead is up: facing +x, the corner at x 10 lies 5 ahead of the centre.
    EXPECT_NEAR(25.0f, map.m_radarPoints[1].z, 0.01f);
    map.Draw({1, 0, 0}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 1.0f, 0, 0);
    EXPECT_NEAR(75.0f, map.m_radarPoints[1].z, 0.01f);
    Lines();
}

TEST_F(LevelMapDraw, AGameMarksItsOwnPointsOnTheLastRadar)
{
    tVect3 out{-1, -1, -1};
    EXPECT_FALSE(map.ToRadar({5, 0, 5}, out)); // no radar drawn yet
    map.Draw({1, 0, 0}, 0, 0, 100.0f, 100.0f, 0.5f, 0.5f, 1.0f, 0, 0);
    Lines();
    // The centre at the radar's middle; facing +x, a point 5 along x lies 25 pixels up, any height.
    ASSERT_TRUE(map.ToRadar({5, 0, 5}, out));
    EXPECT_NEAR(50.0f, out.x, 0.01f);
    EXPECT_NEAR(50.0f, out.z, 0.01f);
    ASSERT_TRUE(map.ToRadar({10, 3, 5}, out));
    EXPECT_NEAR(50.0f, out.x, 0.01f);
    EXPECT_NEAR(75.0f, out.z, 0.01f);
    // Beyond the circle (radius 14.1 round the centre) nothing is placed.
    out = {-1, -1, -1};
    EXPECT_FALSE(map.ToRadar({20, 0, 5}, out));
    EXPECT_EQ(-1.0f, out.x);
}
} // namespace
