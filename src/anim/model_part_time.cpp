// cModelPart: the clock of the current clip, its blend window and the frame update.
#include "quorblet/model_part.h"

#include "quorblet/anim_clip.h"
#include "quorblet/body_command.h"
#include "quorblet/model.h"
#include "quorblet/model_part_machine.h"

#include "model_part_followers.h"

#include <cmath>

// Moves a part's clip forward and keeps what depends on its time in step: the blend window, the
// bone time, the followers and the cached inverse transform. Update runs the machine unless the
// part follows another, then copies the leader's time or advances its own, and SetAnimElapsedTime
// hands the result down. RunMachine issues commands before the machine's own update: the full
// command while the machine is not evaluated, later only when its state bits differ from the state
// flags, with the input bits kept.
void cModelPart::RunMachine(float dt)
{
    tBodyCommand command;
    command.m_nExtCommand = m_pMachine->GetExtCommand();
    const uint32_t bits = m_pMachine->GetCommand();
    const uint32_t state = m_pMachine->GetStateFlags();
    if (!m_pMachine->IsEvaluated())
    {
        command.m_nCommand = bits;
        SetCommand(command);
    }
    else if ((bits & BODYCMD_STATE_MASK) != state)
    {
        command.m_nCommand = (bits & BODYCMD_INPUT_MASK) | state;
        SetCommand(command);
    }
    m_pMachine->Update(dt);
}

void cModelPart::Update(float dt)
{
    if (m_pMachine && !IsSyncChild()) RunMachine(dt);
    const bool physics = m_pModel && m_pModel->IsPhysActivated();
    const cModelAnim* clip = GetCurrentAnim();
    if (clip || physics) MarkBonesDirty();
    InvalidateBound();
    if (!clip)
    {
        // Without a clip, time still runs while physics is active, and the speed factor is not
        // applied.
        if (physics) SetAnimElapsedTime(m_fElapsedTime + dt);
        return;
    }
    if (const cModelPart* leader = GetSyncFromPart())
        SetAnimElapsedTime(leader->GetAnimElapsedTime());
    else
    {
        const float advanced = m_fElapsedTime + dt * m_fSpeedFactor;
        // A looping clip's time keeps growing and is wrapped only for the bones. Others stop at
        // the end: with a length of 2, going from 1.9 by 0.2 gives 2.1, so the time becomes
        // ANIM_TIME_END and the finish is reported.
        if (clip->GetLoopable() || advanced < clip->GetLength())
            SetAnimElapsedTime(advanced);
        else
        {
            SetAnimElapsedTime(ANIM_TIME_END);
            OnAnimationFinished(0);
        }
    }
    const float elapsed = m_fElapsedTime;
    // SetAnimElapsedTime returns early when the time is unchanged and then forwards nothing, so
    // followers are brought level here as well.
    ForEachFollower(*this, [elapsed](cModelPart& follower) { follower.SetAnimElapsedTime(elapsed); });
}

void cModelPart::SetAnimElapsedTime(float t)
{
    if (t == m_fElapsedTime) return;
    MarkBonesDirty();
    m_fElapsedTime = t;
    // Past its end the window closes for good; -1 (never started) is kept for the first clip.
    if (m_fBlendTime != 0.0f && m_fBlendTime != -1.0f && t > m_fBlendBase + m_fBlendTime)
    {
        m_fBlendBase = 0.0f;
        m_fBlendTime = 0.0f;
    }
    ForEachFollower(*this, [t](cModelPart& follower) { follower.SetAnimElapsedTime(t); });
    UpdateBoneTransformTime();
}

// Turns elapsed time into a position within the clip. A looping clip of length 2 at time 5 has
// phase 2.5 and yields 0.5; other clips are clamped to 0 .. 1. ANIM_TIME_END is a marker and must
// be caught before the division.
void cModelPart::UpdateBoneTransformTime()
{
    const cModelAnim* clip = GetCurrentAnim();
    if (!clip || clip->GetLength() <= 0.0f)
    {
        m_fBoneTransformTime = 0.0f;
        return;
    }
    if (m_fElapsedTime == ANIM_TIME_END)
    {
        m_fBoneTransformTime = 1.0f;
        return;
    }
    const float phase = m_fElapsedTime / clip->GetLength();
    if (clip->GetLoopable())
        m_fBoneTransformTime = phase - std::trunc(phase);
    else
        m_fBoneTransformTime = phase < 0.0f ? 0.0f : (phase > 1.0f ? 1.0f : phase);
}

void cModelPart::SetAnimSpeedFactor(float factor)
{
    m_fSpeedFactor = factor;
    if (factor != 0.0f) return;
    // At factor 0 the part's own time stands still and would never pass the end of the blend
    // window, so the window is closed here.
    m_fBlendBase = 0.0f;
    m_fBlendTime = 0.0f;
}

void cModelPart::SetVelocity(const tVect3& velocity)
{
    // The velocity last applied, not the one last set, becomes the previous one, so a blend starts
    // from the motion in effect.
    m_vPrevVelocity = m_vAppliedVelocity;
    m_vVelocity = velocity;
}

// The played share of the clip, not wrapped: a looping clip of length 2 at time 5 gives 2.5.
float cModelPart::GetAnimStatus() const
{
    const cModelAnim* clip = GetCurrentAnim();
    if (!clip) return ANIM_TIME_END;
    return clip->GetLength() > 0.0f ? m_fElapsedTime / clip->GetLength() : 0.0f;
}

void cModelPart::InvalidateAnim(int)
{
    if (GetCurrentAnim()) MarkBonesDirty();
}

const m4x4& cModelPart::GetInvAnimTM(int)
{
    // The inverse is rebuilt only on demand, when the time it was made for differs from the
    // current one.
    if (m_fInvAnimTMTime != m_fElapsedTime) UpdateInvAnimTM();
    return m_mInvAnimTM;
}

const tQuat& cModelPart::GetInvAnimRot(int)
{
    if (m_fInvAnimTMTime != m_fElapsedTime) UpdateInvAnimTM();
    return m_qInvAnimRot;
}

void cModelPart::UpdateInvAnimTM()
{
    m_fInvAnimTMTime = m_fElapsedTime;
    m_mInvAnimTM = i4x4;
    if (const cModelAnim* clip = GetCurrentAnim())
    {
        m4x4 tm;
        clip->GetAnimTM(m_fElapsedTime, tm);
        m_mInvAnimTM = InvMat(tm);
    }
    m_qInvAnimRot.ConvertFromMatrix(m_mInvAnimTM);
}
