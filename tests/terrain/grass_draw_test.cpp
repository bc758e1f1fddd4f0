// The grass frame on the recording device: blades where the mask says, cells back to front, the
// window following the camera, the octant orders, the sway on the grass clock and the callbacks.
#include "grass_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace
{
using test::GrassTest;

constexpr float kGround = 10.0f;

float DistanceSq(const tAABB& square, const tVect3& p)
{
    const float dx = std::max({square.min.x - p.x, 0.0f, p.x - square.max.x});
    const float dz = std::max({square.min.z - p.z, 0.0f, p.z - square.max.z});
    return dx * dx + dz * dz;
}

TEST_F(GrassTest, BladesGrowWhereTheMaskSaysAndCellsDrawBackToFront)
{
    cTerrainGrass& g = MakeGrass();
    ASSERT_EQ(1, initResult);
    g.Draw();
    const std::vector<int>& drawn = g.GetDrawnSlots();
    ASSERT_FALSE(drawn.empty());
    const tVect3 eye = render->GetCameraPos();
    for (int slot : drawn)
        EXPECT_EQ(g.GetShader(), Tank(slot).drawnWith);
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_GE(DistanceSq(g.GetCell(drawn[i - 1]).footprint, eye),
                  DistanceSq(g.GetCell(drawn[i]).footprint, eye));
    int western = 0;
    for (int slot = 0; slot < GRASS_CELLS; ++slot)
    {
        const cTerrainGrass::tCell& cell = g.GetCell(slot);
        SCOPED_TRACE(slot);
        // The window spans blades 16 .. 47 (world 8 .. 24): its first four columns lie west.
        EXPECT_EQ(slot % 8 < 4 ? 16 : 0, cell.numGrass);
        if (cell.numGrass == 0) continue;
        ++western;
        for (int i = 0; i < 16; ++i)
        {
            const tVect3& p = Particle<tVect3>(slot, RENDER_PTANK_POSITION, i);
            const tVect2& size = Particle<tVect2>(slot, RENDER_PTANK_SIZE, i);
            EXPECT_LT(p.x, 16.0f);
            EXPECT_FLOAT_EQ(kGround, p.y);
            EXPECT_FLOAT_EQ(0.5f, size.y); // height level 15 of the blade height
            EXPECT_GE(p.x, cell.footprint.min.x);
            EXPECT_LT(p.x, cell.footprint.max.x);
        }
    }
    EXPECT_EQ(32, western);
}

TEST_F(GrassTest, TheWindowFollowsTheCameraAndHandsOverItsTanks)
{
    cTerrainGrass& g = MakeGrass();
    ASSERT_EQ(1, initResult);
    g.Draw();
    EXPECT_EQ(4, g.GetWindowX());
    EXPECT_EQ(4, g.GetWindowZ());
    auto snapshot = [&]
    {
        std::map<int, std::pair<std::vector<unsigned char>, int>> tanks; // positions and unlocks
        for (int slot = 0; slot < GRASS_CELLS; ++slot)
            tanks[g.GetCell(slot).tank] = {Tank(slot).channel[RENDER_PTANK_POSITION], Tank(slot).unlocks};
        return tanks;
    };
    const auto first = snapshot();

    // Less than a blade: nothing changes.
    LookDownAt(16.2f, 16.0f);
    g.Draw();
    EXPECT_EQ(first, snapshot());

    // One blade within the window step: fades only, positions stay.
    LookDownAt(16.5f, 16.0f);
    g.Draw();
    EXPECT_EQ(4, g.GetWindowX());
    const auto faded = snapshot();
    int refreshed = 0;
    for (const auto& [tank, state] : faded)
    {
        EXPECT_EQ(first.at(tank).first, state.first);
        refreshed += state.second != first.at(tank).second;
    }
    EXPECT_EQ(32, refreshed); // every growing cell, faded out or not

    // A window step east: each slot takes its eastern neighbour's tank, the last column is refilled.
    int before[GRASS_CELLS];
    for (int slot = 0; slot < GRASS_CELLS; ++slot)
        before[slot] = g.GetCell(slot).tank;
    LookDownAt(18.0f, 16.0f);
    g.Draw();
    EXPECT_EQ(5, g.GetWindowX());
    EXPECT_EQ(4, g.GetWindowZ());
    for (int slot = 0; slot < GRASS_CELLS; ++slot)
    {
        SCOPED_TRACE(slot);
        if (slot % 8 < 7)
        {
            EXPECT_EQ(before[slot + 1], g.GetCell(slot).tank);
            continue;
        }
        EXPECT_EQ(before[slot - 7], g.GetCell(slot).tank); // the western column's tanks, in order
        EXPECT_FLOAT_EQ(4 * 12 * 0.5f - 0.25f, g.GetCell(slot).footprint.min.x);
        EXPECT_EQ(0, g.GetCell(slot).numGrass);
    }
}

TEST_F(GrassTest, CellsSeenFromOutsideFollowTheirOctantsOrder)
{
    cTerrainGrass& g = MakeGrass();
    ASSERT_EQ(1, initResult);
    const int slot = 2 + 8 * 4; // blades 24 .. 27 across, 32 .. 35 deep: world x 12 .. 14
    auto columns = [&]
    {
        std::vector<int> out;
        for (int i = 0; i < 16; ++i)
            out.push_back(int(std::floor(Particle<tVect3>(slot, RENDER_PTANK_POSITION, i).x / 0.5f)));
        return out;
    };
    auto drawFrom = [&](float x)
    {
        Look({x, 14.0f, 16.0f}, {16.0f, 10.0f, 16.0f});
        g.SetCustomGrowPoint({16.0f, 0.0f, 16.0f});
        g.Draw();
    };
    drawFrom(2.0f); // west of the cell, looking east: octant 0, farthest (largest x) first
    ASSERT_EQ(0, g.GetCell(slot).octant);
    ASSERT_EQ(0, g.GetCell(slot).orderOctant);
    const std::vector<int> east = columns();
    EXPECT_TRUE(std::is_sorted(east.rbegin(), east.rend())) << testing::PrintToString(east);
    EXPECT_EQ(27, east.front());

    drawFrom(30.0f); // east of it, looking west: octant 1, reordered through the scratch copy
    ASSERT_EQ(1, g.GetCell(slot).octant);
    ASSERT_EQ(1, g.GetCell(slot).orderOctant);
    const std::vector<int> west = columns();
    EXPECT_TRUE(std::is_sorted(west.begin(), west.end())) << testing::PrintToString(west);
    std::vector<int> a = east, b = west;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.5f, Particle<tVect2>(slot, RENDER_PTANK_SIZE, i).y);

    // Standing over the cell the octant follows the view: looking north-west is octant 4.
    Look({13.0f, 14.0f, 17.0f}, {8.0f, 0.0f, 22.0f});
    g.SetCustomGrowPoint({16.0f, 0.0f, 16.0f});
    g.Draw();
    EXPECT_EQ(4, g.GetCell(slot).octant);
    EXPECT_EQ(cTerrainGrass::CELL_VIEW_DIR, g.GetCell(slot).flags & cTerrainGrass::CELL_VIEW_DIR);
}

TEST_F(GrassTest, BladesSwayOnTheGrassClock)
{
    cTerrainGrass& g = MakeGrass();
    ASSERT_EQ(1, initResult);
    // Looking west along the ground: the grass just ahead turns every frame.
    Look({17.0f, 11.0f, 16.0f}, {0.0f, 11.0f, 16.0f});
    const int slot = 3 + 8 * 4; // world x 14 .. 16, z 16 .. 18
    auto angles = [&]
    {
        g.SetCustomGrowPoint({16.0f, 0.0f, 16.0f});
        g.Draw();
        std::vector<float> out;
        for (int i = 0; i < 16; ++i)
            out.push_back(Particle<float>(slot, RENDER_PTANK_ANGLE, i));
        return out;
    };
    const std::vector<float> start = angles();
    EXPECT_EQ(start, angles()); // the clock stood still
    g.Update(15.0f / 4.0f);     // a quarter of the wind period
    const std::vector<float> quarter = angles();
    EXPECT_NE(start, quarter);
    for (float a : quarter)
        EXPECT_LE(std::fabs(a), 25.0f * 3.1415927f / 180.0f);
    g.Update(15.0f * 3.0f / 4.0f); // a whole period: 1024 wind steps, the table round once
    EXPECT_EQ(start, angles());
    EXPECT_FLOAT_EQ(15.0f, g.GetTime());
    g.Reset();
    EXPECT_EQ(0.0f, g.GetTime());
}

std::string g_order;
void Before()
{
    g_order += "before ";
}
void After()
{
    g_order += "after ";
}

TEST_F(GrassTest, BothCallbacksRunAroundEveryFrame)
{
    cTerrainGrass& g = MakeGrass();
    ASSERT_EQ(1, initResult);
    g.SetBeforeDrawCallBack(Before);
    g.SetAfterDrawCallBack(After);
    EXPECT_EQ(&Before, g.GetBeforeDrawCallBack());
    const struct
    {
        const char* name;
        std::function<void()> prepare;
        bool draws;
    } cases[] = {
        {"drawn", [] {}, true},
        {"grass switched off", [] { cTerrainGrass::m_bDrawGrass = 0; }, false},
        {"grow point off the terrain",
         [&] {
             g.SetCustomGrowPoint({-5.0f, 0.0f, 16.0f});
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_order.clear();
        cTerrainGrass::m_bDrawGrass = 1;
        c.prepare();
        g.Draw();
        EXPECT_EQ("before after ", g_order);
        EXPECT_EQ(c.draws, !g.GetDrawnSlots().empty());
    }
}
} // namespace
