// The light engine's shadow maps: slots made from the renderer lights chosen last, point lights
// projected as far as they reach, nothing aimed without a level, and a box's map laid on the floor
// of a built level.
#include "light_fixture.h"

#include "quorblet/decal_shadow_maps.h"
#include "quorblet/light_dynamic.h"
#include "quorblet/light_engine.h"
#include "quorblet/render_camera.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class LightShadowsTest : public ::testing::Test
{
protected:
    LightShadowsTest()
    {
        cLightEngine::m_bCastLights = 1;
        cShadowMaps& maps = engine.GetShadowMaps();
        maps.SetShadowType(2);
        for (int i = 0; i < cShadowMaps::SLOTS; ++i)
            maps.SetShader(i, 100 + i);
    }
    ~LightShadowsTest() override
    {
        cLightEngine::m_bCastLights = m_castLights;
        for (int i = 0; i < cShadowMaps::SLOTS; ++i)
            engine.GetShadowMaps().SetShader(i, -1); // not the shader manager's
    }

    int m_castLights = cLightEngine::m_bCastLights;
    cLightEngine engine;
    const tAABB box{{-1, 0, -1}, {1, 2, 1}};
};

TEST_F(LightShadowsTest, APointLightsProjectionReachesAsFarAsTheLight)
{
    EXPECT_EQ(-1, engine.GetShadowsOnBound(box)) << "no renderer light chosen yet";
    ASSERT_EQ(0, engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT));
    engine.SetDynamicLight(0, {3, 4, 0}, 9.0f, {1, 1, 1, 1});
    engine.EnableLights(box);
    ASSERT_EQ(1, engine.GetLightsCount());

    const int slot = engine.GetShadowsOnBound(box);
    ASSERT_EQ(0, slot);
    EXPECT_EQ(1, engine.GetNumShadows(slot));
    EXPECT_EQ(100, engine.GetShadowShader(slot, 0));
    const tShadowLight& light = engine.GetShadowMaps().GetSlot(slot).lights[0];
    EXPECT_EQ(0, light.kind);
    EXPECT_FLOAT_EQ(9.0f, light.distance); // the light's range, not its distance from the box
    EXPECT_FLOAT_EQ(4.0f, light.position.y);

    cRenderCamera camera;
    EXPECT_EQ(0, engine.SetShadowDrawCamera(slot, 0, camera)) << "no level to aim at";
    EXPECT_EQ(101, engine.GetShadowShader());
    engine.ReleaseAllShadowShaders();
    EXPECT_EQ(0, engine.GetNumShadows(slot));
    EXPECT_EQ(100, engine.GetShadowShader());
}

class LightShadowsLevelTest : public test::LitLevelTest
{
protected:
    void SetUp() override
    {
        LoadLevel("open 0 0 0 10 4 10 0\nlight sun 0 50 0 1 1 1 0.6 -1 0.2\n");
        cShadowMaps& maps = engine.GetShadowMaps();
        maps.SetShadowType(2);
        for (int i = 0; i < cShadowMaps::SLOTS; ++i)
            maps.SetShader(i, 100 + i);
    }
    void TearDown() override
    {
        for (int i = 0; i < cShadowMaps::SLOTS; ++i)
            engine.GetShadowMaps().SetShader(i, -1);
    }
};

TEST_F(LightShadowsLevelTest, TheSunLaysABoxsMapOnTheFloorBeyondIt)
{
    test::RenderStandIn stand;
    const tAABB box{{4, 0, 4}, {5, 1, 5}};
    engine.EnableLights(box);
    ASSERT_EQ(1, engine.GetLightsCount());
    const int slot = engine.GetShadowsOnBound(box);
    ASSERT_EQ(0, slot);
    cRenderCamera camera;
    ASSERT_EQ(1, engine.SetShadowDrawCamera(slot, 0, camera));
    EXPECT_GT(Dot(camera.GetZAxis(), tVect3{0.6f, -1.0f, 0.2f}), 0.99f * VectLen(tVect3{0.6f, -1.0f, 0.2f}));

    engine.DrawShadowsOnBound(slot, nullptr);
    render->Flush();
    int vertices = 0;
    for (const test::tFlushRecord& flush : stand.device.flushes)
    {
        if (flush.shader != 100) continue;
        for (const tVXColor& v : flush.vertices)
        {
            EXPECT_NEAR(cShadowMaps::LIFT, v.pos.y, 1e-4f); // on the floor
            EXPECT_GT(v.pos.x, box.min.x - 0.01f);          // on the side away from the sun
            ++vertices;
        }
    }
    EXPECT_GT(vertices, 2);
}
// The engine's shadow distance is the one the maps fade with: a box 14 units ahead is past the
// default 10 (no shadow left) but well inside 20 (full strength).
TEST_F(LightShadowsLevelTest, MapsFadeWithTheEnginesShadowDistance)
{
    test::RenderStandIn stand;
    cRenderCamera camera = stand.device.GetCamera();
    camera.SetPosRot({4.5f, 1.0f, -10.0f}, {4.5f, 1.0f, 0.0f}, 0.0f); // looking along +z
    stand.device.SetCamera(camera);
    const float saved = cLightEngine::m_fShadowDist;
    const tAABB box{{4, 0, 4}, {5, 1, 5}};
    const auto strongestAlpha = [&](float distance)
    {
        cLightEngine::m_fShadowDist = distance;
        engine.ReleaseAllShadowShaders();
        stand.device.flushes.clear();
        engine.EnableLights(box);
        engine.DrawShadowsOnBound(engine.GetShadowsOnBound(box), nullptr);
        render->Flush();
        unsigned alpha = 0;
        for (const test::tFlushRecord& flush : stand.device.flushes)
            for (const tVXColor& v : flush.vertices)
                alpha = std::max(alpha, v.color >> 24);
        return alpha;
    };
    EXPECT_EQ(strongestAlpha(10.0f), 0u);
    EXPECT_GT(strongestAlpha(20.0f), 0x40u);
    cLightEngine::m_fShadowDist = saved;
}
} // namespace
