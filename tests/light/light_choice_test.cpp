// Renderer lights chosen for an object against a brute-force ranking of every light by its
// weight, in random scenes; the switches that bypass the choice; dynamic light slots.
#include "full_sort_choice.h"
#include "light_fixture.h"

#include "quorblet/light_dynamic.h"
#include "quorblet/light_kinds.h"
#include "support/math_expect.h"

#include <algorithm>
#include <random>

namespace
{
// The engine's tuning is class-wide: each test sets what it needs and puts it back.
class TuningGuard
{
public:
    // The body overwrites only two of the three settings, but by then the members below have
    // already copied all three, because default member initializers run before a constructor's
    // body.
    TuningGuard(int castLights, int approxDirectional)
    {
        cLightEngine::m_bCastLights = castLights;
        cLightEngine::m_bApproxDirectional = approxDirectional;
    }
    // Puts back m_bUseVertexLight as well, though the constructor never sets it: a test may change
    // it directly while the guard lives, and the next test must not inherit that.
    ~TuningGuard()
    {
        cLightEngine::m_bUseVertexLight = m_use;
        cLightEngine::m_bCastLights = m_cast;
        cLightEngine::m_bApproxDirectional = m_approx;
    }
    // A copy would write the saved values back a second time, at whatever moment it happened to
    // die.
    TuningGuard(const TuningGuard&) = delete;
    TuningGuard& operator=(const TuningGuard&) = delete;

private:
    int m_use = cLightEngine::m_bUseVertexLight;
    int m_cast = cLightEngine::m_bCastLights;
    int m_approx = cLightEngine::m_bApproxDirectional;
};

struct tDynamic
{
    int kind;
    tVect3 position;
    float range;
    tVect3 direction;
};

// Builds random scenes in one engine and compares its choice with that of fullSort, which ranks
// the lights of the same engine for the same box.
class LightChoiceTest : public ::testing::Test
{
protected:
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    // The height stays within 4 units whatever the extent, so larger scenes spread out sideways
    // only. The braces fix the order of the three draws, which keeps the random sequence well
    // defined.
    tVect3 Point(float extent)
    {
        return {Uniform(-extent, extent), Uniform(-4, 4), Uniform(-extent, extent)};
    }
    tVect3 Direction()
    {
        tVect3 d = Point(1.0f);
        // Falls back to straight down when VectNor returns zero, so a light never gets a direction
        // without length.
        return VectNor(d) ? d : tVect3{0, -1, 0};
    }

    // A scene of random static lights (directional ones first) loaded into the engine, and random
    // dynamic lights placed for the frame.
    void MakeScene(int directional, int statics, int dynamics, float extent)
    {
        mapbuilder::tLightBlockDesc desc;
        for (int i = 0; i < directional + statics; ++i)
        {
            mapbuilder::tLightDesc light;
            // Directional lights fill the first keys; of the rest about two in three are radial
            // and one in three are spots.
            light.type =
                i < directional ? LIGHT_DIRECTIONAL : (random() % 3 ? LIGHT_POINT_RADIAL : LIGHT_POINT_SPOT);
            light.position = Point(extent);
            light.range = Uniform(1.0f, 12.0f);
            light.direction = Direction();
            // About one light in five starts switched off, so the choice is also tested with unlit
            // lights in the list.
            light.on = random() % 5 ? 1 : 0;
            light.colour = {Uniform(0, 1), Uniform(0, 1), Uniform(0, 1), 1.0f};
            desc.lights.push_back(light);
        }
        const std::vector<uint8_t> block = mapbuilder::WriteLightBlock(desc);
        engine.SetMap(nullptr);
        ASSERT_EQ(1, engine.Load(block.data(), static_cast<int>(block.size())));
        // Must come before the new lights are added: slots are handed out in order from 0, and the
        // assertion below expects light i in slot i even when an earlier scene used the same
        // engine.
        engine.ReleaseAllDynamicLights();
        dynamic.clear();
        for (int i = 0; i < dynamics; ++i)
        {
            const int kind =
                random() % 2 ? cLightEngine::DYNAMIC_LIGHT_SPOT : cLightEngine::DYNAMIC_LIGHT_POINT;
            const tDynamic d{kind, Point(extent), Uniform(0.5f, 8.0f), Direction()};
            ASSERT_EQ(engine.AddDynamicLight(kind), i);
            if (kind == cLightEngine::DYNAMIC_LIGHT_POINT)
                engine.SetDynamicLight(i, d.position, d.range, {1, 1, 1, 1});
            else
                engine.SetDynamicLight(i, d.position, d.range, {1, 1, 1, 1}, d.direction, 20.0f, 10.0f);
            dynamic.push_back(d);
        }
    }

    // Every light ranked by its weight.
    std::vector<int> BruteForce(const tAABB& box)
    {
        // Choose fills keys and returns how many it wrote. Both pointers are worked out before the
        // vector copies the range, so the copy sees the finished keys.
        int keys[cLightEngine::MAX_RENDER_LIGHTS];
        return std::vector<int>(keys, keys + fullSort.Choose(engine, box, keys));
    }

    // Reads the keys in renderer slot order, so comparing them with the full ranking checks the
    // order of the lights as well as which ones were picked.
    std::vector<int> Chosen()
    {
        std::vector<int> keys;
        for (int r = 0; r < engine.GetLightsCount(); ++r)
            keys.push_back(engine.GetRenderLightRecord(r).key);
        return keys;
    }

    // Looks at every dynamic slot, not just those in use this scene, so a mark left on an unused
    // slot is found too.
    bool NoLightMarked()
    {
        for (int key = 0; key < engine.GetStaticLightsCount(); ++key)
            if (engine.GetStaticLight(key)->m_nChosen) return false;
        for (int i = 0; i < cLightEngine::MAX_DYNAMIC_LIGHTS; ++i)
            if (engine.GetDynamicLight(i)->m_nChosen) return false;
        return true;
    }

    // A fixed seed repeats the same scenes on each run, so a failure reported by scene and object
    // number can be reproduced.
    std::mt19937 random{78};
    cLightEngine engine;
    test::cFullSortChoice fullSort;
    std::vector<tDynamic> dynamic;
};

TEST_F(LightChoiceTest, TheChosenLightsAreTheBestRankedOfAllLights)
{
    for (const int approx : {0, 1})
    {
        TuningGuard tuning(1, approx);
        for (int scene = 0; scene < 24; ++scene)
        {
            // Sizes grow with the scene number while the counts of directional and dynamic lights
            // cycle. Scene 9 has 0 directional, 82 other static and 63 dynamic lights; scene 10
            // wraps to 5 dynamic ones, as the remainder never exceeds 64.
            MakeScene(scene % 3, 10 + scene * 8, (scene * 7) % 65, 6.0f + scene);
            int full = 0;
            for (int object = 0; object < 60; ++object)
            {
                const tAABB box(Point(6.0f + scene), Uniform(0.1f, 2.0f));
                const std::vector<int> expected = BruteForce(box);
                engine.EnableLights(box);
                ASSERT_EQ(Chosen(), expected)
                    << "approx " << approx << ", scene " << scene << ", object " << object;
                ASSERT_TRUE(NoLightMarked()) << "every light can be chosen again for the next object";
                // Counts the objects that got four lights. If none did, the comparison would only
                // have covered short lists; the first nine scenes are exempt from that check.
                full += expected.size() == 4;
            }
            if (scene > 8) EXPECT_GT(full, 0) << "the scene should offer more lights than slots";
        }
    }
}

// Five lights of rising weight offered so that the heap's second-to-last cell is not the weakest:
// the four strongest stay.
TEST_F(LightChoiceTest, AFullCandidateListDropsTheWeakest)
{
    TuningGuard tuning(1, 0);
    mapbuilder::tLightBlockDesc desc;
    // Keys follow this order, so the light at distance 5 gets key 2 and the one at 4 arrives last
    // with key 4. All share one range, which leaves distance to decide: key 4 has to push out key
    // 2, not simply be turned away.
    for (const float distance : {1.0f, 2.0f, 5.0f, 3.0f, 4.0f})
    {
        mapbuilder::tLightDesc light;
        light.position = {distance, 0, 0};
        light.range = 10.0f;
        desc.lights.push_back(light);
    }
    const std::vector<uint8_t> block = mapbuilder::WriteLightBlock(desc);
    ASSERT_EQ(1, engine.Load(block.data(), static_cast<int>(block.size())));
    engine.EnableLights(tAABB({0, 0, 0}, 0.1f));
    std::vector<int> keys = Chosen();
    // The keys come strongest first, here at distances 1, 2, 3 and 4.
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 3, 4})) << "light 2, the farthest, is the one dropped";
    for (int r = 0; r < 4; ++r)
    {
        const cLightEngine::tRenderLightRecord& record = engine.GetRenderLightRecord(r);
        const cBaseStaticLight& light = *engine.GetStaticLight(record.key);
        EXPECT_EQ(record.kind, LIGHT_POINT_RADIAL);
        EXPECT_TRUE(test::Near(record.lightPosition, light.m_vPosition, 0))
            << "the header tells the chosen light";
        // The lights lie on the x axis and the box is centred on the origin, so x is the distance
        // to the box's centre; measured to its side it would be smaller.
        EXPECT_FLOAT_EQ(record.distance, light.m_vPosition.x);
    }
}

TEST_F(LightChoiceTest, SwitchedOffOrWithoutDirectionalLightsTheAmbientIsWhite)
{
    test::RenderStandIn stand;
    TuningGuard tuning(0, 1);
    // One directional light among 20 other static and 10 dynamic ones. With m_bCastLights at 0
    // only the directional one may reach the device.
    MakeScene(1, 20, 10, 5.0f);
    const tAABB box({0, 0, 0}, 1.0f);
    engine.EnableLights(box, 0x80102030u);
    EXPECT_EQ(stand.device.GetLightsCount(), 1) << "one directional light from the direction map";
    EXPECT_EQ(stand.device.GetAmbient(), 0x80102030u);
    EXPECT_EQ(stand.device.GetLight(0).type, RENDER_LIGHT_DIRECTIONAL);
    EXPECT_EQ(engine.GetRenderLightRecord(0).kind, LIGHT_DIRECTIONAL);

    // The direction map under the box (0.5 here) dims the light and the ambient colour.
    class cHalfDirMap : public cLightTerrain
    {
        int GetDirMap(float, float, float& value) const override
        {
            value = 0.5f;
            return 1;
        }
        // Reports no triangles, as only the direction map matters to this test.
        void GetDrawTrisInBound(const tAABB&, tVXColor*, int, uint16_t*, int, int& vertices,
                                int& indices) override
        {
            vertices = indices = 0;
        }
    } dirMap;
    engine.SetTerrain(&dirMap);
    engine.EnableLights(box, 0x80406080u);
    const float sun = engine.GetStaticLight(0)->m_color.r;
    // A quarter of the colour ignores the map and three quarters are scaled by it: at 0.5 that
    // gives 0.375 + 0.25 = 0.625 of the light's red.
    EXPECT_FLOAT_EQ(stand.device.GetLight(0).diffuse.r, 0.75f * sun * 0.5f + 0.25f * sun);
    const unsigned ambient = stand.device.GetAmbient();
    EXPECT_EQ(ambient >> 24, 0x80u);
    // Each colour byte drops to three quarters, 64 to 48, 96 to 72 and 128 to 96, while alpha is
    // kept. The tolerance of 1 allows for rounding to bytes.
    EXPECT_NEAR(double((ambient >> 16) & 0xFF), 0x40 * 0.75, 1.0);
    EXPECT_NEAR(double((ambient >> 8) & 0xFF), 0x60 * 0.75, 1.0);
    EXPECT_NEAR(double(ambient & 0xFF), 0x80 * 0.75, 1.0);
    // dirMap dies with this function but the engine belongs to the fixture, so the pointer has to
    // be cleared here.
    engine.SetTerrain(nullptr);

    // With vertex lighting off, the ambient colour passed in is ignored and white is set instead.
    cLightEngine::m_bUseVertexLight = 0;
    engine.EnableLights(box, 0x80102030u);
    EXPECT_EQ(stand.device.GetLightsCount(), 0);
    EXPECT_EQ(stand.device.GetAmbient(), 0xFFFFFFFFu);

    cLightEngine::m_bUseVertexLight = 1;
    // Vertex lighting is on again, but the scene has no directional light and the others are still
    // barred by m_bCastLights, so the result is the same as with lighting off.
    MakeScene(0, 20, 10, 5.0f);
    engine.EnableLights(box, 0x80102030u);
    EXPECT_EQ(stand.device.GetLightsCount(), 0);
    EXPECT_EQ(stand.device.GetAmbient(), 0xFFFFFFFFu);
}

TEST_F(LightChoiceTest, DynamicSlotsAreHandedOutAFrameAtATime)
{
    for (int i = 0; i < cLightEngine::MAX_DYNAMIC_LIGHTS; ++i)
        ASSERT_EQ(engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT), i);
    EXPECT_EQ(engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT), -1);
    engine.ReleaseAllDynamicLights();
    EXPECT_EQ(engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_SPOT), 0);
    // Slot 1 is free at this point, so the refusal comes from the kind and not from a full list.
    EXPECT_EQ(engine.AddDynamicLight(7), -1) << "no such kind";
    // Placing a slot not handed out this frame changes nothing.
    engine.SetDynamicLight(5, {1, 2, 3}, 4, {1, 1, 1, 1});
    EXPECT_EQ(engine.GetDynamicLight(5)->m_fRange, 500.0f);
    // A spot without a world lights the disc at its range.
    engine.SetDynamicLight(0, {0, 10, 0}, 10, {1, 1, 1, 1}, {0, -1, 0}, 30, 15);
    // The two angles add up to 45 degrees, so 10 units down the disc's radius is 10 * tan(45) =
    // 10, centred at the origin.
    const cDynamicLight& spot = *engine.GetDynamicLight(0);
    EXPECT_TRUE(test::Near(spot.m_vLitCentre, {0, 0, 0}, 1e-5f));
    EXPECT_NEAR(spot.m_fLitRadius, 10.0f, 1e-4f);
    EXPECT_TRUE(test::Near(spot.m_reach.max, {10, 10, 10}, 1e-5f)) << "the reach holds the light itself";
    EXPECT_EQ(spot.m_nType, LIGHT_POINT_SPOT);
    // FastDist is an estimate in whole numbers: the 3-4-5 triangle gives 6, while a distance along
    // one axis comes out exact.
    EXPECT_EQ(cLightEngine::FastDist(0, 0, 3, 4), 6);
    EXPECT_EQ(cLightEngine::FastDist(5, 1, -5, 1), 10);
}
} // namespace
