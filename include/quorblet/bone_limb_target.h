// cBoneLimbTarget: the bone a hand or foot reaches. Its relative transform is given in the space
// of a chosen bone of the skeleton (its parent space; 255: the model) instead of its parent's, so
// that a limb control can animate it relative to the body, a weapon or the model. While its IK is
// on (BONE_IK_ACTIVE), computing its world transform also solves the limb with the solver all
// limb targets share and writes the world transforms of the limb's upper and lower bone; those
// stay until the bones are marked out of date again. A limb whose upper or lower bone is not in
// the skeleton is never solved.
#pragma once

#include "quorblet/bone.h"
#include "quorblet/matrix.h"

#include <cstdint>

class cLimbSolver;

class cBoneLimbTarget : public cBone
{
    QB_MODEL_CLASS(cBoneLimbTarget)

public:
    static constexpr int MODEL_SPACE = 255;
    static constexpr uint16_t NO_LIMB_BONE = 0xFFFF;
    // The limb's bones, in the order of the record and the index array; the third is kept with
    // the limb for callers.
    enum eLimbBone
    {
        LIMB_UPPER = 0,
        LIMB_LOWER = 1,
        LIMB_THIRD = 2,
        LIMB_BONES = 3,
    };

    cBoneLimbTarget() = default;
    ~cBoneLimbTarget() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    void UpdateTM(int world) override;
    // The world transform given, kept relative to the parent space.
    void SetTM(const m4x4& matrix) override;
    void InvalidateTM() override;
    void SyncWith(cBoneStatic* other) override;
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    // Resolves the limb's bone names; a name the skeleton does not know gives NO_LIMB_BONE.
    int PostLoad() override;
    // Also reads "limb_info" (three bone names, two lengths, two twist angles in degrees); 0
    // (logged) without it.
    int Create(cDataItemNode* node) override;
    void SetAnimControl(cAnimControl* control) override;
    // Re-expresses a channel's blend start pose, given in the parent space, in the space index.
    void UpdateBlendParamFromChannel(int space, tVect3& position, tVect3& scale, tQuat& rotation) override;
    void ReleaseDynaControl() override;

    // Switches IK on or off so that the limb does not jump.
    virtual void Activate(int on);
    // The lengths, twists and names of another limb target; nothing from another kind of bone.
    virtual void Copy(cBoneStatic* source);

    int GetParentSpace() const { return m_nParentSpace; }
    // Re-bases to the space when it differs, then keeps it.
    void SetParentSpace(int index);
    // The three skeleton indices; null until PostLoad.
    const uint16_t* GetBoneArray() const { return m_pBoneIndices; }
    void SetRefBindIndex(int index) { m_nRefBindIndex = index; }
    int GetRefBindIndex() const { return m_nRefBindIndex; }
    float GetUpperLength() const { return m_fUpperLength; }
    float GetLowerLength() const { return m_fLowerLength; }
    const m3x3& GetUpperTwist() const { return m_mUpperTwist; }
    const m3x3& GetLowerTwist() const { return m_mLowerTwist; }
    const char* GetLimbBoneName(int which) const { return m_szLimbNames[which]; }

    // The solver every limb target uses, made on first use.
    static cLimbSolver& GetSolver();

protected:
    // Re-expresses the relative transform in the space of the bone index, keeping the world
    // transform.
    void UpdateParentIndex(int index);

private:
    // The bone standing in for the parent: the model for 255, else the skeleton's bone; null when
    // there is none.
    cBoneStatic* SpaceBone(int index) const;
    m4x4 SpaceTM(int index) const;
    // What takes a transform from the current parent space into the space of the index.
    m4x4 RebaseTM(int index) const;
    // The limb's bone, or null when it was not found.
    cBoneStatic* LimbBone(int which) const;
    void SolveLimb();
    void SetRelative(const m4x4& relative);
    void ReleaseLimb();
    void SetLimbName(int which, const char* name);

    float m_fUpperLength = 0.0f;
    float m_fLowerLength = 0.0f;
    m3x3 m_mUpperTwist = i3x3;
    m3x3 m_mLowerTwist = i3x3;
    uint16_t* m_pBoneIndices = nullptr;
    char* m_szLimbNames[LIMB_BONES] = {};
    int m_nParentSpace = MODEL_SPACE;
    int m_nRefBindIndex = -1;
    int m_bRebase = 1;
    // Clones share the index array of their source and never free it.
    bool m_bSharedIndices = false;
    // Two limbs naming each other's targets as their bones would invalidate each other forever.
    bool m_bInvalidating = false;
};
