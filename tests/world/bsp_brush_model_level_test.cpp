// Brush models inside the level: entity boxes and brush-model entities in the ray casts, and water
// volumes at points and around entities.
#include "brush_model_room.h"
#include "world_level.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/model_manager.h"
#include "quorblet/obj_entity.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Loads a small room with brush models and links entities into its leaves. The tree keeps pointers
// to the links in the entities vector, so they must neither move while linked nor be freed before
// TearDown has cleared them.
class BspBrushModelLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string map = dir.File("models.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(test::kModelRoom), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_MODELS));
        // Growing the vector would move links the tree points to and break the references Place
        // and PlaceBox return. The largest test places five; one that needs more than eight must
        // raise this.
        entities.reserve(8);
    }
    void TearDown() override
    {
        for (tBspEntityLinks& e : entities)
            tree.ClearEntity(&e);
    }

    // An entity around the model, linked to the leaves its box reaches.
    tBspEntityLinks& Place(cModel* model, uint8_t kind, uint16_t props)
    {
        entities.emplace_back();
        tBspEntityLinks& e = entities.back();
        e.model = model;
        e.kind = kind;
        e.props = props;
        // Only an identity to compare with the entity a hit reports. It points at the links, not
        // at a real cObjEntity, so it must not be dereferenced.
        e.owner = reinterpret_cast<cObjEntity*>(&e);
        // The box is copied from the model here. If the model turns or moves later, the bound has
        // to be fetched again and the entity updated.
        if (model) model->GetAABB(e.bound);
        tree.UpdateEntity(&e);
        return e;
    }
    // An entity with neither model nor owner. A test may set its props or owner afterwards, but a
    // new bound needs another UpdateEntity.
    tBspEntityLinks& PlaceBox(const tAABB& box)
    {
        entities.emplace_back();
        entities.back().bound = box;
        tree.UpdateEntity(&entities.back());
        return entities.back();
    }

    test::TempDir dir;
    cBspTree tree;
    std::vector<tBspEntityLinks> entities;
};

TEST_F(BspBrushModelLevel, ABrushModelEntityIsHitWhereItsModelIsNotWhereItsBoxIs)
{
    cBspModel model(tree, 0); // about (6, 2, 7), half sizes 1, 1, 2
    // Turned before Place so that the entity gets the turned box. Half sizes 1 and 2 at 45 degrees
    // give a half extent of (1 + 2) * 0.707, about 2.12, so the box starts near x = 3.88, while
    // the ray meets the model itself near 4.59.
    model.SetRot(AnglesToRotation({0.0f, 45.0f, 0.0f}));
    const tBspEntityLinks& entity = Place(&model, 0, tBspEntityLinks::PROP_RAY_BOX);
    const tVect3 start{1.0f, 2.0f, 7.0f}, dir{1.0f, 0.0f, 0.0f};

    tRayHitInfo box, shape, direct;
    ASSERT_EQ(1, tree.RayHit(start, dir, 18.0f, box, RAY_BRUSHES | RAY_ENTITY_BOXES));
    EXPECT_EQ(RAY_HIT_ENTITY, box.kind);
    EXPECT_EQ(entity.owner, box.entity);
    EXPECT_FLOAT_EQ(entity.bound.min.x, box.point.x);
    // A hit on an entity's box carries no direction, only a zero normal.
    EXPECT_EQ(0.0f, VectLen(box.normal));

    ASSERT_EQ(1, tree.RayHit(start, dir, 18.0f, shape, RAY_BRUSHES | RAY_BRUSH_MODEL_ENTITIES));
    // The model's own cast takes an end point instead of a direction and length, and serves as the
    // reference for the cast through the tree.
    ASSERT_EQ(1, model.RayHit(start, start + dir * 18.0f, direct, 0));
    EXPECT_EQ(RAY_HIT_ENTITY, shape.kind);
    EXPECT_LT(VectLen(shape.point - direct.point), 1e-4f);
    EXPECT_GT(shape.point.x, box.point.x + 0.1f);
    EXPECT_NEAR(1.0f, Dot(shape.normal, direct.normal), 1e-5f);

    // Up through a corner of the box that the turned model leaves empty: the ceiling is hit.
    const tVect3 corner{entity.bound.min.x + 0.1f, 0.5f, entity.bound.min.z + 0.1f}, up{0.0f, 1.0f, 0.0f};
    ASSERT_EQ(1, tree.RayHit(corner, up, 12.0f, box, RAY_BRUSHES | RAY_ENTITY_BOXES));
    EXPECT_EQ(RAY_HIT_ENTITY, box.kind);
    ASSERT_EQ(1, tree.RayHit(corner, up, 12.0f, shape, RAY_BRUSHES | RAY_BRUSH_MODEL_ENTITIES));
    EXPECT_NE(RAY_HIT_ENTITY, shape.kind);
    // The ceiling is at y = 10, within reach of a ray that runs from 0.5 up to 12.5.
    EXPECT_FLOAT_EQ(10.0f, shape.point.y);
}

TEST_F(BspBrushModelLevel, RandomRaysMeetBrushModelEntitiesWhereTheModelsSay)
{
    cBspModel turned(tree, 0), moved(tree, 2);
    turned.SetRot(AnglesToRotation({20.0f, 45.0f, 10.0f}));
    moved.SetPos({15.0f, 6.0f, 14.0f});
    Place(&turned, 0, tBspEntityLinks::PROP_RAY_BOX);
    Place(&moved, 0, tBspEntityLinks::PROP_RAY_BOX);
    std::mt19937 random(8140);
    std::uniform_real_distribution<float> x(0.5f, 19.5f), y(0.5f, 9.5f);
    int hits = 0;
    for (int i = 0; i < 2000; ++i)
    {
        // Braces evaluate their parts from left to right, so the coordinates are drawn in a fixed
        // order and a ray index always means the same ray.
        const tVect3 start{x(random), y(random), x(random)}, end{x(random), y(random), x(random)};
        // Starts inside a model are left out, since the distance to an entry point means nothing
        // there.
        if (turned.PointInSolid(start) || moved.PointInSolid(start)) continue;
        tRayHitInfo a, b, wall, walked;
        const int ra = turned.RayHit(start, end, a, 0), rb = moved.RayHit(start, end, b, 0);
        // The pillar and the walls stop the ray first where they are nearer.
        const float stop =
            tree.RayHit(start, end - start, 1.0f, wall, 0) ? VectLen(wall.point - start) : 1e30f;
        const int r = tree.RayHit(start, end - start, 1.0f, walked, RAY_BRUSH_MODEL_ENTITIES);
        // A miss counts as 1e30, so the nearest hit can be picked with a plain minimum.
        const float da = ra ? VectLen(a.point - start) : 1e30f, db = rb ? VectLen(b.point - start) : 1e30f;
        // Skips near ties, where rounding could decide the winner. It also skips rays that hit
        // nothing: both sides are then 1e30 and their difference is 0.
        if (std::fabs(std::min(da, db) - stop) < 1e-3f) continue;
        if (std::min(da, db) > stop)
        {
            // The level is nearer than both models, so no entity may be reported. The kind is read
            // only when the cast hit something.
            EXPECT_NE(RAY_HIT_ENTITY, r == 1 ? walked.kind : RAY_HIT_NOTHING) << i;
            continue;
        }
        ++hits;
        const tVect3 nearest = db < da ? b.point : a.point;
        ASSERT_EQ(1, r) << i;
        EXPECT_EQ(RAY_HIT_ENTITY, walked.kind) << i;
        EXPECT_LT(VectLen(walked.point - nearest), 1e-3f) << i;
    }
    EXPECT_GT(hits, 100);
}

TEST_F(BspBrushModelLevel, ABoxAroundTheStartCountsOnlyWhenAskedAndPlainModelsKeepTheirBox)
{
    cModel plain;
    tBspEntityLinks& entity = Place(&plain, 0, tBspEntityLinks::PROP_RAY_BOX);
    // Replaces the box Place took from the model by a cube from 9 to 11 in x and z and 4 to 6 in
    // y; the update links it there.
    entity.bound = tAABB({10.0f, 5.0f, 10.0f}, 1.0f);
    tree.UpdateEntity(&entity);
    const tVect3 inside{10.0f, 5.0f, 10.0f}, dir{0.0f, 0.0f, 1.0f};
    tRayHitInfo hit;
    ASSERT_EQ(1, tree.RayHit(inside, dir, 15.0f, hit, RAY_BRUSHES | RAY_ENTITY_BOXES));
    EXPECT_NE(RAY_HIT_ENTITY, hit.kind) << "a box around the start is passed";
    ASSERT_EQ(1,
              tree.RayHit(inside, dir, 15.0f, hit, RAY_BRUSHES | RAY_ENTITY_BOXES | RAY_ENTITY_BOX_AT_START));
    EXPECT_EQ(RAY_HIT_ENTITY, hit.kind);
    // With the start flag the hit lies at the start itself, z = 10, and not on a face of the box.
    EXPECT_FLOAT_EQ(10.0f, hit.point.z);
    ASSERT_EQ(1, tree.RayHit({10.0f, 5.0f, 2.0f}, dir, 15.0f, hit, RAY_BRUSHES | RAY_BRUSH_MODEL_ENTITIES));
    EXPECT_EQ(RAY_HIT_ENTITY, hit.kind) << "a model that is no brush model is hit by its box";
    // The near face: centre 10 less half size 1.
    EXPECT_FLOAT_EQ(9.0f, hit.point.z);
    // Rays read the props directly, so no update is needed after this change.
    entity.props = 0;
    ASSERT_EQ(1, tree.RayHit({10.0f, 5.0f, 2.0f}, dir, 25.0f, hit, RAY_BRUSHES | RAY_ENTITY_BOXES));
    EXPECT_NE(RAY_HIT_ENTITY, hit.kind) << "entities that ask for no rays";
}

TEST_F(BspBrushModelLevel, WaterVolumesAreWhereTheirBrushModelsAre)
{
    cBspModel water(tree, 2); // x 14..16, y 0..2, z 2..4
    const tBspEntityLinks& volume = Place(&water, tBspEntityLinks::KIND_WATER, 0);
    EXPECT_EQ(1, tree.GetContent({15.0f, 1.0f, 3.0f}));
    EXPECT_EQ(&volume, tree.GetWaterEntity({15.0f, 1.0f, 3.0f}));
    // Each dry point leaves the volume along one axis: z = 5 is past its side at 4, and y = 3 is
    // above its top at 2.
    EXPECT_EQ(0, tree.GetContent({15.0f, 1.0f, 5.0f}));
    EXPECT_EQ(nullptr, tree.GetWaterEntity({15.0f, 3.0f, 3.0f}));

    // A volume turned inside its box: the corners of the box are dry.
    water.SetRot(AnglesToRotation({0.0f, 45.0f, 0.0f}));
    // The same links as volume, but writable. The reference is taken before PlaceBox adds others
    // and stays good because the vector has room reserved.
    tBspEntityLinks& turned = entities.back();
    // SetRot changes only the model. The turned box grows to a half extent of about 1.41, and the
    // links must get it before the tree can find the new reach.
    water.GetAABB(turned.bound);
    tree.UpdateEntity(&turned);
    EXPECT_EQ(1, tree.GetContent({15.0f, 1.0f, 3.0f}));
    EXPECT_EQ(0, tree.GetContent({turned.bound.min.x + 0.05f, 1.0f, turned.bound.min.z + 0.05f}));

    // The surface is at y = 2. A box from 0.5 to 1.5 is under it and one from 1.5 to 2.5 is across
    // it; one from 1 to 2 just touches it with its top and still counts as partly under.
    struct tCase
    {
        tAABB box;
        int result;
        float height;
    } cases[] = {
        {tAABB({15.0f, 1.0f, 3.0f}, 0.5f), 1, 0.0f},  // under the top
        {tAABB({15.0f, 2.0f, 3.0f}, 0.5f), 2, 2.0f},  // across it
        {tAABB({15.2f, 1.5f, 3.1f}, 0.5f), 2, 2.0f},  // its top exactly at the box top
        {tAABB({10.0f, 1.0f, 10.0f}, 0.5f), 0, 0.0f}, // elsewhere
    };
    // Turns the volume back so that it fills its box again and the expected results hold right up
    // to its sides.
    water.SetRot(i3x3);
    water.GetAABB(turned.bound);
    tree.UpdateEntity(&turned);
    for (const tCase& c : cases)
    {
        const tBspEntityLinks& body = PlaceBox(c.box);
        float height = -1.0f;
        EXPECT_EQ(c.result, tree.EntInWater(&body, body.bound, height));
        EXPECT_FLOAT_EQ(c.result == 2 ? c.height : -1.0f, height) << "written only for partly";
    }
}

TEST_F(BspBrushModelLevel, OnlyBrushModelsMakeWater)
{
    cModel plain;
    tBspEntityLinks& volume = Place(&plain, tBspEntityLinks::KIND_WATER, 0);
    // The same cube the water model fills in the test above, so only the kind of model differs.
    volume.bound = tAABB({15.0f, 1.0f, 3.0f}, 1.0f);
    tree.UpdateEntity(&volume);
    EXPECT_EQ(0, tree.GetContent({15.0f, 1.0f, 3.0f}));
    EXPECT_EQ(nullptr, tree.GetWaterEntity({15.0f, 1.0f, 3.0f}));
    const tBspEntityLinks& body = PlaceBox(tAABB({15.0f, 1.0f, 3.0f}, 0.5f));
    float height = -1.0f;
    EXPECT_EQ(0, tree.EntInWater(&body, body.bound, height));
}
} // namespace

namespace
{
TEST_F(BspBrushModelLevel, EntitiesBlockSightWhereTheirOwnTestSays)
{
    cBspModel model(tree, 0); // x 5..7, y 1..3, z 5..9
    // A real entity this time, since the sight test asks the owner whether its model is in the
    // way.
    cObjEntity owner;
    owner.SetModel(&model);
    // The box reaches up to y = 4.5 but the model only to 3, so the line at y = 4 crosses the box
    // and passes over the model.
    tBspEntityLinks& entity = PlaceBox(tAABB({6.0f, 2.0f, 7.0f}, 2.5f));
    entity.props = tBspEntityLinks::PROP_RAY_BOX;
    entity.owner = &owner;
    const tVect3 through[2] = {{1.0f, 2.0f, 7.0f}, {12.0f, 2.0f, 7.0f}};
    const tVect3 boxOnly[2] = {{1.0f, 4.0f, 7.0f}, {12.0f, 4.0f, 7.0f}};
    const uint32_t sight = RAY_BRUSHES | RAY_ENTITY_BOXES;
    // Point2Point answers 1 for a clear line and 0 for a blocked one.
    EXPECT_EQ(0, tree.Point2Point(through[0], through[1], sight)) << "the model is in the way";
    EXPECT_EQ(1, tree.Point2Point(boxOnly[0], boxOnly[1], sight)) << "only the box is";
    EXPECT_EQ(1, tree.Point2Point(through[0], through[1], RAY_BRUSHES)) << "entities not asked for";
    owner.SetModel(nullptr);
    EXPECT_EQ(1, tree.Point2Point(through[0], through[1], sight)) << "an entity without a model";
    // With no owner to ask, the box itself blocks, even on the line that was clear before.
    entity.owner = nullptr;
    EXPECT_EQ(0, tree.Point2Point(boxOnly[0], boxOnly[1], sight)) << "links without an entity block by box";
    entity.props = 0;
    EXPECT_EQ(1, tree.Point2Point(boxOnly[0], boxOnly[1], sight)) << "entities that ask for no rays";
}

TEST_F(BspBrushModelLevel, TheModelManagerHandsOutTheLevelsBrushModelsByTildeName)
{
    cModelManager manager;
    // The manager finds the level through this global, so the test swaps it and puts the old value
    // back at the end.
    cBspTree* const previous = g_bsp;
    g_bsp = nullptr;
    EXPECT_EQ(manager.GetModel("~0", 0), nullptr) << "no level";
    g_bsp = &tree;
    // The caller owns the model it gets, hence the unique_ptr.
    const std::unique_ptr<cModel> model(manager.GetModel("~1", 0));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetModelType(), MODEL_TYPE_BSP);
    EXPECT_STREQ(model->GetName(), "~1");
    // Matching the brush count to record 1 shows that the number after the tilde picks the level's
    // record.
    EXPECT_EQ(static_cast<size_t>(static_cast<cBspModel*>(model.get())->GetNumBrushes()),
              tree.Level().brushModels[1].parts.size());
    EXPECT_EQ(manager.GetModel("~7", 0), nullptr) << "no such record";
    // A null name is answered with no model.
    EXPECT_EQ(tree.GetModel(nullptr), nullptr);
    g_bsp = previous;
}
} // namespace
