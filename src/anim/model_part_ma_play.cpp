// cModelPartMA: the channel-indexed operations, the playing mask and the frame update.
#include "quorblet/model_part_ma.h"

#include "quorblet/anim_clip.h"
#include "quorblet/body_command.h"
#include "quorblet/bone.h"
#include "quorblet/bone_limb_target.h"
#include "quorblet/model.h"
#include "quorblet/model_anim_channel.h"
#include "quorblet/model_part_machine.h"

#include "model_part_bone_clip.h"

namespace
{
// Plays clips on separate channels of one part and advances them each frame. The operations look
// up their channel first and do nothing to a channel that does not exist. m_nPlayingMask holds one
// bit per playing channel: SetAnim sets it, OnAnimationFinished clears it, and Update uses it to
// skip work when nothing plays. Update runs the state machine, then the channels, then the owner's
// physics body.
uint32_t ChannelBit(int channel)
{
    // Channel 3 gives 8. The shift is defined for channels 0 to 31.
    return uint32_t{1} << channel;
}
} // namespace

cModelAnimChannel* cModelPartMA::CheckedChannel(int channel, const char* operation) const
{
    cModelAnimChannel* found = GetAnimChannel(channel);
    if (!found)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "%s: part '%s' has no channel %d\n", operation,
                                GetName() ? GetName() : "", channel);
    return found;
}

int cModelPartMA::SetAnim(int index, float start, float blend, int channel)
{
    cModelAnimChannel* target = CheckedChannel(channel, "SetAnim");
    // Channels play clips that pose bones; clips of other kinds are not theirs to play.
    cModelAnimBone* clip = AsBoneClip(GetAnim(index));
    // Unlike cModelPart::SetAnim, a missing clip does not stop what is playing.
    if (!target || !clip) return 0;
    if (target->IsPlaying())
    {
        if (target->GetAnim() == clip)
        {
            // The same clip asked for again is moved to the new time, not started over, and the
            // blend argument is ignored.
            target->SetAnimElapsedTime(start);
            return 1;
        }
        // No reset here: a reset is for callers who want the next clip to start without a fade.
        StopAnimation(0, channel);
    }
    // A ragdoll owns the bones.
    if (m_pModel && !IsFlagSet(PART_FLAG_PLAIN) && m_pModel->IsPhysActivated()) return 0;
    // The first clip since the channel was made or reset shows no fade: the bones take it now.
    const bool poseAtOnce = target->GetAnimBlendTime() == -1.0f;
    target->SetAnim(clip, start, blend);
    m_nPlayingMask |= ChannelBit(channel);
    MarkBonesDirty();
    if (poseAtOnce)
        for (int i = 0; i < m_nBones; ++i)
            m_pBones[i]->UpdateAnimation();
    return 1;
}

void cModelPartMA::StopAnimation(int reset, int channel)
{
    cModelAnimChannel* target = CheckedChannel(channel, "StopAnimation");
    if (!target || !target->IsPlaying()) return;
    // StopAnim comes before the bit is cleared; a channel that is not playing was turned away
    // above.
    target->StopAnim(reset);
    OnAnimationFinished(channel);
}

void cModelPartMA::OnAnimationFinished(int channel)
{
    // With channels 0 and 2 playing the mask is 5; finishing channel 2 leaves 1. The lookup keeps
    // invalid numbers out of the shift.
    if (GetAnimChannel(channel)) m_nPlayingMask &= ~ChannelBit(channel);
}

int cModelPartMA::SetAnimElapsedTime(float t, int channel)
{
    cModelAnimChannel* target = CheckedChannel(channel, "SetAnimElapsedTime");
    if (!target) return 0;
    target->SetAnimElapsedTime(t);
    return 1;
}

void cModelPartMA::InvalidateAnim(int channel)
{
    if (cModelAnimChannel* target = GetAnimChannel(channel)) target->InvalidateAnim();
}

const m4x4& cModelPartMA::GetInvAnimTM(int channel)
{
    cModelAnimChannel* target = GetAnimChannel(channel);
    // An absent channel yields a shared constant, so the returned reference stays valid.
    return target ? target->GetInvAnimTM() : i4x4;
}

const tQuat& cModelPartMA::GetInvAnimRot(int channel)
{
    cModelAnimChannel* target = GetAnimChannel(channel);
    return target ? target->GetInvAnimRot() : nullQuat;
}

void cModelPartMA::UpdateInvAnimTM(int channel)
{
    if (cModelAnimChannel* target = GetAnimChannel(channel)) target->UpdateInvAnimTM();
}

void cModelPartMA::UpdateBoneBlendParam(int parentSpace, uint16_t i, cBoneLimbTarget* target)
{
    if (!target) return;
    for (int c = 0; c < m_nChannels; ++c)
    {
        cModelAnimChannel* channel = GetAnimChannel(c);
        // Channels that are idle or past their fade have no blend values to adjust.
        if (!channel || !channel->IsPlaying() || !channel->IsBlending()) continue;
        tVect3 position, scale;
        tQuat rotation;
        channel->GetBoneBlendParam(i, position, scale, rotation);
        target->UpdateBlendParamFromChannel(parentSpace, position, scale, rotation);
        // The target works on local copies, so they have to be written back to the channel.
        channel->SetBoneBlendParam(i, position, scale, rotation);
    }
}

void cModelPartMA::Update(float dt)
{
    // Runs before the mask is read, so a clip the machine starts is updated in this same frame.
    if (m_pMachine) RunMachine(dt);
    const bool physics = m_pModel && m_pModel->IsPhysActivated();
    // Active physics keeps the bones changing even when no clip plays.
    if (m_nPlayingMask || physics) MarkBonesDirty();
    InvalidateBound();
    if (!m_nPlayingMask && !physics) return;
    for (int c = 0; c < m_nChannels; ++c)
    {
        cModelAnimChannel* channel = GetAnimChannel(c);
        if (channel && channel->IsPlaying()) channel->Update(dt);
    }
    // Comes after the channels have advanced, so the velocity it takes from the mixed control
    // follows this frame's clip times.
    UpdatePhysics();
}
