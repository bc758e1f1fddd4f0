// cAnimControlRepl: a control of up to four key-frame channels.
#include "quorblet/anim_control_repl.h"

#include "anim_channel_record.h"

#include "quorblet/anim_channel.h"
#include "quorblet/bone.h"
#include "quorblet/data_item.h"
#include "quorblet/model_file.h"

QB_REGISTER_MODEL_CLASS(cAnimControlRepl, "AnimControlRepl", &MODEL_REPLICATOR(cAnimControl), 256, 8);

namespace
{
constexpr const char* CHANNEL_ITEMS[] = {"anim_channel_pos", "anim_channel_rot", "anim_channel_scale",
                                         "anim_channel_vis"};
// The values each channel slot reads: position, rotation, scale, visibility.
constexpr int SLOT_KINDS[] = {ANIM_VALUE_VECT3, ANIM_VALUE_QUAT, ANIM_VALUE_VECT3, ANIM_VALUE_BYTE};
constexpr uint8_t VISIBLE_ABOVE = 127;
} // namespace

cAnimControlRepl::~cAnimControlRepl()
{
    for (int i = 0; i < CHANNELS; ++i)
        Replace(i, nullptr);
}

void cAnimControlRepl::Replace(int index, cAnimChannelBase* channel)
{
    if (m_pChannels[index] && m_pChannels[index] != channel) m_pChannels[index]->Destroy();
    m_pChannels[index] = channel;
}

int cAnimControlRepl::Load(cModelFileLoad* file)
{
    uint16_t mask = 0;
    if (file->Read(&mask, 1) != 1) return 0;
    for (int i = 0; i < CHANNELS; ++i)
    {
        if (!(mask & (1u << i))) continue;
        cAnimChannelBase* channel = LoadAnimChannel(file, SLOT_KINDS[i]);
        if (!channel) return 0;
        Replace(i, channel);
    }
    return 1;
}

void cAnimControlRepl::Save(cModelFileSave* file) const
{
    cAnimControl::Save(file);
    uint16_t mask = 0;
    for (int i = 0; i < CHANNELS; ++i)
        if (m_pChannels[i]) mask = static_cast<uint16_t>(mask | (1u << i));
    file->Write(mask);
    for (const cAnimChannelBase* channel : m_pChannels)
        if (channel) channel->Save(file);
}

uint16_t cAnimControlRepl::Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale,
                                     cBone* bone, int)
{
    uint16_t mask = 0;
    if (m_pChannels[0]) m_pChannels[0]->GetValue(phase, &position), mask |= ANIM_WROTE_POSITION;
    if (m_pChannels[1]) m_pChannels[1]->GetValue(phase, &rotation), mask |= ANIM_WROTE_ROTATION;
    if (m_pChannels[2]) m_pChannels[2]->GetValue(phase, &scale), mask |= ANIM_WROTE_SCALE;
    bool visible = true;
    if (m_pChannels[3])
    {
        uint8_t value = 255;
        m_pChannels[3]->GetValue(phase, &value);
        visible = value > VISIBLE_ABOVE;
        mask |= ANIM_DECIDED_VISIBILITY;
    }
    if (bone) bone->SetFlag(BONE_VISIBLE, visible);
    return mask;
}

void cAnimControlRepl::GetPosAndRot(float phase, tVect3& position, tQuat& rotation)
{
    if (m_pChannels[0]) m_pChannels[0]->GetValue(phase, &position);
    if (m_pChannels[1]) m_pChannels[1]->GetValue(phase, &rotation);
}

void cAnimControlRepl::MakeAdditive(const tVect3& position, const tQuat& rotation)
{
    if (m_pChannels[0]) m_pChannels[0]->GetOffsetFromRefKey(position);
    if (m_pChannels[1]) m_pChannels[1]->GetOffsetFromRefKey(rotation);
}

void cAnimControlRepl::ConvertBEndian()
{
    for (cAnimChannelBase* channel : m_pChannels)
        if (channel) channel->ConvertBEndian();
}

int cAnimControlRepl::Create(cDataItemNode* node, unsigned flags, cBoneSkeleton*)
{
    for (int i = 0; i < CHANNELS; ++i)
    {
        if (!(flags & (1u << i))) continue;
        cDataItem* item = node->Get(CHANNEL_ITEMS[i]);
        if (!item) continue;
        if (item->GetType() != cDataItem::NODE) return 0;
        cAnimChannelBase* channel = CreateAnimChannel(static_cast<cDataItemNode*>(item), SLOT_KINDS[i]);
        if (!channel) return 0;
        Replace(i, channel);
    }
    return 1;
}
