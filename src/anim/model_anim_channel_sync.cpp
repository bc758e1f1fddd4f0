// cModelAnimChannel: following another channel, forwarding clips to followers, and the links by
// which channels name each other.
#include "quorblet/model_anim_channel.h"

#include "quorblet/anim_clip.h"
#include "quorblet/model_part_ma.h"
#include "quorblet/model_part_machine.h"

#include <cstdio>

namespace
{
// Keeps channels in step by linking followers to a leader. A leader holds the head of a singly
// linked list, and each follower holds its next sibling and its leader, so joining and leaving
// must update all three links together. SetSyncWith checks a request, relinks the channel and
// starts the leader's current clip on it. Later clip changes arrive through ForwardAnim, which
// looks each clip up by name in the follower's part.
const char* ChannelPartName(const cModelPartMA* part)
{
    return part && part->GetName() ? part->GetName() : "";
}

// "part/clip" when the asked part belongs to another model and does not want plain names.
const char* ChannelForwardedName(const cModelPartMA& leader, const cModelPartMA& asked, const char* clip,
                                 char (&buffer)[256])
{
    // For a leader part "torso" and clip "run", a part of another model is asked for "torso/run".
    // The result may point into the caller's buffer, so it must not outlive it.
    if (asked.GetModel() == leader.GetModel() || asked.IsFlagSet(PART_FLAG_PLAIN)) return clip;
    std::snprintf(buffer, sizeof buffer, "%s/%s", ChannelPartName(&leader), clip ? clip : "");
    return buffer;
}
} // namespace

// Stores the part and the channel's index there, not the channel's address. A null channel, or one
// without a part, gives index -1.
cModelAnimChannelLink& cModelAnimChannelLink::operator=(const cModelAnimChannel* channel)
{
    m_pPart = channel ? channel->GetPart() : nullptr;
    m_nIndex = m_pPart ? m_pPart->GetChannelIdx(channel) : -1;
    return *this;
}

cModelAnimChannel* cModelAnimChannelLink::Resolve() const
{
    return IsValid() ? m_pPart->GetAnimChannel(m_nIndex) : nullptr;
}

int cModelAnimChannelLink::GameSave(cByteStream&)
{
    cDebugSystem::AssertHelper("This should be implemented", __FILE__, __LINE__);
    return 1;
}

int cModelAnimChannelLink::GameLoad(cByteStream&)
{
    cDebugSystem::AssertHelper("This should be implemented", __FILE__, __LINE__);
    return 1;
}

// Expects m_pClip to be set, as SetAnim ensures before calling. The leader's settled blend time is
// passed, not -1, so followers are asked for the same fade length.
void cModelAnimChannel::ForwardAnim(float start) const
{
    const char* clipName = m_pClip->GetName();
    for (cModelAnimChannel* follower = GetSyncChannel(); follower; follower = follower->GetNextSyncChannel())
    {
        cModelPartMA* part = follower->GetPart();
        char buffer[256];
        const char* name = ChannelForwardedName(*m_pPart, *part, clipName, buffer);
        const int id = follower->GetChannelID();
        if (part->SetAnim(part->GetAnimIndex(name), start, m_fBlendTime, id)) continue;
        // The follower may hold the clip under its plain name only, so that is tried before giving
        // up.
        if (part->SetAnim(part->GetAnimIndex(clipName), start, m_fBlendTime, id)) continue;
        QB_FATAL(MESHMAN_CHANNEL, "Could not forward animation %s from %s to %s on channel %d\n",
                 clipName ? clipName : "", ChannelPartName(m_pPart), ChannelPartName(part), id);
    }
}

// Walks up the leaders. If B follows A and C follows B, C reaches A, so SetSyncWith refuses to
// make A follow C.
int cModelAnimChannel::FollowsOrIs(const cModelAnimChannel* channel) const
{
    // Loops are refused when links are made, so the chain of leaders ends.
    for (const cModelAnimChannel* leader = this; leader; leader = leader->GetSyncFromChannel())
        if (leader == channel) return 1;
    return 0;
}

void cModelAnimChannel::LeaveLeader()
{
    cModelAnimChannel* leader = GetSyncFromChannel();
    // The head of the list is replaced directly; a later follower needs its predecessor found,
    // since the list has no backward links. Both cases read m_nextLink, so it is cleared only
    // afterwards.
    if (leader && leader->m_syncLink == this)
        leader->m_syncLink = m_nextLink;
    else if (leader)
    {
        cModelAnimChannel* before = leader->GetSyncChannel();
        while (before && before->m_nextLink != this)
            before = before->GetNextSyncChannel();
        if (before) before->m_nextLink = m_nextLink;
    }
    m_nextLink.Unlink();
    m_syncFromLink.Unlink();
}

void cModelAnimChannel::DetachLinks()
{
    if (IsSyncChild()) LeaveLeader();
    cModelAnimChannel* follower = GetSyncChannel();
    while (follower)
    {
        // The next follower is fetched first, because unlinking this one cuts the way to it.
        cModelAnimChannel* next = follower->GetNextSyncChannel();
        follower->m_nextLink.Unlink();
        follower->m_syncFromLink.Unlink();
        follower = next;
    }
    m_syncLink.Unlink();
}

int cModelAnimChannel::SetSyncWith(cModelAnimChannel* leader)
{
    // A follower of this channel as its leader would pass clips and times round for ever.
    if (leader && leader->FollowsOrIs(this))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "Channel %d of part %s cannot follow channel %d of part %s: it leads it\n",
                                m_nChannelID, ChannelPartName(m_pPart), leader->GetChannelID(),
                                ChannelPartName(leader->GetPart()));
        return 0;
    }
    // Links name channels through their parts.
    if (leader && (!m_pPart || !leader->GetPart()))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Channel %d cannot follow a channel of no part\n",
                                m_nChannelID);
        return 0;
    }
    // The old leader is left only after the checks, so a refused request keeps the existing links.
    if (IsSyncChild()) LeaveLeader();
    if (!leader)
    {
        // Going independent stops the clip without a reset, which keeps the blend state for the
        // next clip, and then lets the body state machine begin again.
        StopAnim(0);
        if (m_pPart && m_pPart->GetBodyStateMachine()) m_pPart->GetBodyStateMachine()->Begin();
        return 1;
    }
    m_syncFromLink = leader;
    // The channel joins at the head, so the old head must be saved before it is overwritten: D
    // joining B, C gives D, B, C.
    m_nextLink = leader->m_syncLink;
    leader->m_syncLink = this;
    // With a silent leader the links are enough; its next SetAnim forwards the clip.
    if (!leader->IsPlaying()) return 1;
    char buffer[256];
    const char* name =
        ChannelForwardedName(*leader->GetPart(), *m_pPart, leader->GetAnim()->GetName(), buffer);
    // The follower joins on its own channel at the leader's time.
    m_pPart->SetAnim(m_pPart->GetAnimIndex(name), leader->GetAnimElapsedTime(), -1.0f, m_nChannelID);
    return 1;
}
