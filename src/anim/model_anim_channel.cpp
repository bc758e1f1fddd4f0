// cModelAnimChannel: registration, the clip's clock, switching and stopping clips, and the
// per-bone blend start pose.
#include "quorblet/model_anim_channel.h"

#include "quorblet/anim_clip.h"
#include "quorblet/anim_control_repl.h"
#include "quorblet/bone.h"
#include "quorblet/bone_limb_target.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model_part_ma.h"

#include <cmath>

// Runs the clock of one animation channel and switches its clips. SetAnim installs a clip, settles
// its fade and hands the clip on to the following channels. Update then advances the elapsed time,
// or copies the leader's, and SetAnimElapsedTime turns it into the position in the clip at which
// bones are sampled. The inverse animation matrix is cached against the elapsed time and rebuilt
// on request. The stored bone poses, indexed by a bone's place in its part, are what a fade starts
// from.
QB_REGISTER_MODEL_CLASS(cModelAnimChannel, "AnimChannel", nullptr, 32, 8);

namespace
{
// The lowest finite float, a time the clock is not expected to hold, so setting it forces the next
// request to rebuild the inverse matrix.
constexpr float kChannelNoInvTime = -3.4028235e38f;
const tVect3 kChannelUnitScale(1.0f, 1.0f, 1.0f);
} // namespace

cModelAnimChannel::cModelAnimChannel()
{
    m_qInvAnimRot.ConvertFromMatrix(i4x4);
}

cModelAnimChannel::~cModelAnimChannel()
{
    DetachLinks();
}

void cModelAnimChannel::SetAnimElapsedTime(float t)
{
    m_fElapsedTime = t;
    const float length = m_pClip ? m_pClip->GetLength() : 0.0f;
    if (!IsPlaying() || !(length > 0.0f))
    {
        m_fBoneTransformTime = 0.0f;
        return;
    }
    // The exact end counts as 1 even for a looping clip, where the fraction below would come out
    // as 0 and show the first pose instead of the last.
    if (t == length)
    {
        m_fBoneTransformTime = 1.0f;
        return;
    }
    const float phase = t / length;
    if (m_pClip->GetLoopable())
        m_fBoneTransformTime = phase - std::trunc(phase);
    else
        m_fBoneTransformTime = phase < 0.0f ? 0.0f : (phase > 1.0f ? 1.0f : phase);
}

void cModelAnimChannel::Update(float dt)
{
    if (!IsPlaying()) return;
    float time = 0.0f;
    if (const cModelAnimChannel* leader = GetSyncFromChannel())
        time = leader->GetAnimElapsedTime();
    else
    {
        float advance = 0.0f;
        // Fade progress is read from the elapsed time, so a clip with zero speed still needs a
        // moving clock while it blends; the forced blend speed provides it.
        if (m_fSpeedFactor != 0.0f)
            advance = m_fSpeedFactor * dt;
        else if (IsBlending())
            advance = m_fForceBlendSpeedFactor * dt;
        else if (m_fForceBlendSpeedFactor > 0.0f)
        {
            // A frozen clip whose forced blend has run out goes back to its start.
            m_fForceBlendSpeedFactor = 0.0f;
            m_fElapsedTime = 0.0f;
            m_fBlendTime = 0.0f;
        }
        time = m_fElapsedTime + advance;
        if (!m_pClip->GetLoopable() && time >= m_pClip->GetLength()) time = m_pClip->GetLength();
    }
    SetAnimElapsedTime(time);
    // SetAnimElapsedTime passes nothing on, so this reaches direct followers only; their own
    // followers get the time when those channels update.
    for (cModelAnimChannel* follower = GetSyncChannel(); follower; follower = follower->GetNextSyncChannel())
        follower->SetAnimElapsedTime(m_fElapsedTime);
}

void cModelAnimChannel::SetAnimSpeedFactor(float factor)
{
    m_fSpeedFactor = factor;
    if (factor != 0.0f) return;
    m_fBlendBase = 0.0f;
    m_fBlendTime = 0.0f;
}

// The ratio is not wrapped: a looping clip of length 2 at time 5 gives 2.5. A missing clip or a
// zero length gives ANIM_TIME_END instead of a division by zero.
float cModelAnimChannel::GetAnimStatus() const
{
    const float length = GetAnimLength();
    return length != 0.0f ? m_fElapsedTime / length : ANIM_TIME_END;
}

float cModelAnimChannel::GetAnimLength() const
{
    return m_pClip ? m_pClip->GetLength() : 0.0f;
}

const char* cModelAnimChannel::GetAnimName() const
{
    return m_pClip && m_pClip->GetName() ? m_pClip->GetName() : "None";
}

int cModelAnimChannel::SetAnim(cModelAnimBone* clip, float start, float blend)
{
    if (!clip) return 0;
    // The same control array means the clip is already running, so this only seeks; the blend
    // argument is ignored and the speed factor stays as it was.
    if (IsPlaying() && clip->GetArrayControl() == m_pControls)
    {
        SetAnimElapsedTime(start);
        return 1;
    }
    if (start > 0.0f)
        m_fElapsedTime = start;
    else if (!IsPlaying())
        m_fElapsedTime = 0.0f;
    float clipStart = m_fElapsedTime;
    if (blend != -1.0f)
    {
        m_fBlendBase = start;
        m_fBlendTime = blend;
    }
    else if (m_fBlendTime == -1.0f)
    {
        m_fBlendBase = 0.0f;
        m_fBlendTime = 0.0f;
    }
    else
    {
        m_fBlendBase = start;
        // The old clip's blend-out and the new clip's blend-in add up, so 0.2 and 0.1 give a fade
        // of 0.3. This must be read before m_pClip is replaced below.
        m_fBlendTime = clip->GetBlendInTime() + (m_pClip ? m_pClip->GetBlendOutTime() : 0.0f);
        clipStart = start;
    }
    m_pControls = clip->GetArrayControl();
    m_pClip = clip;
    m_nControls = clip->GetControlCount();
    SetAnimElapsedTime(clipStart);
    // The cache is keyed by time alone, so a new clip starting at the old clip's time would
    // otherwise get the old clip's inverse matrix.
    m_fInvAnimTMTime = kChannelNoInvTime;
    m_fSpeedFactor = clip->GetSpeedFactor();
    // Needs the new clip and blend time in place, because it looks up the new controls and does
    // nothing without a fade.
    UpdateChannelBlendParam();
    ForwardAnim(clipStart);
    return 1;
}

void cModelAnimChannel::StopAnim(int reset)
{
    m_pControls = nullptr;
    m_pClip = nullptr;
    for (cModelAnimChannel* follower = GetSyncChannel(); follower; follower = follower->GetNextSyncChannel())
        follower->GetPart()->StopAnimation(reset, follower->GetChannelID());
    // Without reset the times and blend settings survive, so a later SetAnim can still fade from
    // the stored poses.
    if (!reset) return;
    m_fElapsedTime = 0.0f;
    m_fBlendTime = -1.0f;
    m_fBlendBase = 0.0f;
    m_fSpeedFactor = 1.0f;
    m_nControls = 0;
    m_fInvAnimTMTime = kChannelNoInvTime;
    m_mInvAnimTM = i4x4;
    m_qInvAnimRot.ConvertFromMatrix(m_mInvAnimTM);
}

const m4x4& cModelAnimChannel::GetInvAnimTM()
{
    if (m_fInvAnimTMTime != m_fElapsedTime) UpdateInvAnimTM();
    return m_mInvAnimTM;
}

const tQuat& cModelAnimChannel::GetInvAnimRot()
{
    if (m_fInvAnimTMTime != m_fElapsedTime) UpdateInvAnimTM();
    return m_qInvAnimRot;
}

void cModelAnimChannel::UpdateInvAnimTM()
{
    m_fInvAnimTMTime = m_fElapsedTime;
    m_mInvAnimTM = i4x4;
    if (m_pClip)
    {
        m4x4 tm;
        m_pClip->GetAnimTM(m_fElapsedTime, tm);
        m_mInvAnimTM = InvMat(tm);
    }
    m_qInvAnimRot.ConvertFromMatrix(m_mInvAnimTM);
}

void cModelAnimChannel::InvalidateAnim()
{
    if (m_pClip && m_pPart) m_pPart->MarkBonesDirty();
}

// Entries are appended, yet they are read back by the bone's index in its part, so bones must be
// added in that order after a clear. Once MAX_BLEND_PARAMS is reached, further bones are dropped
// silently.
void cModelAnimChannel::AddBoneBlendParam(cBone* bone)
{
    if (!bone || m_nBlendParams >= MAX_BLEND_PARAMS) return;
    tBlendParam& entry = m_blend[m_nBlendParams];
    entry.position = bone->GetPosRel();
    entry.rotation.ConvertFromMatrix(bone->GetRotRel());
    entry.scale = kChannelUnitScale;
    ++m_nBlendParams;
}

void cModelAnimChannel::ClearBoneBlendParams()
{
    m_nBlendParams = 0;
}

void cModelAnimChannel::GetBoneBlendParam(unsigned i, tVect3& position, tVect3& scale, tQuat& rotation) const
{
    position = GetBoneBlendPos(static_cast<int>(i));
    scale = GetBoneBlendScale(static_cast<int>(i));
    rotation = GetBoneBlendQuat(static_cast<int>(i));
}

tVect3 cModelAnimChannel::GetBoneBlendPos(int i) const
{
    return HasBlendParam(static_cast<unsigned>(i)) ? m_blend[i].position : nullVect;
}

tVect3 cModelAnimChannel::GetBoneBlendScale(int i) const
{
    return HasBlendParam(static_cast<unsigned>(i)) ? m_blend[i].scale : kChannelUnitScale;
}

tQuat cModelAnimChannel::GetBoneBlendQuat(int i) const
{
    return HasBlendParam(static_cast<unsigned>(i)) ? m_blend[i].rotation : nullQuat;
}

// Prepares the bones for a fade into the new clip: each bone is invalidated, and the stored start
// pose of exact limb targets is converted to the parent space their new control uses.
void cModelAnimChannel::UpdateChannelBlendParam()
{
    if (!m_pClip || !m_pPart || !(m_fBlendTime > 0.0f)) return;
    cBoneSkeleton* skeleton = m_pPart->GetSkeleton();
    for (int i = 0; i < m_pPart->GetBoneCount(); ++i)
    {
        cBone* bone = m_pPart->GetBone(i);
        if (skeleton && bone->GetIndexInModel() < SKELETON_MAX_BONES)
            skeleton->InvalidateAnim(bone->GetIndexInModel());
        bone->InvalidateTM();
        cAnimControl* control = m_pClip->GetControl(i);
        // Only an exact limb target re-expresses its pose, and only from a limb control.
        if (!control || bone->GetReplicator() != &MODEL_REPLICATOR(cBoneLimbTarget) ||
            !control->IsKindOf(MODEL_REPLICATOR(cAnimControlLimb)))
            continue;
        if (!HasBlendParam(static_cast<unsigned>(i))) continue;
        bone->UpdateBlendParamFromChannel(static_cast<cAnimControlLimb*>(control)->GetParentSpace(),
                                          m_blend[i].position, m_blend[i].scale, m_blend[i].rotation);
    }
}
