// cBone: the animated bone. An animation control of the bone's model part poses it, cross-fading
// from the pose the bone had when the animation started; while a physics control holds it, its
// relative transform holds world values taken from the control. Each bone is animated at most once
// per change, through its bit in the skeleton's animation-dirty mask.
#pragma once

#include "quorblet/bone_static.h"
#include "quorblet/quaternion.h"

#include <cstdint>

class cAnimControl;
class cDynaControl;
class cModelPart;

// q0 for t < 0, q1 for t > 0.99999, else the spherical blend along the shorter arc (not
// normalised).
tQuat QuatSlerp(const tQuat& q0, const tQuat& q1, float t);

class cBone : public cBoneStatic
{
    QB_MODEL_CLASS(cBone)

public:
    cBone() = default;

    void SaveState(cByteStream* stream) const override;
    int RestoreState(cByteStream* stream) override;
    void UpdateTM(int world) override;
    void SetPosRel(const tVect3& position) override;
    tVect3 GetPosRel() override;
    using cBoneStatic::SetRotRel;
    void SetRotRel(const m3x3& rotation) override;
    void InvalidateTM() override;
    void DrawShadow(int argument) override;
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    void Dump(int indent) override;

    // Brings the relative transform up to date from the control; the ANIM_WROTE_ bits of what
    // the animation control wrote (0 when nothing was animated).
    virtual int UpdateAnimation();
    virtual void SetAnimControl(cAnimControl* control);
    virtual void ReleaseAnimControl();
    // Re-expresses a channel's blend start values when their space changes; plain bones keep them.
    virtual void UpdateBlendParamFromChannel(int, tVect3&, tVect3&, tQuat&) {}
    virtual void SetDynaControl(cDynaControl* control);
    virtual void ReleaseDynaControl();

    cAnimControl* GetAnimControl() const { return m_pAnimControl; }
    cDynaControl* GetDynaControl() const { return m_pDynaControl; }
    void SetPart(cModelPart* part) { m_pPart = part; }
    cModelPart* GetPart() const { return m_pPart; }
    void SetIndexInPart(uint16_t index) { m_nIndexInPart = static_cast<uint8_t>(index); }
    uint16_t GetIndexInPart() const { return m_nIndexInPart; }
    tVect3 GetBlendPos() const { return m_vBlendPos; }
    tVect3 GetBlendScale() const { return m_vBlendScale; }
    tQuat GetBlendQuatRot() const { return m_qBlendRot; }
    tQuat GetAnimQuat() const { return m_qAnimRot; }
    void InvalidateAnimQuat() { m_qAnimRot = zeroQuat; }

protected:
    // The base clone with the bone's own fields that clones share.
    void CopyBoneTo(cBone& copy) const { copy.m_nIndexInPart = m_nIndexInPart; }
    // The parent's world rotation (identity without a parent).
    m3x3 ParentWorldRot();

    // Read by every animation update, before the cross-fade's start values.
    tQuat m_qAnimRot = nullQuat;
    cAnimControl* m_pAnimControl = nullptr;
    cDynaControl* m_pDynaControl = nullptr;
    cModelPart* m_pPart = nullptr;
    uint8_t m_nIndexInPart = BONE_NO_INDEX;
    tVect3 m_vBlendPos = nullVect;
    tVect3 m_vBlendScale = tVect3(1, 1, 1);
    tQuat m_qBlendRot = nullQuat;
};
