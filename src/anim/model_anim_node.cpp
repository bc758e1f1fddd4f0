// cModelAnimNode: registration, the child list and the leaf, which samples its channel's clip for
// a bone, fades it from the channel's stored pose and weights it.
#include "quorblet/model_anim_node.h"

#include "quorblet/anim_clip.h"
#include "quorblet/anim_control.h"
#include "quorblet/model_log.h"

#include "model_anim_node_leaf.h"
#include "model_anim_node_math.h"

// Holds the tree structure and the leaf evaluation of animation blending. Children are added only
// if they close no loop, so walks down the tree end. Transform on a leaf finds the channel's
// control for a bone, samples it, applies any running fade, records the pose and then weights the
// output for the parent node. Changes to children or weights raise a shared counter that tells
// blend nodes to sum their child weights again.
QB_REGISTER_MODEL_CLASS(cModelAnimNode, "ModelAnimNode", nullptr, 32, 8);

// Shared by all trees, so an edit in one makes every blend node redo its sum at its next
// evaluation. A change that skips the increment would leave those sums stale.
uint64_t cModelAnimNode::s_nTreeEdits = 0;

cModelAnimNode::~cModelAnimNode()
{
    ++s_nTreeEdits;
}

int cModelAnimNode::AddChild(cModelAnimNode* node)
{
    const char* refusal = nullptr;
    if (!node)
        refusal = "no node";
    else if (node->Reaches(this))
        refusal = "it would close a loop";
    else
        for (int i = 0; i < m_children.Count() && !refusal; ++i)
            if (m_children[i] == node) refusal = "it is a child already";
    if (refusal)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Blend node child refused: %s\n", refusal);
        return 0;
    }
    m_children.Add(node);
    node->SetParent(this);
    ++s_nTreeEdits;
    return 1;
}

void cModelAnimNode::RemoveChild(const cModelAnimNode* node)
{
    // Going backwards keeps the indices still to be visited valid after a removal.
    for (int i = m_children.Count() - 1; i >= 0; --i)
        if (m_children[i] == node) m_children.Remove(i);
    ++s_nTreeEdits;
    if (node && node->GetParent() == this) const_cast<cModelAnimNode*>(node)->SetParent(nullptr);
}

int cModelAnimNode::Reaches(const cModelAnimNode* node) const
{
    if (node == this) return 1;
    for (int i = 0; i < m_children.Count(); ++i)
        if (m_children[i]->Reaches(node)) return 1;
    return 0;
}

void cModelAnimNode::SetWeightPercentage(int percentage)
{
    m_nWeightPercentage = percentage;
    StoreWeight(static_cast<float>(percentage) * 0.01f);
}

// Keeps the rotation factor in step with the weight, so the sine is not taken per bone: 0.5 gives
// sin(pi/4), about 0.707.
void cModelAnimNode::StoreWeight(float weight)
{
    m_fWeight = weight;
    m_fRotationWeight = AnimNodeRotationFactor(weight);
    ++s_nTreeEdits;
}

void cModelAnimNode::ShowChildrenDebugInfo()
{
    for (int i = 0; i < m_children.Count(); ++i)
        m_children[i]->ShowDebugInfo();
}

// Unlike Transform, this finds the control even when the node is disabled or has zero weight.
cAnimControl* cModelAnimNode::GetBoneControl(const cBone* bone) const
{
    return ChannelControl(bone);
}

uint16_t cModelAnimNode::Transform(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                                   cBone* bone)
{
    cAnimControl* control = LeafControl(bone);
    return control ? SampleLeaf(*control, position, rotation, scale, velocity, bone) : 0;
}

// Relies on LeafControl having returned a control, which proves that the bone and m_pChannel are
// not null.
uint16_t cModelAnimNode::SampleLeaf(cAnimControl& control, tVect3& position, tQuat& rotation, tVect3& scale,
                                    tVect3& velocity, cBone* bone)
{
    cModelAnimChannel& channel = *m_pChannel;
    const uint16_t mask = control.Transform(channel.GetBoneTransformTime(), position, rotation, scale, bone,
                                            channel.GetChannelID());
    const unsigned index = bone->GetIndexInPart();
    if (channel.IsBlending())
    {
        // The pose the channel held at its last switch fades into the clip's.
        const float f =
            (channel.GetAnimElapsedTime() - channel.GetAnimBlendBase()) / channel.GetAnimBlendTime();
        tVect3 fromPos, fromScale;
        tQuat fromRot;
        channel.GetBoneBlendParam(index, fromPos, fromScale, fromRot);
        if (mask & ANIM_WROTE_POSITION) position = fromPos + (position - fromPos) * f;
        if (mask & ANIM_WROTE_ROTATION) rotation = QuatSlerp(fromRot, rotation, f);
        if (mask & ANIM_WROTE_SCALE) scale = fromScale + (scale - fromScale) * f;
    }
    // Recorded before weighting, so a later fade starts from the channel's own pose and not from
    // one scaled by this node's weight.
    channel.SetBoneBlendParam(index, position, scale, rotation);
    if (mask & ANIM_WROTE_POSITION) position *= m_fWeight;
    if (mask & ANIM_WROTE_ROTATION) rotation = AnimNodeWeighted(rotation, m_fWeight, m_fRotationWeight);
    if (mask & ANIM_WROTE_SCALE) scale *= m_fWeight;
    // A leaf that writes nothing for the bone leaves the velocity alone too.
    if (mask) velocity = channel.GetAnim()->GetVelocity() * m_fWeight;
    return mask;
}
