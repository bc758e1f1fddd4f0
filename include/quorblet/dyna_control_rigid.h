// cDynaControlRigid: a physics control that follows a rigid body of the rigid-body solver with a
// capped-cylinder collision shape; the bone sits at the cylinder's end (plus an optional offset
// in the body's frame). cDynaControlRigid2: a rigid control with a fixed offset transform between
// body and bone. A clone's control owns its body and shape.
#pragma once

#include "quorblet/dyna_control.h"

#include <cstdint>

namespace PHYSICS
{
class cPhysObjectBone;
}
namespace COLLISION_BRUTE
{
class cCollGeom;
class cCollCylinder;
} // namespace COLLISION_BRUTE

class cDynaControlRigid : public cDynaControl
{
    QB_MODEL_CLASS(cDynaControlRigid)

public:
    cDynaControlRigid() = default;
    // Deletes the body (with the joints attached to it) and the shape.
    ~cDynaControlRigid() override;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // Zeroes the body's speeds and puts it between the bone and the second bone, turned as the bone.
    void Preactivate() override;
    // 0 the position, 1 the rotation angles.
    tVect3 GetPos(int index) override;
    void GetRot(m3x3& rotation) override;
    void SetPos(int index, const tVect3& value) override;
    // On the collision shape.
    void SetCollisionCall(tDynaCollisionCall call, void* user) override;
    cDynaControl* Clone(cDynaSkeleton* clone) override;

    PHYSICS::cPhysObjectBone* GetPhysModel() const { return m_pBody; }
    COLLISION_BRUTE::cCollGeom* GetCollModel() const;
    void SetPhysModelId(int id) { m_nBodyId = id; }
    void SetCollModelId(int id) { m_nShapeId = id; }
    int GetPhysModelId() const { return m_nBodyId; }
    int GetCollModelId() const { return m_nShapeId; }
    void SetBone2Name(const char* name) { SetText(m_bone2Name, name); }
    const char* GetBone2Name() const { return Text(m_bone2Name); }
    // An offset shorter than 0.0001 means none.
    void SetBoneOffset(const tVect3& offset);
    // The zero vector without an offset.
    tVect3 GetBoneOffset() const { return m_bHasOffset ? m_vOffset : nullVect; }
    // Scales body and shape to the bone's world scale.
    void Rescale();

protected:
    bool HasPiece() const override { return m_pBody && m_pShape; }
    // The rigid fields of a clone.
    void CopyRigidTo(cDynaControlRigid& clone, cDynaSkeleton* skeleton) const;
    int LoadRigid(cModelFileLoad* file);
    void SaveRigid(cModelFileSave* file) const;
    // Half the cylinder's length along its axis, in world space.
    tVect3 HalfAxis() const;
    // The body's speeds to zero and the shape bound to the body.
    void ResetBody();
    // The orientation, orthonormalised and set through the body's quaternion.
    void OrientBody(const m3x3& rotation);
    float BoneScaleX() const;

    PHYSICS::cPhysObjectBone* m_pBody = nullptr;
    COLLISION_BRUTE::cCollCylinder* m_pShape = nullptr;
    std::string m_bone2Name;
    int32_t m_nBodyId = -1;
    int32_t m_nShapeId = -1;
    int32_t m_bHasOffset = 0;
    tVect3 m_vOffset = nullVect;
};

class cDynaControlRigid2 : public cDynaControlRigid
{
    QB_MODEL_CLASS(cDynaControlRigid2)

public:
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // The body takes the bone's world transform through the inverse offset transform.
    void Preactivate() override;
    tVect3 GetPos(int index) override;
    void GetRot(m3x3& rotation) override;
    cDynaControl* Clone(cDynaSkeleton* clone) override;

    virtual void SetOffsetPos(const tVect3& position) { m_vOffsetPos = position; }
    virtual void SetOffsetRot(const m3x3& rotation) { m_mOffsetRot = rotation; }
    const tVect3& GetOffsetPos() const { return m_vOffsetPos; }
    const m3x3& GetOffsetRot() const { return m_mOffsetRot; }

private:
    // The x scale of the skeleton's bone 0, 1 when there is none.
    float RootScaleX() const;

    tVect3 m_vOffsetPos = nullVect;
    m3x3 m_mOffsetRot = i3x3;
};
