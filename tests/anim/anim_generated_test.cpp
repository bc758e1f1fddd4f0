// The test character's clips built as key channels and as key-frame controls: every bone sampled
// over the clip follows the generator's analytic curves within the sampling and packing error,
// and both forms give the same pose at the same phase.
#include "anim_fixtures.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testchar::tClip;

// Between-key phases are (s + 0.5) / 41 or (s + 0.25) / 41 in the two sampling tests, so they run
// inside the clip and leave out phases 0 and 1.
constexpr int SAMPLES = 41;
// Linear keys against the curves between keys (second derivative times step squared over 8).
constexpr float WALK_HEIGHT_TOLERANCE = 0.007f;
// In degrees, as AngleAbout returns them. The arm's curve has its own, wider bound below.
constexpr float WALK_ANGLE_TOLERANCE = 1.6f;
constexpr float SWING_ANGLE_TOLERANCE = 3.0f;
// At the keys: the 1/4096 grid of the generator and the 16-bit packing.
constexpr float KEY_ANGLE_TOLERANCE = 0.02f;
// Also used between keys for the root's z and the hand's scale, so these two have to follow their
// curves there as closely as at a key.
constexpr float KEY_TOLERANCE = 1e-3f;

// A turn by t about one axis has sin(t/2) in that axis's component and cos(t/2) in w, so twice the
// arc tangent gives t. With x = 0.5, w = 0.866 and axis 0 it is 2 * 30 = 60 degrees. The other two
// components are ignored, so the rotation has to be about that axis alone. Negating the whole
// quaternion moves the result by 360 degrees.
float AngleAbout(const tQuat& q, int axis)
{
    const float c[] = {q.x, q.y, q.z};
    return 2.0f * std::atan2(c[axis], q.w) * 180.0f / testchar::PI;
}

struct tSampledPose
{
    // The members start as the identity pose, so whatever Transform leaves unwritten reads as
    // identity.
    tVect3 position = nullVect;
    tQuat rotation = nullQuat;
    tVect3 scale{1, 1, 1};
    bool visible = true;
};

class AnimGenerated : public ::testing::Test
{
protected:
    tSampledPose Sample(cModelAnimBone& clip, int control, float phase)
    {
        tSampledPose pose;
        // The bone is shared by all samples of a test. Without this reset, a sample that hid it
        // would make later ones read as hidden.
        m_bone->SetFlag(BONE_VISIBLE, 1);
        clip.GetControl(control)->Transform(phase, pose.position, pose.rotation, pose.scale, m_bone.get(), 0);
        // Visibility comes back through the bone's flag, not through an output argument like the
        // rest of the pose.
        pose.visible = m_bone->IsFlagSet(BONE_VISIBLE);
        return pose;
    }

    // The clip's curves checked at the phase with the tolerances between keys or at a key.
    void CheckCurves(cModelAnimBone& clip, const tClip& description, float phase, bool atKey)
    {
        // The walk curves take clip time, while the arm curves below take the phase itself.
        const float time = phase * description.duration;
        if (description.name == "walk")
        {
            const auto root = testchar::WalkRootPosition(time);
            const tSampledPose pose = Sample(clip, 0, phase);
            EXPECT_NEAR(pose.position.y, root[1], atKey ? KEY_TOLERANCE : WALK_HEIGHT_TOLERANCE) << phase;
            EXPECT_NEAR(pose.position.z, root[2], KEY_TOLERANCE) << phase;
            // Ordered as bones 1 to 4, hence the index bone - 1 below. Both calves share one
            // curve.
            const float angles[] = {testchar::WalkThighAngle(time, 0), testchar::WalkThighAngle(time, 1),
                                    testchar::WalkCalfAngle(time), testchar::WalkCalfAngle(time)};
            for (int bone = 1; bone <= 4; ++bone)
                EXPECT_NEAR(AngleAbout(Sample(clip, bone, phase).rotation, 0), angles[bone - 1],
                            atKey ? KEY_ANGLE_TOLERANCE : WALK_ANGLE_TOLERANCE)
                    << "bone " << bone << " phase " << phase;
        }
        else if (description.name == "arm_swing")
        {
            EXPECT_NEAR(AngleAbout(Sample(clip, 0, phase).rotation, 2), testchar::SwingArmAngle(phase),
                        atKey ? KEY_ANGLE_TOLERANCE : SWING_ANGLE_TOLERANCE)
                << phase;
            const float scale = testchar::SwingHandScale(phase);
            EXPECT_TRUE(test::Near(Sample(clip, 1, phase).scale, {scale, scale, scale}, KEY_TOLERANCE))
                << phase;
        }
        else
        {
            // A clip of any other name lands here and needs visibility keys on its first control.
            // Visibility is held, not blended: with 5 keys, phase 0.6 gives 2.4 and so key 2, and
            // phase 1 gives key 4.
            const int keys = static_cast<int>(description.controls[0].visibility.size());
            const int key = std::min(static_cast<int>(phase * static_cast<float>(keys - 1)), keys - 1);
            EXPECT_EQ(Sample(clip, 0, phase).visible, testchar::BlinkVisibility(key) != 0) << phase;
        }
    }

    // Declared before the canvas, which takes its pointer, so the pack is also destroyed after it.
    test::Owned<cModelAnimPak> m_pack = test::NewPak(test::CHARACTER_BLOCK_BYTES);
    test::CanvasScope m_canvas{m_pack.get()};
    test::Owned<cBone> m_bone = test::Make<cBone>();
};

TEST_F(AnimGenerated, KeyChannelsFollowTheAnalyticCurves)
{
    for (const tClip& description : testchar::Clips())
    {
        SCOPED_TRACE(description.name);
        auto clip = test::ChannelClip(description);
        for (int s = 0; s < SAMPLES; ++s)
            CheckCurves(*clip, description, (static_cast<float>(s) + 0.5f) / SAMPLES, false);
        // Exactly at every key of the clip's densest control.
        size_t keys = 0;
        // Visibility keys are not counted, so a clip with no other keys skips the loop below.
        for (const auto& control : description.controls)
            keys =
                std::max({keys, control.positions.size(), control.rotations.size(), control.scales.size()});
        // The first key lies at phase 0 and the last at 1: 5 keys give steps of 0.25. A single key
        // would make this 0 / 0.
        for (size_t k = 0; k < keys; ++k)
            CheckCurves(*clip, description, static_cast<float>(k) / static_cast<float>(keys - 1), true);
    }
}

TEST_F(AnimGenerated, LoopingKeyFramesGiveTheChannelsPose)
{
    for (const tClip& description : testchar::Clips())
    {
        // One-shot key frames lie at other phases than the channels' keys, as the next test shows,
        // so their poses would differ.
        if (!test::IsLooping(description)) continue;
        SCOPED_TRACE(description.name);
        auto channels = test::ChannelClip(description);
        auto frames = test::KeyFrameClip(description);
        for (size_t control = 0; control < description.controls.size(); ++control)
            for (int s = 0; s < SAMPLES; ++s)
            {
                const float phase = (static_cast<float>(s) + 0.25f) / SAMPLES;
                const tSampledPose a = Sample(*channels, static_cast<int>(control), phase);
                const tSampledPose b = Sample(*frames, static_cast<int>(control), phase);
                EXPECT_TRUE(test::Near(a.position, b.position, 1e-5f)) << phase;
                EXPECT_TRUE(test::Near(a.rotation, b.rotation, 2e-4f)) << phase;
                EXPECT_EQ(a.visible, b.visible) << phase;
            }
    }
}

TEST_F(AnimGenerated, OneShotKeyFramesSpreadKeysOverTheWholeClipAndHoldTheLast)
{
    // The test relies on the order of Clips(); the assertion below stops it if this is a looping
    // clip.
    const tClip swing = testchar::Clips()[1];
    ASSERT_FALSE(test::IsLooping(swing));
    auto frames = test::KeyFrameClip(swing);
    const int keys = static_cast<int>(swing.controls[1].scales.size());
    for (int k = 0; k < keys; ++k)
    {
        const float scale = swing.controls[1].scales[static_cast<size_t>(k)][0];
        // Key k lies at k / keys, not k / (keys - 1): 4 keys would lie at 0, 0.25, 0.5 and 0.75,
        // leaving the last quarter to hold the final one.
        EXPECT_NEAR(Sample(*frames, 1, static_cast<float>(k) / static_cast<float>(keys)).scale.x, scale,
                    1e-6f)
            << k;
    }
    const float last = swing.controls[1].scales.back()[0];
    EXPECT_NEAR(Sample(*frames, 1, 1.0f).scale.x, last, 1e-6f);
    // Inside the held stretch for up to 100 keys, since (keys - 1) / keys is then at most 0.99.
    EXPECT_NEAR(Sample(*frames, 1, 0.99f).scale.x, last, 1e-6f);
}
} // namespace
