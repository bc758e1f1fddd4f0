// Bones of model parts: which bones each part gathers, the part's bound from its bones or from
// the boxes its clip sampled, and ray tests that find the nearest bone of the part.
#include "model_part_fixtures.h"

#include "quorblet/bone_skeleton.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

namespace
{
std::vector<std::string> BoneNames(const cModelPart& part)
{
    std::vector<std::string> names;
    for (int i = 0; i < part.GetBoneCount(); ++i)
        names.emplace_back(part.GetBone(i)->GetName());
    return names;
}

TEST(PartBones, EachPartGathersTheBonesBelowItsBaseThatNoNearerPartClaims)
{
    // Bones are numbered in the order the fixture adds them: Bip01 0, Pelvis 1, LegL 2, Spine 3,
    // Head 4. A mask has one bit per number, so legs with bones 1 and 2 give 0b00110 and torso
    // with 3 and 4 gives 0b11000.
    test::DefPtr def = test::NewBodyDef();
    const cModelPart& legs = *def->GetPart(0);
    const cModelPart& torso = *def->GetPart(1);
    EXPECT_EQ(BoneNames(legs), (std::vector<std::string>{"Pelvis", "LegL"}));
    EXPECT_EQ(BoneNames(torso), (std::vector<std::string>{"Spine", "Head"}));
    EXPECT_EQ(legs.GetSelfMask().GetBits(), 0b00110u);
    EXPECT_EQ(torso.GetSelfMask().GetBits(), 0b11000u);
    EXPECT_EQ(legs.GetOffspring().GetBits() & 0b11000u, 0b11000u) << "the pelvis carries the torso";
    EXPECT_EQ(legs.GetBone(1)->GetPart(), &legs);
    EXPECT_EQ(legs.GetBone(1)->GetIndexInPart(), 1);
    EXPECT_EQ(def->GetBoneSkel()->GetBone(0)->GetPartIndex(), BONE_NO_INDEX) << "Bip01 is in no part";
    EXPECT_EQ(def->GetBoneSkel()->GetBone(4)->GetPartIndex(), 1);
    EXPECT_EQ(legs.GetBaseBone(), def->GetBoneSkel()->GetBone(1));

    // An instance clones the skeleton and the parts, so its torso must point at cloned bones with
    // the same names, not at the definition's.
    test::cTestInstance instance(def.get());
    const cModelPart& own = *instance.GetPart(1);
    EXPECT_EQ(BoneNames(own), BoneNames(torso));
    EXPECT_EQ(own.GetBone(0), instance.GetBoneSkel()->GetBone(3)) << "the instance's own bones";
    EXPECT_EQ(own.GetBone(0)->GetPart(), &own);
    EXPECT_EQ(own.GetName(), torso.GetName()) << "strings shared";
    EXPECT_EQ(own.GetSelfMask(), torso.GetSelfMask());
    // The torso has bones 0 and 1, so index 2 is the first past the end and yields null.
    EXPECT_EQ(own.GetBone(2), nullptr);
}

TEST(PartBones, BonesMergedIntoTheDefinitionJoinThePartsAndScaleReachesTheClips)
{
    test::DefPtr def = test::NewBodyDef();
    cModelAnimBone* walk = test::NewClip("walk", 1, 1);
    walk->SetVelocity({0, 0, 2});
    def->GetPart(0)->AddAnim(walk);
    test::SkeletonPtr hat = test::NewSkeleton();
    // "Head" is already in the body skeleton, so the merge matches it by name and only "Hat" is
    // new. Hat hangs below Head and therefore lands in the torso, with no GatherBones call here.
    test::AddBone(*hat, "Bone", "Head", -1);
    test::AddBone(*hat, "Bone", "Hat", 0, {0, 0.5f, 0});
    hat->Rebuild();
    def->AddSkeleton(hat.get());
    EXPECT_EQ(BoneNames(*def->GetPart(1)), (std::vector<std::string>{"Spine", "Head", "Hat"}));
    EXPECT_EQ(BoneNames(*def->GetPart(0)), (std::vector<std::string>{"Pelvis", "LegL"}));
    def->SetScale({2, 2, 2});
    EXPECT_EQ(walk->GetVelocity(), tVect3(0, 0, 4));
}

TEST(PartBones, BoundComesFromTheBonesUntilAClipSampledItsOwn)
{
    test::DefPtr def = test::NewBodyDef();
    def->GetPart(1)->AddAnim(test::NewClip("stand", 1, 1));
    test::cTestInstance instance(def.get());
    // Moving the instance shows that the bound is relative to the spine: the expected boxes hold
    // no trace of the 10.
    instance.SetPos({10, 0, 0});
    cModelPart& torso = *instance.GetPart(1);
    tAABB box;
    torso.InvalidateBound();
    torso.GetBound(box);
    // The spine's box covers y from -0.5 to 0.5 and the head's, one unit higher, 0.5 to 1.5;
    // together they give -0.5 to 1.5.
    EXPECT_TRUE(test::Near(box.min, tVect3(-0.5f, -0.5f, -0.5f), 1e-5f));
    EXPECT_TRUE(test::Near(box.max, tVect3(0.5f, 1.5f, 0.5f), 1e-5f))
        << "spine and head, in the spine's space";
    EXPECT_FALSE(torso.IsFlagSet(PART_FLAG_BOUND_DIRTY));

    auto* clip = static_cast<cModelAnimBone*>(torso.GetAnim(0));
    // A clip has to be playing here, or the check below that sampling resets the index to -1 would
    // prove nothing.
    torso.SetAnim(0, 0, -1, 0);
    clip->GenerateBound(&torso);
    EXPECT_EQ(clip->GetBoundCount(), 4) << "four boxes a second";
    EXPECT_EQ(torso.GetAnimIndex(), -1) << "sampling stops the part";
    // Sampling left the part without a clip, so it is set again before the bound is asked for.
    torso.SetAnim(0, 0, -1, 0);
    torso.GetBound(box);
    EXPECT_TRUE(test::Near(box.max, tVect3(0.5f, 1.5f, 0.5f), 1e-5f)) << "the sampled box";
    EXPECT_EQ(instance.GetPos(), tVect3(10, 0, 0)) << "the pose is restored";

    cModelPart* empty = static_cast<cModelPart*>(cModelPart::CreateModel());
    // Filled with other values first, so that a GetBound that left the box alone would fail.
    box = tAABB(1, 1, 1, 2, 2, 2);
    empty->GetBound(box);
    EXPECT_EQ(box.min.x, PART_EMPTY_BOUND) << "no bones: the empty box";
    empty->Destroy();
}

TEST(PartBones, RayHitsTheNearestBoneOfThePart)
{
    test::DefPtr def = test::NewBodyDef();
    test::cTestInstance instance(def.get());
    cModelPart& torso = *instance.GetPart(1);
    // Spine at y = 2, head at y = 3, both boxes half a unit each way.
    tVect3 hit, local;
    // The head's box spans y 2.5 to 3.5, so a ray from above enters at 3.5, which is 0.5 in the
    // head's own space.
    cBoneStatic* bone = torso.RayHitBone({0, 10, 0}, {0, -10, 0}, hit, &local);
    ASSERT_NE(bone, nullptr);
    EXPECT_STREQ(bone->GetName(), "Head");
    EXPECT_TRUE(test::Near(hit, tVect3(0, 3.5f, 0), 1e-4f));
    EXPECT_TRUE(test::Near(local, tVect3(0, 0.5f, 0), 1e-4f));
    // From below the ray crosses the pelvis box, y 0.5 to 1.5, before the spine's, but the pelvis
    // belongs to the legs and is passed over.
    EXPECT_STREQ(torso.RayHitBone({0, -10, 0}, {0, 10, 0}, hit, nullptr)->GetName(), "Spine");
    EXPECT_EQ(torso.RayHitBone({5, 10, 0}, {5, -10, 0}, hit, nullptr), nullptr);
}
} // namespace
