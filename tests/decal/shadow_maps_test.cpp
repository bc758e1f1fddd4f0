// Shadow maps: slots and shaders per frame, the light camera against its texture matrix, and the
// receivers of a projection against a brute-force box test.
#include "quorblet/decal_shadow_maps.h"

#include "quorblet/render_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
const tShadowLight kSun{3, {0, 0, 0}, {0, -1, 0}, 0.0f};
const tShadowLight kLamp{0, {3, 4, 0}, {0, 0, 0}, 12.0f};
const tAABB kCaster{{-1, 0, -1}, {1, 2, 1}};

class ShadowSlotsTest : public ::testing::Test
{
protected:
    ShadowSlotsTest()
    {
        for (int i = 0; i < cShadowMaps::SLOTS; ++i)
            maps.SetShader(i, 100 + i);
        maps.SetShadowType(2);
    }
    ~ShadowSlotsTest() override
    {
        for (int i = 0; i < cShadowMaps::SLOTS; ++i)
            maps.SetShader(i, -1); // not the shader manager's
    }

    cShadowMaps maps;
};

TEST_F(ShadowSlotsTest, SlotsAndShadersAreHandedOutUntilTheFrameEnds)
{
    const tShadowLight lights[] = {kSun, kLamp};
    const int slot = maps.GetShadowsOnBound(kCaster, lights, 2);
    ASSERT_EQ(0, slot);
    EXPECT_EQ(2, maps.GetNumShadows(slot));
    EXPECT_EQ(101, maps.GetShadowShader(slot, 1));
    EXPECT_FLOAT_EQ(4.0f * std::sqrt(12.0f),
                    maps.GetSlot(slot).lights[0].distance); // directional: 4 diagonals
    EXPECT_FLOAT_EQ(12.0f, maps.GetSlot(slot).lights[1].distance);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(i + 1, maps.GetShadowsOnBound(kCaster, lights, 1));
    // One shader left for two lights: the slot gets one projection.
    const int short_ = maps.GetShadowsOnBound(kCaster, lights, 2);
    ASSERT_EQ(6, short_);
    EXPECT_EQ(1, maps.GetNumShadows(short_));
    EXPECT_EQ(-1, maps.GetShadowsOnBound(kCaster, lights, 1)); // no shader left
    EXPECT_EQ(-1, maps.GetShadowShader());
    maps.ReleaseAllShadowShaders();
    EXPECT_EQ(100, maps.GetShadowShader());
    EXPECT_EQ(0, maps.GetNumShadows(0));
}

TEST_F(ShadowSlotsTest, ANinthBoxAndOtherShadowTypesGetNothing)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(i, maps.GetShadowsOnBound(kCaster, &kLamp, 1)) << i;
    maps.ReleaseAllShadowShaders();
    maps.SetShader(0, -1);
    EXPECT_EQ(-1, maps.GetShadowsOnBound(kCaster, &kLamp, 1)); // its shader is missing
    maps.ReleaseAllShadowShaders();
    maps.SetShadowType(1);
    EXPECT_EQ(-1, maps.GetShadowsOnBound(kCaster, &kLamp, 1));
    EXPECT_EQ(-1, maps.GetShadowShader());
    maps.SetShadowType(3);
    EXPECT_EQ(-1, maps.GetShadowsOnBound(kCaster, &kLamp, 0));
    cRenderCamera camera;
    EXPECT_EQ(0, maps.SetShadowDrawCamera(0, 0, camera));
}

TEST(ShadowCameraTest, TheLightCameraMatchesAHandComputedMatrixAndTheTextureMatrix)
{
    const tShadowFrame frame = ShadowFrameOnBox(kSun, kCaster);
    cRenderCamera camera;
    SetShadowCamera(camera, frame);
    // Looking down from above the box: right is -z, up is +x, the box 2 x 2 across.
    const float h = 1.0f + std::sqrt(3.0f);
    const m4x4 view{0, 1, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0, 0, 0, h, 1};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(view[r][c], camera.GetViewMatrix()[r][c], 1e-5f) << r << c;
    EXPECT_FLOAT_EQ(1.0f, camera.GetProjMatrix()[0][0]);
    EXPECT_FLOAT_EQ(1.0f, camera.GetProjMatrix()[1][1]);

    // Where the camera draws a point is where the texture matrix looks it up.
    const m4x4 texture = ShadowTextureMatrix(frame);
    const m4x4 clip = camera.GetViewMatrix() * camera.GetProjMatrix();
    for (const tVect3 p : {tVect3{0.3f, 0.5f, -0.7f}, tVect3{-1, 2, 1}, tVect3{1, 0, -1}})
    {
        const tVect3 c = p * clip;
        const tVect3 t = p * texture;
        EXPECT_NEAR(c.x, 2.0f * (t.x - 0.5f), 1e-5f);
        EXPECT_NEAR(c.y, 2.0f * (0.5f - t.y), 1e-5f);
        EXPECT_NEAR(Dot(p - frame.origin, frame.direction), t.z, 1e-5f);
    }
    const m4x4 fade = ShadowFadeMatrix(frame, 8.0f);
    EXPECT_NEAR(h / 8.0f, (tVect3{0, 0, 0} * fade).x, 1e-5f);
}

TEST(ShadowFadeTest, ShadowsFadeOverTheLastFiveUnits)
{
    const tAABB box{{-1, 0, 7.5f}, {1, 2, 9.5f}};
    EXPECT_FLOAT_EQ(0.25f, cShadowMaps::FadeWithDistance(0.5f, box, {0, 1, 0}, {0, 0, 1}, 10.0f));
    EXPECT_FLOAT_EQ(0.5f, cShadowMaps::FadeWithDistance(0.5f, box, {0, 1, 5}, {0, 0, 1}, 10.0f));
    EXPECT_FLOAT_EQ(0.0f, cShadowMaps::FadeWithDistance(0.5f, box, {0, 1, -9}, {0, 0, 1}, 10.0f));
}

tAABB RandomBox(std::mt19937& random)
{
    std::uniform_real_distribution<float> at(-8.0f, 8.0f), size(0.1f, 3.0f);
    const tVect3 lo{at(random), at(random), at(random)};
    return {lo, lo + tVect3{size(random), size(random), size(random)}};
}

float MinOverCorners(const tAABB& box, const tVect3& from, const tVect3& axis)
{
    float least = 1e30f;
    for (int c = 0; c < 8; ++c)
        least = std::min(least, Dot(BoxCorner(box, c) - from, axis));
    return least;
}

TEST(ShadowReceiversTest, GatheredReceiversEqualABruteForceBoxTest)
{
    std::mt19937 random(7);
    const tShadowFrame frame = ShadowFrameOnBox({3, {0, 0, 0}, Unit(tVect3{0.3f, -1.0f, 0.2f}), 0}, kCaster);
    tShadowGather gather{{{-4, -6, -4}, {5, 3, 5}}, frame.origin, frame.direction, 6.0f, {0, 2, -6},
                         Unit(tVect3{0, -0.2f, 1}), 10.0f,        nullptr};
    std::vector<int> ids(40);
    std::vector<tShadowReceiver> candidates;
    for (int i = 0; i < 40; ++i)
        candidates.push_back({&ids[i], RandomBox(random), i % 5 != 0});
    gather.caster = candidates[1].who;
    candidates.push_back(candidates[2]); // reached through a second leaf
    const void* stash[cShadowMaps::STASH];
    const int stashed =
        cShadowMaps::GatherReceivers(gather, candidates.data(), int(candidates.size()), stash);

    std::vector<const void*> expected;
    for (int i = 0; i < 40; ++i)
    {
        const tShadowReceiver& r = candidates[size_t(i)];
        const tAABB& b = r.box;
        const bool overlaps = b.min.x < gather.region.max.x && b.max.x > gather.region.min.x &&
                              b.min.y < gather.region.max.y && b.max.y > gather.region.min.y &&
                              b.min.z < gather.region.max.z && b.max.z > gather.region.min.z;
        if (i == 1 || !r.visible || !overlaps) continue;
        if (MinOverCorners(b, gather.cameraPosition, gather.cameraDirection) > gather.shadowDistance)
            continue;
        if (MinOverCorners(b, gather.origin, gather.direction) > gather.distance) continue;
        expected.push_back(r.who);
    }
    ASSERT_GT(expected.size(), 2u);
    if (expected.size() > size_t(cShadowMaps::STASH)) expected.resize(cShadowMaps::STASH);
    EXPECT_EQ(expected, std::vector<const void*>(stash, stash + stashed));
}

TEST(ShadowReceiversTest, TheProjectedBoxTestEqualsOneOverAllCorners)
{
    std::mt19937 random(11);
    const tShadowFrame frame = ShadowFrameOnBox({3, {0, 0, 0}, Unit(tVect3{-0.4f, -1.0f, 0.3f}), 0}, kCaster);
    const m4x4 m = ShadowTextureMatrix(frame);
    int inside = 0;
    for (int i = 0; i < 300; ++i)
    {
        const tAABB box = RandomBox(random);
        float minU = 1e30f, maxU = -1e30f, minV = 1e30f, maxV = -1e30f;
        for (int c = 0; c < 8; ++c)
        {
            const tVect3 p = BoxCorner(box, c) * m;
            minU = std::min(minU, p.x), maxU = std::max(maxU, p.x);
            minV = std::min(minV, p.y), maxV = std::max(maxV, p.y);
        }
        const int expected = maxU > 0.0f && minU < 1.0f && maxV > 0.0f && minV < 1.0f;
        EXPECT_EQ(expected, ShadowBoxInSquare(box, m, frame.direction)) << i;
        inside += expected;
    }
    EXPECT_GT(inside, 10);
}

TEST(ShadowShaderTextTest, TheTextDrawsFromItsOwnTargetAndTheFadeTexture)
{
    const std::string text = ShadowMapShaderText(3, 128);
    EXPECT_EQ(0u, text.find("function RenderIn2Shader3()BeginShader();"));
    EXPECT_NE(std::string::npos, text.find("Texture(\"* Type: TargetTexture Format: Texture Name: "
                                           "RenderIn2Texture3 Width: 128 Height: 128\")"));
    EXPECT_NE(std::string::npos, text.find("Texture(\"textures/ShdBackPrj_X5.tga\")"));
    EXPECT_EQ(text.size() - 4, text.rfind("end;"));
}
} // namespace
