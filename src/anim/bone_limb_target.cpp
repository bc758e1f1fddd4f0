// cBoneLimbTarget: the parent space, re-basing, the limb solve and switching IK on and off.
#include "quorblet/bone_limb_target.h"

#include "quorblet/anim_control_repl.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/limb_solver.h"
#include "quorblet/model.h"
#include "quorblet/model_geometry.h"

#include <cmath>

QB_REGISTER_MODEL_CLASS(cBoneLimbTarget, "BoneLimbTarget", &MODEL_REPLICATOR(cBone), 32, 8);

namespace
{
// A hint closer to the goal direction than this is taken as it is.
constexpr float LIMB_HINT_ALONG_GOAL = 0.0001f;
// An axis whose part across the goal direction is shorter than this (the sine of their angle)
// lies along the goal and orients no elbow.
constexpr float LIMB_HINT_MIN_ACROSS = 0.001f;

m4x4 LimbTransform(const m3x3& rotation, const tVect3& position)
{
    m4x4 transform = Mat3x3ToMat4x4(rotation);
    transform.SetRow(3, position);
    return transform;
}

// The bone's transform relative to its parent's world transform.
m4x4 RelativeToParent(cBoneStatic& bone)
{
    const m4x4 world = bone.GetTM();
    return bone.GetParent() ? world * ModelMatInv(bone.GetParent()->GetTM()) : world;
}

bool IsAnimated(const cBoneStatic& bone)
{
    return bone.IsKindOf(MODEL_REPLICATOR(cBone)) && static_cast<const cBone&>(bone).GetAnimControl();
}

// The part of the upper bone's Y axis across the goal direction, as a unit vector; when Y lies
// along the goal (a hand reaching straight up), that of its Z axis, else of its X axis.
tVect3 HintAcrossGoal(const m4x4& upper, const tVect3& toGoal)
{
    const tVect3 direction = Unit(toGoal);
    for (int row : {1, 2, 0})
    {
        const tVect3 axis = Unit(upper.Row(row));
        const tVect3 across = axis - direction * (axis | direction);
        if (VectLenSquared(across) > LIMB_HINT_MIN_ACROSS * LIMB_HINT_MIN_ACROSS) return Unit(across);
    }
    return nullVect; // a frame without axes: the solver refuses it
}

void ScaleRotationRows(m4x4& transform, float scale)
{
    for (int row = 0; row < 3; ++row)
        transform.SetRow(row, transform.Row(row) * scale);
}
} // namespace

cLimbSolver& cBoneLimbTarget::GetSolver()
{
    static cLimbSolver solver;
    return solver;
}

cBoneStatic* cBoneLimbTarget::SpaceBone(int index) const
{
    if (!m_pSkeleton) return nullptr;
    if (index == MODEL_SPACE) return m_pSkeleton->GetModel();
    if (index < 0 || index >= static_cast<int>(m_pSkeleton->GetBoneCount())) return nullptr;
    return m_pSkeleton->GetBone(index);
}

m4x4 cBoneLimbTarget::SpaceTM(int index) const
{
    cBoneStatic* bone = SpaceBone(index);
    return bone ? bone->GetTM() : i4x4;
}

m4x4 cBoneLimbTarget::RebaseTM(int index) const
{
    return SpaceTM(m_nParentSpace) * ModelMatInv(SpaceTM(index));
}

cBoneStatic* cBoneLimbTarget::LimbBone(int which) const
{
    if (!m_pBoneIndices || !m_pSkeleton) return nullptr;
    const int index = m_pBoneIndices[which];
    return index < static_cast<int>(m_pSkeleton->GetBoneCount()) ? m_pSkeleton->GetBone(index) : nullptr;
}

void cBoneLimbTarget::SetRelative(const m4x4& relative)
{
    InvalidateTM();
    m_mRotRel = Mat4x4ToMat3x3(relative);
    m_vPosRel = relative.Row(3);
    InvalidateAnimQuat();
}

void cBoneLimbTarget::UpdateParentIndex(int index)
{
    if (m_pDynaControl || IsFlagSet(BONE_ABSOLUTE)) return;
    SetRelative(LimbTransform(m_mRotRel, m_vPosRel) * RebaseTM(index));
    if (!m_bRebase) return;
    m_vBlendPos = m_vPosRel;
    m_qBlendRot.ConvertFromMatrix(m_mRotRel);
    QuatNor(m_qBlendRot);
}

void cBoneLimbTarget::SetParentSpace(int index)
{
    if (index != m_nParentSpace) UpdateParentIndex(index);
    m_nParentSpace = index;
    m_bRebase = 0;
}

void cBoneLimbTarget::UpdateBlendParamFromChannel(int space, tVect3& position, tVect3&, tQuat& rotation)
{
    if (space == m_nParentSpace || m_pDynaControl || IsFlagSet(BONE_ABSOLUTE)) return;
    m3x3 turn;
    rotation.ConvertToMatrix(turn);
    const m4x4 moved = LimbTransform(turn, position) * RebaseTM(space);
    position = moved.Row(3);
    rotation.ConvertFromMatrix(Mat4x4ToMat3x3(moved));
    QuatNor(rotation);
}

void cBoneLimbTarget::UpdateTM(int world)
{
    UpdateAnimation();
    if (world || m_pDynaControl)
        cBoneStatic::UpdateTM(1);
    else
    {
        const m4x4 space = SpaceTM(m_nParentSpace);
        ComposeWorldTM(m_mRotRel, m_vPosRel, &space);
        ApplyRelScale();
    }
    if (m_pBoneIndices && IsFlagSet(BONE_IK_ACTIVE) && !IsFlagSet(BONE_ANIM_OFF)) SolveLimb();
}

void cBoneLimbTarget::SolveLimb()
{
    cBoneStatic* upper = LimbBone(LIMB_UPPER);
    cBoneStatic* lower = LimbBone(LIMB_LOWER);
    if (!upper || !lower) return;
    const m4x4 upperTM = upper->GetTM();
    // Brought up to date now, so that the solved transform is not recomputed over.
    lower->GetTM();
    const float scale = GetScale().x;
    const tVect3 shoulder = upperTM.Row(3), toGoal = m_mWorldTM.Row(3) - shoulder;
    tVect3 hint = upperTM.Row(1) * (1.0f / scale);
    if (std::fabs(toGoal | hint) >= LIMB_HINT_ALONG_GOAL) hint = HintAcrossGoal(upperTM, toGoal);

    cLimbSolver& solver = GetSolver();
    solver.SetLengths(scale * m_fUpperLength, scale * m_fLowerLength);
    solver.SetShoulder(shoulder);
    solver.SetGoalTM(m_mWorldTM);
    solver.SetHint(hint);
    solver.SetTwists(m_mUpperTwist, m_mLowerTwist);
    if (!solver.Solve()) return;
    m4x4 upperWorld = solver.GetUpperTM(), lowerWorld = solver.GetLowerTM();
    if (scale != 1.0f)
    {
        ScaleRotationRows(upperWorld, scale);
        ScaleRotationRows(lowerWorld, scale);
    }
    upper->OverrideWorldTM(upperWorld);
    lower->OverrideWorldTM(lowerWorld);
}

void cBoneLimbTarget::InvalidateTM()
{
    cBone::InvalidateTM();
    if (m_bInvalidating) return;
    m_bInvalidating = true;
    for (int which : {LIMB_UPPER, LIMB_LOWER})
        if (cBoneStatic* bone = LimbBone(which)) bone->InvalidateTM();
    m_bInvalidating = false;
}

void cBoneLimbTarget::SetTM(const m4x4& matrix)
{
    SetRelative(m_pDynaControl ? matrix : matrix * ModelMatInv(SpaceTM(m_nParentSpace)));
}

void cBoneLimbTarget::ReleaseDynaControl()
{
    if (!m_pDynaControl) return;
    const m4x4 relative = GetTM() * ModelMatInv(SpaceTM(m_nParentSpace));
    m_pDynaControl = nullptr;
    SetRelative(relative);
}

void cBoneLimbTarget::SetAnimControl(cAnimControl* control)
{
    cBone::SetAnimControl(control);
    m_bRebase = 1;
    if (control && control->IsKindOf(MODEL_REPLICATOR(cAnimControlLimb)))
        SetParentSpace(static_cast<cAnimControlLimb*>(control)->GetParentSpace());
}

void cBoneLimbTarget::SyncWith(cBoneStatic* other)
{
    if (other->IsKindOf(MODEL_REPLICATOR(cBoneLimbTarget)))
        SetParentSpace(static_cast<cBoneLimbTarget*>(other)->m_nParentSpace);
    cBone::SyncWith(other);
}

namespace
{
// The bone's relative rotation that gives its world rotation without the twist.
m3x3 UntwistedRelativeRot(cBoneStatic& bone, const m3x3& twist)
{
    const m3x3 untwisted = ModelMatInv(twist) * Mat4x4ToMat3x3(bone.GetTM());
    return bone.GetParent() ? untwisted * ModelMatInv(Mat4x4ToMat3x3(bone.GetParent()->GetTM())) : untwisted;
}
} // namespace

void cBoneLimbTarget::Activate(int on)
{
    cBoneStatic* upper = LimbBone(LIMB_UPPER);
    cBoneStatic* lower = LimbBone(LIMB_LOWER);
    if (!upper || !lower || m_pDynaControl || (on != 0) == (IsFlagSet(BONE_IK_ACTIVE) != 0)) return;
    if (on)
    {
        if (!m_pAnimControl) SetParentSpace(MODEL_SPACE);
        SetFlag(BONE_IK_ACTIVE);
        const m3x3 upperRot = UntwistedRelativeRot(*upper, m_mUpperTwist);
        const m3x3 lowerRot = UntwistedRelativeRot(*lower, m_mLowerTwist);
        upper->SetRotRel(upperRot);
        lower->SetRotRel(lowerRot);
        return;
    }
    // The limb keeps the pose it was solved to.
    GetTM();
    const m4x4 upperRel = RelativeToParent(*upper), lowerRel = RelativeToParent(*lower);
    ResetFlag(BONE_IK_ACTIVE);
    if (!IsAnimated(*upper)) upper->SetRotRel(Mat4x4ToMat3x3(upperRel));
    if (!IsAnimated(*lower)) lower->SetRotRel(Mat4x4ToMat3x3(lowerRel));
    if (!m_pAnimControl) SetParentSpace(m_pBoneIndices[LIMB_LOWER]);
}
