// Blend-tree nodes of a multi-channel part: a leaf samples one animation channel for a bone and
// weights it; a blending node averages its children by weight; an additive node stacks them. A
// mixed animation control creates and owns the nodes; a node owns only its child list.
#pragma once

#include "quorblet/list.h"
#include "quorblet/model_replicator.h"
#include "quorblet/quaternion.h"
#include "quorblet/vector.h"

#include <cstdint>

class cAnimControl;
class cBone;
class cModelAnimChannel;

class cModelAnimNode
{
    QB_MODEL_ROOT_CLASS(cModelAnimNode)

public:
    cModelAnimNode() = default;
    virtual ~cModelAnimNode();
    cModelAnimNode(const cModelAnimNode&) = delete;
    cModelAnimNode& operator=(const cModelAnimNode&) = delete;

    // Writes the node's pose of the bone into the outputs: the ANIM_WROTE_ bits of what it wrote.
    // The velocity comes only from the children that wrote something for the bone; a node that
    // wrote nothing leaves it as it was.
    virtual uint16_t Transform(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                               cBone* bone);
    // Appends the child and becomes its parent: 1, or 0 (logged) for null, a child it already
    // has, or a node that would close a loop (this node or one above it).
    virtual int AddChild(cModelAnimNode* node);
    // Weight p / 100; a blending node keeps its stored percentage.
    virtual void SetWeightPercentage(int percentage);
    virtual int IsBlendingNode() const { return 0; }
    virtual int IsAdditiveNode() const { return 0; }
    virtual void ShowDebugInfo() {}

    // Takes the child out of the list (its parent link is cleared when it is this node).
    void RemoveChild(const cModelAnimNode* node);
    // 1 when the node is this one or lies below it.
    int Reaches(const cModelAnimNode* node) const;
    void SetParent(cModelAnimNode* parent) { m_pParent = parent; }
    cModelAnimNode* GetParent() const { return m_pParent; }
    void SetAnimChannel(cModelAnimChannel* channel)
    {
        m_pChannel = channel;
        ++s_nTreeEdits;
    }
    cModelAnimChannel* GetAnimChannel() const { return m_pChannel; }
    void SetWeight(float weight) { StoreWeight(weight); }
    float GetWeight() const { return m_fWeight; }
    int GetWeightPercentage() const { return m_nWeightPercentage; }
    void Enable() { SetEnabled(1); }
    void Disable() { SetEnabled(0); }
    int IsEnabled() const { return m_bEnabled; }
    int GetChildCount() const { return m_children.Count(); }
    // Null outside the children.
    cModelAnimNode* GetChild(int index) const
    {
        return index >= 0 && index < m_children.Count() ? m_children[index] : nullptr;
    }
    // The control of the leaf's channel for the bone's index in its part; null without one.
    cAnimControl* GetBoneControl(const cBone* bone) const;

protected:
    // The control skips the walk for bones no leaf of its tree samples.
    friend class cMixedAnimControl;

    enum eNodeKind : uint8_t
    {
        NODE_LEAF,
        NODE_BLEND,
        NODE_ADD,
    };

    explicit cModelAnimNode(eNodeKind kind) : m_eKind(kind) {}
    static bool IsMixing(const cModelAnimNode& node) { return node.m_eKind != NODE_LEAF; }
    void SetEnabled(int enabled)
    {
        m_bEnabled = enabled;
        ++s_nTreeEdits;
    }
    // Mixing nodes do nothing while disabled or of weight 0.
    bool IsSilent() const { return !m_bEnabled || m_fWeight == 0.0f; }
    void ShowChildrenDebugInfo();
    void StoreWeight(float weight);
    // The child's Transform without a virtual call: a mixing node evaluates its children for every
    // bone of every character each frame, and these three kinds are the only node classes.
    static uint16_t EvaluateChild(cModelAnimNode& child, tVect3& position, tQuat& rotation, tVect3& scale,
                                  tVect3& velocity, cBone* bone);
    // The control a live leaf samples for the bone, null when it contributes nothing; inline for
    // the mixing nodes (model_anim_node_leaf.h), as most bones are keyed by few channels.
    cAnimControl* LeafControl(const cBone* bone) const;
    cAnimControl* ChannelControl(const cBone* bone) const;
    // The leaf's Transform with that control.
    uint16_t SampleLeaf(cAnimControl& control, tVect3& position, tQuat& rotation, tVect3& scale,
                        tVect3& velocity, cBone* bone);

    cModelAnimNode* m_pParent = nullptr;
    cList<cModelAnimNode*> m_children{4, 1};
    // Counts the edits of every tree (child lists, weights, enabling, channels, destroyed nodes):
    // what is cached of a tree holds while the count does not change.
    static uint64_t s_nTreeEdits;

    cModelAnimChannel* m_pChannel = nullptr;
    int m_nWeightPercentage = 100;
    float m_fWeight = 1.0f;
    int m_bEnabled = 1;
    // The weight's rotation factor, sin(weight pi/2), kept with the weight.
    float m_fRotationWeight = 1.0f;
    eNodeKind m_eKind = NODE_LEAF;
};

// Averages the children's poses by their weights. A zero weight sum writes nothing.
class cModelAnimNodeBlend final : public cModelAnimNode
{
    QB_MODEL_CLASS(cModelAnimNodeBlend)

public:
    cModelAnimNodeBlend() : cModelAnimNode(NODE_BLEND) {}
    uint16_t Transform(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                       cBone* bone) override;
    void SetWeightPercentage(int percentage) override;
    int IsBlendingNode() const override { return 1; }
    void ShowDebugInfo() override { ShowChildrenDebugInfo(); }

private:
    // The sum of the children's weights and what follows from it, cached: weights change far more
    // rarely than bones are evaluated.
    void RefreshChildWeights();
    // Weights summing to 0 leave nothing to divide by: the outputs stay as they were.
    uint16_t EvaluateUndivided(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                               cBone* bone);

    // The children add no weight until they are added.
    float m_fChildWeightSum = 0.0f;
    // 1 / the sum, which scales the sums, and its rotation factor (set while the sum is not 0).
    float m_fChildWeightScale = 0.0f;
    float m_fChildWeightScaleRotation = 0.0f;
    uint64_t m_nChildWeightEdits = s_nTreeEdits;
};

// Stacks the children: each adds its weighted offset to the running totals.
class cModelAnimNodeAdd final : public cModelAnimNode
{
    QB_MODEL_CLASS(cModelAnimNodeAdd)

public:
    cModelAnimNodeAdd() : cModelAnimNode(NODE_ADD) {}
    uint16_t Transform(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                       cBone* bone) override;
    void SetWeightPercentage(int percentage) override { cModelAnimNode::SetWeightPercentage(percentage); }
    int IsAdditiveNode() const override { return 1; }
    void ShowDebugInfo() override { ShowChildrenDebugInfo(); }
};
