// The builder's reflecting water surfaces: the description line, the level records it makes (the
// surface's static model, the reflection height, the reflection pass's skip bits on leaves and
// models) and the skin it writes, loaded back as a water surface of the perturbed reflection
// stream class.
#include "after_load_fixture.h"

#include "quorblet/mesh_rsd.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_skin.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"

#include <gtest/gtest.h>

namespace
{
// A pool one unit deep in a room, a crate on the floor beside it, a lamp near the ceiling and a
// pillar from floor to ceiling.
const char* const kPoolRoom = R"(
open 0 0 0 10 4 10
water 2 0 2 8 1 8 0 surface=./pool.skin shader=PoolShader
static 0.5 0 0.5 1.5 0.75 1.5 m
static 0.5 3 0.5 1.5 3.5 1.5 m
static 9 0 9 9.5 4 9.5 m
)";

// The zone number may be left out and then reads as 0, while surface and shader are accepted only
// as a pair. An unknown key, a key without a value and a surface name of 104 characters are
// refused too.
TEST(BspWaterSurface, DescriptionLinesWithAndWithoutASurface)
{
    const struct
    {
        std::string line;
        bool parses;
        // This count and the zone are compared only for lines that parse; refused lines carry
        // zeros as filler.
        size_t surfaces;
        int zone;
    } cases[] = {
        {"water 0 0 0 4 1 4 2 surface=a.skin shader=Water", true, 1, 2},
        {"water 0 0 0 4 1 4 surface=a.skin shader=Water", true, 1, 0},
        {"water 0 0 0 4 1 4 3", true, 0, 3},
        {"water 0 0 0 4 1 4 3 surface=a.skin", false, 0, 0},
        {"water 0 0 0 4 1 4 3 shader=Water", false, 0, 0},
        {"water 0 0 0 4 1 4 3 surface=a.skin shader=Water colour=1", false, 0, 0},
        {"water 0 0 0 4 1 4 3 surface", false, 0, 0},
        {"water 0 0 0 4 1 4 3 shader=W surface=" + std::string(104, 'x'), false, 0, 0},
    };
    for (const auto& c : cases)
    {
        mapbuilder::tDescription description;
        std::string error;
        EXPECT_EQ(c.parses, mapbuilder::Parse(c.line, description, error)) << c.line;
        if (!c.parses)
        {
            // The message must name the water surface, so a line refused for some unrelated reason
            // does not pass.
            EXPECT_NE(error.find("water surface"), std::string::npos) << c.line;
            continue;
        }
        EXPECT_EQ(c.surfaces, description.waterSurfaces.size()) << c.line;
        // The water volume is one box whether or not it carries a surface.
        ASSERT_EQ(size_t(1), description.boxes.size()) << c.line;
        EXPECT_EQ(c.zone, description.boxes[0].zone) << c.line;
    }
}

TEST(BspWaterSurface, LevelTakesTheSurfaceModelItsHeightAndTheSkipBits)
{
    // The builder fills the tree's level in memory, so no map file or loader takes part in this
    // test.
    cBspTree built;
    mapbuilder::cLevelBuilder(test::Describe(kPoolRoom)).Build(built.EditLevel());
    const tBspLevel& level = built.Level();
    EXPECT_EQ(1.0f, level.waterReflectionHeight);
    int below = 0, above = 0;
    for (const tBspLeaf& leaf : level.leafs)
    {
        // A leaf wholly at or below the pool's top at y = 1 carries 0x10, one wholly at or above
        // it 0x20. A leaf crossing that height would carry neither, and the next check rules such
        // leaves out.
        const int expected = leaf.bound.max.y <= 1.0f ? 0x10 : leaf.bound.min.y >= 1.0f ? 0x20 : 0;
        EXPECT_EQ(expected, leaf.flags & 0x30);
        EXPECT_NE(0, expected) << "every leaf ends at the pool's top";
        (expected == 0x10 ? below : above) += 1;
    }
    // Both counts must be positive, or the loop could pass with leaves on one side only.
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
    ASSERT_EQ(4u, level.models.size());
    // In the order of the description: the crate ends at 0.75, below the water, the lamp starts at
    // 3, above it, and the pillar spans 0 to 4, so it crosses the surface and gets no skip bit.
    const int32_t sides[3] = {0x800, 0x1000, 0};
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(sides[m], level.models[size_t(m)].flags & 0x1800) << m;
    // The surface follows the three described statics, which puts it at index 3.
    const tBspModel& surface = level.models[3];
    EXPECT_EQ(0, surface.flags);
    EXPECT_STREQ("./pool.skin", level.modelDefs[surface.def].name);
    const tAABB expected{{2.0f, 1.0f, 2.0f}, {8.0f, 1.01f, 8.0f}};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(expected.v(i), surface.bound.v(i)) << i;
    // The model stands at the middle of the pool's top: (2 + 8) / 2 = 5 in x and z, at height 1.
    const tBspModelXform& at = level.modelXforms[3];
    EXPECT_EQ(5.0f, at.pos.x);
    EXPECT_EQ(1.0f, at.pos.y);
    EXPECT_EQ(5.0f, at.pos.z);
    int listing = 0;
    for (size_t l = 0; l < level.leafs.size(); ++l)
        for (int k = 0; k < level.leafs[l].numModels; ++k)
            listing += built.LeafModels(int(l))[k] == 3 ? 1 : 0;
    EXPECT_GT(listing, 0) << "the leaves at the pool's top list the surface";
}

// The crate's top at 0.5 is under the pool's top at 1, so it would be marked if plain water
// counted as a reflecting surface.
TEST(BspWaterSurface, WithoutASurfaceNothingIsMarked)
{
    cBspTree built;
    mapbuilder::cLevelBuilder(test::Describe("open 0 0 0 10 4 10\nwater 2 0 2 8 1 8\nstatic 1 0 1 2 0.5 2 m\n"))
        .Build(built.EditLevel());
    EXPECT_EQ(0.0f, built.Level().waterReflectionHeight);
    for (const tBspLeaf& leaf : built.Level().leafs)
        EXPECT_EQ(0, leaf.flags & 0x30);
    EXPECT_EQ(0, built.Level().models[0].flags);
}

// Puts a stream manager of its own in the global pointer for each test and defines the two shader
// names that the pool room uses.
class BspWaterSurfaceSkin : public test::AfterLoadTest
{
protected:
    void SetUp() override
    {
        AfterLoadTest::SetUp();
        previousStreams = rsdManager;
        rsdManager = &streams;
        DefineShader("PoolShader");
        DefineShader("m");
    }
    void TearDown() override
    {
        // The base class tears down while the test's stream manager is still installed; the
        // earlier pointer returns before the member manager is destroyed.
        AfterLoadTest::TearDown();
        rsdManager = previousStreams;
    }

    cRSDManager streams;
    cRSDManager* previousStreams = nullptr;
};

TEST_F(BspWaterSurfaceSkin, WrittenSkinLoadsAsAWaterSurfaceOfTheReflectionStreamClass)
{
    // The skin has to be on disk before the load, because the level refers to it only by name.
    ASSERT_TRUE(mapbuilder::WriteWaterSurfaceSkins(test::Describe(kPoolRoom), dir.Path()));
    Load(kPoolRoom, LOAD_GEOMETRY | LOAD_MODELS | LOAD_STATIC_MODELS);
    ASSERT_EQ(4, tree.GetNumStaticModels());
    EXPECT_EQ(0x40, tree.GetStaticModel(3).flags & 0x40) << "classed as a water surface";
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(0, tree.GetStaticModel(m).flags & 0x40) << m;
    cModelSkin* skin = manager->PrecacheSkin("./pool.skin");
    ASSERT_NE(nullptr, skin);
    ASSERT_EQ(1, skin->GetLODCount());
    ASSERT_EQ(1, skin->GetLOD(0)->GetMeshCount());
    // The cast gives null for any other kind of mesh, so this also checks the mesh type.
    auto* mesh = dynamic_cast<cMeshRSD*>(skin->GetLOD(0)->GetMesh(0));
    ASSERT_NE(nullptr, mesh);
    ASSERT_NE(nullptr, mesh->GetRSDGeometry());
    EXPECT_STREQ(mapbuilder::WATER_SURFACE_CLASS, mesh->GetRSDGeometry()->GetName());
    const tAABB* bound = mesh->GetRSDGeometry()->GetBoneBound(0);
    ASSERT_NE(nullptr, bound);
    // Entries 0 to 2 are the minimum and 3 to 5 the maximum. The mesh is centred on its model, so
    // x and z run from 2 - 5 = -3 to 8 - 5 = 3. Both y values are 0, and the tolerance is too
    // tight for the 0.01 thickness of the level's bound.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR((i < 3 ? -1.0f : 1.0f) * (i % 3 == 1 ? 0.0f : 3.0f), bound->v(i), 0.002f) << i;
}
} // namespace
