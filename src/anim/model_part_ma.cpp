// cModelPartMA: registration, channels and mixed control, the part record, gathering bones and
// instancing.
#include "quorblet/model_part_ma.h"

#include "quorblet/bone.h"
#include "quorblet/mixed_anim_control.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_file.h"

#include <cstdlib>
#include <cstring>

// Extends a part with a set of animation channels and a mixed control that drives its bones. The
// channel count comes first, from a parameter, the part record or the part being cloned; channels
// are created from it, and BindBones then connects them and the control to the gathered bones. The
// count follows the base part's data in the record. The part destroys the channels and the control
// it created.
QB_REGISTER_MODEL_CLASS(cModelPartMA, "ModelPartMA", &MODEL_REPLICATOR(cModelPart), 32, 8);

namespace
{
// The channel count: 4 bytes, little-endian in files of either byte order.
constexpr unsigned kPartMAChannelCountBytes = 4;

const char* PartMAName(const cModelPart& part)
{
    return part.GetName() ? part.GetName() : "";
}
} // namespace

cModelPartMA::~cModelPartMA()
{
    DestroyAnimChannels();
    DestroyMixedAnimCtrl();
}

// Sets the number alone; CreateAnimChannels makes the channels. A refused count leaves the old one
// in place.
int cModelPartMA::SetChannelsNumber(int count)
{
    if (count < 0 || count > MAX_CHANNELS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Part '%s': %d channels, at most %d\n", PartMAName(*this),
                                count, MAX_CHANNELS);
        return 0;
    }
    m_nChannels = count;
    return 1;
}

void cModelPartMA::CreateAnimChannels()
{
    // Old channels go first, so with a count of zero the part is left with none.
    DestroyAnimChannels();
    if (m_nChannels <= 0)
    {
        cDebugSystem::SendToLog(0, "No channel to create \n");
        return;
    }
    const auto bytes = static_cast<int>(static_cast<size_t>(m_nChannels) * sizeof(cModelAnimChannel*));
    m_pChannels = static_cast<cModelAnimChannel**>(cDebugSystem::SafeMalloc(bytes));
    for (int i = 0; i < m_nChannels; ++i)
    {
        cModelAnimChannel* channel =
            CreateModelFromReplicator<cModelAnimChannel>(cModelReplicator::Find("AnimChannel"));
        // A channel that could not be created leaves a null slot, so code that walks the channels
        // has to test for null.
        m_pChannels[i] = channel;
        if (!channel) continue;
        channel->SetChannelID(i);
        channel->SetPart(this);
    }
}

void cModelPartMA::DestroyAnimChannels()
{
    if (!m_pChannels) return;
    // Links resolve through this array: every channel lets go of the others before any goes.
    for (int i = 0; i < m_nChannels; ++i)
        if (m_pChannels[i]) m_pChannels[i]->DetachLinks();
    for (int i = 0; i < m_nChannels; ++i)
    {
        cModelAnimChannel* channel = m_pChannels[i];
        // The slot is cleared before the channel goes, so a lookup during its destruction does not
        // find it.
        m_pChannels[i] = nullptr;
        if (channel) channel->Destroy();
    }
    cDebugSystem::SafeFree(m_pChannels);
    m_pChannels = nullptr;
    // The bits stood for channels that are now gone.
    m_nPlayingMask = 0;
}

void cModelPartMA::CreateMixedAnimCtrl()
{
    DestroyMixedAnimCtrl();
    m_pMixedControl =
        CreateModelFromReplicator<cMixedAnimControl>(cModelReplicator::Find("MixedAnimControl"));
    // The control can be missing if its creation fails; BindBones then leaves the bones' controls
    // as they are.
    if (m_pMixedControl) m_pMixedControl->SetPart(this);
}

void cModelPartMA::DestroyMixedAnimCtrl()
{
    if (m_pMixedControl) m_pMixedControl->Destroy();
    m_pMixedControl = nullptr;
}

cModelAnimChannel* cModelPartMA::GetAnimChannel(int index) const
{
    // Null covers a missing array, an index out of range and an empty slot alike, so callers need
    // one test.
    return m_pChannels && index >= 0 && index < m_nChannels ? m_pChannels[index] : nullptr;
}

int cModelPartMA::GetChannelIdx(const cModelAnimChannel* channel) const
{
    for (int i = 0; channel && m_pChannels && i < m_nChannels; ++i)
        if (m_pChannels[i] == channel) return i;
    return -1;
}

void cModelPartMA::SetParam(const char* key, const char* value)
{
    if (key && std::strcmp(key, "channels") == 0)
        SetChannelsNumber(value ? std::atoi(value) : 0);
    else
        cModelPart::SetParam(key, value);
}

int cModelPartMA::Load(cModelFileLoad* file)
{
    if (!cModelPart::Load(file)) return 0;
    uint8_t bytes[kPartMAChannelCountBytes] = {};
    const bool read = file->GetRemaining() >= kPartMAChannelCountBytes &&
                      file->ReadMem(bytes, kPartMAChannelCountBytes) == kPartMAChannelCountBytes;
    // Built byte by byte, so the host's byte order does not matter: 3, 0, 0, 0 gives 3, while four
    // bytes of 255 give -1, which SetChannelsNumber refuses.
    const auto count =
        static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    if (!read || !SetChannelsNumber(count))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Damaged channel count of part '%s'\n", PartMAName(*this));
        // The base part has already read its clips, so a failure here has to release them.
        ReleaseAnims();
        return 0;
    }
    CreateAnimChannels();
    CreateMixedAnimCtrl();
    return 1;
}

void cModelPartMA::Save(cModelFileSave* file) const
{
    cModelPart::Save(file);
    const auto count = static_cast<uint32_t>(m_nChannels);
    // The lowest byte goes first, as Load puts them together.
    const uint8_t bytes[kPartMAChannelCountBytes] = {
        static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count >> 16),
        static_cast<uint8_t>(count >> 24)};
    file->WriteMem(bytes, kPartMAChannelCountBytes);
}

void cModelPartMA::BindBones()
{
    // Cleared before refilling, or a second gathering would add to the entries of the first.
    for (int c = 0; c < m_nChannels; ++c)
        if (cModelAnimChannel* channel = GetAnimChannel(c)) channel->ClearBoneBlendParams();
    if (!m_pMixedControl) return;
    for (int i = 0; i < m_nBones; ++i)
    {
        m_pBones[i]->SetAnimControl(m_pMixedControl);
        // Entries are added in m_pBones order, the same for each channel.
        for (int c = 0; c < m_nChannels; ++c)
            if (cModelAnimChannel* channel = GetAnimChannel(c)) channel->AddBoneBlendParam(m_pBones[i]);
    }
}

void cModelPartMA::FastGatherBones(cModelDef* definition, int partIndex)
{
    // The base call fills m_pBones, which BindBones walks.
    cModelPart::FastGatherBones(definition, partIndex);
    BindBones();
}

cModelPart* cModelPartMA::Clone(cModel* model) const
{
    cModelPart* clone = cModelPart::Clone(model);
    QB_ASSERT(!clone || clone->IsKindOf(MODEL_REPLICATOR(cModelPartMA)));
    // The cast below needs this class, so a clone of another kind is handed back as it is.
    if (!clone || !clone->IsKindOf(MODEL_REPLICATOR(cModelPartMA))) return clone;
    auto* part = static_cast<cModelPartMA*>(clone);
    // The count has to be copied before the channels are made from it, and BindBones comes last
    // because it needs both the channels and the control.
    part->m_nChannels = m_nChannels;
    part->CreateAnimChannels();
    part->CreateMixedAnimCtrl();
    part->BindBones();
    return part;
}
