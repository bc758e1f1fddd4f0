// cModelPart: following another part, and forwarding clips to followers.
#include "quorblet/model_part.h"

#include "quorblet/anim_clip.h"
#include "quorblet/model.h"
#include "quorblet/model_part_machine.h"

#include "model_part_followers.h"

#include <cstdio>

// Links parts so that one plays the clips of another, and passes clip starts down those links. A
// leader keeps its first follower in m_syncLink, followers chain through m_nextLink, and each
// points back through m_syncFromLink, so the three must change together. Forwarding and joining
// share one naming rule: inside one model, or with PART_FLAG_PLAIN, the clip name is used as it
// is, otherwise it becomes leader/clip, so Run from a leader named Legs is asked for as Legs/Run.
// The result may point into the caller's buffer and must not outlive it.
const char* cModelPart::ForwardedName(const cModelPart& leader, const cModelPart& follower, const char* clip,
                                      char (&buffer)[256])
{
    if (follower.GetModel() == leader.GetModel() || follower.IsFlagSet(PART_FLAG_PLAIN)) return clip;
    std::snprintf(buffer, sizeof buffer, "%s/%s", leader.GetName() ? leader.GetName() : "", clip ? clip : "");
    return buffer;
}

void cModelPart::ForwardAnim(const cModelAnim& clip, float start)
{
    // The name from ForwardedName is tried first and the bare clip name second; the fatal error
    // comes only when SetAnim refuses both. Followers get this part's blend time, so they blend
    // over the same span.
    ForEachFollower(*this,
                    [this, &clip, start](cModelPart& follower)
                    {
                        char buffer[256];
                        const char* name = ForwardedName(*this, follower, clip.GetName(), buffer);
                        if (follower.SetAnim(follower.GetAnimIndex(name), start, m_fBlendTime, 0)) return;
                        if (follower.SetAnim(follower.GetAnimIndex(clip.GetName()), start, m_fBlendTime, 0))
                            return;
                        QB_FATAL(MESHMAN_CHANNEL, "Could not forward animation %s from %s to %s model %s\n",
                                 clip.GetName() ? clip.GetName() : "", m_szName ? m_szName : "",
                                 follower.GetName() ? follower.GetName() : "",
                                 m_pModel && m_pModel->GetName() ? m_pModel->GetName() : "");
                    });
}

// Walks up the chain of leaders, starting with this part, so a part counts as following itself.
// The step limit ends the walk even if the links form a ring.
int cModelPart::FollowsOrIs(const cModelPart* part) const
{
    const cModelPart* leader = this;
    for (int n = 0; leader && n <= MODEL_PART_MAX_FOLLOWERS; ++n, leader = leader->GetSyncFromPart())
        if (leader == part) return 1;
    return 0;
}

// Returns the sibling just before the follower in this part's list, not its leader. Null means
// either first in the list or not found, which is why LeaveLeader tests the head first.
cModelPart* cModelPart::GetLeaderOf(const cModelPart* follower) const
{
    cModelPart* previous = nullptr;
    cModelPart* current = GetSyncPart();
    for (int n = 0; current && current != follower && n < MODEL_PART_MAX_FOLLOWERS; ++n)
    {
        previous = current;
        current = current->GetNextSyncPart();
    }
    return current == follower ? previous : nullptr;
}

void cModelPart::LeaveLeader()
{
    cModelPart* leader = GetSyncFromPart();
    if (leader)
    {
        if (leader->GetSyncPart() == this)
            leader->m_syncLink = m_nextLink;
        else if (cModelPart* before = leader->GetLeaderOf(this))
            before->m_nextLink = m_nextLink;
    }
    // Unlinked only after the head or the previous sibling has taken over m_nextLink; otherwise
    // the followers behind this one would drop out of the list.
    m_nextLink.Unlink();
    m_syncFromLink.Unlink();
}

int cModelPart::SetSyncWith(cModelPart* leader)
{
    // Following oneself or one's own follower would pass clips and times round for ever.
    if (leader && leader->FollowsOrIs(this))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Part %s cannot follow part %s: it leads it\n",
                                m_szName ? m_szName : "", leader->GetName() ? leader->GetName() : "");
        return 0;
    }
    // Links name parts through their models' owners: a part of a model without one cannot be named.
    cModelPartLink toLeader, toThis;
    toLeader = leader;
    toThis = this;
    if (leader && (!toLeader.IsValid() || !toThis.IsValid()))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Part %s cannot follow part %s: a model has no owner\n",
                                m_szName ? m_szName : "", leader->GetName() ? leader->GetName() : "");
        return 0;
    }
    // Every refusal lies above this line, so a failed call leaves the existing links as they were.
    if (IsSyncChild()) LeaveLeader();
    if (!leader)
    {
        StopAnimation(0, 0);
        if (m_pMachine) m_pMachine->Begin();
        return 1;
    }
    m_syncFromLink = toLeader;
    // The new follower goes to the front: a list of A, B becomes this, A, B. The old head must be
    // read before the next line overwrites it.
    m_nextLink = leader->m_syncLink;
    leader->m_syncLink = toThis;
    // A leader already playing is joined at its elapsed time, not at the start of the clip.
    if (const cModelAnim* clip = leader->GetCurrentAnim())
    {
        char buffer[256];
        SetAnim(GetAnimIndex(ForwardedName(*leader, *this, clip->GetName(), buffer)),
                leader->GetAnimElapsedTime(), -1.0f, 0);
    }
    return 1;
}
