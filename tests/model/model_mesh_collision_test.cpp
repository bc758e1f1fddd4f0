// Model instances of the test character against their skin's collision models: the physics model
// answers points, rays, the hit cache, collision data and boxes at the instance's own place; the
// mesh model answers rays and segments in place of the meshes.
#include "model_mesh_fixtures.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/mesh_coll.h"
#include "quorblet/model_coll.h"
#include "quorblet/phys_level.h"

namespace
{
// Asks one placed instance the same questions at its own place and at the origin, so an answer
// given in the model's space shows up as a wrong hit. MeshCentre turns a collision mesh's box
// centre into a world point, and the tests build their rays, cache box and probe boxes around it.
// The instance must be moved before that point is taken, since it is read from the bones. Clearing
// the models on the skin then shows what the queries return with nothing to ask.
class ModelMeshCollisionTest : public test::ModelMeshTest
{
protected:
    void SetUp() override
    {
        ModelMeshTest::SetUp();
        cModelColl::EmptyHitCacheStream();
    }
    // The world centre of a mesh of the collision model, on the instance's bones.
    static tVect3 MeshCentre(cModelMesh& model, const cModelColl& coll, int index)
    {
        const cMeshColl* mesh = coll.GetMesh(index);
        const tAABB& box = mesh->GetBound();
        // The midpoint is scaled before the matrix is applied, since the product runs left to
        // right. The box is in its bone's space, so the bone's matrix alone carries the point to
        // the world.
        return (box.min + box.max) * 0.5f * model.GetTag(mesh->GetBoneIndex())->GetTM();
    }
    static void ExpectWithin(const tAABB& inner, const tAABB& outer, const char* what)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            // The slack of 1e-4 is granted outwards on both sides, so boxes that share a face
            // still pass after rounding.
            EXPECT_GE(inner.min[axis], outer.min[axis] - 1e-4f) << what << " axis " << axis;
            EXPECT_LE(inner.max[axis], outer.max[axis] + 1e-4f) << what << " axis " << axis;
        }
    }
};

TEST_F(ModelMeshCollisionTest, ThePhysicsModelAnswersWhereThePlacedInstanceHasIt)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    const cModelColl* phys = hero->GetSkin()->GetPhysCollModel();
    ASSERT_NE(phys, nullptr);
    hero->SetPos(tVect3(3, 0, 0));
    const tVect3 centre = MeshCentre(*hero, *phys, 0);
    // The ray runs down z from 2 above the centre to 2 below it, so the upper face is met first
    // and its normal points to +z.
    const tVect3 start = centre + tVect3(0, 0, 2), end = centre - tVect3(0, 0, 2);
    // Undoes the move of 3 along x: a point near x = 3 lands near x = 0, where an unplaced
    // instance would be.
    const tVect3 atOrigin(-3, 0, 0);

    tRayHitInfo hit, cached, missed;
    // Three answers are told apart here: 1 for a hit, 0 for none and -1 for a start inside, so a
    // plain truth test would take the last for a hit.
    ASSERT_EQ(hero->RayHitPhysColl(start, end, hit), 1);
    EXPECT_EQ(hit.surface, 0);
    EXPECT_GT(hit.point.z, centre.z) << "the nearest face";
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-4f);
    EXPECT_EQ(hero->RayHitPhysColl(centre, end, missed), -1) << "a start inside";
    EXPECT_EQ(hero->RayHitPhysColl(start + atOrigin, end + atOrigin, missed), 0)
        << "where an instance at the origin would have it";

    // The end is the lower corner because only z differs. The margin of 0.1 gives the box width in
    // x and y, where the ray has none, and lets it hold both ends.
    const tAABB around(end - tVect3(0.1f, 0.1f, 0.1f), start + tVect3(0.1f, 0.1f, 0.1f));
    const int cache = hero->SetHitCachePhysColl(around);
    ASSERT_GE(cache, 0);
    ASSERT_EQ(hero->HitCachePhysColl(cache, start, end, cached), 1);
    EXPECT_NEAR(cached.point.z, hit.point.z, 1e-4f);
    // -1 is what SetHitCachePhysColl gives when it has no cache, so passing it on unchecked must
    // simply miss.
    EXPECT_EQ(hero->HitCachePhysColl(-1, start, end, missed), 0);

    const tVect3 small(0.01f, 0.01f, 0.01f);
    PHYSICS::cCollDataSet data, none;
    // A probe only 0.02 wide finds brushes at the centre, and the same probe moved back by 3 must
    // find none.
    hero->GetPhysCollDataInBound(tAABB(centre - small, centre + small), data);
    EXPECT_FALSE(data.Brushes().empty());
    hero->GetPhysCollDataInBound(tAABB(centre + atOrigin - small, centre + atOrigin + small), none);
    EXPECT_TRUE(none.Brushes().empty());

    tAABB physBox, exact, meshBox, whole;
    hero->GetPhysCollAABB(physBox);
    hero->GetPhysCollExactAABB(exact);
    hero->GetMeshCollAABB(meshBox);
    hero->GetAABB(whole);
    EXPECT_TRUE(physBox.Touch(tAABB(centre, centre)));
    EXPECT_TRUE(meshBox.Touch(tAABB(centre, centre)));
    EXPECT_FALSE(physBox.Touch(tAABB(centre + atOrigin, centre + atOrigin)));
    // The boxes nest: exact within physics, physics within the whole model's.
    ExpectWithin(exact, physBox, "exact box");
    ExpectWithin(physBox, whole, "physics box in the model's box");
    ExpectWithin(meshBox, whole, "mesh box in the model's box");
    Remove(hero);
}

TEST_F(ModelMeshCollisionTest, TheMeshModelAnswersRaysAndSegmentsInPlaceOfTheMeshes)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    const cModelColl* coll = hero->GetSkin()->GetMeshCollModel();
    ASSERT_NE(coll, nullptr);
    hero->SetPos(tVect3(3, 0, 0));
    const tVect3 limb = MeshCentre(*hero, *coll, 1);
    const tVect3 head = HeadCentre(*hero);
    const tVect3 across(0, 0, 2);

    tRayHitInfo hit;
    ASSERT_EQ(hero->RayHit(limb + across, limb - across, hit, 0), 1);
    EXPECT_EQ(hit.surface, 1) << "the collision mesh";
    EXPECT_GT(hit.point.z, limb.z) << "the nearest face";
    // Point2Point answers the other way round from RayHit: 0 when something blocks the segment, 1
    // when the way is clear.
    EXPECT_EQ(hero->Point2Point(limb + across, limb - across, 0), 0);
    // The head has a mesh but no collision box: the collision model lets the ray by.
    tRayHitInfo missed;
    EXPECT_EQ(hero->RayHit(head + across, head - across, missed, 0), 0);
    EXPECT_EQ(hero->Point2Point(head + across, head - across, 0), 1);
    Remove(hero);
}

TEST_F(ModelMeshCollisionTest, WithoutCollisionModelsTheQueriesAnswerNothing)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // Taken while the physics model is still set, because the pointer is dereferenced here and
    // becomes null on the next line.
    const tVect3 centre = MeshCentre(*hero, *hero->GetSkin()->GetPhysCollModel(), 0);
    hero->GetSkin()->SetPhysCollModel(nullptr);
    hero->GetSkin()->SetMeshCollModel(nullptr);
    tRayHitInfo hit;
    EXPECT_EQ(hero->RayHitPhysColl(centre + tVect3(0, 0, 2), centre, hit), 0);
    EXPECT_EQ(hero->SetHitCachePhysColl(tAABB(centre, 1.0f)), -1);
    // Index 0 could be a real cache, unlike -1, yet without a model it must miss too.
    EXPECT_EQ(hero->HitCachePhysColl(0, centre + tVect3(0, 0, 2), centre, hit), 0);
    PHYSICS::cCollDataSet data;
    hero->GetPhysCollDataInBound(tAABB(centre, 1.0f), data);
    EXPECT_TRUE(data.Brushes().empty());
    tAABB box;
    for (void (cModelMesh::*get)(tAABB&) const :
         {&cModelMesh::GetPhysCollAABB, &cModelMesh::GetMeshCollAABB, &cModelMesh::GetPhysCollExactAABB,
          &cModelMesh::GetMeshCollExactAABB})
    {
        (hero->*get)(box);
        // An empty box is inside out, with its minimum above its maximum, so callers can tell it
        // from a box of zero size.
        EXPECT_GT(box.min.x, box.max.x) << "the empty box";
    }
    Remove(hero);
}
} // namespace
