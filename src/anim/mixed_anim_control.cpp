// cMixedAnimControl: the node table behind script handles, building the tree and evaluating it.
#include "quorblet/mixed_anim_control.h"

#include "quorblet/bone.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_anim_node.h"
#include "quorblet/model_part_ma.h"

#include "model_anim_node_math.h"

// Evaluates a tree of animation nodes for a bone, with callers building the tree through integer
// handles. The Create calls put nodes in a slot table, AddToNode links them and SetRootNode picks
// where Transform starts. The table owns the nodes, while the root and the parent and child links
// are plain pointers, so DestroySlot clears those before a node goes. A slot's generation changes
// on each destroy, which makes old handles fail to resolve.
QB_REGISTER_MODEL_CLASS(cMixedAnimControl, "MixedAnimControl", &MODEL_REPLICATOR(cAnimControl), 32, 8);

namespace
{
constexpr uint32_t kMixedHandleSlotBits = 16;
constexpr uint32_t kMixedHandleSlotMask = 0xFFFF;

template <class NODE> cModelAnimNode* NewMixedNode()
{
    return CreateModelFromReplicator<cModelAnimNode>(&MODEL_REPLICATOR(NODE));
}
} // namespace

cMixedAnimControl::~cMixedAnimControl()
{
    DestroyAllNodes();
}

uint16_t cMixedAnimControl::Transform(float, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                                      int)
{
    if (!m_pRoot) return 0;
    // Without a leaf to sample, the walk writes nothing; its additive nodes would only normalise
    // the rotation, which changes nothing when it is normalised already.
    if (!LeavesKey(bone) && AnimNodeIsNormalised(rotation)) return 0;
    return m_pRoot->Transform(position, rotation, scale, m_vCharacterVelocity, bone);
}

// Needs a root, which Transform has checked.
bool cMixedAnimControl::LeavesKey(const cBone* bone)
{
    if (!bone) return false;
    // The channel list is rebuilt only when the root or the edit counter differs. The counter
    // belongs to the node class, so an edit in another tree also forces a rebuild. A change to
    // which leaves are sampled must move the counter, or this list goes stale.
    if (m_pSampledRoot != m_pRoot || m_nSampledEdits != cModelAnimNode::s_nTreeEdits)
    {
        m_sampledChannels.clear();
        GatherSampledChannels(*m_pRoot);
        m_pSampledRoot = m_pRoot;
        m_nSampledEdits = cModelAnimNode::s_nTreeEdits;
    }
    const unsigned index = bone->GetIndexInPart();
    for (const cModelAnimChannel* channel : m_sampledChannels)
        if (channel->GetControl(index)) return true;
    return false;
}

void cMixedAnimControl::GatherSampledChannels(const cModelAnimNode& node)
{
    // A silent node cuts off its whole subtree, so leaves below it are not collected even if they
    // are active themselves.
    if (node.IsSilent()) return;
    if (node.m_eKind == cModelAnimNode::NODE_LEAF)
    {
        if (node.m_pChannel) m_sampledChannels.push_back(node.m_pChannel);
        return;
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (const cModelAnimNode* child = node.GetChild(i)) GatherSampledChannels(*child);
}

// Takes ownership of the node and puts it in the first free slot. When the table is full the node
// is destroyed, so the caller must not use it after a 0.
cMixedAnimControl::tNodeHandle cMixedAnimControl::AddNode(cModelAnimNode* node)
{
    if (!node) return 0;
    int slot = 0;
    while (slot < m_nodes.Count() && m_nodes[slot].node)
        ++slot;
    if (slot >= MAX_NODES)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Blend tree is full: %d nodes\n", MAX_NODES);
        node->Destroy();
        return 0;
    }
    if (slot == m_nodes.Count()) m_nodes.Add(tNodeSlot{});
    m_nodes[slot].node = node;
    ++m_nLive;
    // Slot 4 at generation 3 gives 0x00030005. Storing slot + 1 keeps the low half from being
    // zero, so 0 can mean no node.
    return (static_cast<uint32_t>(m_nodes[slot].generation) << kMixedHandleSlotBits) |
           static_cast<uint32_t>(slot + 1);
}

// For 0x00030005 the low half gives slot 4 and the high half must equal its generation, 3. Once
// that node is destroyed the generation is 4, and the handle yields null even if the slot is in
// use again.
cModelAnimNode* cMixedAnimControl::GetNode(tNodeHandle handle) const
{
    const int slot = static_cast<int>(handle & kMixedHandleSlotMask) - 1;
    if (slot < 0 || slot >= m_nodes.Count()) return nullptr;
    const tNodeSlot& entry = m_nodes[slot];
    return entry.node && entry.generation == (handle >> kMixedHandleSlotBits) ? entry.node : nullptr;
}

// Handle 0 gives null quietly; any other handle that finds no node is logged with the operation's
// name.
cModelAnimNode* cMixedAnimControl::UseNode(tNodeHandle handle, const char* operation) const
{
    cModelAnimNode* node = GetNode(handle);
    if (!node && handle)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "%s: no blend node 0x%08X\n", operation,
                                static_cast<unsigned>(handle));
    return node;
}

cMixedAnimControl::tNodeHandle cMixedAnimControl::CreateNode(int channel)
{
    cModelAnimNode* node = NewMixedNode<cModelAnimNode>();
    // Without a part the leaf gets no channel but still has a valid handle; GatherSampledChannels
    // skips it.
    if (node) node->SetAnimChannel(m_pPart ? m_pPart->GetAnimChannel(channel) : nullptr);
    return AddNode(node);
}

cMixedAnimControl::tNodeHandle cMixedAnimControl::CreateBlendNode()
{
    return AddNode(NewMixedNode<cModelAnimNodeBlend>());
}

cMixedAnimControl::tNodeHandle cMixedAnimControl::CreateAdditiveNode()
{
    return AddNode(NewMixedNode<cModelAnimNodeAdd>());
}

void cMixedAnimControl::SetRootNode(tNodeHandle handle)
{
    if (cModelAnimNode* node = UseNode(handle, "SetRootNode")) m_pRoot = node;
}

int cMixedAnimControl::AddToNode(tNodeHandle parent, tNodeHandle child)
{
    cModelAnimNode* parentNode = UseNode(parent, "AddToNode");
    cModelAnimNode* childNode = UseNode(child, "AddToNode");
    return parentNode && childNode ? parentNode->AddChild(childNode) : 0;
}

void cMixedAnimControl::SetNodeWeightPercentage(tNodeHandle handle, int percentage)
{
    if (cModelAnimNode* node = UseNode(handle, "SetNodeWeightPercentage"))
        node->SetWeightPercentage(percentage);
}

void cMixedAnimControl::EnableNode(tNodeHandle handle)
{
    if (cModelAnimNode* node = UseNode(handle, "EnableNode")) node->Enable();
}

void cMixedAnimControl::DisableNode(tNodeHandle handle)
{
    if (cModelAnimNode* node = UseNode(handle, "DisableNode")) node->Disable();
}

// The slot must hold a node. Its children are not destroyed with it: they keep their slots and
// handles.
void cMixedAnimControl::DestroySlot(int slot)
{
    cModelAnimNode* node = m_nodes[slot].node;
    // Nothing may evaluate the node once it is gone.
    if (m_pRoot == node) m_pRoot = nullptr;
    // Every other live node is asked to drop it, so no child list is left pointing at freed
    // memory.
    for (int i = 0; i < m_nodes.Count(); ++i)
        if (m_nodes[i].node && i != slot) m_nodes[i].node->RemoveChild(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (node->GetChild(i)->GetParent() == node) node->GetChild(i)->SetParent(nullptr);
    node->Destroy();
    m_nodes[slot].node = nullptr;
    // Generation 0 would let a handle of this slot equal a made-up one with no generation.
    if (++m_nodes[slot].generation == 0) m_nodes[slot].generation = 1;
    --m_nLive;
}

void cMixedAnimControl::DestroyNode(tNodeHandle handle)
{
    if (!UseNode(handle, "DestroyNode")) return;
    DestroySlot(static_cast<int>(handle & kMixedHandleSlotMask) - 1);
}

void cMixedAnimControl::DestroyAllNodes()
{
    // The slots stay in the table with their new generations, so handles from before still fail
    // after slots are refilled.
    for (int i = 0; i < m_nodes.Count(); ++i)
        if (m_nodes[i].node) DestroySlot(i);
}

void cMixedAnimControl::ShowDebugInfo()
{
    if (m_pRoot) m_pRoot->ShowDebugInfo();
}
