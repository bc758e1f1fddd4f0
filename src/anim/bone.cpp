// cBone: animation with cross-fade, hand-over to and from physics, and the quaternion blend.
#include "quorblet/bone.h"

#include "bone_children.h"

#include "quorblet/anim_control.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/byte_stream.h"
#include "quorblet/dyna_control.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_part.h"

#include <cmath>

// Cells on cache-line boundaries: the fields a frame's update touches then span four lines.
QB_REGISTER_MODEL_CLASS(cBone, "Bone", &MODEL_REPLICATOR(cBoneStatic), 32, 64);

namespace
{
// Serves two tests in QuatSlerp: the t past which the blend counts as finished, and the cap on the
// cosine that keeps rounding from pushing it out of the domain of acos.
constexpr float SLERP_END = 0.99999f;
constexpr float SLERP_MIN_SINE = 0.00001f;
} // namespace

// Weights each rotation by the sine of its share of the angle between them; both are expected to
// be of unit length. For quaternions 90 degrees apart and t = 0.5, both weights are sin 45 / sin
// 90, about 0.707.
tQuat QuatSlerp(const tQuat& q0, const tQuat& q1, float t)
{
    if (t < 0.0f) return q0;
    if (t > SLERP_END) return q1;
    tQuat from = q0;
    float d = Dot(q0, q1);
    if (d < 0.0f)
    {
        // A quaternion and its negative are the same rotation, so flipping one input when the dot
        // product is negative makes the blend take the shorter way round.
        from = -from;
        d = -d;
    }
    // With the cap the angle stays at about 0.0045 radians or more, so nearly equal rotations do
    // not divide by a vanishing sine.
    if (d > SLERP_END) d = SLERP_END;
    const float angle = std::acos(d);
    const float sine = std::sin(angle);
    if (std::fabs(sine) <= SLERP_MIN_SINE) return from;
    return from * (std::sin((1.0f - t) * angle) / sine) + q1 * (std::sin(t * angle) / sine);
}

// Returns the mask of what the control wrote, or 0 when it was not asked. A bone with a mask bit
// is posed once per invalidation; one without a bit is posed on every call.
int cBone::UpdateAnimation()
{
    if (HasMaskBit())
    {
        if (!m_pSkeleton->IsAnimInvalid(m_nIndexInModel)) return 0;
        m_pSkeleton->ValidateAnim(m_nIndexInModel);
    }
    if (!m_pAnimControl || m_pDynaControl || IsFlagSet(BONE_ANIM_OFF))
    {
        if (m_pDynaControl)
        {
            // These are world values, unlike the parent-relative ones an animation writes;
            // UpdateTM passes the difference on to the base class.
            m_vPosRel = m_pDynaControl->GetPos(0);
            m_pDynaControl->GetRot(m_mRotRel);
        }
        return 0;
    }
    const tQuat previous = m_qAnimRot;
    const float time = m_pPart ? m_pPart->GetBoneTransformTime() : 0.0f;
    const int wrote = m_pAnimControl->Transform(time, m_vPosRel, m_qAnimRot, m_vScaleRel, this, 0);
    if (m_pPart)
    {
        const float blendTime = m_pPart->GetBlendTime();
        // With a blend time of 0.2 and 0.05 elapsed since the base, f is 0.25 and the pose lies a
        // quarter of the way from the stored one. A blend time of 0 leaves the window empty, so
        // the division is not reached.
        const float e = m_pPart->GetAnimElapsedTime() - m_pPart->GetBlendBase();
        if (e >= 0.0f && e < blendTime)
        {
            const float f = e / blendTime;
            if (wrote & ANIM_WROTE_POSITION) m_vPosRel = m_vBlendPos + (m_vPosRel - m_vBlendPos) * f;
            if (wrote & ANIM_WROTE_ROTATION) m_qAnimRot = QuatSlerp(m_qBlendRot, m_qAnimRot, f);
            if (wrote & ANIM_WROTE_SCALE) m_vScaleRel = m_vBlendScale + (m_vScaleRel - m_vBlendScale) * f;
        }
    }
    // All four components: equal x, y, z with another w is another rotation.
    const bool turned = m_qAnimRot.x != previous.x || m_qAnimRot.y != previous.y ||
                        m_qAnimRot.z != previous.z || m_qAnimRot.w != previous.w;
    // The comparison is with the blended result of the last call, so a pose that stands still
    // skips the matrix conversion.
    if ((wrote & ANIM_WROTE_ROTATION) && turned) m_qAnimRot.ConvertToMatrix(m_mRotRel);
    return wrote;
}

// Does nothing while physics drives the bone. Otherwise the present pose is stored as the start of
// the cross-fade that UpdateAnimation runs, provided the part has a blend time above zero.
void cBone::SetAnimControl(cAnimControl* control)
{
    if (m_pDynaControl) return;
    m_pAnimControl = control;
    if (!m_pSkeleton) return;
    if (HasMaskBit()) m_pSkeleton->InvalidateAnim(m_nIndexInModel);
    InvalidateTM();
    if (!m_pPart || m_pPart->GetBlendTime() <= 0.0f) return;
    m_vBlendPos = m_vPosRel;
    // Physics and SetRotRel write the matrix directly, so the quaternion is rebuilt from it and
    // normalised before it becomes an end of the blend.
    m_qAnimRot.ConvertFromMatrix(m_mRotRel);
    QuatNor(m_qAnimRot);
    m_qBlendRot = m_qAnimRot;
    m_vBlendScale = m_vScaleRel;
}

// Takes back any pending invalidation and drops the pointer without deleting the control; the last
// pose stays in the relative fields.
void cBone::ReleaseAnimControl()
{
    if (!m_pAnimControl) return;
    if (HasMaskBit()) m_pSkeleton->ValidateAnim(m_nIndexInModel);
    m_pAnimControl = nullptr;
}

void cBone::SetDynaControl(cDynaControl* control)
{
    ReleaseAnimControl();
    // Read before the control is set: from then on the position and rotation fields are taken as
    // world values, and the old relative pose would be misread.
    const m4x4 world = GetTM();
    m_pDynaControl = control;
    m_mRotRel = Mat4x4ToMat3x3(world);
    m_vPosRel = world.Row(3);
}

// Turns the world pose back into one relative to the parent, by the inverse of the parent's matrix
// or the identity for a root. With no rotation, a bone at x = 5 under a parent at x = 3 gets x =
// 2. The world matrix has to be read before the pointer is cleared.
void cBone::ReleaseDynaControl()
{
    if (!m_pDynaControl) return;
    const m4x4 parent = m_pParent ? m_pParent->GetTM() : i4x4;
    const m4x4 relative = GetTM() * ModelMatInv(parent);
    m_pDynaControl = nullptr;
    m_mRotRel = Mat4x4ToMat3x3(relative);
    m_vPosRel = relative.Row(3);
}

void cBone::UpdateTM(int world)
{
    UpdateAnimation();
    cBoneStatic::UpdateTM(world || m_pDynaControl);
}

void cBone::InvalidateTM()
{
    cBoneStatic::InvalidateTM();
    if (m_pPart) m_pPart->InvalidateBound();
}

m3x3 cBone::ParentWorldRot()
{
    return m_pParent ? Mat4x4ToMat3x3(m_pParent->GetTM()) : i3x3;
}

void cBone::SetPosRel(const tVect3& position)
{
    InvalidateTM();
    // Under physics the field holds a world position, so the parent's position is added here and
    // subtracted again in GetPosRel. The offset is along world axes.
    m_vPosRel = m_pParent && m_pDynaControl ? m_pParent->GetTM().Row(3) + position : position;
}

tVect3 cBone::GetPosRel()
{
    return m_pParent && m_pDynaControl ? m_vPosRel - m_pParent->GetTM().Row(3) : m_vPosRel;
}

void cBone::SetRotRel(const m3x3& rotation)
{
    InvalidateTM();
    if (m_pParent && m_pDynaControl)
    {
        // The relative rotation comes first and the parent's second, the order row vectors need.
        m_mRotRel = rotation * ParentWorldRot();
        return;
    }
    m_mRotRel = rotation;
    InvalidateAnimQuat();
}

void cBone::SaveState(cByteStream* stream) const
{
    cBoneStatic::SaveState(stream);
    stream->Write(&m_qAnimRot, sizeof m_qAnimRot);
    stream->Write(&m_qBlendRot, sizeof m_qBlendRot);
    stream->Write(&m_vBlendPos, sizeof m_vBlendPos);
    stream->Write(&m_vBlendScale, sizeof m_vBlendScale);
}

// Reads the fields in the order SaveState writes them. They go through locals, so a short stream
// leaves these four members as they were, though the base part has already been restored.
int cBone::RestoreState(cByteStream* stream)
{
    if (!cBoneStatic::RestoreState(stream)) return 0;
    tQuat animRot, blendRot;
    tVect3 blendPos, blendScale;
    if (!stream->Read(&animRot, sizeof animRot) || !stream->Read(&blendRot, sizeof blendRot) ||
        !stream->Read(&blendPos, sizeof blendPos) || !stream->Read(&blendScale, sizeof blendScale))
        return 0;
    m_qAnimRot = animRot;
    m_qBlendRot = blendRot;
    m_vBlendPos = blendPos;
    m_vBlendScale = blendScale;
    return 1;
}

cBoneStatic* cBone::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBone*>(cBoneStatic::Clone(skeleton, copyName));
    if (copy) CopyBoneTo(*copy);
    return copy;
}

void cBone::DrawShadow(int argument)
{
    // A hidden bone ends the pass here, so the bones below it are not reached through it either.
    if (!IsFlagSet(BONE_VISIBLE)) return;
    ForEachChild(*this,
                 [&](cBoneStatic& bone)
                 {
                     bone.DrawShadow(argument);
                     return true;
                 });
}

void cBone::Dump(int indent)
{
    cBoneStatic::Dump(indent);
    ForEachChild(*this,
                 [&](cBoneStatic& bone)
                 {
                     if (bone.IsKindOf(MODEL_REPLICATOR(cBone))) bone.Dump(indent + 2);
                     return true;
                 });
}
