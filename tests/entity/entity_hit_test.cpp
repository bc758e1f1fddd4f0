// Hit tests of an entity against its model: the mesh model's fixed depth, the segment test of
// each model kind.
#include "entity_fixtures.h"

#include "quorblet/bsp_ray_hit.h"

#include <gtest/gtest.h>

namespace
{
// Casts rays and segments at an entity whose counting model reports a ray hit at its own origin
// and answers 1 to every segment. The model's type is switched between calls to pick the entity's
// path.
TEST(EntityHit, AMeshModelHitReportsTheEntityAtDepthTwoTenths)
{
    cObjEntity entity;
    tRayHitInfo hit;
    tRayHitInfo exit;
    // Depth and flag start at values the call must overwrite, which shows that a miss writes them
    // too.
    float depth = -1.0f;
    int flag = 3;
    EXPECT_EQ(entity.RayHit({0, 5, 0}, {0, -5, 0}, hit, exit, depth, flag), 0) << "no model";
    EXPECT_EQ(depth, 0.0f);
    EXPECT_EQ(flag, 0);

    test::cCountingModel model;
    model.type = MODEL_TYPE_MESH;
    entity.SetModel(&model);
    entity.SetPos({0, 1, 0});
    ASSERT_EQ(entity.RayHit({0, 5, 0}, {0, -5, 0}, hit, exit, depth, flag), 1);
    EXPECT_EQ(hit.kind, RAY_HIT_ENTITY);
    EXPECT_EQ(exit.kind, RAY_HIT_NOTHING);
    EXPECT_FLOAT_EQ(depth, 0.2f);
    EXPECT_EQ(hit.point, tVect3(0, 1, 0));

    tVect3 second, point, side;
    float distance = 0.0f;
    int brush = 0, brushSide = 0;
    ASSERT_EQ(entity.RayHit({0, 5, 0}, {0, -1, 0}, second, point, distance, flag, side, brush, brushSide), 1);
    // A length, not a fraction of the ray: from y 5 down to the model at y 1.
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_EQ(brush, -1);
    entity.SetModel(nullptr);
}

TEST(EntityHit, SegmentsPassEntitiesWithoutModelsAndAskBrushModels)
{
    cObjEntity entity;
    EXPECT_EQ(entity.Point2Point({0, 0, 0}, {1, 0, 0}), 1);
    test::cCountingModel model;
    entity.SetModel(&model);
    model.type = MODEL_TYPE_MESH;
    EXPECT_EQ(entity.Point2Point({0, 0, 0}, {1, 0, 0}), 0);
    model.type = MODEL_TYPE_BSP;
    EXPECT_EQ(entity.Point2Point({0, 0, 0}, {1, 0, 0}), 1);
    // The recorded flags start at 0, so this value shows that the brush model was asked.
    EXPECT_EQ(model.lastFlags, 0x147E3F);
    entity.SetModel(nullptr);
}
} // namespace
