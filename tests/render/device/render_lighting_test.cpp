// Device lighting: grouping of the light slots by type, ambient packing, fog flushes, the
// gamma/contrast/brightness settings, the capability globals, and the projections between pixels
// and camera or world space.
#include "quorblet/lua_engine.h"
#include "render/recording_render.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

namespace
{
// These tests set state on a recording device and read it back through its getters or through its
// count of recorded calls. The fixture runs Init before each test, so every test starts from a
// fresh device. Lights take two steps: SetLight fills a slot, and the type groups are read after
// ApplyLights has been given the number of slots to look at. RenderProjection builds on the same
// fixture and adds a perspective camera, which the tests use to send points from pixels to space
// and back.
class RenderLighting : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(device.Init(nullptr, tRenderParam{}), 1); }

    test::cRecordingRender device;
};

TEST_F(RenderLighting, LightsAreGroupedByType)
{
    // The index in this array is the slot number, so the directional lights sit in slots 0 and 2
    // with a point light between them.
    const int types[] = {RENDER_LIGHT_DIRECTIONAL, RENDER_LIGHT_POINT, RENDER_LIGHT_DIRECTIONAL,
                         RENDER_LIGHT_SPOT};
    for (int slot = 0; slot < 4; ++slot)
    {
        tRenderLight light{};
        light.type = types[slot];
        device.SetLight(slot, light);
    }
    // Only slots 0 to 2 are looked at. The directional list becomes {0, 2} and the point list {1},
    // both holding slot numbers, while the spot light in slot 3 stays out.
    device.ApplyLights(3);
    EXPECT_EQ(device.GetLightTypeCount(RENDER_LIGHT_DIRECTIONAL), 2);
    EXPECT_EQ(device.GetLightTypeList(RENDER_LIGHT_DIRECTIONAL)[0], 0);
    EXPECT_EQ(device.GetLightTypeList(RENDER_LIGHT_DIRECTIONAL)[1], 2);
    EXPECT_EQ(device.GetLightTypeCount(RENDER_LIGHT_POINT), 1);
    EXPECT_EQ(device.GetLightTypeList(RENDER_LIGHT_POINT)[0], 1);
    EXPECT_EQ(device.GetLightTypeCount(RENDER_LIGHT_SPOT), 0);

    device.ApplyLights(9); // more than four slots: only the four exist
    EXPECT_EQ(device.GetLightTypeCount(RENDER_LIGHT_SPOT), 1);
    tRenderLight bad{};
    bad.type = 7;
    device.SetLight(4, bad); // no such slot: ignored
    device.SetLight(0, bad);
    device.ApplyLights(1); // an unknown type is left out of every group
    // The call with 9 had left 2 + 1 + 1 = 4 lights in the groups. A sum of 0 therefore also shows
    // that each ApplyLights rebuilds the groups instead of adding to them.
    EXPECT_EQ(device.GetLightTypeCount(0) + device.GetLightTypeCount(1) + device.GetLightTypeCount(2), 0);
}

TEST_F(RenderLighting, AmbientFromFloatsIsTruncatedAndPacked)
{
    // Each channel is multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 7F, 0.25
    // gives 63.75 and so 3F, and 0.999 gives 254.7 and so FE. Alpha lands in the top byte,
    // followed by red, green and blue.
    device.SetAmbient(tColor{1.0f, 0.5f, 0.25f, 0.999f});
    EXPECT_EQ(device.GetAmbient(), 0xFEFF7F3Fu);
}

TEST_F(RenderLighting, FogFlushesOnlyWhenItChanges)
{
    // Fog is off on a fresh device, so switching it off again is no change and must not flush. The
    // counts below are running totals over the whole test.
    device.DisableFog();
    EXPECT_EQ(device.CountCalls("Flush"), 0);
    device.EnableFog(0x808080, 5.0f, 100.0f);
    device.EnableFog(0x808080, 5.0f, 100.0f);
    EXPECT_EQ(device.CountCalls("Flush"), 1);
    // Only the end distance differs from the call before, and that alone is enough for another
    // flush.
    device.EnableFog(0x808080, 5.0f, 120.0f);
    EXPECT_EQ(device.CountCalls("Flush"), 2);
    EXPECT_EQ(device.GetFogEnd(), 120.0f);
    device.DisableFog();
    device.DisableFog();
    EXPECT_EQ(device.CountCalls("Flush"), 3);
    EXPECT_FALSE(device.GetFog());
}

TEST_F(RenderLighting, GammaContrastAndBrightnessSettings)
{
    // Brightness follows (setting - 50) / 100, so 25 gives -0.25 and 150 gives 1.0. It stops at
    // 1.5, since 250 would otherwise give 2.0. Gamma and contrast keep their value for 100 at
    // every higher setting, and a negative setting counts as 0 for all three.
    const struct
    {
        int setting;
        float gamma, contrast, brightness;
    } cases[] = {
        {0, 2.0f, -1.0f, -0.5f},  {25, 1.0f / 0.75f, 0.0f, -0.25f}, {50, 1.0f, 1.0f, 0.0f},
        {75, 0.5f, 2.0f, 0.25f},  {100, 1.0f / 6.0f, 6.0f, 0.5f},   {150, 1.0f / 6.0f, 6.0f, 1.0f},
        {-5, 2.0f, -1.0f, -0.5f}, {250, 1.0f / 6.0f, 6.0f, 1.5f},
    };
    for (const auto& c : cases)
    {
        device.SetGamma(c.setting);
        device.SetContrast(c.setting);
        device.SetBrightness(c.setting);
        // One whole-number setting fills all three colour channels with the same value.
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_FLOAT_EQ(device.GetGamma()[channel], c.gamma) << c.setting;
            EXPECT_FLOAT_EQ(device.GetContrast()[channel], c.contrast) << c.setting;
            EXPECT_FLOAT_EQ(device.GetBrightness()[channel], c.brightness) << c.setting;
        }
    }
    // The loop ends with a brightness of 1.5, so reading 1.0 proves the reset. The default is not
    // the middle setting, because 50 gives a brightness of 0.
    device.SetGammaDefaults();
    EXPECT_EQ(device.GetBrightness()[0], 1.0f);
    // The overload with three floats stores one value per channel as given, without the mapping
    // from settings tested above.
    device.SetContrast(0.5f, 0.6f, 0.7f);
    EXPECT_EQ(device.GetContrast()[2], 0.7f);
}

TEST_F(RenderLighting, CapabilitiesBecomeLuaGlobals)
{
    // The braces zero every word, which is why the two capabilities not set below are expected as
    // 0.
    tRenderCapability caps{};
    caps.word[RENDER_CAP_CUBEMAP] = 1;
    caps.word[RENDER_CAP_TEXTURE_MAX_WIDTH] = 2048;
    caps.word[RENDER_CAP_MAX_STAGES] = 4;
    caps.word[RENDER_CAP_TEXTURE_MEMORY] = 33554432;
    device.SetCaps(caps);
    lua_State* L = lua_open(0, "caps");
    ASSERT_NE(L, nullptr);
    device.ExportRenderCapability(L);
    const struct
    {
        const char* name;
        double value;
    } expected[] = {{"bCapsCubeMap", 1},   {"bCapsMipCubeMap", 0},           {"nCapsTextureMaxWidth", 2048},
                    {"nCapsMaxStages", 4}, {"nCapsTextureMemory", 33554432}, {"bCapsPostProcessing", 0}};
    for (const auto& e : expected)
    {
        lua_getglobal(L, e.name);
        // The type is checked first because lua_tonumber also answers 0 for nil, so a global that
        // was never set would pass as a capability of 0. The names starting with b are numbers as
        // well, not booleans.
        EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER) << e.name;
        EXPECT_EQ(lua_tonumber(L, -1), e.value) << e.name;
        lua_pop(L, 1);
    }
    lua_close(L);
}

// A 640 x 480 viewport with the camera at (1, 2, 3) looking along +x.
class RenderProjection : public RenderLighting
{
protected:
    // The base SetUp comes first because it runs Init on the device that SetCamera then changes.
    void SetUp() override
    {
        RenderLighting::SetUp();
        cRenderCamera camera;
        // The 70 degrees span the width of the view, 35 to each side, and 0.75 is 480 / 640. The
        // near distance is 0.5, the limit that the depths in the tests below are chosen around.
        camera.SetProjection(70.0f, 0.75f, 1.0f, 0.5f, 500.0f);
        camera.SetPosRot(tVect3(1, 2, 3), tVect3(2, 2, 3), 0.0f);
        device.SetCamera(camera);
    }
};

TEST_F(RenderProjection, ScreenPointsRoundTripAtEveryDepth)
{
    // The last pixel lies outside the viewport on purpose: projecting neither clips nor clamps to
    // the screen.
    const float pixels[][2] = {{0, 0}, {320, 240}, {639, 479}, {100, 400}, {-50, 700}};
    // The first depth is exactly the near distance, which still projects.
    for (const auto& p : pixels)
        for (float depth : {0.5f, 0.51f, 3.0f, 250.0f})
        {
            tVect3 camera;
            device.Transform2dTo3dCameraSpace(tVect3(p[0], p[1], depth), camera);
            EXPECT_NEAR(camera.z, depth, 1e-6f);
            float x, y;
            // This has to be an ASSERT: a refused projection leaves x and y unwritten, and they
            // hold no value before this call.
            ASSERT_EQ(device.Transform3dTo2dCameraSpace(camera, x, y), 1);
            EXPECT_NEAR(x, p[0], 2e-3f) << depth;
            EXPECT_NEAR(y, p[1], 2e-3f) << depth;

            tVect3 world;
            device.Transform2dTo3dWorldSpace(tVect3(p[0], p[1], depth), world);
            tVect2 screen;
            ASSERT_EQ(device.Transform3dTo2dWorldSpace(world, screen), 1);
            // The tolerance is ten times that of the camera space check, as the trip through world
            // space adds the camera's transform in both directions and its rounding.
            EXPECT_NEAR(screen.x, p[0], 2e-2f) << depth;
            EXPECT_NEAR(screen.y, p[1], 2e-2f) << depth;
        }
}

TEST_F(RenderProjection, PointsBeforeTheNearDistanceDoNotProject)
{
    // The -1 values are markers that show whether a refused projection leaves the outputs alone.
    float x = -1, y = -1;
    EXPECT_EQ(device.Transform3dTo2dCameraSpace(tVect3(0, 0, 0.4f), x, y), 0);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(device.Transform3dTo2dWorldSpace(tVect3(0, 2, 3), x, y), 0); // behind the camera
    // A point on the view axis lands in the middle of the viewport, whatever its depth.
    EXPECT_EQ(device.Transform3dTo2dCameraSpace(tVect3(0, 0, 7), x, y), 1);
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 240.0f);
}

TEST_F(RenderProjection, RayThroughTheCentreFollowsTheViewAxis)
{
    tVect3 ray;
    device.GetRayWorldSpace(320, 240, ray);
    EXPECT_TRUE(test::Near(ray, xAxis, 1e-5f));
    device.GetRayWorldSpace(0, 240, ray); // the left edge: 35 degrees to the left
    // The dot product equals the cosine, here about 0.819, only if the ray has unit length, so
    // this checks the length along with the angle.
    EXPECT_NEAR(Dot(ray, xAxis), std::cos(35.0f * DEG2RAD), 1e-5f);
}

TEST_F(RenderProjection, ParallelCameraProjectsEveryPoint)
{
    cRenderCamera camera;
    // A view 64 units wide on 640 pixels gives 10 pixels per unit. The point (16, 12) lands at x =
    // 320 + 160 = 480 and y = 240 - 120 = 120, since y grows upwards in camera space and downwards
    // on the screen.
    camera.SetParallel(64.0f, 48.0f);
    device.SetCamera(camera);
    float x, y;
    // The depth of -100 lies behind the camera and still projects, so the near distance test does
    // not apply to a parallel camera.
    EXPECT_EQ(device.Transform3dTo2dCameraSpace(tVect3(16, 12, -100), x, y), 1);
    EXPECT_FLOAT_EQ(x, 480.0f);
    EXPECT_FLOAT_EQ(y, 120.0f);
    tVect3 back;
    device.Transform2dTo3dCameraSpace(tVect3(x, y, -100), back);
    EXPECT_TRUE(test::Near(back, tVect3(16, 12, -100), 1e-5f));
}
} // namespace
