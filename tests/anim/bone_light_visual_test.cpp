// Light visuals: fading against injected time, line-of-sight tests at most five times a second,
// hidden bones, suns placed in the sky, the spot's cone (segments, brightness), parameters,
// clones and bounds.
#include "anim_fixtures.h"
#include "bone_light_doubles.h"
#include "skeleton_fixtures.h"

#include "quorblet/bone_light_visual.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

namespace
{
// A visual with the shaders a test gives it (no shader manager in these tests).
template <class tKind> class cShadedVisual : public tKind
{
public:
    void GiveShaders(int first, int second)
    {
        this->m_shaders[0] = first;
        this->m_shaders[1] = second;
    }
};

constexpr int CORONA_SHADER = 1;
constexpr int CONE_SHADER = 2;

class BoneLightVisualTest : public ::testing::Test
{
protected:
    // Moves the clock to ms and draws.
    void DrawAt(cBoneLightVisual& visual, unsigned ms)
    {
        m_ticks.Set(ms);
        visual.Draw();
    }

    test::cInjectedTicks m_ticks;
    test::cLightBatchRender m_render;
};

// Fade speed 4: a quarter second from dark to full, and back when the bone is hidden.
TEST_F(BoneLightVisualTest, FadesUpAndDownInRealTime)
{
    auto bulb = test::Make<cBoneLightVisualBulb>();
    bulb->SetParam("fadespeed", "4");
    bulb->SetPos(tVect3(0, 0, 5));
    struct tStep
    {
        unsigned ms;
        bool shown;
        float fade;
    };
    const tStep steps[] = {{100, true, 0.4f},  {200, true, 0.8f},  {300, true, 1.0f}, {350, false, 0.8f},
                           {500, false, 0.2f}, {700, false, 0.0f}, {800, true, 0.4f}};
    for (const tStep& step : steps)
    {
        bulb->SetFlag(BONE_VISIBLE, step.shown);
        DrawAt(*bulb, step.ms);
        EXPECT_NEAR(bulb->GetFade(), step.fade, 1e-5f) << step.ms << " ms";
        EXPECT_EQ(bulb->GetFadeTarget(), step.shown ? 1.0f : 0.0f);
    }
}

TEST_F(BoneLightVisualTest, LineOfSightIsTestedAtMostFiveTimesASecond)
{
    test::cTestVisualLevel level;
    test::cLevelScope scope(&level);
    auto bulb = test::Make<cBoneLightVisualBulb>();
    bulb->SetPos(tVect3(0, 0, 5));
    for (unsigned ms = 100; ms <= 1000; ms += 100)
    {
        DrawAt(*bulb, ms);
        if (level.sightTests == 1) level.clear = 0;
        // Between tests the last answer holds.
        EXPECT_EQ(bulb->IsVisible(), ms >= 200 && ms < 400) << ms << " ms";
    }
    EXPECT_EQ(level.sightTests, 5);
    // A long pause between draws brings one test, not a burst.
    for (unsigned ms = 6000; ms < 6190; ms += 16)
        DrawAt(*bulb, ms);
    EXPECT_EQ(level.sightTests, 6);
}

TEST_F(BoneLightVisualTest, AHiddenBoneFadesOutThoughTheLineIsClear)
{
    test::cTestVisualLevel level;
    test::cLevelScope scope(&level);
    auto bulb = test::Make<cBoneLightVisualBulb>();
    bulb->SetPos(tVect3(0, 0, 5));
    DrawAt(*bulb, 1000);
    EXPECT_EQ(bulb->GetFade(), 1.0f);
    bulb->ResetFlag(BONE_VISIBLE);
    DrawAt(*bulb, 1050);
    EXPECT_NEAR(bulb->GetFade(), 1.0f - 0.05f * bulb->GetFadeSpeed(), 1e-5f);
    DrawAt(*bulb, 1300);
    EXPECT_EQ(bulb->GetFade(), 0.0f);
    EXPECT_EQ(level.clear, 1);
}

// Without a level a sun neither moves nor fades; in a level it sits where the ray from the camera
// against its direction meets the sky, or 249.9 beyond the ray's start when it meets none.
TEST_F(BoneLightVisualTest, ASunStandsInTheSky)
{
    auto sun = test::Make<cBoneLightVisualSun>();
    sun->SetParam("fadespeed", "1");
    sun->SetPos(tVect3(0, 0, 5));
    DrawAt(*sun, 500);
    EXPECT_EQ(sun->GetFade(), 0.0f);
    EXPECT_TRUE(test::Near(sun->GetPosition(), nullVect, 0));

    test::cTestVisualLevel level;
    test::cLevelScope scope(&level);
    m_render.Place(tVect3(1, 2, 3), tVect3(1, 2, 0));
    const tVect3 start = tVect3(1, 2, 3) + zNegAxis * 0.25f;
    DrawAt(*sun, 600);
    EXPECT_TRUE(test::Near(sun->GetPosition(), start + zNegAxis * 249.9f, 1e-3f));
    // The clock was not read while the sun could not be placed.
    EXPECT_NEAR(sun->GetFade(), 0.6f, 1e-5f);
    level.skyDistance = 100.0f;
    DrawAt(*sun, 700);
    EXPECT_TRUE(test::Near(sun->GetPosition(), start + zNegAxis * 99.9f, 1e-3f));
    EXPECT_EQ(level.rays, 2);

    // Another entity is the level's sun: this one is left as it was.
    alignas(8) char otherSun[8] = {};
    level.sun = reinterpret_cast<cObjEntity*>(otherSun);
    const float fade = sun->GetFade();
    DrawAt(*sun, 900);
    EXPECT_EQ(sun->GetFade(), fade);
    EXPECT_EQ(level.rays, 2);
}

TEST_F(BoneLightVisualTest, TheMoonIsAlwaysDrawnAtFullStrength)
{
    test::cTestVisualLevel level;
    level.clear = 0;
    test::cLevelScope scope(&level);
    cShadedVisual<cBoneLightVisualMoon> moon;
    moon.GiveShaders(CORONA_SHADER, CONE_SHADER);
    DrawAt(moon, 100);
    EXPECT_EQ(moon.GetFade(), 1.0f);
    const std::vector<test::tLightBatch> drawn = m_render.Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].shader, CORONA_SHADER);
    EXPECT_EQ(drawn[1].shader, CONE_SHADER);
}

// The cone is drawn with 3 to 32 segments, three vertices and four triangles each.
TEST_F(BoneLightVisualTest, ConeSegmentsAreClampedFrom3To32)
{
    const int cases[][2] = {{40, 32}, {32, 32}, {5, 5}, {3, 3}, {2, 3}, {0, 3}, {-7, 3}};
    for (const auto& c : cases)
    {
        cShadedVisual<cBoneLightVisualSpot> spot;
        spot.GiveShaders(CORONA_SHADER, CONE_SHADER);
        spot.SetParam("cone", ("0,4,0.1,0.8," + std::to_string(c[0])).c_str());
        spot.SetPos(tVect3(0, 0, 5));
        m_render.batches.clear();
        DrawAt(spot, 100);
        int coneBatches = 0;
        for (const test::tLightBatch& batch : m_render.Drawn())
        {
            if (batch.shader != CONE_SHADER) continue;
            ++coneBatches;
            EXPECT_EQ(batch.vertices.size(), static_cast<size_t>(3 * c[1])) << c[0] << " segments";
            EXPECT_EQ(batch.primitives, 4 * c[1]);
        }
        EXPECT_EQ(coneBatches, 1);
    }
}

// A camera on the axis of a narrowing cone, in front of it, sees every far edge equally far:
// the cone is drawn at full brightness (near ring half the colour, middle ring a quarter, far ring
// nothing) rather than with the brightness of 0 divided by 0.
TEST_F(BoneLightVisualTest, AConeSeenAlongItsAxisIsFullyBright)
{
    cShadedVisual<cBoneLightVisualSpot> spot;
    spot.GiveShaders(CORONA_SHADER, CONE_SHADER);
    spot.SetParam("cone", "0,4,1,0.1,8");
    m_render.Place(tVect3(0, 0, 10), tVect3(0, 0, 20));
    DrawAt(spot, 100);
    std::vector<tVXColor> cone;
    for (const test::tLightBatch& batch : m_render.Drawn())
        if (batch.shader == CONE_SHADER) cone = batch.vertices;
    ASSERT_EQ(cone.size(), 24u);
    for (size_t i = 0; i < cone.size(); i += 3)
    {
        EXPECT_EQ(cone[i].color, 0xFF7F7F7Fu) << i;
        EXPECT_EQ(cone[i + 1].color, 0xFF3F3F3Fu) << i;
        EXPECT_EQ(cone[i + 2].color, 0u) << i;
    }
}

TEST_F(BoneLightVisualTest, LightColoursAreClampedToBytes)
{
    auto bulb = test::Make<cBoneLightVisualBulb>();
    struct tCase
    {
        const char* value;
        float size;
        uint32_t colour;
    };
    const tCase cases[] = {{"2,1.5,-1,0.5", 2.0f, 0xFFFF007Fu},
                           {"0.25,0,0.5", 0.25f, 0xFF007FFFu},
                           {"3", 3.0f, 0xFFFFFFFFu},
                           {"1,nan,1,1", 1.0f, 0xFF00FFFFu}};
    for (const tCase& c : cases)
    {
        ASSERT_EQ(bulb->SetParam("light", c.value), 1);
        EXPECT_EQ(bulb->GetLightSize(), c.size) << c.value;
        EXPECT_EQ(bulb->GetLightColor(), c.colour) << c.value;
        EXPECT_EQ(bulb->IsLightOn(), 1);
    }
}

// The values a "cone" text leaves out keep what they were.
TEST_F(BoneLightVisualTest, AShortConeValueKeepsTheRest)
{
    auto spot = test::Make<cBoneLightVisualSpot>();
    ASSERT_EQ(spot->SetParam("cone", "0,2,0.1,0.4,12"), 1);
    ASSERT_EQ(spot->SetParam("cone", "1,3"), 1);
    tAABB box;
    spot->GetConeBound(box);
    EXPECT_EQ(spot->GetConeSegments(), 12);
    EXPECT_FLOAT_EQ(box.max.x, 3.0f);
}

TEST_F(BoneLightVisualTest, AFreshCloneFadesInFromDark)
{
    cShadedVisual<cBoneLightVisualBulb> bulb;
    bulb.GiveShaders(CORONA_SHADER, -1);
    bulb.SetParam("light", "0.5,1,0,0");
    DrawAt(bulb, 1000);
    ASSERT_EQ(bulb.GetFade(), 1.0f);
    test::SkeletonPtr skeleton = test::NewSkeleton();
    auto* clone = static_cast<cBoneLightVisual*>(bulb.Clone(skeleton.get(), 1));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetReplicator(), &MODEL_REPLICATOR(cBoneLightVisualBulb));
    EXPECT_EQ(clone->GetFade(), 0.0f);
    EXPECT_EQ(clone->GetFadeTarget(), 1.0f);
    EXPECT_EQ(clone->GetLightColor(), bulb.GetLightColor());
    EXPECT_EQ(clone->GetShader(0), CORONA_SHADER);
    DrawAt(*clone, 1100);
    EXPECT_NEAR(clone->GetFade(), 0.1f * clone->GetFadeSpeed(), 1e-5f);
    clone->Destroy();
    EXPECT_EQ(bulb.GetShader(0), CORONA_SHADER);
}

TEST_F(BoneLightVisualTest, BoundsHoldTheGlowOrATinyBox)
{
    auto spot = test::Make<cBoneLightVisualSpot>();
    spot->SetPos(tVect3(1, 2, 3));
    DrawAt(*spot, 10);
    tAABB box;
    spot->GetBound(box);
    EXPECT_TRUE(test::Near(box.min, tVect3(1, 2, 3) - tVect3(0.14f, 0.14f, 0.14f), 1e-6f));
    spot->GetConeBound(box);
    EXPECT_TRUE(test::Near(box.max, tVect3(5, 6, 7), 1e-6f));
    spot->SetParam("ignorebound", "");
    spot->GetConeBound(box);
    EXPECT_TRUE(test::Near(box.max, tVect3(1.01f, 2.01f, 3.01f), 1e-6f));
    tVect3 corners[8];
    spot->GetBound(corners);
    for (const tVect3& corner : corners)
        EXPECT_NEAR(VectLen(corner - tVect3(1, 2, 3)), std::sqrt(3.0f) * 0.01f, 1e-5f);
}
} // namespace
