// One frame of many characters whose multi-channel part runs a three-channel tree on every bone
// (two walks blended, an arm swing added on top), through cModelMesh::Update and every bone's world
// transform, against a reference mixer over the same keys: plain arrays of float times and values,
// the tree's blend and additive math written out for this one tree, and the world transforms
// multiplied down the bone list. Before timing, both must agree on every bone and on the velocity
// of every character.
// Prints how many times as fast the engine is (the target is 0.83x, a cost of 1.2 or less).
#include "../tools/test_character/character_description.h"
#include "ratio_reporter.h"

#include "quorblet/anim_channel.h"
#include "quorblet/anim_clip.h"
#include "quorblet/anim_control_repl.h"
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/mixed_anim_control.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_def.h"
#include "quorblet/model_mesh.h"
#include "quorblet/model_part_ma.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// Poses the same characters on two sides and times a frame of each. tTreeScene builds both from
// one set of bone and clip descriptions, with equal weights, speeds and start times, so index n
// means the same character on either side. The engine side goes through Update and reads the
// bones' world transforms; cPlainMixer advances its clocks, samples the keys, mixes them and
// multiplies down the bone list. TreeSceneAgrees steps both sides together and compares them once,
// which has to precede timing because a benchmark advances one side alone. The scene lives in
// g_treeScene until main releases it.
constexpr int kTreeCharacters = 64;
constexpr float kTreeFrame = 1.0f / 60.0f;
constexpr int kTreeChannels = 3;
// Channel 0 and 1 blend (weights in percent), channel 2 is added with its weight.
constexpr int kTreePercent[kTreeChannels] = {60, 40, 50};
// Channels 0 and 1 play the same clip, so the different speeds (and the staggered start times in
// StartTree) are what keep their phases apart and give the blend two different poses to mix.
constexpr float kTreeChannelSpeed[kTreeChannels] = {1.0f, 1.25f, 1.0f};
constexpr const char* kTreeChannelClip[kTreeChannels] = {"walk", "walk", "arm_swing"};
// Exact equality is out of reach: the engine's key times are cut to 16 bits and its rotations go
// through PackKeyRotation, while the reference keeps floats for both.
constexpr float kTreeTolerance = 1e-3f;

tQuat TreeKeyRotation(const std::array<float, 4>& r)
{
    tQuat q(r[0], r[1], r[2], r[3]);
    QuatNor(q);
    return q;
}

tVect3 TreeVect(const std::array<float, 3>& v)
{
    return {v[0], v[1], v[2]};
}

// Spreads the keys evenly over the clip, first at 0 and last at 1: five keys fall at 0, 0.25, 0.5,
// 0.75 and 1. A single key gets phase 0, which avoids dividing by zero. Both sides take their key
// times from here.
float TreeKeyPhase(size_t key, size_t count)
{
    return count > 1 ? static_cast<float>(key) / static_cast<float>(count - 1) : 0.0f;
}

// --- the engine's side: the character with a three-channel part and its tree ---

template <class Key, class Fill> cAnimChannelBase* TreeKeyChannel(size_t count, Fill fill)
{
    auto* channel = static_cast<cAnimKeyTimeChannel<Key>*>(cAnimKeyTimeChannel<Key>::CreateModel());
    channel->AllocKeys(static_cast<int>(count));
    for (size_t k = 0; k < count; ++k)
    {
        fill(channel->GetKeys()[k], k);
        // Phase 0 to 1 becomes 0 to 65535 and the cast drops the fraction: 0.25 gives 16383.75 and
        // is stored as 16383.
        channel->GetTimes()[k] = static_cast<uint16_t>(TreeKeyPhase(k, count) * 65535.0f);
    }
    return channel;
}

// A component without keys gets no channel at all, which corresponds to an empty track in the
// reference, where PlainFind returns false.
cAnimControl* TreeControl(const testchar::tControl& keys)
{
    auto* control = static_cast<cAnimControlRepl*>(cAnimControlRepl::CreateModel());
    if (!keys.positions.empty())
        control->SetPosChannel(
            TreeKeyChannel<tSimplePosKey>(keys.positions.size(), [&](tSimplePosKey& key, size_t k)
                                          { key.position = TreeVect(keys.positions[k]); }));
    if (!keys.rotations.empty())
        control->SetRotChannel(TreeKeyChannel<tSimpleRotKey>(
            keys.rotations.size(), [&](tSimpleRotKey& key, size_t k)
            { key.rotation = PackKeyRotation(TreeKeyRotation(keys.rotations[k])); }));
    if (!keys.scales.empty())
        control->SetScaleChannel(TreeKeyChannel<tSimplePosKey>(keys.scales.size(),
                                                               [&](tSimplePosKey& key, size_t k)
                                                               { key.position = TreeVect(keys.scales[k]); }));
    return control;
}

// Plain bones in the test character's shape (its limb targets too, left without IK).
cBoneSkeleton* TreeSkeleton()
{
    auto* skeleton = static_cast<cBoneSkeleton*>(cBoneSkeleton::CreateModel());
    std::vector<cBoneStatic*> made;
    for (const testchar::tBone& description : testchar::Bones())
    {
        auto* bone = static_cast<cBoneStatic*>(cBone::CreateModel());
        skeleton->AddBone(bone);
        bone->SetName(description.name);
        // Looks the parent up among the bones already made, so the descriptions must list a parent
        // before its children. cPlainMixer::Frame depends on the same order.
        if (description.parent >= 0) made[static_cast<size_t>(description.parent)]->AddChild(bone);
        bone->SetPosRel(TreeVect(description.position));
        m3x3 rotation;
        TreeKeyRotation(description.rotation).ConvertToMatrix(rotation);
        bone->SetRotRel(rotation);
        bone->SetScaleRel(TreeVect(description.scale));
        made.push_back(bone);
    }
    skeleton->Rebuild();
    return skeleton;
}

// Every clip of the character, each with a control for every part bone it keys; every one loops.
void AddTreeClips(cModelDef& def, cModelPart& part)
{
    // The canvas is set before the first clip or control is created and cleared after the last
    // one, so all of them are made while it points at this definition and its byte block.
    cModelAnim::SetAnimCanvas(&def, &def.GetByteBlock());
    def.GetByteBlock().Resize(16384);
    for (const testchar::tClip& description : testchar::Clips())
    {
        auto* clip = static_cast<cModelAnimBone*>(cModelAnimBone::CreateModel());
        clip->SetName(description.name.c_str());
        clip->SetLength(description.duration);
        clip->SetLoopable(1);
        clip->SetVelocity(TreeVect(description.speed));
        clip->Create(static_cast<uint16_t>(part.GetBoneCount()));
        // Controls are matched to part bones by name and stored under the bone's index in the
        // part. The hand_blink clip is still added to the part, but without controls.
        for (const testchar::tControl& keys : description.controls)
            for (int i = 0; i < part.GetBoneCount(); ++i)
                if (description.name != "hand_blink" && keys.bone == part.GetBone(i)->GetName())
                {
                    cAnimControl* control = TreeControl(keys);
                    control->SetParent(clip);
                    clip->SetControl(part.GetBone(i)->GetIndexInPart(), control);
                }
        part.AddAnim(clip);
    }
    cModelAnim::ClearAnimCanvas();
}

// The order matters here: the skeleton is in place before the part gathers its bones, and the
// bones are gathered before AddTreeClips, which sizes each clip by the part's bone count and looks
// the bones up by name.
cModelDef* TreeDef()
{
    cModelDef* def = cModelDef::Create();
    def->SetName("/hero_mixed.model");
    def->SetBoneSkel(TreeSkeleton());
    auto* part = static_cast<cModelPartMA*>(cModelPartMA::CreateModel());
    part->SetName("body");
    part->SetBase("Bip01");
    part->SetParam("channels", "3");
    part->CreateAnimChannels();
    part->CreateMixedAnimCtrl();
    def->AddPart(part);
    part->GatherBones(def, 0);
    AddTreeClips(*def, *part);
    return def;
}

// Returns the first clip with that name, or -1 when there is none.
int TreeClipIndex(cModelPart& part, const char* name)
{
    for (int i = 0; i < part.GetAnimCount(); ++i)
        if (std::string(part.GetAnim(i)->GetName()) == name) return i;
    return -1;
}

// The channels' clips started at staggered times, the tree Add(Blend(leaf 0, leaf 1), leaf 2).
void StartTree(cModelMesh& character, int number)
{
    auto& part = *static_cast<cModelPartMA*>(character.GetPart(0));
    cMixedAnimControl& tree = *part.GetAnimController();
    cMixedAnimControl::tNodeHandle leaves[kTreeChannels];
    for (int c = 0; c < kTreeChannels; ++c)
    {
        // The start time is 0.37 * (number + c), so character 2 starts channel 1 at 1.11. The
        // tTreeScene constructor gives the plain character's clocks the same values; changing one
        // formula without the other makes the two sides disagree.
        part.SetAnim(TreeClipIndex(part, kTreeChannelClip[c]), 0.37f * static_cast<float>(number + c), 0.0f,
                     c);
        part.GetAnimChannel(c)->SetAnimSpeedFactor(kTreeChannelSpeed[c]);
        leaves[c] = tree.CreateNode(c);
        tree.SetNodeWeightPercentage(leaves[c], kTreePercent[c]);
    }
    const cMixedAnimControl::tNodeHandle blend = tree.CreateBlendNode(), add = tree.CreateAdditiveNode();
    tree.AddToNode(blend, leaves[0]);
    tree.AddToNode(blend, leaves[1]);
    tree.AddToNode(add, blend);
    tree.AddToNode(add, leaves[2]);
    // The finished tree, with the percentages set above: leaves 0 and 1 at 60 and 40 under the
    // blend, and the blend plus leaf 2 at 50 under the additive root. cPlainMixer::Mix spells out
    // exactly this shape, so a change to the tree has to be repeated there.
    tree.SetRootNode(add);
}

// --- the reference: the same keys as plain arrays, the same tree written out ---

template <class T> struct tPlainTrack
{
    std::vector<float> times;
    std::vector<T> values;
};

struct tPlainBoneKeys
{
    tPlainTrack<tVect3> positions, scales;
    tPlainTrack<tQuat> rotations;
};

struct tPlainClip
{
    float length = 1.0f;
    tVect3 velocity = nullVect;
    std::vector<tPlainBoneKeys> bones; // by reference bone
};

struct tPlainBone
{
    int parent;
    tVect3 position, scale;
    tQuat rotation;
};

// The key before the phase and the fraction to the next; false without keys.
template <class T> bool PlainFind(const tPlainTrack<T>& track, float phase, size_t& i, float& f)
{
    const std::vector<float>& t = track.times;
    if (t.empty()) return false;
    i = 0;
    f = 0.0f;
    // From here on f stays 0 unless the phase lies strictly between the first and the last key.
    // With f at 0 the samplers use key i alone.
    if (phase <= t.front() || t.size() == 1) return true;
    if (phase >= t.back())
    {
        i = t.size() - 1;
        return true;
    }
    // Needs no bounds check, because the phase is below the last time. It stops with t[i] < phase
    // <= t[i + 1], so the division below cannot be by zero. With five keys, phase 0.6 stops at i =
    // 2 and gives f = (0.6 - 0.5) / 0.25 = 0.4.
    while (t[i + 1] < phase)
        ++i;
    f = (phase - t[i]) / (t[i + 1] - t[i]);
    return true;
}

bool PlainSample(const tPlainTrack<tVect3>& track, float phase, tVect3& out)
{
    size_t i;
    float f;
    if (!PlainFind(track, phase, i, f)) return false;
    // The test on f also guards the read of key i + 1, which does not exist when i is the last
    // key. When the track is empty, out keeps what the caller put there.
    out = f == 0.0f ? track.values[i] : track.values[i] + (track.values[i + 1] - track.values[i]) * f;
    return true;
}

bool PlainSample(const tPlainTrack<tQuat>& track, float phase, tQuat& out)
{
    size_t i;
    float f;
    if (!PlainFind(track, phase, i, f)) return false;
    out = f == 0.0f ? track.values[i] : QuatSlerp(track.values[i], track.values[i + 1], f);
    return true;
}

// One character's clock per channel.
struct tPlainCharacter
{
    float elapsed[kTreeChannels];
    m4x4 placement;
    std::vector<m4x4> world;
    tVect3 velocity;
};

// Build must run before Frame. Clip c belongs to channel c, and each clip's bone entries use the
// same order as the bone list, since Mix indexes them with the same b.
class cPlainMixer
{
public:
    void Build(const std::vector<tPlainClip>& clips, const std::vector<tPlainBone>& bones)
    {
        m_clips = clips;
        m_bones = bones;
        for (int c = 0; c < kTreeChannels; ++c)
        {
            // Percent to fraction, giving 0.6, 0.4 and 0.5. The rotation factors that follow from
            // them are about 0.809, 0.588 and 0.707.
            const float w = static_cast<float>(kTreePercent[c]) * 0.01f;
            m_weight[c] = w;
            // A leaf weighs its rotation by turning it from the zero quaternion: a factor sin(w pi/2).
            m_rotationWeight[c] = std::sin(w * std::numbers::pi_v<float> / 2.0f);
        }
        // Divides the blend by the sum of both weights. With 0.6 and 0.4 that sum is 1, but other
        // percentages would need the scaling.
        m_blendScale = 1.0f / (m_weight[0] + m_weight[1]);
    }

    void Frame(tPlainCharacter& character, float dt) const
    {
        float phase[kTreeChannels];
        for (int c = 0; c < kTreeChannels; ++c)
        {
            character.elapsed[c] += kTreeChannelSpeed[c] * dt;
            const float p = character.elapsed[c] / m_clips[static_cast<size_t>(c)].length;
            // Keeps the fraction of clip lengths played, which makes the clip loop: 2.5 s into a
            // clip of 1 s gives phase 0.5.
            phase[c] = p - std::trunc(p);
        }
        for (size_t b = 0; b < m_bones.size(); ++b)
        {
            const tPlainBone& bone = m_bones[b];
            // Starts from the rest pose. Mix overwrites just the components that some channel
            // keys, so an unkeyed bone keeps its rest transform.
            tVect3 position = bone.position, scale = bone.scale;
            tQuat rotation = bone.rotation;
            Mix(b, phase, position, rotation, scale, character.velocity);
            m4x4 local;
            rotation.ConvertToMatrix(local);
            local.SetRow(3, position);
            // Translation sits in row 3, so an axis is scaled by multiplying its row. A scale
            // within one percent of 1 counts as 1: 1.005 is ignored, 1.02 is applied.
            for (int axis = 0; axis < 3; ++axis)
                if (scale[axis] < 0.99f || scale[axis] > 1.01f)
                    for (int column = 0; column < 3; ++column)
                        local.m[axis][column] *= scale[axis];
            // A root bone hangs on the character's placement. Any other bone reads its parent's
            // matrix from this same pass; a parent listed later would still hold last frame's
            // matrix.
            const m4x4& parent =
                bone.parent < 0 ? character.placement : character.world[static_cast<size_t>(bone.parent)];
            Mul4x4(local, parent, character.world[b]);
        }
    }

private:
    // Blend(channel 0, channel 1) by weight, then channel 2 added with its weight (the leaf's and
    // the adding node's: twice). The velocity comes from the channels that key the bone and stays
    // as it was when none does.
    void Mix(size_t b, const float* phase, tVect3& position, tQuat& rotation, tVect3& scale,
             tVect3& velocity) const
    {
        tVect3 p[kTreeChannels], s[kTreeChannels];
        tQuat q[kTreeChannels];
        bool hasP[kTreeChannels], hasQ[kTreeChannels], hasS[kTreeChannels];
        for (int c = 0; c < kTreeChannels; ++c)
        {
            const tPlainBoneKeys& keys = m_clips[static_cast<size_t>(c)].bones[b];
            hasP[c] = PlainSample(keys.positions, phase[c], p[c]);
            hasQ[c] = PlainSample(keys.rotations, phase[c], q[c]);
            hasS[c] = PlainSample(keys.scales, phase[c], s[c]);
        }
        // Channel 2 is weighted twice, so its positions and scales enter with 0.5 * 0.5 = 0.25.
        const float w2 = m_weight[2] * m_weight[2];
        MixVelocity(hasP, hasQ, hasS, velocity);
        // The scale factor covers both weights even if one channel has no keys here, so a bone
        // keyed by channel 0 alone gets 0.6 of its sampled position. Rotations differ: they are
        // normalised after the sum.
        if (hasP[0] || hasP[1])
            position =
                ((hasP[0] ? p[0] * m_weight[0] : nullVect) + (hasP[1] ? p[1] * m_weight[1] : nullVect)) *
                m_blendScale;
        // If channel 2 is the only one keying the position, it is added to nullVect and not to the
        // rest position.
        if (hasP[2]) position = ((hasP[0] || hasP[1]) ? position : nullVect) + p[2] * w2;
        if (hasS[0] || hasS[1])
            scale = ((hasS[0] ? s[0] * m_weight[0] : nullVect) + (hasS[1] ? s[1] * m_weight[1] : nullVect)) *
                    m_blendScale;
        // Scales are added like positions, not multiplied: a blended scale of 1 and a channel 2
        // scale of 1 give 1.25.
        if (hasS[2]) scale = ((hasS[0] || hasS[1]) ? scale : nullVect) + s[2] * w2;
        tQuat blended = nullQuat;
        if (hasQ[0] || hasQ[1])
        {
            tQuat sum = zeroQuat;
            for (int c = 0; c < 2; ++c)
                if (hasQ[c])
                {
                    const tQuat weighted = q[c] * m_rotationWeight[c];
                    // A quaternion and its negative are the same rotation, so the second one is
                    // flipped if it points away from the first; otherwise the two could cancel
                    // out. The first always passes unflipped, as its dot product with the zero sum
                    // is 0.
                    sum = Dot(sum, weighted) < 0.0f ? sum - weighted : sum + weighted;
                }
            QuatNor(sum);
            blended = sum;
            rotation = sum;
        }
        if (hasQ[2])
        {
            // The added turn is a slerp from nullQuat, halfway at weight 0.5, multiplied on the
            // left of the blend; quaternion products do not commute, so the order counts. The
            // factor on q[2] takes it off unit length, hence the normalising afterwards. Without
            // blend keys, blended is still nullQuat and the rest rotation plays no part.
            rotation = QuatSlerp(nullQuat, q[2] * m_rotationWeight[2], m_weight[2]) * blended;
            QuatNor(rotation);
        }
    }

    // Runs once per bone and writes the same character velocity each time, so the last keyed bone
    // in the list decides the frame's value. A bone keyed by all three channels gives 0.6 * v0 +
    // 0.4 * v1 + 0.25 * v2.
    void MixVelocity(const bool* hasP, const bool* hasQ, const bool* hasS, tVect3& velocity) const
    {
        bool keyed[kTreeChannels];
        for (int c = 0; c < kTreeChannels; ++c)
            keyed[c] = hasP[c] || hasQ[c] || hasS[c];
        tVect3 sum = nullVect;
        if (keyed[0] || keyed[1])
            sum = ((keyed[0] ? m_clips[0].velocity * m_weight[0] : nullVect) +
                   (keyed[1] ? m_clips[1].velocity * m_weight[1] : nullVect)) *
                  m_blendScale;
        if (keyed[2]) sum += m_clips[2].velocity * (m_weight[2] * m_weight[2]);
        if (keyed[0] || keyed[1] || keyed[2]) velocity = sum;
    }

    std::vector<tPlainClip> m_clips;
    std::vector<tPlainBone> m_bones;
    float m_weight[kTreeChannels] = {};
    float m_rotationWeight[kTreeChannels] = {};
    float m_blendScale = 1.0f;
};

// T is spelled out by the caller and Value is deduced from the keys. The converters passed in are
// the functions the engine side uses too, so both start from equal values.
template <class T, class Value>
tPlainTrack<T> PlainTrackOf(const std::vector<Value>& keys, T (*convert)(const Value&))
{
    tPlainTrack<T> track;
    for (size_t k = 0; k < keys.size(); ++k)
    {
        track.times.push_back(TreeKeyPhase(k, keys.size()));
        track.values.push_back(convert(keys[k]));
    }
    return track;
}

tPlainClip PlainClip(const testchar::tClip& description, const std::vector<testchar::tBone>& bones)
{
    tPlainClip clip;
    clip.length = description.duration;
    clip.velocity = TreeVect(description.speed);
    // Bones the clip has no control for keep empty tracks, which later sample as not keyed.
    clip.bones.resize(bones.size());
    for (const testchar::tControl& keys : description.controls)
        for (size_t b = 0; b < bones.size(); ++b)
            if (keys.bone == bones[b].name)
            {
                clip.bones[b].positions = PlainTrackOf<tVect3>(keys.positions, TreeVect);
                clip.bones[b].rotations = PlainTrackOf<tQuat>(keys.rotations, TreeKeyRotation);
                clip.bones[b].scales = PlainTrackOf<tVect3>(keys.scales, TreeVect);
            }
    return clip;
}

// --- the scene: both sides side by side ---

m4x4 TreePlacement(int number)
{
    m4x4 placement = i4x4;
    placement.SetRow(
        3, tVect3(static_cast<float>(number % 8) * 2.0f, 0.0f, static_cast<float>(number / 8) * 2.0f));
    return placement;
}

struct tTreeScene
{
    tTreeScene() : def(TreeDef())
    {
        const std::vector<testchar::tBone> bones = testchar::Bones();
        std::vector<tPlainClip> clips;
        // The outer loop goes by channel, so clips[c] lines up with channel c as long as each name
        // matches exactly one description. The walk is therefore held twice.
        for (const char* name : kTreeChannelClip)
            for (const testchar::tClip& description : testchar::Clips())
                if (description.name == name) clips.push_back(PlainClip(description, bones));
        std::vector<tPlainBone> plainBones;
        for (const testchar::tBone& bone : bones)
            plainBones.push_back(
                {bone.parent, TreeVect(bone.position), TreeVect(bone.scale), TreeKeyRotation(bone.rotation)});
        mixer.Build(clips, plainBones);
        for (int n = 0; n < kTreeCharacters; ++n)
        {
            cModelMesh* character = def->CreateInstance(MODEL_MESH_PLAIN_CLASS);
            character->SetPos(TreePlacement(n).Row(3));
            StartTree(*character, n);
            characters.push_back(character);
            tPlainCharacter plain{};
            for (int c = 0; c < kTreeChannels; ++c)
                plain.elapsed[c] = 0.37f * static_cast<float>(n + c);
            plain.placement = TreePlacement(n);
            plain.world.resize(bones.size());
            plainCharacters.push_back(plain);
        }
        // Lists the engine's bones in description order, the order of the plain world matrices.
        // The indices found on the first character serve for all, since they are instances of one
        // definition.
        for (const testchar::tBone& bone : bones)
            engineBones.push_back(characters[0]->GetBoneSkel()->GetBone(bone.name));
    }
    ~tTreeScene()
    {
        // The definition destroys an instance it lets go of.
        for (cModelMesh* character : characters)
            def->RemoveInstance(character);
        cModelDef::Destroy(def);
    }
    tTreeScene(const tTreeScene&) = delete;
    tTreeScene& operator=(const tTreeScene&) = delete;

    void EngineFrame()
    {
        for (cModelMesh* character : characters)
        {
            character->Update(kTreeFrame);
            cBoneSkeleton* skeleton = character->GetBoneSkel();
            // Reading every world transform keeps that work inside the timing, as the reference
            // multiplies its matrices within Frame.
            for (unsigned i = 0; i < skeleton->GetBoneCount(); ++i)
                benchmark::DoNotOptimize(skeleton->GetBone(static_cast<int>(i))->GetTM());
        }
    }

    void ReferenceFrame()
    {
        for (tPlainCharacter& character : plainCharacters)
        {
            mixer.Frame(character, kTreeFrame);
            benchmark::DoNotOptimize(character.world.data());
        }
    }

    // Both sides after the same frames: the largest difference of any world transform entry or
    // velocity component.
    float Difference()
    {
        float largest = 0.0f;
        for (size_t n = 0; n < characters.size(); ++n)
        {
            const tVect3& velocity =
                static_cast<cModelPartMA*>(characters[n]->GetPart(0))->GetAnimController()->GetCharacterVelocity();
            for (int axis = 0; axis < 3; ++axis)
                largest = std::max(largest, std::fabs(velocity[axis] - plainCharacters[n].velocity[axis]));
            cBoneSkeleton* skeleton = characters[n]->GetBoneSkel();
            for (size_t b = 0; b < engineBones.size(); ++b)
            {
                const m4x4& engine = skeleton->GetBone(engineBones[b]->GetIndexInModel())->GetTM();
                const m4x4& plain = plainCharacters[n].world[b];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        largest = std::max(largest, std::fabs(engine.m[r][c] - plain.m[r][c]));
            }
        }
        return largest;
    }

    cModelDef* def;
    std::vector<cModelMesh*> characters;
    std::vector<tPlainCharacter> plainCharacters;
    std::vector<cBoneStatic*> engineBones; // of the first character, for their indices
    cPlainMixer mixer;
};

// Made on first use, destroyed by main while the engine still runs.
std::unique_ptr<tTreeScene> g_treeScene;

tTreeScene& TreeScene()
{
    if (!g_treeScene) g_treeScene = std::make_unique<tTreeScene>();
    return *g_treeScene;
}

bool TreeSceneAgrees()
{
    // The static makes the comparison run once, over 30 frames or half a second of animation.
    // Repeating it for the second benchmark would fail to compare like with like, since the first
    // has by then advanced its own side.
    static const bool agrees = []
    {
        tTreeScene& scene = TreeScene();
        for (int frame = 0; frame < 30; ++frame)
        {
            scene.EngineFrame();
            scene.ReferenceFrame();
        }
        const float difference = scene.Difference();
        if (difference > kTreeTolerance) std::printf("engine and reference differ by %g\n", difference);
        return difference <= kTreeTolerance;
    }();
    return agrees;
}

void ChannelTree_Engine(benchmark::State& state)
{
    // No return is needed: after SkipWithError the state loop runs no iterations.
    if (!TreeSceneAgrees()) state.SkipWithError("the engine and the reference pose the bones differently");
    tTreeScene& scene = TreeScene();
    for (auto _ : state)
        scene.EngineFrame();
}

void ChannelTree_Reference(benchmark::State& state)
{
    if (!TreeSceneAgrees()) state.SkipWithError("the engine and the reference pose the bones differently");
    tTreeScene& scene = TreeScene();
    for (auto _ : state)
        scene.ReferenceFrame();
}
} // namespace

BENCHMARK(ChannelTree_Engine)->Apply(bench::Repeated);
BENCHMARK(ChannelTree_Reference)->Apply(bench::Repeated);

int main(int argc, char** argv)
{
    // The names must match the registered benchmarks, engine first and reference second.
    const int result = bench::RunWithRatios(
        argc, argv,
        {{"ChannelTree_Engine", "ChannelTree_Reference", "three-channel tree, engine vs reference"}});
    // If neither benchmark ran, no scene was built and the reset does nothing.
    g_treeScene.reset();
    return result;
}
