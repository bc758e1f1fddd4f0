// Model instances of the test character answering questions at their own place: rays and
// segments against the meshes of the first LOD (collision models in model_mesh_collision_test), decals on
// them, models attached to bones, one instance following another, pieces made of one bone's meshes, the rest
// pose and clip bounds.
#include "model_mesh_fixtures.h"

#include "quorblet/anim_clip.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/model_part.h"

#include "support/math_expect.h"

namespace
{
using ModelMeshQueryTest = test::ModelMeshTest;

// Puts questions to instances of the test character after moving, posing, attaching or cutting
// them up, and compares the answers with points taken from their own bones. HeadCentre gives the
// usual target, so the instance must be placed before it is called. Here the skin's collision
// models are removed first, which sends rays and segments to the meshes themselves. Later tests
// work with two or more instances, where the order of removal matters because a host, its attached
// models and the pieces made from a model refer to one another.
TEST_F(ModelMeshQueryTest, RaysAndSegmentsMeetTheHeadWhereThePlacedInstanceHasIt)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // The meshes answer rays and segments only when the skin has no mesh collision model.
    hero->GetSkin()->SetMeshCollModel(nullptr);
    hero->GetSkin()->SetPhysCollModel(nullptr);
    hero->SetPos(tVect3(3, 0, 0));
    const tVect3 head = HeadCentre(*hero);
    EXPECT_NEAR(head.x, 3.0f, 1e-4f);
    // 0.125 times the scale of 1.25 is 0.15625. The ray comes from -z, so it meets the face that
    // far below the centre, with the normal pointing back at -z.
    const float half = 0.125f * 1.25f; // the head bone is scaled
    tRayHitInfo hit;
    ASSERT_EQ(hero->RayHit(head + tVect3(0, 0, -5), head + tVect3(0, 0, 5), hit, 0), 1);
    EXPECT_NEAR(hit.point.z, head.z - half, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    EXPECT_EQ(hit.surface, 0) << "the head is mesh 0";
    tRayHitInfo miss;
    // Moving the ray by -3 puts it at x = 0, which catches a query that ignores the instance's
    // place.
    EXPECT_EQ(hero->RayHit(head + tVect3(-3, 0, -5), head + tVect3(-3, 0, 5), miss, 0), 0)
        << "where an instance at the origin would have its head";
    EXPECT_EQ(hero->Point2Point(head + tVect3(0, 0, -5), head + tVect3(0, 0, 5), 0), 0);
    // 2 units along y is well past the half size of 0.15625, so the segment passes the head and
    // the way is clear.
    EXPECT_EQ(hero->Point2Point(head + tVect3(0, 2, -5), head + tVect3(0, 2, 5), 0), 1);
    EXPECT_EQ(hero->Point2Point(head + tVect3(-3, 0, -5), head + tVect3(-3, 0, 5), 0), 1);
    // Without collision models the physics queries answer as for none.
    EXPECT_EQ(hero->RayHitPhysColl(head + tVect3(0, 0, -5), head, hit), 0);
    EXPECT_EQ(hero->SetHitCachePhysColl(tAABB(head, 1.0f)), -1);
    tAABB box;
    hero->GetPhysCollAABB(box);
    EXPECT_GT(box.min.x, box.max.x);
    Remove(hero);
}

TEST_F(ModelMeshQueryTest, TheBoxHoldsTheMeshesAndMovesWithTheInstance)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // The second place catches a box that was kept from the first, because the head has moved on
    // by 10 while such a box would not.
    for (float x : {0.0f, 10.0f})
    {
        hero->SetPos(tVect3(x, 0, 0));
        tAABB box;
        hero->GetAABB(box);
        const tVect3 head = HeadCentre(*hero);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_LE(box.min[axis], head[axis]) << x;
            EXPECT_GE(box.max[axis], head[axis]) << x;
        }
    }
    Remove(hero);
}

TEST_F(ModelMeshQueryTest, DecalsGoOnTheMeshesOfTheFirstLODInTheirBonesSpace)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    shaders->ExecuteBuffer("function hero_decal() BeginShader(); EndShader(); end");
    // The style stores the shader's index when the decal manager is built, so the script has to
    // run and the shader has to load first.
    test::OneStyleDecals decals(shaders->LoadShader("hero_decal", nullptr));
    hero->SetPos(tVect3(0, 0, 4));
    // The middle of the head's -z face in world space: with the instance at z = 4 it lies 0.15625
    // in front of the centre. It is read after SetPos for that reason.
    const tVect3 front = HeadCentre(*hero) - tVect3(0, 0, 0.125f * 1.25f);
    // Mesh indices -1 and 3 are refused, and so is style 1, whose shader is -1. These come before
    // the accepted call, so the holder checked below is the work of that call alone.
    EXPECT_EQ(hero->AddDecal(front, tVect3(0, 0, -1), -1, 0), 0);
    EXPECT_EQ(hero->AddDecal(front, tVect3(0, 0, -1), 3, 0), 0);
    EXPECT_EQ(hero->AddDecal(front, tVect3(0, 0, -1), 0, 1), 0);
    EXPECT_EQ(hero->AddDecal(front, tVect3(0, 0, -1), 0, 0), 1);
    ASSERT_NE(hero->GetDecalHolder(), nullptr);
    EXPECT_NE(hero->GetDecalHolder()->GetMesh(0), nullptr);
    // The holder keeps one entry per mesh, and a mesh without decals has null there.
    EXPECT_EQ(hero->GetDecalHolder()->GetMesh(1), nullptr);
    hero->ClearDecals();
    EXPECT_EQ(hero->GetDecalHolder(), nullptr);
    Remove(hero);
}

TEST_F(ModelMeshQueryTest, AttachedModelsHangBelowTheirTagUntilDetachedOrRemoved)
{
    cModelMesh* host = Hero();
    cModelMesh* gun = Hero();
    ASSERT_TRUE(host && gun);
    EXPECT_EQ(host->AttachModel(nullptr, "Bip01_R_Hand"), 0);
    // The failed calls must leave the gun free, or the attachment that follows would not start
    // from a clean state.
    EXPECT_EQ(host->AttachModel(gun, "NoSuchBone"), 0);
    ASSERT_EQ(host->AttachModel(gun, "Bip01_R_Hand"), 1);
    EXPECT_EQ(gun->GetParent(), host->GetTag("Bip01_R_Hand"));
    EXPECT_EQ(cModelMesh::FindHost(gun), host);
    // Moved after attaching, so the gun can only reach the hand through its parent bone.
    host->SetPos(tVect3(5, 0, 0));
    // Row 3 of a matrix holds the translation, so its x is the same element as [3][0] on the line
    // below.
    const tVect3 hand = host->GetTag("Bip01_R_Hand")->GetTM().Row(3);
    EXPECT_NEAR(gun->GetTM()[3][0], hand.x, 1e-4f);
    // Update and Draw also run with a model attached; nothing is compared, they only have to get
    // through.
    host->Update(0.1f);
    host->Draw();

    host->DettachModel(gun);
    EXPECT_EQ(gun->GetParent(), nullptr);
    EXPECT_EQ(host->GetAttachedCount(), 0);
    host->DettachModel(gun); // logged, nothing else

    ASSERT_EQ(host->AttachModel(gun, "Bip01_Head"), 1);
    // Remove sets the pointer it is given to null, so a copy is passed. From here on gun points at
    // a removed model and must not be used.
    cModelMesh* removed = gun;
    Remove(removed);
    EXPECT_EQ(host->GetAttachedCount(), 0) << "removing an attached model detaches it first";

    cModelMesh* destroyed = Hero();
    ASSERT_EQ(host->AttachModel(destroyed, "Bip01_Head"), 1);
    // Goes through the definition and not the manager, so leaving the host can't depend on
    // RemoveModel.
    destroyed->GetModelDef()->RemoveInstance(destroyed);
    EXPECT_EQ(host->GetAttachedCount(), 0) << "an instance destroyed by its definition leaves its host";

    cModelMesh* hat = Hero();
    ASSERT_EQ(host->AttachModel(hat, "Bip01_Head"), 1);
    // The host goes first on purpose. The hat must survive with no parent, and it still needs a
    // removal of its own.
    Remove(host);
    EXPECT_EQ(hat->GetParent(), nullptr) << "a removed host lets its models go";
    Remove(hat);
}

TEST_F(ModelMeshQueryTest, AnInstanceFollowsAnotherOfItsDefinitionBoneForBone)
{
    cModelMesh* leader = Hero();
    cModelMesh* follower = Hero();
    ASSERT_TRUE(leader && follower);
    cBoneStatic* arm = leader->GetTag("Bip01_L_UpperArm");
    // Poses one bone away from rest, so copying the bones can be told from copying only the
    // instance's position and rotation.
    arm->SetPosRel(tVect3(0, 0.5f, 0.25f));
    leader->SetPos(tVect3(1, 2, 3));
    leader->SetRot(tVect3(0, 90, 0));
    follower->SyncWithModel(leader);
    EXPECT_TRUE(test::Near(follower->GetTag("Bip01_L_UpperArm")->GetPosRel(), tVect3(0, 0.5f, 0.25f), 1e-6f));
    EXPECT_TRUE(test::Near(follower->GetPos(), tVect3(1, 2, 3), 1e-5f));
    // The world place passes through a chain of matrix products, so it gets 1e-4 where the copied
    // relative position gets 1e-6.
    EXPECT_TRUE(test::Near(follower->GetTag("Bip01_L_UpperArm")->GetTM().Row(3), arm->GetTM().Row(3), 1e-4f));
    Remove(leader);
    Remove(follower);
}

TEST_F(ModelMeshQueryTest, APieceShowsOnlyTheMeshesOfItsBone)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    const int head = hero->GetTagIndex("Bip01_Head");
    // Arguments that give no meshes to show return null, so callers never receive an empty piece.
    EXPECT_EQ(manager->CreateModelFromMesh(hero, hero->GetTagIndex("Bip01_L_Thigh")), nullptr);
    EXPECT_EQ(manager->CreateModelFromMesh(hero, 64), nullptr);
    EXPECT_EQ(manager->CreateModelFromMesh(nullptr, head), nullptr);
    cModelMesh* piece = manager->CreateModelFromMesh(hero, head);
    ASSERT_NE(piece, nullptr);
    ASSERT_EQ(piece->GetSkin()->GetLODCount(), 1);
    ASSERT_EQ(piece->GetSkin()->GetLOD(0)->GetMeshCount(), 1);
    // The same pointer, not an equal mesh: the piece's skin shares the mesh with the character's
    // skin.
    EXPECT_EQ(piece->GetSkin()->GetLOD(0)->GetMesh(0), hero->GetSkin()->GetLOD(0)->GetMesh(0));
    EXPECT_EQ(piece->GetMesh("Bip01_Head", 0), hero->GetSkin()->GetLOD(0)->GetMesh(0));
    // The bone's offset is zeroed, so the piece sits at its own origin and not at head height.
    EXPECT_EQ(piece->GetTag(head)->GetPosRel(), nullVect);
    cModelMesh* again = manager->CreateModelFromMesh(hero, head);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetSkin(), piece->GetSkin()) << "the piece's skin is made once";
    Remove(again);
    Remove(piece);
    // The pieces are removed before the character, and this call alone asks for release. No
    // definition may be left afterwards, including any made for the pieces.
    Remove(hero, 1);
    EXPECT_EQ(manager->GetModelDefCount(), 0);
}

TEST_F(ModelMeshQueryTest, ResetPoseRestoresTheDefinitionsRestPoseFromBoneZeroOrOne)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    const cBoneSkeleton* rest = hero->GetModelDef()->GetBoneSkel();
    cBoneSkeleton* own = hero->GetBoneSkel();
    ASSERT_NE(own, nullptr);
    const int spine = own->GetBoneIndex("Bip01_Spine");
    // With include 0 the reset starts at bone one and leaves bone zero at (7, 7, 7); with 1 it
    // starts at bone zero and restores that too.
    for (int include = 0; include < 2; ++include)
    {
        own->GetBone(0)->SetPosRel(tVect3(7, 7, 7));
        own->GetBone(spine)->SetPosRel(tVect3(8, 8, 8));
        own->ResetPose(include, 0);
        // Compared exactly, since rest values are expected to be copied and not computed.
        EXPECT_EQ(own->GetBone(spine)->GetPosRel(), rest->GetBone(spine)->GetPosRel()) << include;
        // One check covers both rounds: whether bone zero is back at rest must equal whether it
        // was included.
        EXPECT_EQ(own->GetBone(0)->GetPosRel() == rest->GetBone(0)->GetPosRel(), include == 1) << include;
    }
    Remove(hero);
}

TEST_F(ModelMeshQueryTest, AnimationBoundsAreSampledOnlyWhenTheDefinitionWantsThem)
{
    cModelMesh* hero = Hero();
    ASSERT_NE(hero, nullptr);
    cModelDef* def = hero->GetModelDef();
    auto* idle = dynamic_cast<cModelAnimBone*>(hero->GetPart(0)->GetAnim(0));
    ASSERT_NE(idle, nullptr);
    def->GenerateAnimBounds(hero);
    EXPECT_EQ(idle->GetBoundCount(), 0);
    def->SetFlag(MODEL_DEF_ANIM_BOUNDS);
    // The same call as before, so the flag is the only difference between no bounds and four.
    def->GenerateAnimBounds(hero);
    EXPECT_EQ(idle->GetBoundCount(), 4) << "four a second over one second";
    EXPECT_EQ(hero->GetPart(0)->GetCurrentAnim(), nullptr) << "sampling stops the clip";
    Remove(hero);
}
} // namespace
