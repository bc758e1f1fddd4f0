// cAnimControlLimb: the control of a limb target, with the channel that names the space its keys
// are given in.
#include "quorblet/anim_control_repl.h"

#include "anim_channel_record.h"
#include "limb_target_space.h"

#include "quorblet/anim_channel.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/model_file.h"

// Adds to the four key-frame channels a byte channel that tells, for each phase, in which space
// the limb target's keys are given. Transform reads that space first, rebases the bone if it has
// changed, samples the inherited channels and, for ANIM_SPACE, converts the result. Create derives
// the space channel from a list of bone names by turning it into visibility keys. The control owns
// the channel and destroys it when replaced.
QB_REGISTER_MODEL_CLASS(cAnimControlLimb, "AnimControlLimb", &MODEL_REPLICATOR(cAnimControlRepl), 32, 8);

cAnimLimbSpace* cAnimControlLimb::s_pLimbSpace = nullptr;

namespace
{
constexpr float BONE_INDEX_SCALE = 0.003921569f; // a visibility key stores value x 255

// The bone's index as a visibility value: 1 (255) for an empty or unknown name.
float SpaceValue(const cBoneSkeleton* skeleton, const char* name)
{
    // Bone 12 becomes 12 x 0.003921569 = 0.047, which the key's factor of 255 turns back into 12.
    // An unnamed space takes 255, which leaves 0 to 254 for bones.
    const int index = skeleton && name && *name ? skeleton->GetBoneIndex(name) : -1;
    return index >= 0 ? static_cast<float>(index) * BONE_INDEX_SCALE : 1.0f;
}

// Puts the item into the node in place of one of the same name.
void ReplaceItem(cDataItemNode* node, cDataItem* item)
{
    if (const cDataItem* old = node->Get(item->GetName())) node->Delete(node->Find(old));
    node->Add(item);
}
} // namespace

cAnimControlLimb::~cAnimControlLimb()
{
    SetParentSpaceChannel(nullptr);
}

void cAnimControlLimb::SetParentSpaceChannel(cAnimChannelBase* channel)
{
    if (m_pParentSpace && m_pParentSpace != channel) m_pParentSpace->Destroy();
    m_pParentSpace = channel;
}

int cAnimControlLimb::Load(cModelFileLoad* file)
{
    if (!cAnimControlRepl::Load(file)) return 0;
    // The space channel follows the inherited channels in the record, and unlike them it has no
    // mask bit: a record without it fails to load.
    cAnimChannelBase* channel = LoadAnimChannel(file, ANIM_VALUE_BYTE);
    if (!channel) return 0;
    SetParentSpaceChannel(channel);
    return 1;
}

void cAnimControlLimb::Save(cModelFileSave* file) const
{
    cAnimControlRepl::Save(file);
    if (m_pParentSpace) m_pParentSpace->Save(file);
}

int cAnimControlLimb::SpaceAt(float phase) const
{
    // Without a channel, the keys count as given in ANIM_SPACE.
    uint8_t space = ANIM_SPACE;
    if (m_pParentSpace) m_pParentSpace->GetValue(phase, &space);
    return space;
}

int cAnimControlLimb::GetParentSpace()
{
    return SpaceAt(0.0f);
}

uint16_t cAnimControlLimb::Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale,
                                     cBone* bone, int channel)
{
    // An object set in s_pLimbSpace takes the place of the default one.
    cAnimLimbSpace& limbSpace = s_pLimbSpace ? *s_pLimbSpace : LimbTargetSpace();
    const int space = SpaceAt(phase);
    // Rebasing comes before sampling and only when the space differs from the bone's current one,
    // so a steady space costs just the comparison.
    if (bone && space != limbSpace.GetParentSpace(bone)) limbSpace.Rebase(bone, space);
    const uint16_t mask = cAnimControlRepl::Transform(phase, position, rotation, scale, bone, 0);
    if (space != ANIM_SPACE || !bone) return mask;
    // The mask guards values that no channel wrote: those are still the caller's and must not be
    // converted.
    if (mask & ANIM_WROTE_POSITION) position = position * limbSpace.GetInvAnimTM(bone, channel);
    if (mask & ANIM_WROTE_ROTATION) rotation = limbSpace.GetInvAnimRot(bone, channel) * rotation;
    return mask;
}

void cAnimControlLimb::ConvertBEndian()
{
    cAnimControlRepl::ConvertBEndian();
    if (m_pParentSpace) m_pParentSpace->ConvertBEndian();
}

int cAnimControlLimb::Create(cDataItemNode* node, unsigned flags, cBoneSkeleton* skeleton)
{
    if (!cAnimControlRepl::Create(node, flags, skeleton)) return 0;
    cDataItem* bind = node->Get("anim_channel_bind");
    if (!bind || bind->GetType() != cDataItem::NODE) return 0;
    auto* bindNode = static_cast<cDataItemNode*>(bind);
    const cDataItem* names = bindNode->Get("anim_channel_node_list");
    if (!names) return 0;
    // The bind node is rewritten before CreateAnimChannel reads it: the class becomes a visibility
    // channel and key_data1 holds one value per name, in list order.
    auto* className = new cDataItemString("anim_channel_class");
    className->Set("AnimKeyTimeChannel<tAnimVisKey>", 0);
    ReplaceItem(bindNode, className);
    auto* spaces = new cDataItemFloat("key_data1");
    for (int i = 0; i < names->GetItemCount(); ++i)
        spaces->Set(SpaceValue(skeleton, DataItemText(names, 0, i)), i);
    ReplaceItem(bindNode, spaces);
    // With no flags, the data node is still rewritten, but no channel is built.
    if (!flags) return 1;
    cAnimChannelBase* channel = CreateAnimChannel(bindNode, ANIM_VALUE_BYTE);
    if (!channel) return 0;
    SetParentSpaceChannel(channel);
    return 1;
}
