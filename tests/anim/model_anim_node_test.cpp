// Blend trees of multi-channel parts: trees built through the mixed control's handles evaluated
// against a reference mixer written here (weights, disabled children, opposite hemispheres,
// additive stacks, zero weight sums, bones some clips do not key), the character velocity over
// passes of the part's bones, fades from the channels' stored poses, and the handles and tree
// edits that scripts may get wrong.
#include "model_part_ma_fixtures.h"

#include "quorblet/model_anim_node.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using tTreeHandle = cMixedAnimControl::tNodeHandle;
using test::cMAClips;

// A tree as written in a case: 'L' a leaf on a channel, 'B' blending, 'A' additive.
struct tNodeSpec
{
    char kind;
    int channel;
    int percent;
    bool enabled;
    std::vector<tNodeSpec> children;
};

tNodeSpec Leaf(int channel, int percent = 100, bool enabled = true)
{
    return {'L', channel, percent, enabled, {}};
}
tNodeSpec Mix(char kind, std::vector<tNodeSpec> children, int percent = 100)
{
    return {kind, -1, percent, true, std::move(children)};
}

struct tRefPose
{
    double p[3], s[3], v[3], q[4];
};

struct tClipPose
{
    tVect3 position, scale, velocity;
    tQuat rotation;
};

// The clips' poses: two rotations a little apart, and one on the other hemisphere moving the
// other way.
const tClipPose kNodeTestClipPoses[] = {
    {{1, 2, 3}, {1, 1, 1}, {0, 0, 2}, {0.1f, 0.2f, 0.0f, 0.9746794f}},
    {{-2, 4, 0.5f}, {2, 0.5f, 1}, {1, 0, 0}, {0.0f, -0.3f, 0.1f, 0.9486833f}},
    {{0, -1, 5}, {0.5f, 3, 2}, {0, 0, -3}, {-0.15f, -0.15f, 0.0f, -0.9770365f}},
};
constexpr int kNodeTestClips = 3;
// The part bones each clip keys (bit per bone): the last bone is keyed by none (no control), the
// third clip keys fewer bones than the others (its first bone's control writes nothing, as one
// that only switches visibility).
constexpr unsigned kNodeTestKeyedBones[kNodeTestClips] = {0x7, 0x7, 0x6};
// Channel c plays clip kNodeTestChannelClip[c]: the last channel plays the first clip again.
constexpr int kNodeTestChannelClip[] = {0, 1, 2, 0};
constexpr int kNodeTestChannelCount = 4;

void RefSet(double* out, const tVect3& v, double scale)
{
    out[0] = v.x * scale;
    out[1] = v.y * scale;
    out[2] = v.z * scale;
}

// q raised to the power w along the shorter arc from the identity.
void RefPower(const double* q, double w, double* out)
{
    const double sign = q[3] < 0 ? -1 : 1;
    const double c = std::min(1.0, sign * q[3]);
    const double half = std::acos(c);
    const double sine = std::sin(half);
    for (int i = 0; i < 3; ++i)
        out[i] = sine < 1e-9 ? 0 : sign * q[i] / sine * std::sin(w * half);
    out[3] = std::cos(w * half);
}

void RefMul(const double* a, const double* b, double* out)
{
    const double r[4] = {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
        a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
        a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2],
    };
    std::copy(r, r + 4, out);
}

void RefNormalise(double* q)
{
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length == 0) return;
    for (int i = 0; i < 4; ++i)
        q[i] /= length;
}

// The pose the tree gives bone k (position x shifted by k), with what each node writes into the
// shared outputs. A node that writes nothing of the bone leaves every output, the velocity too,
// as it was.
uint16_t RefEval(const tNodeSpec& node, tRefPose& out, int bone)
{
    const double w = node.percent * 0.01;
    if (!node.enabled || node.percent == 0) return 0;
    if (node.kind == 'L')
    {
        if (node.channel < 0 || node.channel >= kNodeTestChannelCount) return 0;
        const int clip = kNodeTestChannelClip[node.channel];
        if (!(kNodeTestKeyedBones[clip] & (1u << bone))) return 0;
        const tClipPose& c = kNodeTestClipPoses[clip];
        RefSet(out.p, c.position + tVect3(static_cast<float>(bone), 0, 0), w);
        RefSet(out.s, c.scale, w);
        RefSet(out.v, c.velocity, w);
        const double k = w > 0.99999 ? 1 : std::sin(w * std::numbers::pi / 2);
        const double q[4] = {c.rotation.x * k, c.rotation.y * k, c.rotation.z * k, c.rotation.w * k};
        std::copy(q, q + 4, out.q);
        return 7;
    }
    const tRefPose in = out;
    double p[3] = {}, s[3] = {}, v[3] = {}, q[4] = {0, 0, 0, node.kind == 'A' ? 1.0 : 0.0};
    double weightSum = 0;
    uint16_t mask = 0;
    for (const tNodeSpec& child : node.children)
    {
        const double cw = child.percent * 0.01;
        weightSum += cw;
        const uint16_t m = RefEval(child, out, bone);
        mask |= m;
        const double f = node.kind == 'A' ? cw : 1.0;
        for (int i = 0; i < 3; ++i)
        {
            if (m & 1) p[i] += out.p[i] * f;
            if (m & 4) s[i] += out.s[i] * f;
            if (m) v[i] += out.v[i] * f;
        }
        if ((m & 2) && node.kind == 'B')
        {
            const double dot = q[0] * out.q[0] + q[1] * out.q[1] + q[2] * out.q[2] + q[3] * out.q[3];
            for (int i = 0; i < 4; ++i)
                q[i] += dot < 0 ? -out.q[i] : out.q[i];
        }
        if ((m & 2) && node.kind == 'A')
        {
            double step[4];
            RefPower(out.q, cw, step);
            RefMul(step, q, q);
            std::copy(q, q + 4, out.q);
        }
        if (node.kind == 'A')
        {
            if (m & 1) std::copy(p, p + 3, out.p);
            if (m & 4) std::copy(s, s + 3, out.s);
        }
    }
    if (node.kind == 'A')
    {
        if (mask) std::copy(v, v + 3, out.v);
        RefNormalise(out.q);
        return mask;
    }
    if (weightSum == 0)
    {
        out = in;
        return 0;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (mask & 1) out.p[i] = p[i] / weightSum;
        if (mask & 4) out.s[i] = s[i] / weightSum;
        if (mask) out.v[i] = v[i] / weightSum;
    }
    if (mask & 2)
    {
        std::copy(q, q + 4, out.q);
        RefNormalise(out.q);
    }
    return mask;
}

class BlendTree : public ::testing::Test
{
protected:
    BlendTree()
    {
        for (int c = 0; c < kNodeTestClips; ++c)
        {
            const tClipPose& pose = kNodeTestClipPoses[c];
            const std::string name = "clip" + std::to_string(c);
            cModelAnimBone* clip =
                m_clips.Add(*m_def, name.c_str(), 1, 1, pose.position, pose.rotation, 0, 0, pose.scale);
            clip->SetVelocity(pose.velocity);
            for (int bone = 0; bone < test::MA_BONES; ++bone)
                if (!(kNodeTestKeyedBones[c] & (1u << bone)))
                {
                    if (bone == test::MA_BONES - 1)
                        clip->SetControl(bone, nullptr);
                    else
                        m_clips.Control(c, bone).m_nWrites = 0;
                }
        }
        m_instance = std::make_unique<test::cTestInstance>(m_def.get());
        for (int c = 0; c < kNodeTestChannelCount; ++c)
            EXPECT_TRUE(Body().SetAnim(kNodeTestChannelClip[c], 0, -1, c));
    }
    cModelPartMA& Body() { return test::BodyOf(*m_instance); }
    cMixedAnimControl& Control() { return *Body().GetAnimController(); }

    // The handles of the nodes go to made, in pre-order.
    tTreeHandle Build(const tNodeSpec& spec, std::vector<tTreeHandle>* made = nullptr)
    {
        const tTreeHandle handle = spec.kind == 'L'   ? Control().CreateNode(spec.channel)
                                   : spec.kind == 'B' ? Control().CreateBlendNode()
                                                      : Control().CreateAdditiveNode();
        EXPECT_NE(handle, 0u);
        if (made) made->push_back(handle);
        Control().SetNodeWeightPercentage(handle, spec.percent);
        if (!spec.enabled) Control().DisableNode(handle);
        for (const tNodeSpec& child : spec.children)
            EXPECT_TRUE(Control().AddToNode(handle, Build(child, made)));
        return handle;
    }

    // One pass of the control over every part bone, each bone's pose and the velocity compared
    // with the reference mixer's for the tree, from the given pose.
    void ExpectReferencePoses(const tNodeSpec& tree, const tQuat& inRotation)
    {
        const tVect3 inPosition(9, 9, 9), inScale(7, 7, 7), inVelocity(5, 6, 7);
        // The velocity carries over from bone to bone, as in a pass over the part.
        Control().GetCharacterVelocity() = inVelocity;
        tRefPose ref{{}, {}, {inVelocity.x, inVelocity.y, inVelocity.z}, {}};
        for (int k = 0; k < test::MA_BONES; ++k)
        {
            SCOPED_TRACE(k);
            tVect3 position = inPosition, scale = inScale;
            tQuat rotation = inRotation;
            const uint16_t mask = Control().Transform(0, position, rotation, scale, Body().GetBone(k), 0);
            ref = {{9, 9, 9},
                   {7, 7, 7},
                   {ref.v[0], ref.v[1], ref.v[2]},
                   {inRotation.x, inRotation.y, inRotation.z, inRotation.w}};
            const uint16_t refMask = RefEval(tree, ref, k);
            ASSERT_EQ(mask, refMask);
            const tVect3& velocity = Control().GetCharacterVelocity();
            const float got[] = {position.x, position.y, position.z, scale.x,   scale.y,
                                 scale.z,    velocity.x, velocity.y, velocity.z};
            const double want[] = {ref.p[0], ref.p[1], ref.p[2], ref.s[0], ref.s[1],
                                   ref.s[2], ref.v[0], ref.v[1], ref.v[2]};
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(got[i], want[i], 1e-4) << "component " << i;
            // Rotations compare up to sign.
            const double dot =
                rotation.x * ref.q[0] + rotation.y * ref.q[1] + rotation.z * ref.q[2] + rotation.w * ref.q[3];
            const double sign = dot < 0 ? -1 : 1;
            const float gotRotation[] = {rotation.x, rotation.y, rotation.z, rotation.w};
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(gotRotation[i], sign * ref.q[i], 1e-4) << "rotation " << i;
        }
    }

    cMAClips m_clips;
    test::DefPtr m_def = test::NewMADef(kNodeTestChannelCount);
    std::unique_ptr<test::cTestInstance> m_instance;
};

struct tTreeCase
{
    const char* name;
    tNodeSpec tree;
};

TEST_F(BlendTree, TreesGiveTheReferenceMixersPose)
{
    const tTreeCase cases[] = {
        {"leaf alone", Leaf(0)},
        {"half leaf", Leaf(1, 50)},
        {"half leaf restored by its blend", Mix('B', {Leaf(0, 50)})},
        {"quarter and three quarters", Mix('B', {Leaf(0, 25), Leaf(1, 75)})},
        {"two halves stacked", Mix('A', {Leaf(0, 50), Leaf(1, 50)})},
        {"disabled child keeps its weight", Mix('B', {Leaf(0), Leaf(1, 100, false)})},
        {"opposite hemisphere", Mix('B', {Leaf(0), Leaf(2, 60)})},
        {"leaf without a channel", Mix('B', {Leaf(0, 40), Leaf(7, 60)})},
        {"additive over a blend", Mix('A', {Mix('B', {Leaf(0, 70), Leaf(1, 30)}), Leaf(2, 30)})},
        {"layer keying bones its base does not", Mix('A', {Leaf(2), Leaf(0, 50)})},
        {"one clip on two channels", Mix('B', {Leaf(0, 60), Leaf(3, 40)})},
        {"blend of a clip keying few bones", Mix('B', {Leaf(2, 50)})},
        {"blend of stacks", Mix('B', {Mix('A', {Leaf(0), Leaf(1, 20)}, 40), Mix('A', {Leaf(1, 80)}, 60)})},
        {"nested blends", Mix('B', {Mix('B', {Leaf(0, 10), Leaf(1, 90)}, 30), Leaf(2, 70)})},
        {"zero weight sum", Mix('B', {Leaf(0, 50), Leaf(1, -50)})},
        {"silent blend", Mix('B', {Leaf(0)}, 0)},
    };
    // Twice a rotation: an additive node normalises it even for a bone no leaf keys.
    const tQuat inRotation(0, 0, 1.2f, 1.6f);
    for (const tTreeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Control().DestroyAllNodes();
        Control().SetRootNode(Build(c.tree));
        ExpectReferencePoses(c.tree, inRotation);
    }
}

// Edits between passes, each followed by a pass compared with the reference for the edited tree:
// what a control or node keeps of a tree from pass to pass must follow every edit. The tree
// starts silent, so that every bone is one no leaf samples.
TEST_F(BlendTree, TreesFollowEditsBetweenPasses)
{
    tNodeSpec tree = Mix('A', {Mix('B', {Leaf(0, 50, false), Leaf(1, 0)}), Leaf(2, 50, false)});
    std::vector<tTreeHandle> made;
    Control().SetRootNode(Build(tree, &made));
    const tTreeHandle blend = made[1], first = made[2], second = made[3], layer = made[4];
    tNodeSpec& blendSpec = tree.children[0];
    const struct
    {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"nothing live", [] {}},
        {"a leaf enabled",
         [&]
         {
             Control().EnableNode(first);
             blendSpec.children[0].enabled = true;
         }},
        {"a weight from 0",
         [&]
         {
             Control().SetNodeWeightPercentage(second, 50);
             blendSpec.children[1].percent = 50;
         }},
        {"a weight set on the node",
         [&]
         {
             Control().GetNode(first)->SetWeight(0.25f);
             blendSpec.children[0].percent = 25;
         }},
        {"the layer enabled",
         [&]
         {
             Control().EnableNode(layer);
             tree.children[1].enabled = true;
         }},
        {"the layer on another channel",
         [&]
         {
             Control().GetNode(layer)->SetAnimChannel(Body().GetAnimChannel(1));
             tree.children[1].channel = 1;
         }},
        {"a child added",
         [&]
         {
             EXPECT_TRUE(Control().AddToNode(blend, Build(Leaf(3, 30))));
             blendSpec.children.push_back(Leaf(3, 30));
         }},
        {"a child destroyed",
         [&]
         {
             Control().DestroyNode(first);
             blendSpec.children.erase(blendSpec.children.begin());
         }},
        {"a leaf disabled",
         [&]
         {
             Control().DisableNode(second);
             blendSpec.children[0].enabled = false;
         }},
        {"another root",
         [&]
         {
             Control().SetRootNode(blend);
             tree = tNodeSpec(blendSpec);
         }},
    };
    for (const auto& e : edits)
    {
        SCOPED_TRACE(e.name);
        e.edit();
        ExpectReferencePoses(tree, nullQuat);
    }
}

struct tVelocityCase
{
    const char* name;
    tNodeSpec tree;
    tVect3 velocity;
};

// The character velocity after passes over every part bone, the last of which no clip keys.
TEST_F(BlendTree, PassesGiveTheTreesVelocityWhateverTheBonesKeyed)
{
    const tVelocityCase cases[] = {
        {"single leaf", Leaf(0), {0, 0, 2}},
        {"one clip at 60 and 40", Mix('B', {Leaf(0, 60), Leaf(3, 40)}), {0, 0, 2}},
        {"one clip at 30 and 30", Mix('B', {Leaf(0, 30), Leaf(3, 30)}), {0, 0, 2}},
        {"additive layer over it", Mix('A', {Mix('B', {Leaf(0, 60), Leaf(3, 40)}), Leaf(1, 50)}), {0.25f, 0, 2}},
        {"layer keying fewer bones", Mix('A', {Mix('B', {Leaf(0, 60), Leaf(3, 40)}), Leaf(2, 50)}),
         {0, 0, 1.25f}},
        {"opposite directions", Mix('B', {Leaf(0, 50), Leaf(2, 50)}), {0, 0, -0.5f}},
    };
    for (const tVelocityCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Control().DestroyAllNodes();
        Control().SetRootNode(Build(c.tree));
        Control().GetCharacterVelocity() = tVect3(5, 6, 7);
        // Frame after frame the velocity stays the same.
        for (int pass = 0; pass < 3; ++pass)
        {
            SCOPED_TRACE(pass);
            for (int k = 0; k < test::MA_BONES; ++k)
            {
                tVect3 position = nullVect, scale = nullVect;
                tQuat rotation = nullQuat;
                Control().Transform(0, position, rotation, scale, Body().GetBone(k), 0);
            }
            const tVect3& velocity = Control().GetCharacterVelocity();
            EXPECT_NEAR(velocity.x, c.velocity.x, 1e-5);
            EXPECT_NEAR(velocity.y, c.velocity.y, 1e-5);
            EXPECT_NEAR(velocity.z, c.velocity.z, 1e-5);
        }
        // A bone no clip keys alone leaves the velocity untouched.
        Control().GetCharacterVelocity() = tVect3(5, 6, 7);
        tVect3 position = nullVect, scale = nullVect;
        tQuat rotation = nullQuat;
        EXPECT_EQ(Control().Transform(0, position, rotation, scale, Body().GetBone(test::MA_BONES - 1), 0), 0);
        EXPECT_EQ(Control().GetCharacterVelocity(), tVect3(5, 6, 7));
    }
}

TEST_F(BlendTree, LeafFadesFromTheChannelsStoredPoseDuringItsWindow)
{
    Control().SetRootNode(Build(Leaf(1)));
    cModelAnimChannel& channel = *Body().GetAnimChannel(1);
    const tQuat stored(0, 0, 0, 1);
    channel.SetBoneBlendParam(2, tVect3(10, 0, 0), tVect3(3, 3, 3), stored);
    ASSERT_TRUE(Body().SetAnim(0, 0, 2.0f, 1));
    channel.SetAnimElapsedTime(0.5f);
    tVect3 position = nullVect, scale = nullVect;
    tQuat rotation = nullQuat;
    Control().Transform(0, position, rotation, scale, Body().GetBone(2), 0);
    // A quarter of the way from the stored pose to the clip's (position x 1 + bone 2 = 3).
    EXPECT_NEAR(position.x, 10 + (3 - 10) * 0.25f, 1e-5);
    EXPECT_NEAR(scale.y, 3 + (1 - 3) * 0.25f, 1e-5);
    const tQuat expected = QuatSlerp(stored, kNodeTestClipPoses[0].rotation, 0.25f);
    EXPECT_NEAR(rotation.z, expected.z, 1e-5);
    // What it wrote is the start of the next fade.
    EXPECT_NEAR(channel.GetBoneBlendPos(2).x, position.x, 1e-6);

    // After the window the clip's pose comes unchanged.
    channel.SetAnimElapsedTime(2.5f);
    Control().Transform(0, position, rotation, scale, Body().GetBone(2), 0);
    EXPECT_FLOAT_EQ(position.x, 3);
    EXPECT_FLOAT_EQ(scale.y, 1);
}

TEST_F(BlendTree, EveryWeightSetterWeighsTheRotation)
{
    const tTreeHandle leaf = Build(Leaf(0));
    Control().SetRootNode(leaf);
    const tQuat& clip = kNodeTestClipPoses[0].rotation;
    const struct
    {
        const char* setter;
        float factor;
    } cases[] = {{"SetWeight", std::sin(0.5f * std::numbers::pi_v<float> / 2)},
                 {"SetNodeWeightPercentage", std::sin(0.25f * std::numbers::pi_v<float> / 2)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setter);
        if (std::string(c.setter) == "SetWeight")
            Control().GetNode(leaf)->SetWeight(0.5f);
        else
            Control().SetNodeWeightPercentage(leaf, 25);
        tVect3 position = nullVect, scale = nullVect;
        tQuat rotation = nullQuat;
        ASSERT_EQ(Control().Transform(0, position, rotation, scale, Body().GetBone(1), 0), 7);
        EXPECT_NEAR(rotation.x, clip.x * c.factor, 1e-6);
        EXPECT_NEAR(rotation.w, clip.w * c.factor, 1e-6);
    }
}

TEST_F(BlendTree, BlendWithZeroWeightSumStillRecordsItsLeavesPoses)
{
    Control().SetRootNode(Build(Mix('B', {Leaf(0, 50), Leaf(1, -50)})));
    const int bone = 2;
    tVect3 position(9, 9, 9), scale(7, 7, 7);
    tQuat rotation(0, 0, 0.6f, 0.8f);
    EXPECT_EQ(Control().Transform(0, position, rotation, scale, Body().GetBone(bone), 0), 0);
    EXPECT_EQ(position, tVect3(9, 9, 9));
    // Each leaf keeps its unweighted pose as the start of its channel's next fade.
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        const tVect3 stored = Body().GetAnimChannel(c)->GetBoneBlendPos(bone);
        const tVect3 expected = kNodeTestClipPoses[c].position + tVect3(static_cast<float>(bone), 0, 0);
        EXPECT_NEAR(stored.x, expected.x, 1e-6);
        EXPECT_NEAR(stored.z, expected.z, 1e-6);
    }
}

TEST_F(BlendTree, BlendingNodeKeepsItsPercentageAndAControlWithoutRootWritesNothing)
{
    const tTreeHandle blend = Control().CreateBlendNode();
    Control().SetNodeWeightPercentage(blend, 50);
    EXPECT_EQ(Control().GetNode(blend)->GetWeightPercentage(), 100);
    EXPECT_FLOAT_EQ(Control().GetNode(blend)->GetWeight(), 0.5f);
    EXPECT_TRUE(Control().GetNode(blend)->IsBlendingNode());
    EXPECT_FALSE(Control().GetNode(blend)->IsAdditiveNode());

    tVect3 position(1, 2, 3), scale(4, 5, 6);
    tQuat rotation(0, 0, 0, 1);
    EXPECT_EQ(Control().Transform(0, position, rotation, scale, Body().GetBone(0), 0), 0);
    EXPECT_EQ(position, tVect3(1, 2, 3));
    EXPECT_EQ(scale, tVect3(4, 5, 6));
}

TEST_F(BlendTree, HandlesFromScriptsAreChecked)
{
    const tTreeHandle root = Control().CreateBlendNode();
    const tTreeHandle leaf = Control().CreateNode(0);
    const tTreeHandle other = Control().CreateNode(1);
    ASSERT_TRUE(Control().AddToNode(root, leaf));
    ASSERT_TRUE(Control().AddToNode(root, other));
    Control().SetRootNode(root);
    test::LogCapture log;

    // Loops and repeated children are refused.
    const tTreeHandle inner = Control().CreateAdditiveNode();
    ASSERT_TRUE(Control().AddToNode(root, inner));
    EXPECT_FALSE(Control().AddToNode(inner, root));
    EXPECT_FALSE(Control().AddToNode(root, root));
    EXPECT_FALSE(Control().AddToNode(root, leaf));
    EXPECT_EQ(Control().GetNode(root)->GetChildCount(), 3);

    // A destroyed node leaves its parents; its handle then names nothing, even once the slot
    // holds a new node.
    Control().DestroyNode(leaf);
    EXPECT_EQ(Control().GetNode(root)->GetChildCount(), 2);
    EXPECT_EQ(Control().GetNode(leaf), nullptr);
    const tTreeHandle reused = Control().CreateNode(2);
    EXPECT_NE(reused, leaf);
    EXPECT_EQ(Control().GetNode(leaf), nullptr);
    Control().SetNodeWeightPercentage(leaf, 10);
    Control().DisableNode(leaf);
    Control().DestroyNode(leaf);
    EXPECT_FALSE(Control().AddToNode(root, leaf));
    EXPECT_NE(Control().GetNode(reused), nullptr);
    EXPECT_EQ(Control().GetNode(reused)->GetWeightPercentage(), 100);

    // Made-up handles name nothing; 0 is no node and silently ignored.
    for (tTreeHandle made : {0x12345678u, 0xFFFFFFFFu, root + 1000u, root ^ 0x10000u})
        EXPECT_EQ(Control().GetNode(made), nullptr) << made;
    EXPECT_NE(log.Text().find("no blend node"), std::string::npos);

    // The root goes with its node: nothing is evaluated any more.
    Control().DestroyNode(root);
    EXPECT_EQ(Control().GetRoot(), nullptr);
    EXPECT_EQ(Control().GetNode(other)->GetParent(), nullptr);
    tVect3 position(1, 1, 1), scale(1, 1, 1);
    tQuat rotation = nullQuat;
    EXPECT_EQ(Control().Transform(0, position, rotation, scale, Body().GetBone(0), 0), 0);
    Control().DestroyAllNodes();
    EXPECT_EQ(Control().GetNodeCount(), 0);
    EXPECT_EQ(Control().GetNode(other), nullptr);
}

TEST(BlendTreeNoChannels, LeafOfAPartWithoutChannelsContributesNothing)
{
    test::DefPtr def = test::NewMADef(0);
    test::cTestInstance instance(def.get());
    cMixedAnimControl& control = *test::BodyOf(instance).GetAnimController();
    const tTreeHandle leaf = control.CreateNode(0);
    ASSERT_NE(leaf, 0u);
    EXPECT_EQ(control.GetNode(leaf)->GetAnimChannel(), nullptr);
    control.SetRootNode(leaf);
    tVect3 position(1, 1, 1), scale(1, 1, 1);
    tQuat rotation = nullQuat;
    EXPECT_EQ(control.Transform(0, position, rotation, scale, test::BodyOf(instance).GetBone(0), 0), 0);
}
} // namespace
