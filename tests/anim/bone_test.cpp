// Animated bones: the quaternion blend against a reference slerp, the cross-fade against its
// formula, animation at most once per change, physics hand-over, pelvis heights, spine
// compensation and reference targets.
#include "anim_doubles.h"
#include "skeleton_fixtures.h"

#include "quorblet/bone_kinds.h"
#include "quorblet/data_item.h"
#include "quorblet/model.h"
#include "quorblet/model_geometry.h"

#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using test::AddBone;
using test::NewSkeleton;

// The textbook slerp in double precision along the shorter arc.
tQuat ReferenceSlerp(tQuat a, const tQuat& b, double t)
{
    double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    // A quaternion and its negative are the same rotation. A negative dot product means the long
    // way round, so one end is flipped, and the result then lies on b's side.
    if (d < 0)
    {
        a = -a;
        d = -d;
    }
    // Rounding can lift the dot product of unit quaternions slightly above 1, where acos gives
    // NaN. The two rotations must still differ, or sin(angle) is zero in the weights below.
    const double angle = std::acos(std::min(d, 1.0));
    // The weights are 1 and 0 at t = 0. Halfway along an angle of 90 degrees both are sin 45 / sin
    // 90, about 0.707.
    const double wa = std::sin((1 - t) * angle) / std::sin(angle), wb = std::sin(t * angle) / std::sin(angle);
    return {float(a.x * wa + b.x * wb), float(a.y * wa + b.y * wb), float(a.z * wa + b.z * wb),
            float(a.w * wa + b.w * wb)};
}

tQuat RandomUnitQuat(std::mt19937& random)
{
    // Four independent normal values, scaled to length one, are spread evenly over all rotations.
    std::normal_distribution<float> normal;
    tQuat q(normal(random), normal(random), normal(random), normal(random));
    QuatNor(q);
    return q;
}

TEST(QuatSlerp, MatchesAReferenceSlerpAlongTheShorterArc)
{
    std::mt19937 random(7);
    int opposite = 0;
    for (int i = 0; i < 200; ++i)
    {
        const tQuat a = RandomUnitQuat(random), b = RandomUnitQuat(random);
        // Counts the pairs that need the flip, about half of random ones. The check after the loop
        // makes sure that this branch was really exercised.
        opposite += Dot(a, b) < 0;
        for (float t : {0.0f, 0.25f, 0.5f, 0.9f})
            EXPECT_TRUE(test::Near(QuatSlerp(a, b, t), ReferenceSlerp(a, b, t), 1e-4f)) << i << " t " << t;
    }
    EXPECT_GT(opposite, 50);
    // Both have length one and their dot product is 0.8 * -0.8 = -0.64, so an ordinary blend of
    // them would flip a sign.
    const tQuat a(0, 0, 0.6f, 0.8f), b(0.6f, 0, 0, -0.8f);
    // Below zero the first end comes back exactly as given, without the flip.
    EXPECT_EQ(QuatSlerp(a, b, -0.1f), a);
    // So close to 1 the second end is returned bit for bit instead of a computed blend.
    EXPECT_EQ(QuatSlerp(a, b, 0.999995f), b);
    EXPECT_EQ(QuatSlerp(a, -a, 0.5f), -a) << "the same rotation from the other side";
}

// A skeleton of a root and one animated bone in a part.
struct AnimatedFixture
{
    test::SkeletonPtr skeleton = NewSkeleton();
    test::cTestPart part;
    test::cTestControl control;
    cBone* bone;

    // The named class must derive from cBone, as the pointer is cast without a check.
    explicit AnimatedFixture(const char* boneClass = "Bone")
    {
        AddBone(*skeleton, "Bone", "root", -1);
        // The start pose differs from the controls' poses in position, rotation and scale, so that
        // a fade shows in each of them.
        bone = static_cast<cBone*>(AddBone(*skeleton, boneClass, "animated", 0, {1, 0, 0}));
        bone->SetRotRel(tVect3(0, 0, 40));
        bone->SetScaleRel({2, 2, 2});
        skeleton->Rebuild();
        bone->SetPart(&part);
    }
    // Marks only the animation as due. The world transform has its own mark, so tests that go
    // through GetTM also call InvalidateTM.
    void Reanimate() { skeleton->InvalidateAnim(bone->GetIndexInModel()); }
};

TEST(BoneAnimation, CrossFadesFromTheStartPoseOverTheBlendWindow)
{
    const struct
    {
        float elapsed, base, blend;
        // The fraction is (elapsed - base) / blend, as in (1.25 - 1) / 1 = 0.25. Before the
        // window, from its end on, or with a window of length zero, the control's pose is used
        // alone.
        float f; // -1: the control's pose unchanged
    } cases[] = {{0.5f, 0.0f, 1.0f, 0.5f}, {1.25f, 1.0f, 1.0f, 0.25f}, {1.0f, 1.0f, 2.0f, 0.0f},
                 {0.9f, 1.0f, 1.0f, -1},   {2.0f, 1.0f, 1.0f, -1},     {3.0f, 1.0f, 0.0f, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.elapsed);
        AnimatedFixture fixture;
        fixture.part.SetClock(0.75f, c.elapsed, c.base, c.blend);
        // The start pose has to be copied before GetTM runs the animation, which overwrites the
        // bone's relative values.
        const tVect3 startPos = fixture.bone->GetPosRel(), startScale = fixture.bone->GetScaleRel();
        tQuat startRot;
        startRot.ConvertFromMatrix(fixture.bone->GetRotRel());
        fixture.control.m_vPosition = {3, 4, 5};
        fixture.control.m_qRotation = tQuat(0.6f, 0, 0, -0.8f);
        fixture.control.m_vScale = {1, 1, 1};
        fixture.bone->SetAnimControl(&fixture.control);
        fixture.bone->GetTM();
        EXPECT_EQ(fixture.control.m_fLastTime, 0.75f);
        // Full weight turns the two linear formulas into the control's own pose. With 0.5 the
        // position is halfway between (1, 0, 0) and (3, 4, 5), which is (2, 2, 2.5).
        const float f = c.f < 0 ? 1.0f : c.f;
        EXPECT_TRUE(
            test::Near(fixture.bone->GetPosRel(), startPos + (tVect3(3, 4, 5) - startPos) * f, 1e-5f));
        EXPECT_TRUE(
            test::Near(fixture.bone->GetScaleRel(), startScale + (tVect3(1, 1, 1) - startScale) * f, 1e-5f));
        const tQuat expected =
            c.f < 0 ? fixture.control.m_qRotation : QuatSlerp(startRot, fixture.control.m_qRotation, c.f);
        m3x3 matrix;
        expected.ConvertToMatrix(matrix);
        EXPECT_TRUE(test::Near(fixture.bone->GetRotRel(), matrix, 1e-4f));
        // The start position is recorded whenever the window has a length, even if the clock is
        // outside it; otherwise it stays zero.
        EXPECT_TRUE(test::Near(fixture.bone->GetBlendPos(), c.blend > 0 ? startPos : nullVect));
    }
}

TEST(BoneAnimation, AnimatesOncePerChangeAndRebuildsTheMatrixWhenOnlyWChanged)
{
    AnimatedFixture fixture;
    fixture.control.m_qRotation = tQuat(0.6f, 0, 0, 0.8f);
    fixture.bone->SetAnimControl(&fixture.control);
    fixture.bone->GetTM();
    fixture.bone->GetTM();
    EXPECT_EQ(fixture.control.m_nCalls, 1);
    const m3x3 first = fixture.bone->GetRotRel();

    fixture.control.m_qRotation = tQuat(0.6f, 0, 0, -0.8f); // same x, y, z: another rotation
    // Both marks are needed: one makes the animation run again, the other makes GetTM recompute at
    // all.
    fixture.Reanimate();
    fixture.bone->InvalidateTM();
    fixture.bone->GetTM();
    EXPECT_EQ(fixture.control.m_nCalls, 2);
    m3x3 expected;
    fixture.control.m_qRotation.ConvertToMatrix(expected);
    EXPECT_TRUE(test::Near(fixture.bone->GetRotRel(), expected, 1e-5f));
    // Guards the test itself: the two quaternions turn about x by some 74 degrees in opposite
    // directions, so a stale matrix could not pass.
    EXPECT_FALSE(test::Near(first, expected, 1e-3f));

    // The flag wins over a pending change: the bone is marked again, yet the call count stays at
    // 2.
    fixture.bone->SetFlag(BONE_ANIM_OFF);
    fixture.Reanimate();
    fixture.bone->UpdateAnimation();
    EXPECT_EQ(fixture.control.m_nCalls, 2);
    EXPECT_GT(fixture.part.m_nBoundInvalidations, 0);
}

TEST(BoneAnimation, ABoneWithoutAMaskBitIsAnimatedOnEveryCall)
{
    test::cTestPart part;
    test::cTestControl control;
    auto skeleton = NewSkeleton();
    auto* bone = static_cast<cBone*>(cBone::CreateModel());
    // Mask indices past 63 read as set, so a bone with this index looks changed each time it is
    // asked.
    bone->SetBoneSkel(skeleton.get()); // index 255: no bit of its own
    bone->SetPart(&part);
    bone->SetAnimControl(&control);
    bone->UpdateAnimation();
    bone->UpdateAnimation();
    EXPECT_EQ(control.m_nCalls, 2);
    // The bone knows the skeleton but was not added to it, so the test has to destroy it.
    bone->Destroy();
}

TEST(BoneAnimation, PelvisHeightsScaleOnlyWhatTheAnimationWrote)
{
    AnimatedFixture fixture("BoneBipBody");
    auto tall = NewSkeleton(), small = NewSkeleton();
    static_cast<cBoneBipBody*>(AddBone(*tall, "BoneBipBody", "Bip", -1))->SetPelvisHeight(2);
    static_cast<cBoneBipBody*>(AddBone(*small, "BoneBipBody", "Bip", -1))->SetPelvisHeight(1);
    fixture.bone->SetName("Bip");
    fixture.skeleton->GetBone(0)->SetName("Root");
    static_cast<cBoneBipBody*>(fixture.bone)->SetPelvisHeight(2);
    // The heights are 2 here and 1 in the other skeleton, so animated heights are multiplied by 2
    // / 1 = 2. The bones carry the same name in both.
    fixture.skeleton->ComputeRelativePelvisHeight(small.get());
    fixture.control.m_vPosition = {0, 1, 0};
    fixture.bone->SetAnimControl(&fixture.control);
    fixture.bone->UpdateAnimation();
    EXPECT_FLOAT_EQ(fixture.bone->GetPosRel().y, 2.0f);
    // Scaling the stored position instead of a freshly animated one would give 4 here.
    fixture.bone->UpdateAnimation(); // not dirty: no second scaling
    EXPECT_FLOAT_EQ(fixture.bone->GetPosRel().y, 2.0f);
}

TEST(BonePhysics, HandingOverAndBackKeepsTheWorldPose)
{
    AnimatedFixture fixture;
    fixture.skeleton->GetBone(0)->SetPosRel({0, 5, 0});
    fixture.skeleton->GetBone(0)->SetRotRel(tVect3(0, 90, 0));
    // A copy, because the bone's own matrix changes in the steps below.
    const m4x4 world = fixture.bone->GetTM();
    test::cTestDyna dyna;
    fixture.bone->SetAnimControl(&fixture.control);
    // Physics takes the bone over and drops the animation control; the world pose must not jump at
    // that moment.
    fixture.bone->SetDynaControl(&dyna);
    EXPECT_EQ(fixture.bone->GetAnimControl(), nullptr);
    fixture.bone->SetAnimControl(&fixture.control);
    EXPECT_EQ(fixture.bone->GetAnimControl(), nullptr) << "ignored while physics holds the bone";
    EXPECT_TRUE(test::Near(fixture.bone->GetTM(), world, 1e-5f));

    // Relative values are converted while the stored ones are world values.
    fixture.bone->SetPosRel({1, 1, 1});
    EXPECT_TRUE(test::Near(fixture.bone->GetPosRel(), tVect3(1, 1, 1), 1e-5f));
    EXPECT_TRUE(test::Near(fixture.bone->GetTM().Row(3), tVect3(1, 6, 1), 1e-5f));

    // The physics position is a world value, so it arrives as it is, although the root stands at
    // (0, 5, 0).
    dyna.m_vPosition = {7, 8, 9};
    fixture.Reanimate();
    fixture.bone->InvalidateTM();
    EXPECT_TRUE(test::Near(fixture.bone->GetTM().Row(3), tVect3(7, 8, 9), 1e-5f));
    const m4x4 held = fixture.bone->GetTM();
    // Releasing must turn the world values back into relative ones. Left unconverted, they would
    // be placed under the root a second time.
    fixture.bone->ReleaseDynaControl();
    EXPECT_EQ(fixture.bone->GetDynaControl(), nullptr);
    EXPECT_TRUE(test::Near(fixture.bone->GetTM(), held, 1e-4f));
}

// Without a parent, relative and world values are the same, so no conversion takes place and the
// position can be compared exactly.
TEST(BonePhysics, ARootUnderPhysicsTakesRelativeValuesUnchanged)
{
    auto skeleton = NewSkeleton();
    auto* bone = static_cast<cBone*>(AddBone(*skeleton, "Bone", "root", -1));
    test::cTestDyna dyna;
    bone->SetDynaControl(&dyna);
    bone->SetPosRel({2, 3, 4});
    EXPECT_EQ(bone->GetPosRel(), tVect3(2, 3, 4));
}

TEST(BoneSpine, CompensatesWithTheControlAncestorsAndTheModelOnly)
{
    for (bool withModel : {false, true})
    {
        SCOPED_TRACE(withModel);
        auto source = NewSkeleton();
        AddBone(*source, "Bone", "Bip01", -1)->SetRotRel(tVect3(0, 0, 30));
        AddBone(*source, "Bone", "Pelvis", 0, {0, 1, 0})->SetRotRel(tVect3(20, 0, 0));
        AddBone(*source, "Bone", "CtrlTurn", 1)->SetRotRel(tVect3(0, 45, 0));
        AddBone(*source, "BoneSpine", "Spine", 2, {0, 1, 0});
        source->Rebuild();
        cModel model;
        // Matters only in the second pass: the source skeleton has no model, while its clone is
        // attached to this one.
        model.SetRot(tVect3(0, 90, 0));
        test::SkeletonPtr owned;
        cBoneSkeleton* skeleton = source.get();
        if (withModel)
        {
            owned.reset(source->Clone(&model));
            skeleton = owned.get();
        }
        auto* spine = static_cast<cBoneSpine*>(skeleton->GetBone("Spine"));
        cBoneStatic* control = skeleton->GetBone("CtrlTurn");
        const m3x3 wanted = AnglesToRotation({10, 0, 25});
        spine->SetRotRel(wanted);
        // Reading back gives the value that was set, although the spine's placement in the world
        // is compensated.
        EXPECT_TRUE(test::Near(spine->GetRotRel(), wanted, 1e-5f));
        const m3x3 placed = Mat4x4ToMat3x3(spine->GetTM());
        EXPECT_TRUE(test::Near(placed, wanted * Mat4x4ToMat3x3(control->GetTM()), 1e-5f));

        // Turning the body below the control bone leaves the spine's orientation alone.
        skeleton->GetBone("Bip01")->SetRotRel(tVect3(0, 0, -50));
        skeleton->GetBone("Pelvis")->SetRotRel(tVect3(35, 10, 0));
        EXPECT_TRUE(test::Near(Mat4x4ToMat3x3(spine->GetTM()), placed, 1e-5f));
        // Only the orientation is held. The position still follows the parent chain, one unit up
        // from the control bone.
        EXPECT_TRUE(test::Near(spine->GetTM().Row(3), tVect3(0, 1, 0) * control->GetTM(), 1e-5f));

        // Turning the control bone turns it.
        const m3x3 modelRot = withModel ? model.GetRot() : i3x3;
        const m3x3 before = AnglesToRotation({0, 45, 0}) * modelRot;
        control->SetRotRel(tVect3(0, -30, 0));
        const m3x3 after = AnglesToRotation({0, -30, 0}) * modelRot;
        // The control turns from 45 to -30 degrees about y, so the spine must turn by -75. The
        // model's rotation is about y too and does not change that amount.
        EXPECT_TRUE(test::Near(Mat4x4ToMat3x3(spine->GetTM()), placed * ModelMatInv(before) * after, 1e-5f));
        skeleton->ActivateCompensators(0);
        EXPECT_FALSE(spine->IsFlagSet(BONE_VISIBLE));
    }
}

// A reference target "name" under the parent naming one maker.
cBoneStatic* AddRefTarget(cBoneSkeleton& skeleton, const char* name, int parent, const char* maker)
{
    cBoneStatic* bone = AddBone(skeleton, "BoneRefTarget", name, parent);
    // The node lives only until this function returns, so Create must keep its own copy of the
    // maker names.
    cDataItemNode node("node");
    auto* makers = new cDataItemString("ref_makers");
    makers->Set(maker, 0);
    node.Add(makers);
    bone->Create(&node);
    return bone;
}

TEST(BoneRefTarget, BringsItsMakersUpToDateAndKeepsCountersPerSkeleton)
{
    // The target of the first skeleton hangs under the target of the second, as an attached
    // model's bones do: both name a maker with index 2 of their own skeleton.
    auto outer = NewSkeleton(), inner = NewSkeleton();
    AddBone(*inner, "Bone", "root2", -1, {0, 1, 0});
    // The maker is added only afterwards. Creation stores just the name, so the order does not
    // matter until PostLoad.
    cBoneStatic* innerTarget = AddRefTarget(*inner, "B", 0, "M2");
    AddBone(*inner, "Bone", "M2", 0, {0, 0, 3});
    AddBone(*outer, "Bone", "root1", -1);
    cBoneStatic* outerTarget = AddRefTarget(*outer, "A", 0, "M1");
    AddBone(*outer, "Bone", "M1", 0);
    inner->Rebuild();
    outer->Rebuild();
    // Runs once all bones are in place, as each maker name must now lead to a bone of the same
    // skeleton.
    ASSERT_EQ(inner->PostLoad(), 1);
    ASSERT_EQ(outer->PostLoad(), 1);
    innerTarget->AddChild(outerTarget);

    inner->GetBone(0)->SetPosRel({0, 2, 0});
    // Both skeletons need an update now. The single GetTM below must reach M1 through its own
    // maker and M2 through the parent target.
    outer->GetBone(0)->InvalidateTM();
    outerTarget->GetTM();
    EXPECT_EQ(inner->IsTMInvalid(2), 0) << "the inner target's maker was brought up to date";
    EXPECT_EQ(outer->IsTMInvalid(2), 0);
    // The moved root at (0, 2, 0) plus the maker's own (0, 0, 3).
    EXPECT_TRUE(test::Near(inner->GetBone(2)->GetTM().Row(3), tVect3(0, 2, 3)));

    cModel model;
    test::SkeletonPtr clone(inner->Clone(&model));
    auto* cloned = static_cast<cBoneRefTarget*>(clone->GetBone(1));
    EXPECT_EQ(cloned->GetRefMakerCount(), 1);
    // Equal pointers: the clone shares the maker names with its source instead of copying them.
    EXPECT_EQ(cloned->GetRefMakerName(0), static_cast<cBoneRefTarget*>(innerTarget)->GetRefMakerName(0));
    cloned->SetName("Renamed"); // its own name now; the shared makers stay the source's
    // Destroying the clone must free its new name but not the shared maker names, which are read
    // through the source right after.
    clone.reset();
    EXPECT_STREQ(static_cast<cBoneRefTarget*>(innerTarget)->GetRefMakerName(0), "M2");
}

TEST(BoneRefTarget, AMakerThatIsNotABoneFailsTheLoadAndTheRecordRoundTrips)
{
    auto skeleton = NewSkeleton();
    AddBone(*skeleton, "Bone", "root", -1);
    AddRefTarget(*skeleton, "T", 0, "root");
    skeleton->Rebuild();
    auto loaded = test::ReadSkeletonBlock(test::SkeletonBlockBytes(*skeleton, 1));
    // Stops the test here if the load failed, since the next line follows the pointer.
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(static_cast<cBoneRefTarget*>(loaded->GetBone(1))->GetRefMakerName(0), "root");

    auto broken = NewSkeleton();
    AddBone(*broken, "Bone", "root", -1);
    // Creation accepts the unknown name; the error comes up only when the block is loaded.
    AddRefTarget(*broken, "T", 0, "nobody");
    // Set up before the load so that it catches the message. The message has to name both the
    // maker and the target.
    test::LogCapture log;
    EXPECT_FALSE(test::ReadSkeletonBlock(test::SkeletonBlockBytes(*broken, 0)));
    EXPECT_NE(log.Text().find("Invalid reference maker(nobody) for bone(T)"), std::string::npos);
}
} // namespace
