// cAnimControlRepl: a control of up to four key-frame channels.
#include "quorblet/anim_control_repl.h"

#include "anim_channel_record.h"
#include "anim_key_sampling.h"

#include "quorblet/anim_channel.h"
#include "quorblet/bone.h"
#include "quorblet/data_item.h"
#include "quorblet/model_file.h"

// Samples position, rotation, scale and visibility from up to four channels, which the control
// owns. Replace is where slots change, and it keeps two bit masks in step with them: m_nSlots for
// the filled slots and m_nCallSlots for those whose channel needs a virtual call. Transform picks
// its path by the second mask and returns the first to say what was written. Load, Save and Create
// use the same slot numbers, as do the tables below.
QB_REGISTER_MODEL_CLASS(cAnimControlRepl, "AnimControlRepl", &MODEL_REPLICATOR(cAnimControl), 256, 8);

namespace
{
constexpr const char* CHANNEL_NAMES[] = {"position", "rotation", "scale", "visibility"};
constexpr const char* CHANNEL_ITEMS[] = {"anim_channel_pos", "anim_channel_rot", "anim_channel_scale",
                                         "anim_channel_vis"};
// The values each channel slot reads: position, rotation, scale, visibility.
constexpr int SLOT_KINDS[] = {ANIM_VALUE_VECT3, ANIM_VALUE_QUAT, ANIM_VALUE_VECT3, ANIM_VALUE_BYTE};
// A stored 128 shows the bone, 127 hides it.
constexpr uint8_t VISIBLE_ABOVE = 127;

// The channel is a time channel of the kind its slot mostly holds, which the control samples
// inline; channels of other kinds answer through their virtual GetValue.
bool IsCommonSlotKind(int index, const cAnimChannelBase* channel)
{
    static constexpr const cModelReplicator* COMMON[] = {
        &MODEL_REPLICATOR(cAnimKeyTimeChannel<tSimplePosKey>),
        &MODEL_REPLICATOR(cAnimKeyTimeChannel<tSimpleRotKey>),
        &MODEL_REPLICATOR(cAnimKeyTimeChannel<tSimplePosKey>),
        &MODEL_REPLICATOR(cAnimKeyTimeChannel<tAnimVisKey>)};
    // Compares the exact class rather than using IsKindOf, because SampleSlot casts to that class
    // without a further check. A channel of a derived class goes through GetValue.
    return channel->GetReplicator() == COMMON[index];
}

// The slot's channel's value at the phase into out; without CALLS, the channel is of the common
// kind.
template <class Key, bool CALLS>
[[gnu::always_inline]] inline void SampleSlot(const cAnimChannelBase* channel, bool call, float phase,
                                              typename Key::tValue& out)
{
    // With CALLS false the test vanishes at compile time, leaving inline sampling alone.
    if (CALLS && call)
        channel->GetValue(phase, &out);
    else
        key_sampling::SampleChannel(*static_cast<const cAnimKeyTimeChannel<Key>*>(channel), phase, out);
}

uint8_t WithBit(uint8_t bits, int index, bool set)
{
    // Setting index 1 in 0101 gives 0111; clearing index 2 in 0101 gives 0001.
    const auto bit = static_cast<uint8_t>(1u << index);
    return static_cast<uint8_t>(set ? bits | bit : bits & ~bit);
}
} // namespace

cAnimControlRepl::~cAnimControlRepl()
{
    for (int i = 0; i < CHANNELS; ++i)
        Replace(i, nullptr);
}

void cAnimControlRepl::Replace(int index, cAnimChannelBase* channel)
{
    // Passing the channel already in the slot keeps it alive and just refreshes the bits.
    if (m_pChannels[index] && m_pChannels[index] != channel) m_pChannels[index]->Destroy();
    m_pChannels[index] = channel;
    m_nSlots = WithBit(m_nSlots, index, channel != nullptr);
    // The null check must come first, since IsCommonSlotKind reads the channel. A rotation channel
    // of another kind sets bit 1, value 2, in both masks.
    m_nCallSlots = WithBit(m_nCallSlots, index, channel && !IsCommonSlotKind(index, channel));
}

int cAnimControlRepl::Load(cModelFileLoad* file)
{
    uint16_t mask = 0;
    if (file->Read(&mask, 1) != 1) return 0;
    for (int i = 0; i < CHANNELS; ++i)
    {
        // A mask of 5 means that a position and a scale channel follow, in that order. Bits above
        // the fourth are ignored.
        if (!(mask & (1u << i))) continue;
        // The kind matters because GetValue writes through an untyped pointer: the channel's
        // values must match the output that its slot fills.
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
    // Load needs the mask to know which slots the channel records after it belong to.
    file->Write(mask);
    for (const cAnimChannelBase* channel : m_pChannels)
        if (channel) channel->Save(file);
}

// Visibility first, then each output once it is known: fewer values live at once.
template <bool CALLS>
[[gnu::always_inline]] inline uint16_t cAnimControlRepl::SampleChannels(float phase, tVect3& position,
                                                                        tQuat& rotation, tVect3& scale,
                                                                        cBone* bone) const
{
    const unsigned calls = m_nCallSlots;
    bool visible = true;
    if (m_pChannels[3])
    {
        // Without a visibility channel the bone is set visible, so a flag left by an earlier clip
        // does not persist.
        uint8_t value = 255;
        SampleSlot<tAnimVisKey, CALLS>(m_pChannels[3], calls & 8, phase, value);
        visible = value > VISIBLE_ABOVE;
    }
    if (bone) bone->SetFlag(BONE_VISIBLE, visible);
    // An output whose channel is missing keeps the caller's value; the returned mask tells the
    // caller which ones were written.
    if (m_pChannels[0]) SampleSlot<tSimplePosKey, CALLS>(m_pChannels[0], calls & 1, phase, position);
    if (m_pChannels[1]) SampleSlot<tSimpleRotKey, CALLS>(m_pChannels[1], calls & 2, phase, rotation);
    if (m_pChannels[2]) SampleSlot<tSimplePosKey, CALLS>(m_pChannels[2], calls & 4, phase, scale);
    static_assert(ANIM_WROTE_POSITION == 1 && ANIM_WROTE_ROTATION == 2 && ANIM_WROTE_SCALE == 4 &&
                  ANIM_DECIDED_VISIBILITY == 8);
    // The slot bits can serve as the result because the assertion ties each flag to its slot
    // number.
    return m_nSlots;
}

uint16_t cAnimControlRepl::Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale,
                                     cBone* bone, int)
{
    // One channel of an uncommon kind sends the whole control to the slower path, where the common
    // ones are still sampled inline.
    if (m_nCallSlots) return SampleChannelsWithCalls(phase, position, rotation, scale, bone);
    return SampleChannels<false>(phase, position, rotation, scale, bone);
}

[[gnu::noinline]] uint16_t cAnimControlRepl::SampleChannelsWithCalls(float phase, tVect3& position,
                                                                     tQuat& rotation, tVect3& scale,
                                                                     cBone* bone) const
{
    return SampleChannels<true>(phase, position, rotation, scale, bone);
}

void cAnimControlRepl::GetPosAndRot(float phase, tVect3& position, tQuat& rotation)
{
    // Samples without a bone, so no visibility flag changes. Outputs without a channel stay as
    // passed in, which cModelAnimBone::MakeAdditive uses for its neutral defaults.
    if (m_pChannels[0]) m_pChannels[0]->GetValue(phase, &position);
    if (m_pChannels[1]) m_pChannels[1]->GetValue(phase, &rotation);
}

void cAnimControlRepl::MakeAdditive(const tVect3& position, const tQuat& rotation)
{
    // Scale and visibility keep their absolute values.
    if (m_pChannels[0]) m_pChannels[0]->GetOffsetFromRefKey(position);
    if (m_pChannels[1]) m_pChannels[1]->GetOffsetFromRefKey(rotation);
}

void cAnimControlRepl::ConvertBEndian()
{
    for (cAnimChannelBase* channel : m_pChannels)
        if (channel) channel->ConvertBEndian();
}

const char* cAnimControlRepl::FindNonFiniteChannel(bool swapped) const
{
    // FindNonFiniteKey gives a negative result when every key is finite. The first bad slot
    // decides the name, which LoadControl puts in its log message.
    for (int i = 0; i < CHANNELS; ++i)
        if (m_pChannels[i] && m_pChannels[i]->FindNonFiniteKey(swapped) >= 0) return CHANNEL_NAMES[i];
    return nullptr;
}

int cAnimControlRepl::Create(cDataItemNode* node, unsigned flags, cBoneSkeleton*)
{
    for (int i = 0; i < CHANNELS; ++i)
    {
        // Flags choose the slots to build by the same bits as the file mask: 3 asks for position
        // and rotation.
        if (!(flags & (1u << i))) continue;
        cDataItem* item = node->Get(CHANNEL_ITEMS[i]);
        // A requested channel that the node lacks is skipped, while an item of the wrong type
        // makes the whole call fail.
        if (!item) continue;
        if (item->GetType() != cDataItem::NODE) return 0;
        cAnimChannelBase* channel = CreateAnimChannel(static_cast<cDataItemNode*>(item), SLOT_KINDS[i]);
        if (!channel) return 0;
        Replace(i, channel);
    }
    return 1;
}
