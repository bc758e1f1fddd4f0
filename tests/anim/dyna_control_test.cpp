// Physics controls of bones: parameters, the link rotation rules and their automatic choice,
// clones that miss their bone or piece, rigid positions with and without offsets, and a
// ragdoll destroyed while it holds the bones.
#include "dyna_fixtures.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace dyna_test;

namespace
{
// A particle doll cloned onto a model, not yet active.
class DynaControls : public ::testing::Test, protected cClonedDoll
{
protected:
    // The base class builds the world, the skeleton, the definition and the clone in that order,
    // so each test starts with a bound ragdoll that is still inactive.
    DynaControls() : cClonedDoll(NewComplexDoll) {}
    cDynaControlLink& Link(uint16_t index)
    {
        // The cast is unchecked and relies on the particle doll having only link controls.
        return static_cast<cDynaControlLink&>(*model->doll->GetControl(index));
    }
};

TEST(DynaControl, ParametersTakeTheirExactKeysOnly)
{
    DollPtr doll = NewComplexDoll();
    auto& link = static_cast<cDynaControlLink&>(*doll->GetControl(uint16_t(1)));
    // Each key is a near miss: one letter too many, a capital, and a plural with a digit. None may
    // be taken for name, bone or bone2.
    link.SetParam("names", "x");
    link.SetParam("Bone", "x");
    link.SetParam("bones2", "x");
    EXPECT_STREQ(link.GetName(), "c1");
    EXPECT_STREQ(link.GetBoneName(), "Spine");
    EXPECT_STREQ(link.GetBone2Name(), "Neck");
    link.SetParam("link", "7");
    // An empty name is stored as no name, so GetName returns null. The lookup must then miss c1
    // and still find c2 with a nameless control in the list.
    link.SetParam("name", "");
    EXPECT_EQ(link.GetPhysLinkIndex(), 7);
    EXPECT_EQ(link.GetName(), nullptr);
    EXPECT_EQ(doll->GetControl("c1"), nullptr);
    EXPECT_EQ(doll->GetControl("c2"), doll->GetControl(uint16_t(2)));
}

TEST_F(DynaControls, RotationRulesBuildTheirFramesAroundTheLink)
{
    struct tRule
    {
        tRotType type;
        // Stored by rows. Row 0 is the same in each rule: the unit vector from end 0 to end 1,
        // here (0, 3, 0) minus (0, 1, 0), which normalizes to (0, 1, 0). The rules differ in row
        // 1, and row 2 is the cross product of rows 0 and 1.
        m3x3 expected;
    };
    // The link points up; Spine's parent and Neck keep the world axes.
    const tRule rules[] = {
        {ROT_TYPE_PELVIS, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {ROT_TYPE_PARENT_Z, {0, 1, 0, 1, 0, 0, 0, 0, -1}},
        {ROT_TYPE_PARENT_X, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {ROT_TYPE_BONE2, {0, 1, 0, 0, 0, -1, -1, 0, 0}},
    };
    cDynaControlLink& spine = Link(1);
    spine.SetPos(0, {0, 1, 0});
    spine.SetPos(1, {0, 3, 0});
    for (const tRule& rule : rules)
    {
        spine.SetRotType(rule.type);
        m3x3 rotation;
        spine.GetRot(rotation);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(rotation.m[i / 3][i % 3], rule.expected.m[i / 3][i % 3], 1e-6f)
                << "type " << rule.type << " " << i;
    }
    // The pelvis has no legs to take its cross axis from, and the parent-Z rule does not turn
    // it: both keep their last result.
    cDynaControlLink& pelvis = Link(0);
    pelvis.SetPos(1, {0, 5, 0});
    for (tRotType type : {ROT_TYPE_PELVIS, ROT_TYPE_PARENT_Z})
    {
        pelvis.SetRotType(type);
        m3x3 rotation;
        pelvis.GetRot(rotation);
        // Compared bit for bit with the identity, because a rule that cannot apply must return the
        // stored rotation and not a recomputed one that is merely close.
        EXPECT_EQ(std::memcmp(&rotation, &i3x3, sizeof rotation), 0) << type;
    }
}

TEST_F(DynaControls, AutomaticTypeFollowsHowTheBoneTurnsFromItsParent)
{
    struct tPose
    {
        const char* what;
        m3x3 rotation;
        tRotType expected;
    };
    // The order matters: the first row expects the type the control had before the loop, and each
    // later row changes it. Row 0 of a matrix is where the bone's x axis ends up, which the texts
    // describe.
    const tPose poses[] = {
        {"unturned keeps the previous type", i3x3, ROT_TYPE_PARENT_Z},
        {"x turned to +y", {0, 1, 0, -1, 0, 0, 0, 0, 1}, ROT_TYPE_BONE2},
        {"x turned to -y", {0, -1, 0, 1, 0, 0, 0, 0, 1}, ROT_TYPE_PARENT_X},
        {"x turned to -z", {0, 0, -1, 0, 1, 0, 1, 0, 0}, ROT_TYPE_PELVIS},
    };
    for (const tPose& pose : poses)
    {
        model->Bone("Spine")->SetRotRel(pose.rotation);
        // The bones keep their evaluated transforms, so without this the automatic choice could
        // still see the previous pose.
        model->Invalidate();
        Link(1).SetRotType(ROT_TYPE_AUTO);
        EXPECT_EQ(Link(1).GetRotType(), pose.expected) << pose.what;
    }
}

TEST_F(DynaControls, AControlWithoutItsBoneOrPieceStaysInactive)
{
    // Added to the definition after the fixture made its clone, so only the new clone has them, at
    // indices 3 and 4. This one has a real bone but no piece numbered 99.
    auto& missing = static_cast<cDynaControlLink&>(*definition->CreateControl("DynaLink"));
    missing.SetParam("bone", "Head");
    missing.SetParam("link", "99");
    cDynaControl* boneless = definition->CreateControl("DynaLink");
    // No bone is called Tail, and the doll model answers an unknown name with itself instead of
    // null. The control must not take the model for its bone, although piece 0 exists.
    boneless->SetParam("bone", "Tail");
    boneless->SetParam("link", "0");
    DollPtr clone(definition->Clone(model.get()));
    ASSERT_EQ(clone->GetControlCount(), 5);
    clone->PhysActivate(0, 0);
    for (uint16_t i : {3, 4})
    {
        EXPECT_EQ(clone->GetControl(i)->IsActive(), 0);
        // Deactivating a control that never became active must be harmless.
        clone->GetControl(i)->Deactivate();
    }
    EXPECT_EQ(static_cast<cDynaControlLink*>(clone->GetControl(uint16_t(3)))->GetPhysLink(), nullptr);
    EXPECT_EQ(model->Bone("Head")->GetDynaControl(), nullptr);
    const uint16_t rootControl = 0; // a literal 0 would also name the lookup by name
    EXPECT_EQ(clone->GetControl(rootControl)->IsActive(), 1);
    clone->PhysDeactivate(0);
}

TEST_F(DynaControls, ARagdollDestroyedWhileActiveHandsTheBonesBack)
{
    model->doll->PhysActivate(0, 0);
    model->Invalidate();
    const m4x4 world = model->Bone("Neck")->GetTM();
    ASSERT_NE(model->Bone("Neck")->GetDynaControl(), nullptr);
    // Destroys the ragdoll without a PhysDeactivate first, so the destruction itself has to detach
    // the controls from the bones.
    model->doll.reset();
    for (const char* name : kBones)
        EXPECT_EQ(model->Bone(name)->GetDynaControl(), nullptr) << name;
    // Forces a new evaluation without the controls. Otherwise the comparison could pass on a
    // transform cached while they were still attached.
    model->Invalidate();
    ExpectSameTransform(model->Bone("Neck")->GetTM(), world, 1e-5f, "the pose physics left");
}

TEST(DynaControlRigid, PositionsRoundTripWithAndWithoutAnOffset)
{
    const cClonedDoll cloned([] { return NewRigidDoll(); });
    auto& spine = static_cast<cDynaControlRigid&>(*cloned.model->doll->GetControl(uint16_t(1)));
    spine.SetPos(1, {0, 30, 0});
    // The first offset is 0.00005 long, below the 0.0001 threshold, and must be dropped to zero
    // without a log line. The second is about 0.37 long and must be kept and logged.
    for (const tVect3& offset : {tVect3(0.00005f, 0, 0), tVect3(0.1f, 0.2f, -0.3f)})
    {
        const test::LogCapture log;
        spine.SetBoneOffset(offset);
        const bool has = VectLen(offset) >= 0.0001f;
        EXPECT_EQ(spine.GetBoneOffset(), has ? offset : nullVect);
        EXPECT_EQ(log.Text().find("Setting offset") != std::string::npos, has);
        spine.SetPos(0, {1, 2, 3});
        EXPECT_NEAR(VectLen(spine.GetPos(0) - tVect3(1, 2, 3)), 0.0f, 1e-5f);
        // Without an offset the bone sits at the cylinder's end.
        const tVect3 end =
            spine.GetPhysModel()->GetPosition() - spine.GetPhysModel()->GetOrientation().Row(0) * 0.25f;
        if (!has)
        {
            EXPECT_NEAR(VectLen(spine.GetPos(0) - end), 0.0f, 1e-5f);
        }
    }
    // Moving the bone end twice must leave the angles set before the loop alone.
    EXPECT_NEAR(spine.GetPos(1).y, 30.0f, 1e-3f);
}
} // namespace
