// cDynaControlLink: a physics control that follows a link of the particle solver (two particles
// joined by a constraint). The bone sits at the link's first particle; its rotation comes from
// one of four rules that build a frame around the link's direction. Preactivation places both
// particles at the bones with the motion the animation had over its last 0.01 s.
#pragma once

#include "quorblet/dyna_control.h"

#include <cstdint>
#include <memory>

class cPhysBaseLink;
class cDynaLinkRule;

// How a link control turns its bone; 0 picks one of the others from the pose when set.
enum tRotType : uint32_t
{
    ROT_TYPE_AUTO = 0,
    ROT_TYPE_PELVIS = 1,
    ROT_TYPE_PARENT_Z = 2,
    ROT_TYPE_PARENT_X = 3,
    ROT_TYPE_BONE2 = 4,
};

// Bone flag: a "Phys" bone's rotation has been folded with its grandchild's.
constexpr uint16_t BONE_PHYS_FOLDED = 0x8000;

class cDynaControlLink : public cDynaControl
{
    QB_MODEL_CLASS(cDynaControlLink)

public:
    static constexpr uint16_t NO_LINK = 0xFFFF;

    cDynaControlLink();
    ~cDynaControlLink() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // Adds "bone2" and "link" (a decimal link index).
    void SetParam(const char* key, const char* value) override;
    void Preactivate() override;
    // Also clears the folded flag of its "Phys" bones.
    void Deactivate() override;
    // The particle of that end (0 first, 1 second).
    tVect3 GetPos(int end) override;
    void GetRot(m3x3& rotation) override;
    // Moves the particle of that end: its current position becomes its previous one.
    void SetPos(int end, const tVect3& position) override;
    // On the collision model of the first particle, when it has one.
    void SetCollisionCall(tDynaCollisionCall call, void* user) override;
    void Draw() override;
    cDynaControl* Clone(cDynaSkeleton* clone) override;

    // The particle at that end as a number: equal ids mean the same particle; 0 for none.
    virtual uintptr_t GetParticleId(int end) const;
    // Stores the type (an automatic type is resolved from the pose) and makes its rule.
    virtual void SetRotType(tRotType type);

    cPhysBaseLink* GetPhysLink() const { return m_pPhysLink; }
    cBone* GetBone2() const { return m_pBone2; }
    const char* GetBone2Name() const { return Text(m_bone2Name); }
    void SetBone2Name(const char* name) { SetText(m_bone2Name, name); }
    void SetPhysLinkIndex(uint16_t index) { m_nLinkIndex = index; }
    uint16_t GetPhysLinkIndex() const { return m_nLinkIndex; }
    tRotType GetRotType() const { return m_eRotType; }

protected:
    bool HasPiece() const override { return m_pPhysLink != nullptr; }

private:
    // The type the pose suggests, or the stored one when it suggests none.
    tRotType ResolveAutoType() const;
    // Places the particle of that end at the bone, moving with the bone's last 0.01 s of animation.
    void PlaceParticle(int end, cBone* bone);
    void PlaceEnds(cBone* first, cBone* second);
    // Moves the pelvis's relative position to the bone and frees the pelvis from animation.
    static void TakePelvisOffset(cBone* pelvis, cBone* bone);
    static void FoldPhysBone(cBone* bone);

    std::unique_ptr<cDynaLinkRule> m_pRule;
    cPhysBaseLink* m_pPhysLink = nullptr;
    cBone* m_pBone2 = nullptr;
    tRotType m_eRotType = ROT_TYPE_AUTO;
    std::string m_bone2Name;
    uint16_t m_nLinkIndex = NO_LINK;
};
