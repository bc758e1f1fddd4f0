// Static models against their skin's collision models: points, rays, the hit cache, boxes and
// collision data of the physics model, rays and segments of the mesh model, each at the model's
// own place, and the answers without such models.
#include "model_manager_fixtures.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_skin.h"
#include "quorblet/model_static.h"
#include "quorblet/phys_level.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test a model manager with room for two static models, enough to ask one while the
// other stands elsewhere.
class ModelStaticPhysCollTest : public test::ModelManagerTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it provides the manager used on the next line.
        ModelManagerTest::SetUp();
        manager->SetStaticModelCount(2);
        // The hit cache is shared by all collision models, so each test starts by emptying what an
        // earlier one left in it.
        cModelColl::EmptyHitCacheStream();
    }

    // Returns a model of the hero skin at x on the x axis, or null after a recorded failure.
    // ASSERT can't be used in a function that returns a value, so callers check the pointer
    // themselves.
    cModelStatic* Placed(float x)
    {
        cModelStatic* model = manager->GetModelStatic("./hero.skin", 0, nullptr);
        EXPECT_NE(model, nullptr);
        if (model) model->SetPos(tVect3(x, 0, 0));
        return model;
    }
    // The world centre of the first collision box of the model, posed.
    static tVect3 FirstBoxCentre(const cModelStatic& model)
    {
        return BoxCentre(model, *model.GetSkin()->GetPhysCollModel(), 0);
    }
    // Takes the middle of the box in the space of its bone and carries it into the world by the
    // bone's matrix. The model is posed first, as the matrix is otherwise not that of its present
    // place.
    static tVect3 BoxCentre(const cModelStatic& model, const cModelColl& coll, int index)
    {
        model.Pose();
        const cMeshColl* mesh = coll.GetMesh(index);
        const tAABB& box = mesh->GetBound();
        return (box.min + box.max) * 0.5f * model.GetBones()[mesh->GetBoneIndex()]->GetTM();
    }
};

TEST_F(ModelStaticPhysCollTest, TwoModelsOfOneSkinAnswerAtTheirOwnPlaces)
{
    cModelStatic* near = Placed(0);
    cModelStatic* far = Placed(10);
    ASSERT_TRUE(near && far);
    ASSERT_NE(near->GetSkin()->GetPhysCollModel(), nullptr);
    // Each model is the target once, and the same question put to the other must miss. A query
    // that ignored the model's place would answer alike for both.
    for (cModelStatic* target : {near, far})
    {
        cModelStatic* other = target == near ? far : near;
        const tVect3 centre = FirstBoxCentre(*target);
        EXPECT_EQ(target->PointInSolidPhysColl(centre), 1);
        EXPECT_EQ(other->PointInSolidPhysColl(centre), 0);

        // The ray runs down the z axis from 2 above the centre to 2 below, so it enters by the top
        // face: the hit lies above the centre and the normal points up.
        const tVect3 start = centre + tVect3(0, 0, 2), end = centre - tVect3(0, 0, 2);
        tRayHitInfo hit, cached, missed;
        ASSERT_EQ(target->RayHitPhysColl(start, end, hit), 1);
        EXPECT_EQ(hit.surface, 0);
        EXPECT_GT(hit.point.z, centre.z) << "the nearest face";
        EXPECT_NEAR(hit.normal.z, 1.0f, 1e-4f);
        EXPECT_EQ(other->RayHitPhysColl(start, end, missed), 0);
        // A start inside the solid gives -1, apart from 0 for a miss, so the result can't be used
        // as a plain true or false.
        EXPECT_EQ(target->RayHitPhysColl(centre, end, missed), -1) << "a start inside";

        // The segment has no width in x and y, so the box around it is widened by 0.1 on each
        // side.
        const tAABB around(end - tVect3(0.1f, 0.1f, 0.1f), start + tVect3(0.1f, 0.1f, 0.1f));
        cModelColl::EmptyHitCacheStream();
        // The result is a handle for HitCachePhysColl. It is -1 when the model has nothing within
        // the box, and asking with -1 is a miss, as the other model shows below.
        const int cache = target->SetHitCachePhysColl(around);
        ASSERT_GE(cache, 0);
        ASSERT_EQ(target->HitCachePhysColl(cache, start, end, cached), 1);
        EXPECT_NEAR(cached.point.z, hit.point.z, 1e-4f);
        EXPECT_EQ(other->SetHitCachePhysColl(around), -1);
        EXPECT_EQ(other->HitCachePhysColl(-1, start, end, missed), 0);

        const tAABB atCentre(centre - tVect3(0.01f, 0.01f, 0.01f), centre + tVect3(0.01f, 0.01f, 0.01f));
        PHYSICS::cCollDataSet data, none;
        target->GetPhysCollDataInBound(atCentre, data);
        EXPECT_FALSE(data.Brushes().empty());
        other->GetPhysCollDataInBound(atCentre, none);
        EXPECT_TRUE(none.Brushes().empty() && none.Polygons().empty());
    }
}

TEST_F(ModelStaticPhysCollTest, TheMeshModelAnswersRaysAndSegmentsInPlaceOfTheMeshes)
{
    cModelStatic* near = Placed(0);
    cModelStatic* far = Placed(10);
    ASSERT_TRUE(near && far);
    const cModelColl* coll = near->GetSkin()->GetMeshCollModel();
    ASSERT_NE(coll, nullptr);
    const tVect3 across(0, 0, 2);
    for (cModelStatic* target : {near, far})
    {
        cModelStatic* other = target == near ? far : near;
        // The second collision mesh is used, so the surface index 1 checked below tells it from
        // the first.
        const tVect3 limb = BoxCentre(*target, *coll, 1);
        tRayHitInfo hit, missed;
        ASSERT_EQ(target->RayHit(limb + across, limb - across, hit, 0), 1);
        EXPECT_EQ(hit.surface, 1) << "the collision mesh";
        EXPECT_GT(hit.point.z, limb.z) << "the nearest face";
        EXPECT_EQ(other->RayHit(limb + across, limb - across, missed, 0), 0);
        // Point2Point answers the other way round from RayHit: 0 when the way is blocked and 1
        // when it is free.
        EXPECT_EQ(target->Point2Point(limb + across, limb - across, 0), 0);
        EXPECT_EQ(other->Point2Point(limb + across, limb - across, 0), 1);
    }
    // The head has a mesh but no collision box: the collision model lets the ray by.
    near->Pose();
    // The matrix is read from the definition's skeleton, which both models share. The loop posed
    // the far model last, so the near one is posed again just before.
    const cBoneSkeleton* skeleton = near->GetSkin()->GetModelDef()->GetBoneSkel();
    const tVect3 head = tVect3(0, 0.125f, 0) * skeleton->GetBone("Bip01_Head")->GetTM();
    tRayHitInfo missed;
    EXPECT_EQ(near->RayHit(head + across, head - across, missed, 0), 0);
    EXPECT_EQ(near->Point2Point(head + across, head - across, 0), 1);
}

TEST_F(ModelStaticPhysCollTest, BoxesFollowTheTransformAndTheExactBoxLiesWithin)
{
    cModelStatic* model = Placed(0);
    ASSERT_NE(model, nullptr);
    for (bool physics : {true, false})
    {
        SCOPED_TRACE(physics ? "physics" : "mesh");
        // The first round leaves the model at x = 10, so the second has to bring it back before
        // measuring.
        model->SetPos(tVect3(0, 0, 0));
        tAABB atOrigin, exact, moved;
        physics ? model->GetPhysCollAABB(atOrigin) : model->GetMeshCollAABB(atOrigin);
        physics ? model->GetPhysCollExactAABB(exact) : model->GetMeshCollExactAABB(exact);
        // A box of no size at the centre serves as a point test. The centre comes from the physics
        // model in both rounds.
        EXPECT_TRUE(atOrigin.Touch(tAABB(FirstBoxCentre(*model), FirstBoxCentre(*model))));
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_GE(exact.min[axis], atOrigin.min[axis] - 1e-4f);
            EXPECT_LE(exact.max[axis], atOrigin.max[axis] + 1e-4f);
        }
        model->SetPos(tVect3(10, 0, 0));
        physics ? model->GetPhysCollAABB(moved) : model->GetMeshCollAABB(moved);
        // A move by 10 along x must shift the box by just that much and leave its extent in y
        // alone.
        EXPECT_NEAR(moved.min.x, atOrigin.min.x + 10, 1e-4f);
        EXPECT_NEAR(moved.max.y, atOrigin.max.y, 1e-4f);
    }
}

TEST_F(ModelStaticPhysCollTest, WithoutACollisionModelQueriesAnswerNothing)
{
    cModelStatic* model = Placed(0);
    ASSERT_NE(model, nullptr);
    // The centre is worked out while the skin still has its physics model, since the helper reads
    // the box from it.
    const tVect3 centre = FirstBoxCentre(*model);
    model->GetSkin()->SetPhysCollModel(nullptr);
    model->GetSkin()->SetMeshCollModel(nullptr);
    tRayHitInfo hit;
    EXPECT_EQ(model->PointInSolidPhysColl(centre), 0);
    EXPECT_EQ(model->RayHitPhysColl(centre + tVect3(0, 0, 2), centre, hit), 0);
    EXPECT_EQ(model->SetHitCachePhysColl(tAABB(centre, centre)), -1);
    EXPECT_EQ(model->HitCachePhysColl(0, centre + tVect3(0, 0, 2), centre, hit), 0);
    tAABB box;
    // The four box queries share one signature, so a pointer to member runs them all through the
    // same check.
    for (void (cModelStatic::*get)(tAABB&) const :
         {&cModelStatic::GetPhysCollAABB, &cModelStatic::GetMeshCollAABB, &cModelStatic::GetPhysCollExactAABB,
          &cModelStatic::GetMeshCollExactAABB})
    {
        (model->*get)(box);
        // An empty box has its minimum above its maximum, so callers must test for that before
        // using it.
        EXPECT_GT(box.min.x, box.max.x) << "the empty box";
    }
    PHYSICS::cCollDataSet data;
    model->GetPhysCollDataInBound(tAABB(centre, centre), data);
    EXPECT_TRUE(data.Brushes().empty());

    // This model was never given a skin at all, one step further than a skin without collision
    // models, and it must still answer with a miss.
    cModelStatic unbound;
    EXPECT_EQ(unbound.PointInSolidPhysColl(centre), 0);
    EXPECT_EQ(unbound.RayHitPhysColl(centre, centre + tVect3(1, 0, 0), hit), 0);
}
} // namespace
