// The physics collision models of static models and entity meshes in the level's queries, on
// builder-made rooms whose static models are the test character: rays against each model asked
// directly, points in solid, the hit cache against the uncached walk and the collision data of a
// box, with the model flags that leave a model out.
#include "model/model_mesh_fixtures.h"
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "quorblet/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Two rooms side by side; the middle model straddles the wall between their leaves.
const char* const kModelRooms = R"(
open 0 0 0 10 4 10
open 10 0 0 20 4 10
static 2 1 2 5 3 5 ./hero.skin
static 9 1 4 12 3 7 ./hero.skin
static 15 1 5 18 3 8 ./hero.skin
)";
// LOAD_STATIC_MODELS creates the model instances. Without it the records load, but there is
// nothing that could answer a collision query.
constexpr int kModelPhysLevelFlags = LOAD_GEOMETRY | LOAD_MODELS | LOAD_STATIC_MODELS;
constexpr uint32_t kPhysRayFlags = RAY_BRUSHES | RAY_PHYS_SHAPES;
// Load sets this mark itself, and the queries pass over a static model that lacks it.
constexpr int32_t kModelHasPhysColl = 0x40000;
constexpr int32_t kModelNoPhysColl = 0x20000;
// A model with this bit takes part only in queries that carry RAY_MODEL_FILTER_100000.
constexpr int32_t kModelPhysFilter = 0x100000;
constexpr int32_t kModelTerrainFilter = 0x80000;

// Scales linearly, so a Rand() of 0 gives low and 32767 gives high. The fixed seed from SetUp
// makes the sequence the same in every run.
float ModelPhysRandom(float low, float high)
{
    return low + (high - low) * static_cast<float>(Rand()) / 32767.0f;
}

class BspModelPhys : public test::ModelMeshTest
{
protected:
    void SetUp() override
    {
        ModelMeshTest::SetUp();
        // The stream is static, so entries of an earlier test could still be in it.
        cModelColl::EmptyHitCacheStream();
        // The generator is global: its seed is kept here and put back in TearDown, so that tests
        // run later are not affected by the fixed one.
        savedSeed = GetSrand();
        SetSrand(52);
    }
    void TearDown() override
    {
        SetSrand(savedSeed);
        // The entity is unlinked while the level it may be linked into still exists. This also
        // runs in tests that never linked it.
        tree.ClearEntity(&entity);
        tree.Free();
        ModelMeshTest::TearDown();
    }
    void LoadLevel(const char* description)
    {
        const std::string map = dir.File("models.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(description), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), kModelPhysLevelFlags));
        for (int i = 0; i < tree.GetNumStaticModels(); ++i)
        {
            const cModelStatic* model = tree.GetModelStatic(i);
            ASSERT_NE(model, nullptr);
            // The character hangs below its floor point: the bound takes in its collision model,
            // still within the room's leaves, so that the bound may reject rays.
            tAABB coll;
            model->GetPhysCollAABB(coll);
            tAABB& bound = tree.EditLevel().models[static_cast<size_t>(i)].bound;
            // Height is left out because the character reaches below its record's floor. Across x
            // and z its collision box has to lie strictly inside the record's bound.
            for (int axis : {0, 2})
                ASSERT_TRUE(coll.min[axis] > bound.min[axis] && coll.max[axis] < bound.max[axis]) << i;
            ASSERT_LT(coll.max.y, bound.max.y);
            // Lowers the bound just below the collision box: a box starting at 0.40 gives 0.39.
            // Otherwise the level would reject rays at the lower limbs before asking the model,
            // and the comparisons with direct queries would fail.
            bound.min.y = coll.min.y - 0.01f;
        }
    }
    // The world centre of the model's first physics collision box.
    tVect3 CollCentre(int model) const
    {
        const cModelStatic* instance = tree.GetModelStatic(model);
        // The bone matrices read below are valid only for a posed model.
        instance->Pose();
        const cMeshColl* mesh = instance->GetSkin()->GetPhysCollModel()->GetMesh(0);
        const tAABB& box = mesh->GetBound();
        // The box is stored in the space of its bone, so its centre is taken there first and then
        // carried into the world by the bone's matrix.
        return (box.min + box.max) * 0.5f * instance->GetBones()[mesh->GetBoneIndex()]->GetTM();
    }
    // Hands out a reference into the loaded level, so a change counts from the next query on
    // without reloading.
    int32_t& ModelFlags(int model) { return tree.EditLevel().models[static_cast<size_t>(model)].flags; }

    uint32_t savedSeed = 0;
    cBspTree tree;
    tBspEntityLinks entity;
    int owner = 0; // the entity's owner as hits report it; never used as an entity
};

TEST_F(BspModelPhys, LoadMarksModelsWhoseSkinHasAPhysicsCollisionModel)
{
    // The compiler may take a model out of physics (0x20000), and a stale mark is not trusted.
    cBspTree built;
    // Built in memory and not written by WriteLevel, so that the flags can be edited before the
    // save.
    mapbuilder::cLevelBuilder(test::Describe(kModelRooms)).Build(built.EditLevel());
    built.EditLevel().models[1].flags |= kModelNoPhysColl;
    built.EditLevel().models[2].flags |= kModelHasPhysColl | kModelNoPhysColl;
    const std::string map = dir.File("marked.bsp");
    cBspTree::inCompiler = 1;
    const int saved = built.Save(map.c_str(), SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS);
    // Switched back before the result is checked, because a failing ASSERT leaves the test at
    // once.
    cBspTree::inCompiler = 0;
    ASSERT_EQ(saved, 1);
    ASSERT_EQ(1, tree.Load(map.c_str(), kModelPhysLevelFlags));
    ASSERT_EQ(tree.GetNumStaticModels(), 3);
    EXPECT_TRUE(tree.GetStaticModel(0).flags & kModelHasPhysColl);
    EXPECT_FALSE(tree.GetStaticModel(1).flags & kModelHasPhysColl);
    // Model 2 was saved with both bits. The exclusion wins, and the mark from the file is cleared.
    EXPECT_FALSE(tree.GetStaticModel(2).flags & kModelHasPhysColl);
    ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_MODELS));
    EXPECT_FALSE(tree.GetStaticModel(0).flags & kModelHasPhysColl) << "no instance, nothing to ask";
}

// Rays through both rooms: a model is hit exactly where its own collision model says when that is
// nearer than what the walk finds without models; every other ray answers as that walk does.
TEST_F(BspModelPhys, RaysMeetTheNearestCollisionModelAsTheModelsThemselvesSay)
{
    LoadLevel(kModelRooms);
    int modelHits = 0, inside = 0;
    std::vector<tAABB> colls(static_cast<size_t>(tree.GetNumStaticModels()));
    for (size_t i = 0; i < colls.size(); ++i)
        tree.GetModelStatic(static_cast<int>(i))->GetPhysCollAABB(colls[i]);
    // The rooms span 20 by 4 by 10; the margin of 0.2 keeps the points off the walls.
    const auto anywhere = [] {
        return tVect3(ModelPhysRandom(0.2f, 19.8f), ModelPhysRandom(0.2f, 3.8f), ModelPhysRandom(0.2f, 9.8f));
    };
    // Picks a point in the collision box of a random model. That may be inside a limb or in the
    // gap between limbs.
    const auto nearModel = [&colls]
    {
        const tAABB& box = colls[static_cast<size_t>(Rand()) % colls.size()];
        return tVect3(ModelPhysRandom(box.min.x, box.max.x), ModelPhysRandom(box.min.y, box.max.y),
                      ModelPhysRandom(box.min.z, box.max.z));
    };
    for (int n = 0; n < 3000; ++n)
    {
        // Most rays aim at a model, some start among a model's limbs.
        const tVect3 start = n % 8 == 0 ? nearModel() : anywhere();
        // Of the 3000 rays, 2250 aim at a model. The 375 that start near one are all among the 750
        // that aim anywhere, since a multiple of 8 is also one of 4.
        const tVect3 toward = n % 4 == 0 ? anywhere() : nearModel();
        const tVect3 dir = toward - start;
        // A length of 1 ends exactly at the target, so some rays stop short of it and others run
        // on past it.
        const float length = ModelPhysRandom(0.5f, 1.5f);
        const tVect3 end = start + dir * length;
        int nearest = -1, startsInside = 0;
        // Hits lie between 0 and 1 along the ray, so 2 stands for no hit and loses to any real
        // one.
        float nearestT = 2.0f;
        tVect3 nearestPoint;
        for (int i = 0; i < tree.GetNumStaticModels(); ++i)
        {
            tRayHitInfo direct;
            const int result = tree.GetModelStatic(i)->RayHitPhysColl(start, end, direct);
            startsInside |= result == -1;
            // Projects the hit point onto the ray to get its fraction: from x 2 to x 6 with a hit
            // at 3 it is 4 / 16 = 0.25. The value counts only when the result is 1.
            const float t = Dot(direct.point - start, end - start) / Dot(end - start, end - start);
            if (result == 1 && t < nearestT) nearest = i, nearestT = t, nearestPoint = direct.point;
        }
        tRayHitInfo without, with;
        const int plain = tree.RayHit(start, dir, length, without, RAY_BRUSHES);
        const int result = tree.RayHit(start, dir, length, with, kPhysRayFlags);
        if (startsInside)
        {
            // A start inside any collision model makes the whole query -1, whatever else lies
            // along the ray, so there is no hit point to compare.
            EXPECT_EQ(result, -1) << n;
            ++inside;
            continue;
        }
        const float plainT =
            plain == 1 ? Dot(without.point - start, end - start) / Dot(end - start, end - start) : 2.0f;
        // The difference in fractions times the ray's length is the distance between the two hits.
        // Below 0.01 rounding could decide which one is nearer, so such rays are not judged.
        if (std::fabs(plainT - nearestT) * std::sqrt(Dot(end - start, end - start)) < 0.01f) continue;
        if (nearest >= 0 && nearestT < plainT)
        {
            ++modelHits;
            ASSERT_EQ(result, 1) << n;
            EXPECT_EQ(with.kind, RAY_HIT_MODEL) << n;
            EXPECT_EQ(with.model, nearest) << n;
            EXPECT_EQ(with.modelMesh, -1) << n;
            EXPECT_LT(std::sqrt(Dot(with.point - nearestPoint, with.point - nearestPoint)), 1e-3f) << n;
            EXPECT_NEAR(Dot(with.normal, with.normal), 1.0f, 1e-3f) << n;
            EXPECT_LT(Dot(with.normal, dir), 0.0f) << n << ": faces the ray";
        }
        else
        {
            ASSERT_EQ(result, plain) << n;
            EXPECT_EQ(with.kind, without.kind) << n;
            EXPECT_LT(std::sqrt(Dot(with.point - without.point, with.point - without.point)), 1e-4f) << n;
        }
    }
    // Guards against a run in which the branches above are hardly ever taken and the test passes
    // without checking much.
    EXPECT_GT(modelHits, 250);
    EXPECT_GT(inside, 10);
}

TEST_F(BspModelPhys, ModelFlagsAndQueryFlagsChooseWhichModelsCollide)
{
    LoadLevel(kModelRooms);
    const tVect3 centre = CollCentre(0);
    // The ray starts 1.5 in front of the centre and is 3 long, so it passes right through the box
    // and ends 1.5 behind it.
    const tVect3 start = centre + tVect3(0, 0, -1.5f), dir(0, 0, 1);
    const struct
    {
        int32_t set, clear;
        uint32_t flags;
        bool hit;
        bool collides; // the collision data asks every model the flags permit
    } cases[] = {
        {0, 0, kPhysRayFlags, true, true},
        {0, 0, RAY_BRUSHES, false, true},
        {0, kModelHasPhysColl, kPhysRayFlags, false, false},
        {kModelPhysFilter, 0, kPhysRayFlags, false, false},
        {kModelPhysFilter, 0, kPhysRayFlags | RAY_MODEL_FILTER_100000, true, true},
    };
    for (const auto& c : cases)
    {
        const int32_t saved = ModelFlags(0);
        // The set bits go in before the clear bits come out. The saved value is put back at the
        // end of the round, so each case starts from the loaded flags.
        ModelFlags(0) = (saved | c.set) & ~c.clear;
        tRayHitInfo hit;
        tree.RayHit(start, dir, 3.0f, hit, c.flags);
        // The return value is not checked, because a ray that passes the model may still meet a
        // wall; what matters is whether model 0 was hit.
        EXPECT_EQ(hit.kind == RAY_HIT_MODEL && hit.model == 0, c.hit)
            << c.set << " " << c.clear << " " << c.flags;
        EXPECT_EQ(tree.PointInSolid(centre, c.flags) == 1, c.hit)
            << c.set << " " << c.clear << " " << c.flags;
        PHYSICS::cCollDataSet data;
        const tAABB around(centre - tVect3(0.01f, 0.01f, 0.01f), centre + tVect3(0.01f, 0.01f, 0.01f));
        tree.CollDataInBound(around, data, c.flags);
        EXPECT_EQ(!data.Brushes().empty(), c.collides) << c.set << " " << c.clear << " " << c.flags;
        ModelFlags(0) = saved;
    }
    // A model kept for terrain queries is a solid point only when they ask for the terrain.
    ModelFlags(0) |= kModelTerrainFilter;
    EXPECT_EQ(tree.PointInSolid(centre, kPhysRayFlags), 0);
    EXPECT_EQ(tree.PointInSolid(centre, kPhysRayFlags | RAY_TERRAIN), 1);
    // A point away from the model stays empty, so asking for the terrain does not make everything
    // solid.
    EXPECT_EQ(tree.PointInSolid(centre + tVect3(0, 0, -1.5f), kPhysRayFlags | RAY_TERRAIN), 0);
}

TEST_F(BspModelPhys, CollisionDataHoldsTheBrushesOfTheModelsThatCollide)
{
    LoadLevel(kModelRooms);
    // Model 1 is the one that straddles the wall line at x 10 and is therefore listed in both
    // rooms' leaves.
    const tVect3 centre = CollCentre(1);
    const tAABB around(centre - tVect3(0.3f, 0.3f, 0.3f), centre + tVect3(0.3f, 0.3f, 0.3f));
    PHYSICS::cCollDataSet direct, gathered;
    tree.GetModelStatic(1)->GetPhysCollDataInBound(around, direct);
    ASSERT_FALSE(direct.Brushes().empty());
    // A result of 1 means the set is complete; a set that ran full gives 0.
    EXPECT_EQ(tree.CollDataInBound(around, gathered, PHYSICS::PHYS_LEVEL_QUERY_FLAGS), 1);
    ASSERT_EQ(gathered.Brushes().size(), direct.Brushes().size())
        << "the model in two leaves gives its data once";
    for (size_t b = 0; b < direct.Brushes().size(); ++b)
    {
        ASSERT_EQ(gathered.Brushes()[b].planeCount, direct.Brushes()[b].planeCount);
        const _tPlane* want = direct.BrushPlanes(direct.Brushes()[b]);
        const _tPlane* got = gathered.BrushPlanes(gathered.Brushes()[b]);
        for (int p = 0; p < direct.Brushes()[b].planeCount; ++p)
            EXPECT_NEAR(got[p].d, want[p].d, 1e-5f) << b << " " << p;
    }
    ModelFlags(1) &= ~kModelHasPhysColl;
    // The set still holds the brushes of the first query, so finding it empty also shows that the
    // call starts it afresh.
    EXPECT_EQ(tree.CollDataInBound(around, gathered, PHYSICS::PHYS_LEVEL_QUERY_FLAGS), 1);
    EXPECT_TRUE(gathered.Brushes().empty()) << "a model rays pass gives the solvers nothing";
}

TEST_F(BspModelPhys, CollisionDataCutShortByManyModelsSaysSo)
{
    std::string crowd = "open 0 0 0 42 4 4\n";
    // Places 20 models 3 wide at steps of 2, the first from 0 to 3 and the last from 38 to 41, all
    // within the room's 42.
    for (int i = 0; i < 20; ++i)
        crowd += "static " + std::to_string(2 * i) + " 0 0.5 " + std::to_string(2 * i + 3) +
                 " 3 3.5 ./hero.skin\n";
    LoadLevel(crowd.c_str());
    PHYSICS::cCollDataSet one, all;
    const tAABB everything(tVect3(0.1f, 0.1f, 0.1f), tVect3(41.9f, 3.9f, 3.9f));
    tree.GetModelStatic(0)->GetPhysCollDataInBound(everything, one);
    ASSERT_LT(one.Brushes().size() * 20, size_t{PHYSICS::cCollDataSet::MAX_BRUSHES} * 2);
    // Checks the premise from the shipped character: together the models must exceed the limit, or
    // nothing would be cut short. A changed character fails here and not in the expectations
    // below.
    ASSERT_GT(one.Brushes().size() * 20, size_t{PHYSICS::cCollDataSet::MAX_BRUSHES});
    EXPECT_EQ(tree.CollDataInBound(everything, all, PHYSICS::PHYS_LEVEL_QUERY_FLAGS), 0);
    EXPECT_TRUE(all.IsCutShort());
    EXPECT_LE(all.Brushes().size(), size_t{PHYSICS::cCollDataSet::MAX_BRUSHES});
}

// Inside the cached box the cache answers model hits as the walk does, without the walk.
TEST_F(BspModelPhys, TheHitCacheAnswersModelsAsTheWalkDoes)
{
    LoadLevel(kModelRooms);
    const tVect3 centre = CollCentre(1);
    const tAABB box(centre - tVect3(1.5f, 1.0f, 1.5f), centre + tVect3(1.5f, 1.0f, 1.5f));
    // The flags are fixed when the cache is set, which is why the HitCache calls below take none.
    tree.SetHitCache(box, PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
    ASSERT_TRUE(tree.HitCacheValid());
    int hits = 0;
    for (int n = 0; n < 1000; ++n)
    {
        // Both ends are drawn 0.05 inside the box. A box is convex, so the whole ray then stays in
        // the region the cache covers.
        const tVect3 low = box.min + tVect3(0.05f, 0.05f, 0.05f),
                     high = box.max - tVect3(0.05f, 0.05f, 0.05f);
        const tVect3 start(ModelPhysRandom(low.x, high.x), ModelPhysRandom(low.y, high.y),
                           ModelPhysRandom(low.z, high.z));
        const tVect3 end(ModelPhysRandom(low.x, high.x), ModelPhysRandom(low.y, high.y),
                         ModelPhysRandom(low.z, high.z));
        tRayHitInfo walked, cached;
        const int expected = tree.RayHit(start, end - start, 1.0f, walked, PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
        const int result = tree.HitCache(start, end - start, 1.0f, cached);
        // Every answer has to agree, misses and starts inside included; just the hits have details
        // to compare.
        ASSERT_EQ(result, expected) << n;
        if (result != 1) continue;
        ++hits;
        EXPECT_EQ(cached.kind, RAY_HIT_MODEL) << n;
        EXPECT_EQ(cached.model, walked.model) << n;
        EXPECT_LT(std::sqrt(Dot(cached.point - walked.point, cached.point - walked.point)), 1e-3f) << n;
    }
    EXPECT_GT(hits, 50);
}

TEST_F(BspModelPhys, EntityMeshesCollideThroughTheirModel)
{
    LoadLevel("open 0 0 0 10 4 10\n");
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    hero->SetPos(tVect3(5, 1.5f, 5));
    // Asked after SetPos, since the box is taken where the mesh now stands. The tree files the
    // entity by this bound.
    hero->GetPhysCollAABB(entity.bound);
    entity.position = tVect3(5, 1.5f, 5);
    entity.model = hero;
    entity.owner = reinterpret_cast<cObjEntity*>(&owner);
    // Links the entity into the leaves, so position, bound and model must be filled in before.
    tree.UpdateEntity(&entity);
    const cModelColl* coll = hero->GetSkin()->GetPhysCollModel();
    const cMeshColl* mesh = coll->GetMesh(0);
    const tVect3 centre =
        (mesh->GetBound().min + mesh->GetBound().max) * 0.5f * hero->GetTag(mesh->GetBoneIndex())->GetTM();
    const tVect3 start = centre - tVect3(0, 0, 2), dir(0, 0, 1);
    tRayHitInfo hit;
    ASSERT_EQ(tree.RayHit(start, dir, 8.0f, hit, kPhysRayFlags), 1);
    // The ray is 8 long from near the middle of the room, far enough to reach the wall at z 10
    // behind the mesh.
    EXPECT_NEAR(hit.point.z, 10.0f, 1e-3f) << "without its flag the mesh is not asked: the wall";

    // Changed after linking and without another UpdateEntity: the queries read the property from
    // the entity itself.
    entity.props = tBspEntityLinks::PROP_PHYS_MESH;
    tRayHitInfo direct;
    ASSERT_EQ(hero->RayHitPhysColl(start, start + dir * 8.0f, direct), 1);
    ASSERT_EQ(tree.RayHit(start, dir, 8.0f, hit, kPhysRayFlags), 1);
    EXPECT_EQ(hit.kind, RAY_HIT_ENTITY);
    EXPECT_EQ(hit.entity, entity.owner);
    EXPECT_LT(std::sqrt(Dot(hit.point - direct.point, hit.point - direct.point)), 1e-4f);
    tRayHitInfo untouched;
    EXPECT_EQ(tree.RayHit(centre, dir, 4.0f, untouched, kPhysRayFlags), -1) << "a start inside";
    // A start inside reports -1 and leaves the hit record as it was constructed.
    EXPECT_EQ(untouched.kind, RAY_HIT_NOTHING);

    // The box reaches 2.5 along z, so it contains the whole ray from 2 in front of the centre to 2
    // behind it.
    const tAABB box(centre - tVect3(1, 1, 2.5f), centre + tVect3(1, 1, 2.5f));
    tree.SetHitCache(box, PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
    tRayHitInfo cached;
    ASSERT_EQ(tree.HitCache(start, dir, 4.0f, cached), 1);
    EXPECT_EQ(cached.kind, RAY_HIT_ENTITY);
    EXPECT_EQ(cached.entity, entity.owner);
    EXPECT_LT(std::sqrt(Dot(cached.point - direct.point, cached.point - direct.point)), 1e-3f);

    PHYSICS::cCollDataSet data, own;
    const tAABB around(centre - tVect3(0.1f, 0.1f, 0.1f), centre + tVect3(0.1f, 0.1f, 0.1f));
    tree.CollDataInBound(around, data, PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
    hero->GetPhysCollDataInBound(around, own);
    EXPECT_FALSE(own.Brushes().empty());
    EXPECT_EQ(data.Brushes().size(), own.Brushes().size());

    // The cache holds a pointer to the entity: clearing the entity drops the cache.
    tree.ClearEntity(&entity);
    EXPECT_FALSE(tree.HitCacheValid());
    // Without a valid cache HitCache falls back to the full walk. This ray is 4 long and ends
    // short of the wall, so the answer is 0.
    EXPECT_EQ(tree.HitCache(start, dir, 4.0f, cached), 0) << "the walk, which no longer meets the entity";
}

TEST_F(BspModelPhys, AFreedLevelLeavesNoCacheBehind)
{
    LoadLevel(kModelRooms);
    const tVect3 centre = CollCentre(0);
    tree.SetHitCache(tAABB(centre - tVect3(1, 1, 1), centre + tVect3(1, 1, 1)),
                     PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
    ASSERT_TRUE(tree.HitCacheValid());
    tree.Free();
    EXPECT_FALSE(tree.HitCacheValid());
    tRayHitInfo hit;
    // With the cache dropped and the level gone, the query must still return, and it finds
    // nothing.
    EXPECT_EQ(tree.HitCache(centre - tVect3(0, 0, 0.5f), tVect3(0, 0, 1), 1.0f, hit), 0);
}
} // namespace
