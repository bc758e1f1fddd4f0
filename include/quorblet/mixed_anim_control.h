// cMixedAnimControl: the animation control of every bone of a multi-channel part. It owns the
// part's blend-tree nodes and evaluates the tree for the bone being animated, keeping the
// velocity the tree produced as the character's. A bone the tree writes nothing for leaves that
// velocity as it was, so the bones no clip keys do not change it.
//
// Scripts name nodes by 32-bit handles: a slot of the control's node table and the slot's
// generation, so that a handle of a destroyed node, or one made up, names no node. 0 is no node.
// Every operation that takes a handle logs and ignores one that names no live node.
#pragma once

#include "quorblet/anim_control.h"
#include "quorblet/list.h"

#include <cstdint>
#include <vector>

class cByteStream;
class cModelAnimChannel;
class cModelAnimNode;
class cModelPartMA;

class cMixedAnimControl : public cAnimControl
{
    QB_MODEL_CLASS(cMixedAnimControl)

public:
    using tNodeHandle = uint32_t;
    // Slots fit the handle's low 16 bits.
    static constexpr int MAX_NODES = 0xFFFF;

    cMixedAnimControl() = default;
    // Destroys every node it created.
    ~cMixedAnimControl() override;

    // The root's pose of the bone; 0 without a root. Time and channel are not used: each leaf
    // samples its own channel.
    uint16_t Transform(float time, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                       int channel) override;
    // The tree is not saved with the game.
    virtual int GameSave(cByteStream&) { return 1; }
    virtual int GameLoad(cByteStream&) { return 1; }

    void SetPart(cModelPartMA* part) { m_pPart = part; }
    cModelPartMA* GetPart() const { return m_pPart; }
    cModelAnimNode* GetRoot() const { return m_pRoot; }
    tVect3& GetCharacterVelocity() { return m_vCharacterVelocity; }

    // A leaf on the part's channel (none outside the channels); 0 when it cannot be made.
    tNodeHandle CreateNode(int channel);
    tNodeHandle CreateBlendNode();
    tNodeHandle CreateAdditiveNode();
    void SetRootNode(tNodeHandle handle);
    // 1 when the child was added (see cModelAnimNode::AddChild).
    int AddToNode(tNodeHandle parent, tNodeHandle child);
    void SetNodeWeightPercentage(tNodeHandle handle, int percentage);
    void EnableNode(tNodeHandle handle);
    void DisableNode(tNodeHandle handle);
    // Detaches the node from the root and from every parent, then destroys it.
    void DestroyNode(tNodeHandle handle);
    void DestroyAllNodes();
    void ShowDebugInfo();

    // The live node the handle names, null for 0 or a stale or made-up handle (not logged).
    cModelAnimNode* GetNode(tNodeHandle handle) const;
    int GetNodeCount() const { return m_nLive; }

private:
    struct tNodeSlot
    {
        cModelAnimNode* node = nullptr;
        uint16_t generation = 1;
    };

    tNodeHandle AddNode(cModelAnimNode* node);
    // 1 when a leaf the walk would sample has a control for the bone. Most bones of a part are
    // keyed by no clip the tree plays: they need no walk.
    bool LeavesKey(const cBone* bone);
    // The channels of the leaves the walk would sample: below the root, under no disabled node
    // or node of weight 0.
    void GatherSampledChannels(const cModelAnimNode& node);
    // GetNode, logging a handle that names no node (0 is silently no node).
    cModelAnimNode* UseNode(tNodeHandle handle, const char* operation) const;
    void DestroySlot(int slot);

    cModelAnimNode* m_pRoot = nullptr;
    cModelPartMA* m_pPart = nullptr;
    cList<tNodeSlot> m_nodes{16, 16};
    int m_nLive = 0;
    tVect3 m_vCharacterVelocity = nullVect;
    // Gathered again when the root or any tree changed.
    std::vector<const cModelAnimChannel*> m_sampledChannels;
    cModelAnimNode* m_pSampledRoot = nullptr;
    uint64_t m_nSampledEdits = 0;
};
