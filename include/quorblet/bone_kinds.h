// The small kinds of animated bone: the biped body bone with its pelvis height, the spine bone
// whose orientation is compensated against the body, and the reference target, which brings a
// list of dependent bones up to date after its own transform.
#pragma once

#include "quorblet/bone.h"

#include <cstdint>

class cBoneBipBody : public cBone
{
    QB_MODEL_CLASS(cBoneBipBody)

public:
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    int Create(cDataItemNode* node) override;
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    // Animated pelvis heights are scaled by the skeleton's relative pelvis height.
    int UpdateAnimation() override;

    void SetPelvisHeight(float height) { m_fPelvisHeight = height; }
    float GetPelvisHeight() const { return m_fPelvisHeight; }

private:
    float m_fPelvisHeight = 0.0f;
};

// While compensation is on (BONE_VISIBLE) the bone's rotation is taken relative to the "Ctrl"
// ancestors and the model, leaving out the body bones between.
class cBoneSpine : public cBone
{
    QB_MODEL_CLASS(cBoneSpine)

public:
    void UpdateTM(int world) override;
    using cBone::SetRotRel;
    void SetRotRel(const m3x3& rotation) override;
    const m3x3& GetRotRel() override;

    // What stands in for the parent's rotation: the "Ctrl" ancestors' relative rotations, then
    // the model's world rotation.
    virtual void GetParentRot(m3x3& rotation);

private:
    // What GetRotRel last returned.
    m3x3 m_mRotRelSeen = i3x3;
};

// Bones named as reference makers are brought up to date once the outermost of the nested
// updates of the targets that name them finishes.
class cBoneRefTarget : public cBone
{
    QB_MODEL_CLASS(cBoneRefTarget)

public:
    cBoneRefTarget() = default;
    ~cBoneRefTarget() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    void UpdateTM(int world) override;
    cBoneStatic* Clone(cBoneSkeleton* skeleton, int copyName) override;
    // Resolves the names; 0 (logged) when one is not a bone of the skeleton.
    int PostLoad() override;
    int Create(cDataItemNode* node) override;

    int GetRefMakerCount() const { return m_nRefMakers; }
    const char* GetRefMakerName(int index) const { return m_pRefMakerNames[index]; }

private:
    void ReleaseRefMakers();
    void SetRefMakerCount(int count);
    // Adds delta to the counter of every reference maker; with delta -1, brings up to date the
    // makers whose counter reaches 0.
    void CountRefMakers(int delta);

    uint16_t* m_pRefMakerIndices = nullptr;
    char** m_pRefMakerNames = nullptr;
    uint16_t m_nRefMakers = 0;
    // Clones share the arrays of their source and never free them.
    bool m_bSharedRefMakers = false;
};
