// The light engine's shadow maps: slots made from the renderer lights chosen last, point lights
// projected as far as they reach, and nothing aimed without a level.
#include "quorblet/decal_shadow_maps.h"
#include "quorblet/light_dynamic.h"
#include "quorblet/light_engine.h"
#include "quorblet/render_camera.h"

#include <gtest/gtest.h>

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
} // namespace
