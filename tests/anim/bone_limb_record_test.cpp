// The limb target's data: its bone record in both byte orders and cut short, its "limb_info"
// item, clones, copies and changing a bone into a limb target.
#include "anim_fixtures.h"
#include "limb_fixtures.h"

#include "quorblet/model.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using test::ArmTarget;
using test::BuildArm;

// Names, lengths and twists are compared with no tolerance, since a copy or a record must carry
// the floats unchanged. Two null names count as equal, a null and an empty one do not.
void ExpectSameLimb(const cBoneLimbTarget& a, const cBoneLimbTarget& b)
{
    for (int which = 0; which < cBoneLimbTarget::LIMB_BONES; ++which)
        EXPECT_STREQ(a.GetLimbBoneName(which), b.GetLimbBoneName(which)) << which;
    EXPECT_EQ(a.GetUpperLength(), b.GetUpperLength());
    EXPECT_EQ(a.GetLowerLength(), b.GetLowerLength());
    EXPECT_TRUE(test::Near(a.GetUpperTwist(), b.GetUpperTwist(), 0));
    EXPECT_TRUE(test::Near(a.GetLowerTwist(), b.GetLowerTwist(), 0));
}

TEST(BoneLimbRecord, CreateReadsTheLimbInfoAndFailsWithoutIt)
{
    test::tLimbInfo info;
    // An empty third name must come back as a null pointer and leave its index slot at
    // NO_LIMB_BONE.
    info.third = "";
    info.upperTwist = 90;
    info.lowerTwist = -30;
    test::SkeletonPtr arm = BuildArm(info);
    const cBoneLimbTarget& target = ArmTarget(arm);
    EXPECT_STREQ(target.GetLimbBoneName(cBoneLimbTarget::LIMB_UPPER), "UpperArm");
    EXPECT_STREQ(target.GetLimbBoneName(cBoneLimbTarget::LIMB_LOWER), "Forearm");
    EXPECT_EQ(target.GetLimbBoneName(cBoneLimbTarget::LIMB_THIRD), nullptr);
    EXPECT_EQ(target.GetUpperLength(), test::ARM_UPPER);
    EXPECT_EQ(target.GetLowerLength(), test::ARM_LOWER);
    EXPECT_TRUE(test::Near(target.GetUpperTwist(), m3x3{1, 0, 0, 0, 0, 1, 0, -1, 0}, 1e-6f));
    // 0.5235988 is 30 degrees in radians. The minus of the twist sits in the matrix, whose second
    // row is (0, 0.866, -0.5).
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    EXPECT_TRUE(test::Near(target.GetLowerTwist(), m3x3{1, 0, 0, 0, c, -s, 0, s, c}, 1e-6f));
    const uint16_t* indices = target.GetBoneArray();
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices[0], test::ARM_UPPER_BONE);
    EXPECT_EQ(indices[1], test::ARM_LOWER_BONE);
    EXPECT_EQ(indices[2], cBoneLimbTarget::NO_LIMB_BONE);

    // No item, an item of another form, an item missing its values.
    cDataItemNode bare("node");
    auto* wrongKind = new cDataItemFloat("limb_info");
    wrongKind->Set(1, 0);
    cDataItemNode wrong("node");
    wrong.Add(wrongKind);
    cDataItemNode empty("node");
    auto* emptyInfo = static_cast<cDataItemCustom*>(test::LimbInfoItem({}));
    // The item keeps its name and kind and loses only the values of one sub-item, so Create has to
    // notice the missing values.
    emptyInfo->GetSubItem(6)->SetItemCount(0);
    empty.Add(emptyInfo);
    for (cDataItemNode* node : {&bare, &wrong, &empty})
    {
        test::Owned<cBoneLimbTarget> bone = test::Make<cBoneLimbTarget>();
        EXPECT_EQ(bone->Create(node), 0);
    }
}

TEST(BoneLimbRecord, TheRecordRoundTripsInBothByteOrdersAndFailsWhenCutShort)
{
    test::tLimbInfo info;
    info.upperTwist = 25;
    info.lowerTwist = -40;
    test::SkeletonPtr arm = BuildArm(info);
    // IK is on in the source when it is written, so the cleared flag after loading comes from the
    // load itself.
    ArmTarget(arm).Activate(1);
    for (int bigEndian : {0, 1})
    {
        SCOPED_TRACE(bigEndian);
        const std::string bytes = test::SkeletonBlockBytes(*arm, bigEndian);
        test::SkeletonPtr read = test::ReadSkeletonBlock(bytes);
        ASSERT_NE(read, nullptr);
        const cBoneLimbTarget& copy = ArmTarget(read);
        ASSERT_TRUE(copy.IsKindOf(MODEL_REPLICATOR(cBoneLimbTarget)));
        ExpectSameLimb(copy, ArmTarget(arm));
        EXPECT_FALSE(copy.IsFlagSet(BONE_IK_ACTIVE)); // IK starts off in a loaded skeleton
        ASSERT_NE(copy.GetBoneArray(), nullptr);
        EXPECT_EQ(copy.GetBoneArray()[2], test::ARM_HAND);

        // Every cut inside the limb's own fields: the whole block fails.
        const size_t limbStart = bytes.rfind("UpperArm") - 1;
        // The first cut leaves out the limb's fields altogether, the later ones move on by three
        // bytes. The complete block is not among them, since it loads.
        for (size_t cut = limbStart; cut < bytes.size(); cut += 3)
            EXPECT_EQ(test::ReadSkeletonBlock(bytes.substr(0, cut)), nullptr) << cut;
    }
}

TEST(BoneLimbRecord, LengthsThatAreNoNumbersAreADamagedRecord)
{
    test::SkeletonPtr arm = BuildArm();
    std::string bytes = test::SkeletonBlockBytes(*arm, 0);
    // The upper length follows the three names at the end of the last bone's record.
    const size_t hand = bytes.rfind("Hand");
    // A failed search would wrap around: npos + 4 is 3, and the replacement would damage the start
    // of the block instead of the length.
    ASSERT_NE(hand, std::string::npos);
    const float nan = NAN;
    // Four bytes replace four, so nothing behind them shifts and only the value can fail the load.
    // The block is written with bigEndian 0, which the float bytes of a little-endian machine
    // match.
    bytes.replace(hand + 4, sizeof nan, reinterpret_cast<const char*>(&nan), sizeof nan);
    EXPECT_EQ(test::ReadSkeletonBlock(bytes), nullptr);
}

TEST(BoneLimbRecord, ClonesShareTheIndicesAndChangingABoneCopiesTheLimb)
{
    test::SkeletonPtr arm = BuildArm();
    cBoneLimbTarget& target = ArmTarget(arm);
    // Both are set away from what the instance is expected to hold, so its model space and -1
    // cannot be copies.
    target.SetParentSpace(test::ARM_LOWER_BONE);
    target.SetRefBindIndex(3);
    {
        cModel model;
        test::SkeletonPtr instance(arm->Clone(&model));
        const cBoneLimbTarget& clone = ArmTarget(instance);
        // Addresses are compared, not contents. Destroying the instance at the end of this scope
        // must therefore leave the array alone, as the source is read again after it.
        EXPECT_EQ(clone.GetBoneArray(), target.GetBoneArray());
        EXPECT_EQ(clone.GetParentSpace(), cBoneLimbTarget::MODEL_SPACE); // switched on: the model's
        EXPECT_EQ(clone.GetRefBindIndex(), -1);
        EXPECT_EQ(clone.GetUpperLength(), target.GetUpperLength());
        EXPECT_TRUE(test::Near(clone.GetLowerTwist(), target.GetLowerTwist(), 0));
    }
    EXPECT_EQ(target.GetBoneArray()[0], test::ARM_UPPER_BONE); // still the source's

    // This clone also keeps the limb for the comparison further down, where the bone it came from
    // has been replaced.
    test::Owned<cBoneLimbTarget> named(static_cast<cBoneLimbTarget*>(target.Clone(nullptr, 1)));
    EXPECT_NE(named->GetBoneArray(), target.GetBoneArray());
    ExpectSameLimb(*named, target);

    // A plain bone changed into a limb target takes nothing; a limb target passes its limb on.
    cBoneStatic* changed = arm->ChangeBoneType(&target, "BoneLimbTarget");
    ExpectSameLimb(*static_cast<cBoneLimbTarget*>(changed), *named);
    cBoneStatic* fromHand = arm->ChangeBoneType(arm->GetBone(test::ARM_HAND), "BoneLimbTarget");
    EXPECT_EQ(static_cast<cBoneLimbTarget*>(fromHand)->GetLimbBoneName(cBoneLimbTarget::LIMB_UPPER), nullptr);
}
} // namespace
