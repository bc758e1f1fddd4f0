// Animation controls: channel controls with their mask and visibility, limb controls through a
// stand-in for the target's space, blend controls against a reference mixer, key-frame controls
// over evenly spaced keys, and light controls writing only into light bones.
#include "anim_fixtures.h"

#include "quorblet/bone_light.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using test::CanvasScope;
using test::Make;
using test::Owned;
using test::TimeChannel;

using test::PACK_TOLERANCE;

tQuat AboutZ(float degrees)
{
    // Half the angle in radians, as quaternions need: 90 degrees gives z and w of about 0.7071.
    const float half = degrees * 3.14159265f / 360.0f;
    return {0, 0, std::sin(half), std::cos(half)};
}

class AnimControlTest : public ::testing::Test
{
protected:
    // Declaration order matters: the canvas needs the pack at construction and has to end before
    // it.
    Owned<cModelAnimPak> m_pack = test::NewPak(8192);
    CanvasScope m_canvas{m_pack.get()};
    Owned<cBone> m_bone = Make<cBone>();
};

TEST_F(AnimControlTest, ChannelControlWritesOnlyItsChannelsAndShowsTheBoneWithoutVisibility)
{
    auto control = Make<cAnimControlRepl>();
    control->SetRotChannel(TimeChannel<tSimpleRotKey>({{PackKeyRotation(AboutZ(90))}}, {0}).release());
    // The bone starts hidden, so the final check proves that the control itself shows it. The
    // returned mask still names only the rotation: showing a bone by default does not count as a
    // visibility decision.
    m_bone->SetFlag(BONE_VISIBLE, 0);
    tVect3 position{1, 2, 3}, scale{4, 5, 6};
    tQuat rotation = nullQuat;
    EXPECT_EQ(control->Transform(0.5f, position, rotation, scale, m_bone.get(), 0), ANIM_WROTE_ROTATION);
    EXPECT_TRUE(test::Near(position, {1, 2, 3}, 0));
    EXPECT_TRUE(test::Near(scale, {4, 5, 6}, 0));
    EXPECT_TRUE(test::Near(rotation, AboutZ(90), PACK_TOLERANCE));
    EXPECT_TRUE(m_bone->IsFlagSet(BONE_VISIBLE));
}

TEST_F(AnimControlTest, VisibilityAbove127ShowsTheBone)
{
    for (const auto& [value, visible] :
         {std::pair<uint8_t, bool>{127, false}, {128, true}, {0, false}, {255, true}})
    {
        auto control = Make<cAnimControlRepl>();
        control->SetVisChannel(TimeChannel<tAnimVisKey>({{value}}, {0}).release());
        tVect3 position = nullVect, scale = nullVect;
        tQuat rotation = nullQuat;
        // The bone starts in the opposite state, so each case needs Transform to change the flag
        // and cannot pass by leaving it alone.
        m_bone->SetFlag(BONE_VISIBLE, !visible);
        EXPECT_EQ(control->Transform(0.0f, position, rotation, scale, m_bone.get(), 0),
                  ANIM_DECIDED_VISIBILITY);
        EXPECT_EQ(m_bone->IsFlagSet(BONE_VISIBLE) != 0, visible) << int(value);
    }
}

// The target's space as a limb target bone and its part would keep it.
class cTestLimbSpace : public cAnimLimbSpace
{
public:
    // The control asks for the current space and compares it with the one its channel wants;
    // answering with what Rebase last stored lets the test see whether a second change is
    // requested.
    int GetParentSpace(cBone*) override { return m_nSpace; }
    void Rebase(cBone*, int space) override
    {
        m_nSpace = space;
        ++m_nRebases;
    }
    m4x4 GetInvAnimTM(cBone*, int) override
    {
        m4x4 m = i4x4;
        // The inverse root motion is a plain shift of -10 in z, easy to recognise in a position it
        // was applied to.
        m.SetRow(3, {0, 0, -10});
        return m;
    }
    // This cancels the 90 degrees keyed in the test below, so a rotation with the root motion
    // removed comes out as the identity.
    tQuat GetInvAnimRot(cBone*, int) override { return AboutZ(-90); }

    int m_nSpace = cAnimControlLimb::ANIM_SPACE;
    int m_nRebases = 0;
};

class AnimLimbControl : public AnimControlTest
{
protected:
    AnimLimbControl() { cAnimControlLimb::SetLimbSpace(&m_space); }
    // The limb space is a static pointer to a member of this fixture. It has to be cleared before
    // m_space is destroyed, or later controls would reach a dead object.
    ~AnimLimbControl() override { cAnimControlLimb::SetLimbSpace(nullptr); }

    cTestLimbSpace m_space;
};

TEST_F(AnimLimbControl, RebasesOnceWhenTheSpaceChangesAndRemovesRootMotionInTheAnimationsSpace)
{
    auto control = Make<cAnimControlLimb>();
    control->SetPosChannel(TimeChannel<tSimplePosKey>({{{1, 0, 0}}}, {0}).release());
    control->SetRotChannel(TimeChannel<tSimpleRotKey>({{PackKeyRotation(AboutZ(90))}}, {0}).release());
    // Parent spaces are held in visibility keys, so they step and do not blend: 255, the
    // animation's own space, up to phase 0.5, then bone 3. A blend of two space numbers would name
    // an unrelated bone.
    control->SetParentSpaceChannel(TimeChannel<tAnimVisKey>({{255}, {3}}, {0, 32768}).release());
    EXPECT_EQ(control->GetParentSpace(), 255);
    tVect3 position = nullVect, scale = nullVect;
    tQuat rotation = nullQuat;
    control->Transform(0.25f, position, rotation, scale, m_bone.get(), 0);
    // The target already is in the animation's space, so nothing is rebased. The keyed (1, 0, 0)
    // gets the inverse root motion added, giving (1, 0, -10).
    EXPECT_EQ(m_space.m_nRebases, 0);
    EXPECT_TRUE(test::Near(position, {1, 0, -10}, 1e-5f));
    EXPECT_TRUE(test::Near(rotation.MakeClosest(nullQuat), nullQuat, PACK_TOLERANCE));
    // The first pass finds space 255 where 3 is wanted and rebases; the second finds 3 already
    // set. Two calls must therefore count one rebase.
    for (int i = 0; i < 2; ++i)
        control->Transform(0.75f, position, rotation, scale, m_bone.get(), 0);
    EXPECT_EQ(m_space.m_nRebases, 1);
    EXPECT_EQ(m_space.m_nSpace, 3);
    EXPECT_TRUE(test::Near(position, {1, 0, 0}, 0)); // in bone 3's space: as keyed
}

TEST_F(AnimLimbControl, CreateBindsBoneNamesAsSpacesAndFailsWithoutTheBindNode)
{
    test::AnimItems items;
    std::unique_ptr<cDataItemNode> node(items.Node("control"));
    cDataItemNode* bind = items.Node("anim_channel_bind");
    bind->Add(items.Text("anim_channel_node_list", {"", "Nobody"}));
    bind->Add(items.Rows("key_time", {{0}, {0.5f}}));
    node->Add(bind);
    auto control = Make<cAnimControlLimb>();
    // The node holds no position keys, only the bind node, and that is enough for a limb control
    // to be built.
    ASSERT_EQ(control->Create(node.get(), ANIM_CHANNEL_POS, nullptr), 1);
    tVect3 position = nullVect, scale = nullVect;
    tQuat rotation = nullQuat;
    // Phase 0.75 is past the second key at 0.5, so the space used here comes from the unknown name
    // "Nobody".
    control->Transform(0.75f, position, rotation, scale, m_bone.get(), 0);
    EXPECT_EQ(m_space.m_nSpace, 255); // empty and unknown names: the animation's space
    // A position slot takes no rotation channel.
    std::unique_ptr<cDataItemNode> wrong(items.Node("control"));
    // The node name says position while the class name makes a rotation channel. The slot has to
    // check the kind of the channel that was built, as the node name alone would let it through.
    cDataItemNode* rotationKeys = items.Channel("anim_channel_pos", "AnimKeyTimeChannel<tSimpleRotKey>",
                                                "key_data4", {{0, 0, 0, 1}}, {0});
    wrong->Add(rotationKeys);
    EXPECT_EQ(Make<cAnimControlRepl>()->Create(wrong.get(), ANIM_CHANNEL_POS, nullptr), 0);
    std::unique_ptr<cDataItemNode> bare(items.Node("control"));
    EXPECT_EQ(Make<cAnimControlLimb>()->Create(bare.get(), ANIM_CHANNEL_POS, nullptr), 0);
}

// A blended clip of sub-clips whose one control gives a fixed pose.
class AnimBlend : public AnimControlTest
{
protected:
    // Each sub-clip has one control with single-key channels, so its pose is the same at any phase
    // and only the weights shape a blend.
    cModelAnimBone* SubClip(float length, const tVect3& position, const tQuat& rotation)
    {
        auto clip = Make<cModelAnimBone>();
        clip->SetLength(length);
        clip->Create(1);
        auto* control = static_cast<cAnimControlRepl*>(cAnimControlRepl::CreateModel());
        control->SetParent(clip.get());
        control->SetPosChannel(TimeChannel<tSimplePosKey>({{position}}, {0}).release());
        control->SetRotChannel(TimeChannel<tSimpleRotKey>({{PackKeyRotation(rotation)}}, {0}).release());
        clip->SetControl(0, control);
        // The handle changes type here, from the bone clip to the base clip, so that plain clips
        // and blenders can share one list of owners.
        m_clips.emplace_back(clip.release());
        return static_cast<cModelAnimBone*>(m_clips.back().get());
    }
    cModelAnimBlender* Blender(const std::vector<std::pair<cModelAnimBone*, float>>& subs)
    {
        auto blender = Make<cModelAnimBlender>();
        blender->SetSubAnimCount(static_cast<uint16_t>(subs.size()));
        for (size_t i = 0; i < subs.size(); ++i)
        {
            blender->SetSubAnim(static_cast<int>(i), subs[i].first);
            blender->SetSubAnimWeight(static_cast<int>(i), subs[i].second);
        }
        // Create comes after the sub-clips and weights are set and, unlike the plain clip's Create
        // above, is given no control count.
        blender->Create();
        m_clips.emplace_back(blender.release());
        return static_cast<cModelAnimBlender*>(m_clips.back().get());
    }
    // Position and rotation are both input and output: the rotation passed in decides which sign
    // of each quaternion the blend uses, so callers must set it first.
    uint16_t Pose(cModelAnimBone* clip, tVect3& position, tQuat& rotation)
    {
        tVect3 scale{1, 1, 1};
        return clip->GetControl(0)->Transform(0.5f, position, rotation, scale, m_bone.get(), 0);
    }

    std::vector<Owned<cModelAnim>> m_clips;
};

TEST_F(AnimBlend, WeightsMixPositionsAndSkipNonPositiveWeights)
{
    cModelAnimBone* a = SubClip(1, {0, 0, 0}, nullQuat);
    cModelAnimBone* b = SubClip(1, {4, 0, 0}, nullQuat);
    for (float ignored : {0.0f, -2.0f})
    {
        // The first two give (0 * 1 + 4 * 3) / 4 = 3. If the third clip counted with weight -2,
        // the mix would be (12 - 200) / 2 = -94, so a skipped clip has to be left out of the
        // weight sum as well.
        cModelAnimBlender* blender = Blender({{a, 1}, {b, 3}, {SubClip(1, {100, 0, 0}, nullQuat), ignored}});
        tVect3 position = nullVect;
        tQuat rotation = nullQuat;
        EXPECT_EQ(Pose(blender, position, rotation), ANIM_WROTE_POSITION | ANIM_WROTE_ROTATION);
        EXPECT_TRUE(test::Near(position, {3, 0, 0}, 1e-5f));
    }
}

TEST_F(AnimBlend, OppositeSignsOfOneRotationBlendToIt)
{
    const tQuat q = AboutZ(40);
    // q and -q are the same rotation but add up to zero, which cannot be normalised. The blend
    // must first bring both to the side of the incoming rotation, here the nearby 35 degrees.
    cModelAnimBlender* blender = Blender({{SubClip(1, nullVect, q), 1}, {SubClip(1, nullVect, -q), 1}});
    tVect3 position = nullVect;
    tQuat rotation = AboutZ(35);
    Pose(blender, position, rotation);
    EXPECT_TRUE(test::Near(rotation.MakeClosest(q), q, PACK_TOLERANCE));
}

TEST_F(AnimBlend, UnsetIndexWritesNothing)
{
    // This control is made directly and not by a blender's Create, so it has not been told which
    // control of the sub-clips it stands for. It returns an empty mask and leaves the pose as it
    // was.
    auto control = Make<cAnimBlendControl>();
    control->SetParent(Blender({{SubClip(1, {1, 1, 1}, nullQuat), 1}}));
    tVect3 position{7, 7, 7}, scale = nullVect;
    tQuat rotation = nullQuat;
    EXPECT_EQ(control->Transform(0.5f, position, rotation, scale, m_bone.get(), 0), 0);
    EXPECT_TRUE(test::Near(position, {7, 7, 7}, 0));
}

// The mix written out by hand: weighted means, rotations brought to the incoming side, normalised.
void ReferenceMix(const std::vector<std::pair<tVect3, float>>& positions,
                  const std::vector<std::pair<tQuat, float>>& rotations, const tQuat& incoming,
                  tVect3& position, tQuat& rotation)
{
    tVect3 p = nullVect;
    float wp = 0;
    for (const auto& [value, w] : positions)
        p += value * w, wp += w;
    // The sum is divided by the total weight, so the weights need not add up to 1, but they must
    // not add up to zero.
    position = p * (1 / wp);
    // Summing in double keeps the reference's own rounding well below the tolerance it is used to
    // check.
    double sum[4] = {};
    for (const auto& [value, w] : rotations)
    {
        // The sign comes from the incoming rotation and not from the first entry or the running
        // sum, so the result does not depend on the order of the entries.
        const double sign = Dot(value, incoming) < 0 ? -1 : 1;
        const double c[4] = {value.x, value.y, value.z, value.w};
        for (int i = 0; i < 4; ++i)
            sum[i] += sign * w * c[i];
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2] + sum[3] * sum[3]);
    rotation =
        tQuat(float(sum[0] / length), float(sum[1] / length), float(sum[2] / length), float(sum[3] / length));
}

TEST_F(AnimBlend, NestedBlendersMixLikeTheReferenceMixerAndRestoreTheCanvas)
{
    const tVect3 p[3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    // The middle rotation is negated on purpose: its dot product with the incoming 20 degrees is
    // negative, so it has to be flipped before it is added.
    const tQuat q[3] = {AboutZ(10), -AboutZ(80), AboutZ(150)};
    cModelAnimBone* clips[3] = {SubClip(1, p[0], q[0]), SubClip(2, p[1], q[1]), SubClip(3, p[2], q[2])};
    cModelAnimBlender* inner = Blender({{clips[1], 1}, {clips[2], 3}});
    // A nested blender counts as one value with its own weight. The inner mix is (0, 0.5, 2.25),
    // already divided by its weights 1 + 3, and equal outer weights then give (0.5, 0.25, 1.125).
    cModelAnimBlender* outer = Blender({{clips[0], 2}, {inner, 2}});
    tVect3 position = nullVect;
    const tQuat incoming = AboutZ(20);
    tQuat rotation = incoming;
    Pose(outer, position, rotation);
    tQuat innerRotation;
    tVect3 innerPosition;
    // The inner mix is aligned to the same incoming rotation as the outer one, not to what the
    // outer blend has gathered so far.
    ReferenceMix({{p[1], 1}, {p[2], 3}}, {{q[1], 1}, {q[2], 3}}, incoming, innerPosition, innerRotation);
    tVect3 expectedPosition;
    tQuat expectedRotation;
    ReferenceMix({{p[0], 2}, {innerPosition, 2}}, {{q[0], 2}, {innerRotation, 2}}, incoming, expectedPosition,
                 expectedRotation);
    EXPECT_TRUE(test::Near(position, expectedPosition, 1e-4f));
    EXPECT_TRUE(test::Near(rotation, expectedRotation, 2 * PACK_TOLERANCE));
    // The canvas is a static pointer shared by all blend controls. A nested blend has to put back
    // what it found, so after the outermost one it is null again.
    EXPECT_EQ(cAnimBlendControl::m_pAnimCanvas, nullptr);
    EXPECT_EQ(outer->GetDepth(), 2);
}

// Key-frame controls: three position keys of a clip of length 2 (the edge cases in seconds).
class AnimKeyFrameTest : public AnimControlTest
{
protected:
    // The control reads length and looping from its parent clip, so SetParent is needed before
    // Transform. The length of 2 has to match the division in At.
    Owned<cAnimKeyFrame> Control(bool loop)
    {
        m_clip->SetLength(2.0f);
        m_clip->SetLoopable(loop);
        auto control = Make<cAnimKeyFrame>();
        EXPECT_EQ(control->Create(ANIM_CHANNEL_POS, 3), 1);
        control->GetPosChannel()[0] = m_keys[0];
        control->GetPosChannel()[1] = m_keys[1];
        control->GetPosChannel()[2] = m_keys[2];
        control->SetParent(m_clip.get());
        return control;
    }
    tVect3 At(cAnimKeyFrame& control, float seconds)
    {
        tVect3 position = nullVect, scale = nullVect;
        tQuat rotation = nullQuat;
        EXPECT_EQ(control.Transform(seconds / 2.0f, position, rotation, scale, m_bone.get(), 0),
                  ANIM_WROTE_POSITION);
        return position;
    }

    Owned<cModelAnimBone> m_clip = Make<cModelAnimBone>();
    tVect3 m_keys[3] = {{0, 0, 0}, {4, 0, 0}, {4, 8, 0}};
};

TEST_F(AnimKeyFrameTest, LoopingClipSpreadsKeysOverTheCycle)
{
    auto control = Control(true);
    const struct
    {
        float seconds;
        // A looping clip places key k at phase k / (3 - 1), with the last key at the end of the
        // cycle. 0.5 seconds is phase 0.25, key position 0.25 * 2 = 0.5, so x = 2. 2.5 seconds is
        // phase 1.25, which wraps to the same point.
        tVect3 expected;
    } cases[] = {{0, {0, 0, 0}}, {0.5f, {2, 0, 0}}, {1, {4, 0, 0}}, {1.5f, {4, 4, 0}}, {2.5f, {2, 0, 0}}};
    for (const auto& c : cases)
        EXPECT_TRUE(test::Near(At(*control, c.seconds), c.expected, 1e-5f)) << c.seconds;
}

TEST_F(AnimKeyFrameTest, OneShotClipHoldsTheLastKeyOverTheFinalThird)
{
    auto control = Control(false);
    const struct
    {
        float seconds;
        // A one-shot clip multiplies the phase by the full key count: 0.5 seconds gives 0.25 * 3 =
        // 0.75, so x = 3. From phase 2/3, at 4/3 seconds, the position reaches key 2, which has no
        // successor and is held, also beyond the end.
        tVect3 expected;
    } cases[] = {{0.5f, {3, 0, 0}},
                 {4.0f / 3.0f + 0.01f, {4, 8, 0}},
                 {1.9f, {4, 8, 0}},
                 {2, {4, 8, 0}},
                 {5, {4, 8, 0}}};
    for (const auto& c : cases)
        EXPECT_TRUE(test::Near(At(*control, c.seconds), c.expected, 1e-4f)) << c.seconds;
}

TEST_F(AnimKeyFrameTest, VisibilityBitsDecideTheBoneAndRefuseIndicesBeyondTheirWords)
{
    auto control = Make<cAnimKeyFrame>();
    tVect3 position = nullVect, scale = nullVect;
    tQuat rotation = nullQuat;
    ASSERT_EQ(control->Create(ANIM_CHANNEL_VIS, 0), 1);
    m_bone->SetFlag(BONE_VISIBLE, 0);
    EXPECT_EQ(control->Transform(0.5f, position, rotation, scale, m_bone.get(), 0), 0);
    EXPECT_TRUE(m_bone->IsFlagSet(BONE_VISIBLE)); // without keys: visible
    // Seventeen bits do not fit in 16, so they are rounded up to 4 bytes.
    ASSERT_EQ(control->Create(ANIM_CHANNEL_VIS, 17), 1);
    EXPECT_EQ(control->GetVisBytes(), 4);
    test::LogCapture log;
    // The 4 bytes hold bits 0 to 31, so index 32 is the first that would touch memory beyond them.
    control->SetVisKey(32, 1);
    EXPECT_NE(log.Text().find("out of range"), std::string::npos);
    control->SetVisKey(16, 1);
    EXPECT_EQ(control->GetVisKey(16), 1);
    control->SetParent(m_clip.get());
    m_clip->SetLength(1);
    m_clip->SetLoopable(1);
    // Looping, 0.99 * 16 = 15.84 is cut down to key 15. That bit was not set, so the bone shown
    // earlier is hidden; visibility takes the earlier key and does not round to the nearest.
    control->Transform(0.99f, position, rotation, scale, m_bone.get(), 0); // key 15: clear
    EXPECT_FALSE(m_bone->IsFlagSet(BONE_VISIBLE));
    m_clip->SetLoopable(0);
    // Played once, phase 1 would be position 17, one past the last key, and is held at key 16, the
    // one bit that was set.
    control->Transform(1.0f, position, rotation, scale, m_bone.get(), 0); // ended: key 16
    EXPECT_TRUE(m_bone->IsFlagSet(BONE_VISIBLE));
}

TEST_F(AnimKeyFrameTest, BlendedRotationsKeepTheStoredPrecisionAndScaleMovesOnlyPositions)
{
    auto control = Make<cAnimKeyFrame>();
    // The counts follow the order position, rotation, scale, and each channel has its own: one
    // position and one scale next to two rotations.
    ASSERT_EQ(control->Create(ANIM_CHANNEL_POS | ANIM_CHANNEL_ROT | ANIM_CHANNEL_SCALE, 1, 2, 1), 1);
    control->GetPosChannel()[0] = {1, 2, 3};
    control->GetScaleChannel()[0] = {1, 1, 1};
    control->GetRotChannel()[0] = PackKeyRotation(AboutZ(0));
    control->GetRotChannel()[1] = PackKeyRotation(AboutZ(90));
    control->SetParent(m_clip.get());
    m_clip->SetLength(1);
    // The control's scale multiplies the keyed position component by component, (1, 2, 3) * (2, 3,
    // 4) = (2, 6, 12), while the scale keys come out as they were stored.
    control->SetScale({2, 3, 4});
    tVect3 position = nullVect, scale = nullVect;
    tQuat rotation = nullQuat;
    EXPECT_EQ(control->Transform(0.5f, position, rotation, scale, m_bone.get(), 0),
              ANIM_WROTE_POSITION | ANIM_WROTE_ROTATION | ANIM_WROTE_SCALE);
    EXPECT_TRUE(test::Near(position, {2, 6, 12}, 0));
    EXPECT_TRUE(test::Near(scale, {1, 1, 1}, 0));
    for (float c : {rotation.x, rotation.y, rotation.z, rotation.w}) // a stored step n / 32767 - 1
        EXPECT_NEAR((c + 1) * 32767, std::round((c + 1) * 32767), 1e-2f) << c;
    // The clip is left at its default, which loops, so phase 0.5 lies midway between the two
    // rotation keys. Played once, it would already have reached the second key at 90 degrees.
    EXPECT_TRUE(test::Near(rotation, AboutZ(45), PACK_TOLERANCE));
}

TEST_F(AnimKeyFrameTest, CreateRefusesWhatTheBlockCannotHold)
{
    auto pack = test::NewPak(20);
    CanvasScope canvas(pack.get());
    auto control = Make<cAnimKeyFrame>();
    // One position takes 12 bytes and two packed rotations 16, so 28 bytes are needed and 20 are
    // there. The position alone would fit, but a refused Create must not keep half of its
    // channels, hence the count of 0.
    EXPECT_EQ(control->Create(ANIM_CHANNEL_POS | ANIM_CHANNEL_ROT, 1, 2), 0);
    EXPECT_EQ(control->GetPosCount(), 0);
    // The count is beyond 16 bits. Even cut down to 16 bits it would be 4464 keys, still far more
    // than the block holds.
    EXPECT_EQ(control->Create(ANIM_CHANNEL_POS, 70000), 0);
}

class AnimLightTest : public AnimControlTest
{
protected:
    Owned<cAnimLight> Light()
    {
        m_clip->SetLength(1);
        auto light = Make<cAnimLight>();
        light->SetParent(m_clip.get());
        const float values[] = {0.25f, 0.5f};
        // This relies on the order of the stream ids: intensity and the six parameters all lie
        // between these two bounds. Each of these streams holds plain floats, which the cast below
        // needs.
        for (int id = cAnimLight::STREAM_PARAM5; id <= cAnimLight::STREAM_PARAM3; ++id)
        {
            EXPECT_EQ(light->AllocKeys(id, 2), 1);
            // The values are scaled by the stream id, so each stream carries its own numbers and a
            // value written to the wrong field would be noticed.
            for (int k = 0; k < 2; ++k)
                static_cast<float*>(light->GetKeys(id))[k] = values[k] * static_cast<float>(id);
        }
        EXPECT_EQ(light->AllocKeys(cAnimLight::STREAM_COLOR, 1), 1);
        *static_cast<tVect3*>(light->GetKeys(cAnimLight::STREAM_COLOR)) = {1, 0.5f, 0};
        EXPECT_EQ(light->AllocKeys(cAnimLight::STREAM_POSITION, 1), 1);
        *static_cast<tVect3*>(light->GetKeys(cAnimLight::STREAM_POSITION)) = {0, 3, 0};
        return light;
    }

    Owned<cModelAnimBone> m_clip = Make<cModelAnimBone>();
};

TEST_F(AnimLightTest, WritesEveryStreamIntoALightBone)
{
    auto light = Light();
    Owned<cBoneLight> bone = Make<cBoneLight>();
    tVect3 position = nullVect, scale{7, 7, 7};
    tQuat rotation = nullQuat;
    // The mask reports the position alone: light values go straight into the bone and have no bit
    // here. There is no scale stream, so the 7s must survive.
    EXPECT_EQ(light->Transform(0.5f, position, rotation, scale, bone.get(), 0), ANIM_WROTE_POSITION);
    EXPECT_TRUE(test::Near(position, {0, 3, 0}, 0));
    EXPECT_TRUE(test::Near(scale, {7, 7, 7}, 0));
    const tAnimLightParams& params = bone->GetLightParams();
    EXPECT_TRUE(test::Near(params.color, {1, 0.5f, 0}, 0));
    // Loop of two keys: phase 0.5 is midway, 0.375 x id.
    EXPECT_FLOAT_EQ(params.intensity, 0.375f * static_cast<float>(cAnimLight::STREAM_INTENSITY));
    // The stream ids do not follow the parameter numbers, as parameter 5 comes before parameter 3,
    // so the test needs this table to find the id behind each entry of params.
    const int idOfParam[] = {cAnimLight::STREAM_PARAM1, cAnimLight::STREAM_PARAM2, cAnimLight::STREAM_PARAM3,
                             cAnimLight::STREAM_PARAM4, cAnimLight::STREAM_PARAM5, cAnimLight::STREAM_PARAM6};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(params.params[i], 0.375f * static_cast<float>(idOfParam[i])) << "parameter " << i + 1;
}

TEST_F(AnimLightTest, OtherBonesReceiveOnlyThePlacement)
{
    auto light = Light();
    tVect3 position = nullVect, scale = nullVect;
    tQuat rotation = nullQuat;
    // A plain bone has no light parameters, so the control must check the bone's class before
    // writing them. The position still applies.
    EXPECT_EQ(light->Transform(0.5f, position, rotation, scale, m_bone.get(), 0), ANIM_WROTE_POSITION);
    // A stream id outside the known ones is refused and gets no storage.
    EXPECT_EQ(light->AllocKeys(11, 1), 0);
}

TEST_F(AnimLightTest, OneDarkIntensityKeyKeepsTheLightDark)
{
    auto light = Light();
    // Allocating again replaces the two intensity keys with a single one, which then holds over
    // the whole cycle.
    ASSERT_EQ(light->AllocKeys(cAnimLight::STREAM_INTENSITY, 1), 1);
    *static_cast<float*>(light->GetKeys(cAnimLight::STREAM_INTENSITY)) = 0.0f;
    Owned<cBoneLight> bone = Make<cBoneLight>();
    for (float phase : {0.0f, 0.3f, 0.9f})
    {
        tVect3 position = nullVect, scale = nullVect;
        tQuat rotation = nullQuat;
        light->Transform(phase, position, rotation, scale, bone.get(), 0);
        // Zero is a keyed value like others and must be written at each phase, not taken as a sign
        // that the stream has no keys.
        EXPECT_EQ(bone->GetLightParams().intensity, 0.0f);
    }
}
} // namespace
