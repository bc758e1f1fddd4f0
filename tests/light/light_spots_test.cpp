// Dynamic lights drawn as spots on the world's surfaces: the surfaces drawn match a brute-force
// distance test over every surface of the level; the simple shadow darkens floors only.
#include "light_fixture.h"

#include "quorblet/light_dynamic.h"
#include "quorblet/light_kinds.h"
#include "quorblet/render_camera.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

namespace
{
// A room 10 by 4 by 10 with a block 2 wide, 1 high and 2 deep at its centre, so spots can meet
// walls, floor and ceiling as well as the faces of the block.
constexpr char kRoom[] = R"(
open 0 0 0 10 4 10 0
solid 4 0 4 6 1 6
)";

using tPoint = std::tuple<float, float, float>;

class LightSpotsTest : public test::LitLevelTest
{
protected:
    void SetUp() override
    {
        LoadLevel(kRoom);
        // Looks down from far above so that the whole room is in view and nothing is skipped for
        // being off screen. The extra 0.01 in z keeps the view direction off the exact vertical.
        LookAt({5, 60, 5.01f}, {5, 0, 5});
        engine.SetDynamicLightDecalShader(3);
    }

    void LookAt(const tVect3& from, const tVect3& to)
    {
        cRenderCamera camera;
        camera.SetProjection(90.0f, 1.0f, 1.0f, 0.1f, 1000.0f);
        camera.SetPosRot(from, to, 0.0f);
        stand.device.SetCamera(camera);
    }

    // Every vertex pushed since the last call, sorted.
    std::vector<tPoint> Drawn()
    {
        // Vertices are batched until a flush, so without this the last ones would be missed.
        // Sorting removes the draw order from the comparison but keeps duplicates, so a surface
        // drawn twice still shows up.
        stand.device.Flush();
        std::vector<tPoint> points;
        for (const test::tFlushRecord& flush : stand.device.flushes)
        {
            EXPECT_EQ(flush.shader, 3);
            for (const tVXColor& v : flush.vertices)
                points.emplace_back(v.pos.x, v.pos.y, v.pos.z);
        }
        stand.device.flushes.clear();
        std::sort(points.begin(), points.end());
        return points;
    }

    // The vertices of every surface a point light's spot of the radius around centre reaches: in
    // front of the plane within the radius, overlapping the spot's square on the plane.
    std::vector<tPoint> BruteForce(const tVect3& centre, float radius)
    {
        const tBspLevel& level = tree.Level();
        std::vector<tPoint> points;
        for (size_t s = 0; s < level.surfs.size(); ++s)
        {
            const tSurfaceBsp& surf = level.surfs[s];
            const _tPlane& plane = tree.GetSurfPlane(int(s));
            // Height of the light above the surface's plane; zero or less means the light is level
            // with it or behind it.
            const float h = Dot(plane.normal, centre) - plane.d;
            if ((surf.flags & 0x33) || !(h > 0 && h < radius)) continue;
            // The sphere cuts the plane in a circle of this radius: with radius 5 and height 3 it
            // is 4.
            const float across = std::sqrt(radius * radius - h * h);
            bool overlaps = true;
            for (int a = 0; a < 3; ++a)
                if (std::fabs(plane.normal[a]) < 0.5f)
                    overlaps = overlaps && surf.bound.max[a] > centre[a] - across &&
                               surf.bound.min[a] < centre[a] + across;
            if (!overlaps) continue;
            for (int v = 0; v < surf.numVerts; ++v)
            {
                // The whole surface is expected, unclipped, even where the spot covers only a
                // corner of it.
                const tVect3& p = level.surfVerts[size_t(level.surfVertStarts[s] + v)].pos;
                points.emplace_back(p.x, p.y, p.z);
            }
        }
        std::sort(points.begin(), points.end());
        return points;
    }

    // Declared in the derived class, so it is destroyed before the engine and the tree, and
    // `render` is back to its earlier value when they go.
    test::RenderStandIn stand;
    std::mt19937 random{118};
};

TEST_F(LightSpotsTest, PointLightSpotsFallOnTheSurfacesWithinTheirReach)
{
    std::uniform_real_distribution<float> x(0.2f, 9.8f), y(0.2f, 3.8f), r(0.5f, 6.0f);
    int drawnScenes = 0;
    for (int scene = 0; scene < 60; ++scene)
    {
        tVect3 p{x(random), y(random), x(random)};
        if (p.x > 3.8f && p.x < 6.2f && p.z > 3.8f && p.z < 6.2f && p.y < 1.2f) continue; // inside the block
        const float radius = r(random);
        // Frees slot 0 for the next scene, as the assertion below needs it each time.
        engine.ReleaseAllDynamicLights();
        ASSERT_EQ(engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT), 0);
        engine.SetDynamicLight(0, p, radius, {1, 0.5f, 0.25f, 1});
        engine.DrawDynamicLight(0);
        const std::vector<tPoint> drawn = Drawn();
        // Exact equality works because both sides hold the level's own vertex positions, with no
        // arithmetic on them.
        ASSERT_EQ(drawn, BruteForce(p, radius))
            << "light at " << p.x << " " << p.y << " " << p.z << " r " << radius;
        drawnScenes += !drawn.empty();
    }
    // Two empty lists also match, so enough scenes must really have drawn something.
    EXPECT_GT(drawnScenes, 20);
}

TEST_F(LightSpotsTest, ASpotLightsTheDiscWhereItsConeMeetsTheFloor)
{
    engine.ReleaseAllDynamicLights();
    ASSERT_EQ(engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_SPOT), 0);
    // The range of 10 is longer than the 3.5 units down to the floor, so the world and not the
    // range ends the ray. The radius is then 3.5 * tan(10 + 5 degrees), about 0.94, too small to
    // reach the walls 2 units away.
    engine.SetDynamicLight(0, {2, 3.5f, 2}, 10.0f, {1, 1, 1, 1}, {0, -1, 0}, 10.0f, 5.0f);
    const cDynamicLight& spot = *engine.GetDynamicLight(0);
    EXPECT_NEAR(spot.m_vLitCentre.y, 0.0f, 1e-4f) << "the ray stops at the floor";
    EXPECT_NEAR(spot.m_fLitRadius, std::tan(15.0f * DEG2RAD) * 3.5f, 1e-4f);
    engine.DrawDynamicLight(0);
    const std::vector<tPoint> drawn = Drawn();
    ASSERT_FALSE(drawn.empty());
    for (const tPoint& p : drawn)
        EXPECT_EQ(std::get<1>(p), 0.0f) << "only the floor lies within the spot's radius";
    // Looking away, nothing is drawn.
    LookAt({5, 60, 5}, {5, 120, 5.01f});
    // The light is the same one that drew above; only the camera has turned, so an empty result
    // comes from the view test.
    engine.DrawDynamicLight(0);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(LightSpotsTest, TheSimpleShadowDarkensTheFloorOnly)
{
    engine.DrawShadowSimpleOnBound(tAABB({2, 0.1f, 2}, {3, 1.5f, 3}));
    // Flushed by hand because Drawn() returns positions only, and the colours are checked here.
    stand.device.Flush();
    int vertices = 0;
    for (const test::tFlushRecord& flush : stand.device.flushes)
        for (const tVXColor& v : flush.vertices)
        {
            EXPECT_EQ(v.color, 0xFF000000u);
            EXPECT_EQ(v.pos.y, 0.0f);
            ++vertices;
        }
    EXPECT_GT(vertices, 0);
    stand.device.flushes.clear();
    // The first box has no width in x or z, the second a NaN corner. Neither may leave anything in
    // the batch.
    engine.DrawShadowSimpleOnBound(tAABB({2, 0.1f, 2}, {2, 1.5f, 2}));
    engine.DrawShadowSimpleOnBound(tAABB({NAN, 0, 0}, {1, 1, 1}));
    EXPECT_TRUE(Drawn().empty()) << "a box with no floor area casts no spot";
}
// A terrain that hands out one quad of the given height around the origin.
class cQuadTerrain : public cLightTerrain
{
public:
    int GetDirMap(float, float, float& value) const override
    {
        value = 0.5f;
        return 1;
    }
    void GetDrawTrisInBound(const tAABB&, tVXColor* vertices, int maxVertices, uint16_t* indices,
                            int maxIndices, int& vertexCount, int& indexCount) override
    {
        const tVect3 corners[4] = {{-1, height, -1}, {1, height, -1}, {1, height, 1}, {-1, height, 1}};
        for (int v = 0; v < 4 && v < maxVertices; ++v)
            vertices[v].pos = corners[v];
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        std::copy(quad, quad + std::min(6, maxIndices), indices);
        // All four corners are written whatever claimed says, and indexCount stays 6. With claimed
        // at 2, the indices 2 and 3 therefore point past the reported vertices.
        vertexCount = claimed ? claimed : 4;
        indexCount = 6;
    }

    float height = 0.0f;
    int claimed = 0; // a count the terrain gets wrong
};

TEST_F(LightSpotsTest, TerrainUnderALightGetsAFlatSpot)
{
    cQuadTerrain terrain;
    engine.SetTerrain(&terrain);
    // Without a level the terrain is the only thing left to draw on, so the single flush below
    // must be its quad.
    engine.SetMap(nullptr);
    ASSERT_EQ(engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT), 0);
    engine.SetDynamicLight(0, {0, 1, 0}, 2.0f, {1, 0.5f, 0, 1});
    engine.DrawDynamicLight(0);
    stand.device.Flush();
    ASSERT_EQ(stand.device.flushes.size(), 1u);
    const std::vector<tVXColor>& drawn = stand.device.flushes[0].vertices;
    ASSERT_EQ(drawn.size(), 4u);
    // Half the radius below the light: half strength; u and v spread the quad over the spot.
    EXPECT_EQ(drawn[1].color, 0xFF7F3F00u);
    // The terrain lies at height 0; the spot is raised by 0.01 above it.
    EXPECT_FLOAT_EQ(drawn[1].pos.y, 0.01f);
    // Corner 1 is at x = 1, z = -1 and the spot is 4 units across, so u = 0.5 + 1/4 and v = 0.5 -
    // 1/4.
    EXPECT_FLOAT_EQ(drawn[1].u, 0.75f);
    EXPECT_FLOAT_EQ(drawn[1].v, 0.25f);
    stand.device.flushes.clear();
    terrain.claimed = 2;
    engine.DrawDynamicLight(0);
    stand.device.Flush();
    EXPECT_TRUE(stand.device.flushes.empty()) << "indices past the vertices the terrain gave";
    // The terrain is local and the engine outlives it, so it is unbound before it goes.
    engine.SetTerrain(nullptr);
}

// Debug drawing of the light kinds: something is drawn once per frame number.
TEST(LightDebugDrawing, EachKindDrawsOncePerFrame)
{
    test::RenderStandIn stand;
    cRender::SetLineShader(11);
    cPointRadialLight radial;
    cPointSpotLight spot;
    cDirectionalLight sun;
    cDynamicLight torch;
    torch.m_nType = LIGHT_POINT_SPOT;
    // The list type is spelled out because pointers to four different classes give the compiler no
    // common element type to deduce.
    for (cBaseLight* light : std::initializer_list<cBaseLight*>{&radial, &spot, &sun, &torch})
    {
        light->Draw(7);
        stand.device.Flush();
        EXPECT_FALSE(stand.device.flushes.empty()) << light->m_nType;
        // Emptied between the two draws, so the second check sees only what the repeated frame
        // number adds.
        stand.device.flushes.clear();
        light->Draw(7);
        stand.device.Flush();
        EXPECT_TRUE(stand.device.flushes.empty()) << "frame 7 again";
    }
    // The line shader is set on the class and would otherwise carry over into later tests.
    cRender::SetLineShader(-1);
}
} // namespace
