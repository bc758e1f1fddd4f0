// Clips: root motion against closed forms, blender length and velocity, custom properties,
// clones, additive clips against a reference pose, and sampled bounds.
#include "anim_fixtures.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using test::Make;
using test::Owned;

constexpr float PI = 3.14159265f;

tVect3 Translation(const m4x4& m)
{
    // Row 3 holds the translation, as matrices here follow the row-vector layout.
    return m.Row(3);
}

TEST(AnimClip, ApproxSqrtReachesItsRelativeTolerance)
{
    EXPECT_EQ(ApproxSqrt(0.0f), 0.0f);
    // Very small inputs are answered with exactly 0 and not with an approximation.
    EXPECT_EQ(ApproxSqrt(1e-7f), 0.0f);
    // The bound is on the square, 0.1 percent of x, which allows the root itself an error of about
    // 0.05 percent.
    for (float x : {1e-4f, 0.5f, 2.0f, 9.0f, 12345.0f})
        EXPECT_NEAR(ApproxSqrt(x) * ApproxSqrt(x), x, 0.001f * x) << x;
}

TEST(AnimClip, StraightRootMotionWrapsTimeAndHoldsTheEnd)
{
    auto clip = Make<cModelAnim>();
    m4x4 out;
    clip->GetAnimTM(1.0f, out); // length 0: identity
    EXPECT_TRUE(test::Near(out, i4x4, 0));
    clip->SetLength(2.0f);
    clip->SetVelocity({1, 0, 0});
    clip->SetSpeedFactor(3.0f); // reported velocities only
    const struct
    {
        // With length 2 and one unit per second, t = 3 wraps to 1, while t = 2 is the end itself
        // and stays 2 instead of falling back to 0. Negative times are not wrapped but run
        // backwards, so -0.5 gives -0.5.
        float t;
        float x;
    } cases[] = {{0.5f, 0.5f}, {3.0f, 1.0f}, {2.0f, 2.0f}, {ANIM_TIME_END, 2.0f}, {-0.5f, -0.5f}};
    for (const auto& c : cases)
    {
        clip->GetAnimTM(c.t, out);
        EXPECT_TRUE(test::Near(Translation(out), {c.x, 0, 0}, 1e-5f)) << c.t;
        EXPECT_TRUE(test::Near(Mat4x4ToMat3x3(out), i3x3, 0));
    }
    // The speed factor of 3 scales the velocity that is reported, although the root motion above
    // moved at one unit per second.
    EXPECT_TRUE(test::Near(clip->GetVelocity(), {3, 0, 0}, 0));
}

TEST(AnimClip, TurningRootMotionCirclesItsCentre)
{
    auto clip = Make<cModelAnim>();
    clip->SetLength(4.0f);
    // The speed is pi units per second and the turn 180 degrees, or pi radians, per second, so the
    // circle's radius is pi / pi = 1. The length of 4 keeps the tested times below the wrap.
    clip->SetVelocity({0, 0, PI});
    clip->SetRotVelocity({0, 180, 0});
    // The velocity has no part along the y turn axis, so all of it counts as sideways motion.
    EXPECT_TRUE(test::Near(clip->GetSideVelocity(), {0, 0, PI}, 1e-5f));
    const tVect3 centre = clip->GetTurnCentre();
    EXPECT_NEAR(std::sqrt(centre | centre), 1.0f, 1e-3f);
    for (float t : {0.25f, 0.5f, 1.0f, 1.5f})
    {
        m4x4 out;
        clip->GetAnimTM(t, out);
        const tVect3 root = Translation(out);
        const tVect3 fromCentre = root - centre;
        EXPECT_NEAR(std::sqrt(fromCentre | fromCentre), 1.0f, 2e-3f) << t; // on the circle
        m4x4 turn;
        // The turn about y, the second component of the rotation velocity, goes into the matrix as
        // its third angle.
        turn.AnglesToMat4x4(0, 0, 180 * t);
        EXPECT_TRUE(test::Near(Mat4x4ToMat3x3(out), Mat4x4ToMat3x3(turn), 1e-5f)) << t;
    }
    m4x4 half;
    clip->GetAnimTM(1.0f, half); // half a turn: across the circle
    // The root starts at the origin, on the circle, so half a turn later it stands on the opposite
    // side, at twice the centre.
    EXPECT_TRUE(test::Near(Translation(half), centre * 2.0f, 2e-3f));
}

TEST(AnimClip, TurnAlongTheVelocityMovesStraightOn)
{
    auto clip = Make<cModelAnim>();
    clip->SetLength(1.0f);
    // The velocity lies entirely along the turn axis, so no sideways part is left to circle with.
    // The centre stays at the origin and the root covers 2 * 0.5 = 1 unit in a straight line.
    clip->SetVelocity({0, 2, 0});
    clip->SetRotVelocity({0, 90, 0});
    EXPECT_TRUE(test::Near(clip->GetTurnCentre(), nullVect, 0));
    m4x4 out;
    clip->GetAnimTM(0.5f, out);
    EXPECT_TRUE(test::Near(Translation(out), {0, 1, 0}, 1e-3f)); // the turn rate comes from ApproxSqrt
}

TEST(AnimClip, CustomPropertiesAreCaseSensitiveAndReplaced)
{
    auto clip = Make<cModelAnim>();
    clip->SetCustomProp("Foot", "left");
    clip->SetCustomProp("Foot", "right");
    clip->SetCustomProp("Sound", nullptr);
    EXPECT_STREQ(clip->GetCustomProp("Foot"), "right");
    EXPECT_EQ(clip->GetCustomProp("foot"), nullptr);
    EXPECT_EQ(clip->GetCustomProp("Sound"), nullptr);
    // The second "Foot" replaced the first instead of adding an entry, while "Sound" is counted
    // although its value is null. A null from GetCustomProp can therefore mean either an unknown
    // name or a property without a value.
    EXPECT_EQ(clip->GetCustomPropCount(), 2);
}

TEST(AnimClip, ClonesShareTheSourcesDataAndOutliveNothing)
{
    // The clones use the source's data, so the source must outlive them. Declaring it first does
    // that, as locals are destroyed in reverse order.
    auto source = Make<cModelAnimBone>();
    source->SetName("walk");
    source->SetCustomProp("key", "value");
    source->SetLength(2.0f);
    source->Create(2);
    Owned<cModelAnim> clone(source->Clone());
    Owned<cModelAnim> second(clone->Clone());
    // Checked before the cast below: a clone has to keep the real class of its source although
    // Clone returns the base type.
    ASSERT_TRUE(clone->IsKindOf(MODEL_REPLICATOR(cModelAnimBone)));
    EXPECT_EQ(clone->GetName(), source->GetName());
    // This compares addresses, not text: the clone hands out the source's own string.
    EXPECT_EQ(clone->GetCustomProp("key"), source->GetCustomProp("key"));
    EXPECT_EQ(static_cast<cModelAnimBone*>(clone.get())->GetArrayControl(), source->GetArrayControl());
    // A clone of a clone refers to the first source and not to the clone it was made from, so
    // clones do not form a chain.
    EXPECT_EQ(second->GetCloneSource(), source.get());
    EXPECT_EQ(clone->MustInstanciate(), 0);
    EXPECT_EQ(Make<cModelAnimBlender>()->MustInstanciate(), 1);
}

TEST(AnimClip, SetControlOutsideTheArrayIsRefused)
{
    auto clip = Make<cModelAnimBone>();
    clip->Create(1);
    test::LogCapture log;
    // With one control, 0 is the only valid index. One past the end and a negative index are both
    // logged and leave the array alone.
    clip->SetControl(1, nullptr);
    clip->SetControl(-1, nullptr);
    EXPECT_NE(log.Text().find("no control slot"), std::string::npos);
    EXPECT_EQ(clip->GetControl(1), nullptr);
}

class AnimBlenderLength : public ::testing::Test
{
protected:
    // The returned pointer is borrowed from m_clips. Growing the vector moves the owning handles
    // and not the clips, so pointers handed out earlier stay valid.
    cModelAnimBone* Clip(float length, const tVect3& velocity, float speed)
    {
        m_clips.push_back(Make<cModelAnimBone>());
        m_clips.back()->SetLength(length);
        m_clips.back()->SetVelocity(velocity);
        m_clips.back()->SetSpeedFactor(speed);
        return m_clips.back().get();
    }

    std::vector<Owned<cModelAnimBone>> m_clips;
};

TEST_F(AnimBlenderLength, LengthAndVelocityAreWeightedMeans)
{
    auto blender = Make<cModelAnimBlender>();
    blender->SetSubAnimCount(2);
    // Setting the count gives the first sub-clip the full weight and the other none, so a new
    // blender plays its first clip until weights are set.
    EXPECT_EQ(blender->GetSubAnimWeight(0), 1.0f);
    EXPECT_EQ(blender->GetSubAnimWeight(1), 0.0f);
    blender->SetSubAnim(0, Clip(1, {2, 0, 0}, 1));
    blender->SetSubAnim(1, Clip(3, {0, 4, 0}, 0.5f));
    blender->SetSubAnimWeight(1, 1);
    EXPECT_FLOAT_EQ(blender->GetLength(), 2.0f);
    // Each clip's speed factor applies before the mean: (2, 0, 0) * 1 and (0, 4, 0) * 0.5 average
    // to (1, 1, 0). The length is (1 + 3) / 2 = 2.
    EXPECT_TRUE(test::Near(blender->GetVelocity(), {1, 1, 0}, 1e-6f));
    blender->SetSubAnimWeight(1, 0);
    EXPECT_FLOAT_EQ(blender->GetLength(), 1.0f);
    // Now the weights add up to zero, and the length is 0 instead of the result of dividing by
    // that sum.
    blender->SetSubAnimWeight(0, 0);
    EXPECT_FLOAT_EQ(blender->GetLength(), 0.0f);
    blender->SetSubAnimWeight(5, 1); // outside: ignored
    EXPECT_EQ(blender->GetSubAnimWeight(5), 0.0f);
}

TEST_F(AnimBlenderLength, ClonesGetTheirOwnWeightsAndCloneNestedBlenders)
{
    auto inner = Make<cModelAnimBlender>();
    inner->SetSubAnimCount(1);
    inner->SetSubAnim(0, Clip(1, nullVect, 1));
    auto outer = Make<cModelAnimBlender>();
    outer->SetSubAnimCount(2);
    outer->SetSubAnim(0, Clip(2, nullVect, 1));
    outer->SetSubAnim(1, inner.get());
    Owned<cModelAnim> clone(outer->Clone());
    auto* copy = static_cast<cModelAnimBlender*>(clone.get());
    copy->SetSubAnimWeight(1, 1);
    EXPECT_EQ(outer->GetSubAnimWeight(1), 0.0f);
    // Plain clips are shared between a blender and its clone. A nested blender has weights of its
    // own, so the copy gets its own clone of it, which still names the original as its source.
    EXPECT_EQ(copy->GetSubAnim(0), outer->GetSubAnim(0));
    EXPECT_NE(copy->GetSubAnim(1), inner.get());
    EXPECT_EQ(copy->GetSubAnim(1)->GetCloneSource(), inner.get());
}

class AnimAdditive : public ::testing::Test
{
protected:
    // Clip i of a control moves from its position to twice that position over the phase and keeps
    // one rotation throughout. A pose therefore depends on the time in position only, which makes
    // the choice of reference time visible.
    cModelAnimBone* Clip(const std::vector<tVect3>& positions, const std::vector<tQuat>& rotations)
    {
        auto clip = Make<cModelAnimBone>();
        clip->SetLength(1);
        clip->Create(static_cast<uint16_t>(positions.size()));
        for (size_t i = 0; i < positions.size(); ++i)
        {
            auto* control = static_cast<cAnimControlRepl*>(cAnimControlRepl::CreateModel());
            control->SetParent(clip.get());
            // release gives up the test's hold on the channel as it is passed to the control.
            control->SetPosChannel(
                test::TimeChannel<tSimplePosKey>({{positions[i]}, {positions[i] * 2.0f}}, {0, 65535})
                    .release());
            control->SetRotChannel(
                test::TimeChannel<tSimpleRotKey>(
                    {{PackKeyRotation(rotations[i])}, {PackKeyRotation(rotations[i])}}, {0, 65535})
                    .release());
            clip->SetControl(static_cast<int>(i), control);
        }
        m_clips.push_back(std::move(clip));
        return m_clips.back().get();
    }

    Owned<cModelAnimPak> m_pack = test::NewPak(4096);
    test::CanvasScope m_canvas{m_pack.get()};
    std::vector<Owned<cModelAnimBone>> m_clips;
};

TEST_F(AnimAdditive, KeysBecomeOffsetsFromTheReferencePose)
{
    const tQuat turn(0, 0, std::sin(0.25f), std::cos(0.25f));
    cModelAnimBone* reference = Clip({{1, 0, 0}}, {turn});
    // The clip turns by 1 radian and the reference by 0.5, so 0.5 radian is left as the offset.
    // The positions leave (3, 1, 0) - (1, 0, 0) = (2, 1, 0).
    cModelAnimBone* clip = Clip({{3, 1, 0}}, {turn * turn});
    ASSERT_EQ(clip->MakeAdditive(0.0f, reference), 1);
    tVect3 position = nullVect;
    tQuat rotation = nullQuat;
    clip->GetControl(0)->GetPosAndRot(0.0f, position, rotation);
    EXPECT_TRUE(test::Near(position, {2, 1, 0}, 1e-6f));
    EXPECT_TRUE(test::Near(rotation.MakeClosest(turn), turn, 2e-4f));
    // Without a reference the clip's own pose at the time is the reference.
    cModelAnimBone* own = Clip({{5, 5, 5}}, {turn});
    ASSERT_EQ(own->MakeAdditive(0.0f, nullptr), 1);
    own->GetControl(0)->GetPosAndRot(1.0f, position, rotation);
    EXPECT_TRUE(test::Near(position, {5, 5, 5}, 1e-6f));
    EXPECT_NEAR(std::fabs(rotation.w), 1.0f, 2e-4f);
}

TEST_F(AnimAdditive, ReferenceOfAnotherControlCountIsRefused)
{
    cModelAnimBone* reference = Clip({{1, 0, 0}, {1, 0, 0}}, {nullQuat, nullQuat});
    cModelAnimBone* clip = Clip({{3, 1, 0}}, {nullQuat});
    test::LogCapture log;
    EXPECT_EQ(clip->MakeAdditive(0.0f, reference), 0);
    tVect3 position = nullVect;
    tQuat rotation = nullQuat;
    clip->GetControl(0)->GetPosAndRot(0.0f, position, rotation);
    // The counts must be compared before any key is changed: the refused clip still has its
    // original position exactly.
    EXPECT_TRUE(test::Near(position, {3, 1, 0}, 0));
}

// A clip with boxes sampled by hand, as GenerateBound leaves them.
class cBoundClip : public cModelAnimBone
{
public:
    explicit cBoundClip(std::vector<tAABB> boxes) : m_boxes(std::move(boxes))
    {
        m_nBounds = static_cast<uint16_t>(m_boxes.size());
        // The base class points straight into the vector's storage, so m_boxes must not change
        // size after this.
        m_pBounds = m_boxes.data();
    }
    ~cBoundClip() override
    {
        // Members are destroyed before the base class, so the pointer is cleared here to keep the
        // base destructor from finding boxes that are already gone.
        m_pBounds = nullptr;
        m_nBounds = 0;
    }

private:
    std::vector<tAABB> m_boxes;
};

TEST(AnimClipBound, InterpolatesBetweenSampledBoxesAndWraps)
{
    cBoundClip none({});
    tAABB out;
    EXPECT_EQ(none.GetBound(out, 0.3f), 0);
    // Without boxes the result is 0 and the output is an emptied box, whose minimum starts at a
    // huge value.
    EXPECT_EQ(out.min.x, 9999999.0f);
    // Two boxes over 0.5 seconds stand 0.25 apart, and the second blends back into the first. At
    // 0.0625 max.x is 1 + 0.25 * 2 = 1.5; at 0.4375 it is 3 - 0.75 * 2 = 1.5.
    cBoundClip clip({tAABB(0, 0, 0, 1, 1, 1), tAABB(0, 0, 0, 3, 1, 1)});
    clip.SetLength(0.5f);
    ASSERT_EQ(clip.GetBound(out, 0.0625f), 1); // a quarter into box 0 -> 1
    EXPECT_TRUE(test::Near(out.max, {1.5f, 1, 1}, 1e-6f));
    ASSERT_EQ(clip.GetBound(out, 0.4375f), 1); // three quarters from box 1 back to 0
    EXPECT_TRUE(test::Near(out.max, {1.5f, 1, 1}, 1e-6f));
}
} // namespace
