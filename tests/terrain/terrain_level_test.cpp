// A builder level with an outdoor terrain: the map carries the terrain chunks, the loader hands
// them to the terrain, and the level's casts, line of sight, hit cache and water queries reach it.
#include "../../tools/map_builder/level_builder.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/light_engine.h"
#include "quorblet/terrain.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// A large open box with a hill terrain on its floor and water over the terrain's low parts.
constexpr char kOutdoor[] = R"(
open 0 0 0 64 60 64
terrain 0 0 0 2 2 4 2 0.001 hill water 1.5
)";

// Each test writes the described map to a temporary directory, loads it and puts its questions to
// the level, with the terrain's own answers as the expected values. Most queries are asked with
// and without RAY_TERRAIN, which shows that the flag decides whether the terrain takes part. The
// shadow and light tests need UpdateBlocks first, since they work on the triangles as drawn. Tests
// that change a global setting or pointer save the old value and put it back at the end.
class TerrainLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapbuilder::tDescription description;
        std::string error;
        ASSERT_TRUE(mapbuilder::Parse(kOutdoor, description, error)) << error;
        map = dir.File("outdoor.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(description, map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY));
        ASSERT_NE(nullptr, tree.GetTerrain());
    }

    test::TempDir dir;
    std::string map;
    cBspTree tree;
};

TEST_F(TerrainLevel, RayHitReturnsTerrainHitsWhenAskedFor)
{
    const tVect3 start{33.0f, 55.0f, 31.0f};
    float h = 0.0f;
    // The terrain's own height at this spot is what the level's ray has to report.
    ASSERT_EQ(1, tree.GetTerrain()->GetHeight(start.x, start.z, h));
    tRayHitInfo hit;
    ASSERT_EQ(1, tree.RayHit(start, {0.0f, -1.0f, 0.0f}, 80.0f, hit, RAY_BRUSHES | RAY_TERRAIN));
    EXPECT_EQ(RAY_HIT_TERRAIN, hit.kind);
    EXPECT_NEAR(h, hit.point.y, 1e-3f);
    // A terrain hit carries no material, which is reported as -1.
    EXPECT_EQ(-1, hit.material);
    tRayHitInfo in, out;
    ASSERT_EQ(
        1, tree.RayHit(start, Unit(tVect3{0.1f, -1.0f, 0.05f}), 80.0f, in, out, RAY_BRUSHES | RAY_TERRAIN));
    EXPECT_EQ(RAY_HIT_TERRAIN, in.kind);
    // The terrain is a surface without an inside: the ray has an entry but no exit.
    EXPECT_EQ(RAY_HIT_NOTHING, out.kind);
    // Without the terrain flag the floor of the box answers.
    ASSERT_EQ(1, tree.RayHit(start, {0.0f, -1.0f, 0.0f}, 80.0f, hit, RAY_BRUSHES | RAY_SURFACE));
    EXPECT_NE(RAY_HIT_TERRAIN, hit.kind);
    EXPECT_NEAR(0.0f, hit.point.y, 1e-2f);
}

TEST_F(TerrainLevel, LineOfSightAndHitCacheReachTheTerrain)
{
    const tVect3 a{2.0f, 12.0f, 31.0f}, b{62.0f, 12.0f, 31.0f}; // through the hill's flank
    EXPECT_EQ(0, tree.Point2Point(a, b, RAY_BRUSHES | RAY_TERRAIN));
    // The same segment is clear without the terrain flag, so nothing but the hill blocked it
    // above.
    EXPECT_EQ(1, tree.Point2Point(a, b, RAY_BRUSHES));
    tree.SetHitCache(tAABB(tVect3{33.0f, 25.0f, 31.0f}, 3.0f, 25.0f, 3.0f), RAY_BRUSHES | RAY_TERRAIN);
    tRayHitInfo cached;
    // HitCache takes no flags: those given to SetHitCache decide what can be hit. The ray runs
    // from y = 48 to y = 1 in the column the cache was filled for.
    ASSERT_EQ(1, tree.HitCache({33.0f, 48.0f, 31.0f}, {0.0f, -1.0f, 0.0f}, 47.0f, cached));
    EXPECT_EQ(RAY_HIT_TERRAIN, cached.kind);
}

TEST_F(TerrainLevel, TerrainWaterCountsAsWaterContent)
{
    // The builder's water stands at 1.5 over the first row of water tiles.
    EXPECT_EQ(1, tree.GetContent({10.0f, 1.2f, 10.0f}));
    // Just above the surface at 1.5. The next point has the right height but lies at z = 50,
    // beyond the first row of tiles.
    EXPECT_NE(1, tree.GetContent({10.0f, 1.8f, 10.0f}));
    EXPECT_NE(1, tree.GetContent({10.0f, 1.2f, 50.0f}));
}

TEST_F(TerrainLevel, VerticalRaysAskingForContentStopAtTheTerrainWater)
{
    float ground = 0.0f;
    ASSERT_EQ(1, tree.GetTerrain()->GetHeight(10.0f, 10.0f, ground));
    // The ground has to lie below the water, or the ray from above would meet the terrain first.
    ASSERT_LT(ground, 1.49f);
    tRayHitInfo hit;
    ASSERT_EQ(1, tree.RayHit({10.0f, 50.0f, 10.0f}, {0.0f, -1.0f, 0.0f}, 80.0f, hit,
                             RAY_BRUSHES | RAY_TERRAIN | RAY_CONTENT));
    EXPECT_EQ(RAY_HIT_CONTENT, hit.kind);
    EXPECT_NEAR(1.5f, hit.point.y, 1e-4f);
    // contentFrom belongs to the side the ray comes from. Going down it passes from 255 into
    // water, which is 1; the upward ray below reports the two swapped.
    EXPECT_EQ(255, hit.contentFrom);
    EXPECT_EQ(1, hit.contentTo);
    // Starts 0.01 above the ground and so under water. The terrain flag is left out, which shows
    // that the content flag alone is enough to find the water.
    ASSERT_EQ(1, tree.RayHit({10.0f, ground + 0.01f, 10.0f}, {0.0f, 1.0f, 0.0f}, 40.0f, hit,
                             RAY_BRUSHES | RAY_CONTENT));
    EXPECT_EQ(RAY_HIT_CONTENT, hit.kind);
    EXPECT_EQ(1, hit.contentFrom);
    EXPECT_EQ(255, hit.contentTo);
    // Without the content flag the ray goes on to the terrain.
    ASSERT_EQ(1,
              tree.RayHit({10.0f, 50.0f, 10.0f}, {0.0f, -1.0f, 0.0f}, 80.0f, hit, RAY_BRUSHES | RAY_TERRAIN));
    EXPECT_EQ(RAY_HIT_TERRAIN, hit.kind);
}

// The vertices of each gathered polygon, in order.
std::vector<tVect3> PolygonCorners(const PHYSICS::cCollDataSet& datas)
{
    // Corners are joined into one list in gathering order, so comparing two lists also compares
    // the order of the polygons.
    std::vector<tVect3> corners;
    for (const PHYSICS::tCollPolygon& polygon : datas.Polygons())
        for (int k = 0; k < polygon.vertexCount; ++k)
        {
            const float* v = datas.PolygonVertex(polygon, k);
            corners.push_back({v[0], v[1], v[2]});
        }
    return corners;
}

TEST_F(TerrainLevel, CollisionDataHoldsTheTerrainTrianglesWhenAskedFor)
{
    float h = 0.0f;
    ASSERT_EQ(1, tree.GetTerrain()->GetHeight(33.0f, 31.0f, h));
    ASSERT_GT(h, 4.0f); // the box stays clear of the level's floor
    const tAABB box(tVect3{33.0f, h, 31.0f}, 1.5f, 1.5f, 1.5f);
    PHYSICS::cCollDataSet own, level;
    tree.GetTerrain()->CollDataInBound(box, own);
    ASSERT_FALSE(own.Polygons().empty());
    EXPECT_EQ(1, tree.CollDataInBound(box, level, RAY_BRUSHES | RAY_TERRAIN));
    EXPECT_EQ(PolygonCorners(own), PolygonCorners(level));
    // The set still holds the triangles of the call before. It comes back empty, so the level
    // starts the set afresh, and finding nothing still returns 1.
    EXPECT_EQ(1, tree.CollDataInBound(box, level, RAY_BRUSHES));
    EXPECT_TRUE(level.Polygons().empty());
}

TEST_F(TerrainLevel, ProjectedShadowsFallOnTheTerrainAsDrawn)
{
    cTerrain& terrain = *tree.GetTerrain();
    // Fills the cache of drawn nodes around the hill; the shadow is laid on those triangles.
    terrain.UpdateBlocks({33.0f, 40.0f, 31.0f}, {0.0f, -1.0f, 0.0f}, 90.0f, 1000.0f);
    float h = 0.0f;
    ASSERT_EQ(1, terrain.GetHeight(33.0f, 31.0f, h));
    const tAABB object(tVect3{33.0f, h + 1.0f, 31.0f}, 0.5f);
    // drawTerrain is static, so its old value is kept for the end of the test.
    const int wasDrawn = cBspTree::drawTerrain;
    cBspTree::drawTerrain = 1;
    tShadowData data{};
    tree.DirShadow({0.2f, -1.0f, 0.1f}, 5.0f, object, data, 1, 0.5f, 0.02f);
    EXPECT_GT(data.numIndices, 0);
    for (int i = 0; i < data.numVerts; ++i)
    {
        const tVect3& p = data.vertices[i].pos;
        float ground = 0.0f;
        ASSERT_EQ(1, terrain.GetHeight(p.x, p.z, ground));
        // GetHeight gives the full surface while the shadow lies on the drawn one, which may be
        // coarser, hence the wide tolerance of 0.25.
        EXPECT_NEAR(ground, p.y, 0.25f) << "on the hill, not on the level's floor";
    }
    // The receiver goes with its terrain.
    tree.SetTerrain(nullptr);
    tree.DirShadow({0.2f, -1.0f, 0.1f}, 5.0f, object, data, 1, 0.5f, 0.02f);
    // With the terrain gone, whatever is left of the shadow can only lie near the floor of the box
    // at y = 0.
    for (int i = 0; i < data.numVerts; ++i)
        EXPECT_LT(data.vertices[i].pos.y, 1.0f);
    cBspTree::drawTerrain = wasDrawn;
}

// The light engine lays its spots on the terrain's drawn triangles: a level hands its terrain over when
// it takes one and takes it back when the terrain goes.
TEST_F(TerrainLevel, TheLightEngineSeesTheLevelsTerrainWhileItHasOne)
{
    cLightEngine engine;
    // The engine must be in place before the level loads, because the level hands over its terrain
    // while loading.
    cLightEngine* const previous = lightEngine;
    lightEngine = &engine;
    {
        // The inner scope ends the level while the engine is still the global one; the old pointer
        // returns only afterwards.
        cBspTree level;
        ASSERT_EQ(1, level.Load(map.c_str(), LOAD_GEOMETRY));
        cLightTerrain* seen = engine.GetTerrain();
        ASSERT_NE(nullptr, seen);
        cTerrain& terrain = *level.GetTerrain();
        terrain.UpdateBlocks({33.0f, 40.0f, 31.0f}, {0.0f, -1.0f, 0.0f}, 90.0f, 1000.0f);
        float h = 0.0f;
        ASSERT_EQ(1, terrain.GetHeight(33.0f, 31.0f, h));
        const tAABB box(tVect3{33.0f, h, 31.0f}, 1.0f);
        std::vector<tVect3> positions(512);
        std::vector<uint16_t> expectedIndices(1024), indices(1024);
        // The limits match those passed to the light engine's call below, so both gatherings would
        // stop at the same point.
        tTerBuffer drawn{0, 512, 0, 1024, positions.data(), expectedIndices.data()};
        terrain.GetDrawTrisInBound(box, drawn, 0);
        ASSERT_GT(drawn.numIndices, 0);
        std::vector<tVXColor> vertices(512);
        int vertexCount = 0, indexCount = 0;
        seen->GetDrawTrisInBound(box, vertices.data(), 512, indices.data(), 1024, vertexCount, indexCount);
        ASSERT_EQ(drawn.numVerts, vertexCount);
        ASSERT_EQ(drawn.numIndices, indexCount);
        // Equal positions in equal order, together with equal indices, mean that the engine sees
        // the very triangles the terrain draws.
        for (int v = 0; v < vertexCount; ++v)
            EXPECT_EQ(positions[size_t(v)], vertices[size_t(v)].pos);
        EXPECT_TRUE(std::equal(indices.begin(), indices.begin() + indexCount, expectedIndices.begin()));
        level.SetTerrain(nullptr);
        EXPECT_EQ(nullptr, engine.GetTerrain());
    }
    lightEngine = previous;
}

TEST_F(TerrainLevel, SavedLevelKeepsItsTerrainAndMaps)
{
    const int wasCompiler = cBspTree::inCompiler;
    // The switch is turned on only around the save and is back at its old value before the level
    // is loaded again.
    cBspTree::inCompiler = 1;
    const std::string again = dir.File("again.bsp");
    ASSERT_EQ(1, tree.Save(again.c_str(), SAVE_LEVEL));
    cBspTree::inCompiler = wasCompiler;
    cBspTree reloaded;
    ASSERT_EQ(1, reloaded.Load(again.c_str(), LOAD_GEOMETRY));
    ASSERT_NE(nullptr, reloaded.GetTerrain());
    EXPECT_EQ(1, reloaded.GetTerrain()->CheckDirMap());
    EXPECT_EQ(1, reloaded.GetTerrain()->CheckWaterMap());
    // Samples row 17 at every fourth grid line from 0 to 32, the far edge of two 16-cell blocks,
    // so heights from both sides of the block border are compared.
    for (int gx = 0; gx <= 32; gx += 4)
        EXPECT_EQ(tree.GetTerrain()->GetLocalHeight(gx, 17), reloaded.GetTerrain()->GetLocalHeight(gx, 17));
}
} // namespace
