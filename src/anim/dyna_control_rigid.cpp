// cDynaControlRigid: a bone driven by a rigid body with a capped-cylinder shape.
#include "quorblet/dyna_control_rigid.h"

#include "quorblet/bone.h"
#include "quorblet/coll_man.h"
#include "quorblet/debug_system.h"
#include "quorblet/dyna_skeleton_rigid.h"
#include "quorblet/model_file.h"
#include "quorblet/phys_world.h"

#include "dyna_orthonormal.h"

// Drives a bone from a rigid body and the cylinder attached to it. Loading keeps just the ids of
// the two; CopyRigidTo looks them up in the clone's containers and hands them over as a pair,
// which the clone's control then owns. Preactivate lays the body along the posed bone at a
// take-over, and afterwards GetPos and GetRot turn the body's state back into the bone's. Most of
// these calls test HasPiece first, because a control may exist without a body.
QB_REGISTER_MODEL_CLASS(cDynaControlRigid, "DynaRigid", &MODEL_REPLICATOR(cDynaControl), 32, 8);

namespace
{
constexpr float kDynaRigidNoOffset = 0.0001f;

// Takes the body out of its world with its joints; joints other than contacts are deleted.
void DynaRigidDeleteBody(PHYSICS::cPhysObjectBone* body)
{
    // The loop asks for the first joint again after each round, so it ends only because
    // RemoveReferences unhooks the joint from the body. The joint's world is read before that
    // call.
    while (PHYSICS::cPhysJointNode* node = body->GetFirstJoint())
    {
        PHYSICS::cPhysJoint* joint = node->joint;
        auto* world = static_cast<PHYSICS::cPhysWorld*>(joint->GetParent());
        joint->RemoveReferences();
        // A contact joint is merely unhooked; deleting it is not this function's task.
        if (joint->GetType() == PHYSICS::PHYS_JOINT_CONTACT) continue;
        if (world) world->RemoveJoint(joint);
        delete joint;
    }
    if (auto* world = static_cast<PHYSICS::cPhysWorld*>(body->GetParent())) world->RemoveObject(body);
    delete body;
}
// The cylinder with the id when it moves with the body; otherwise the first cylinder that does (the
// contact generator renumbers the shapes it takes in, so a ragdoll saved after a take-over keeps
// its shapes under other ids).
COLLISION_BRUTE::cCollCylinder* DynaRigidShapeOf(COLLISION_BRUTE::cCollComplex& shapes, int id,
                                                 const PHYSICS::cPhysObject* body)
{
    // The id may belong to no shape, to another kind of shape or to a cylinder of another body; in
    // these cases the search below decides.
    auto* shape = dynamic_cast<COLLISION_BRUTE::cCollCylinder*>(shapes.FindGeomId(id));
    if (shape && shape->GetPhysModel() == body) return shape;
    for (COLLISION_BRUTE::cCollGeom* g = shapes.GetFirstGeom(); g; g = g->GetNext())
        if (auto* cylinder = dynamic_cast<COLLISION_BRUTE::cCollCylinder*>(g);
            cylinder && g->GetPhysModel() == body)
            return cylinder;
    return nullptr;
}
// Whether a control of the ragdoll already owns the body or the shape (a damaged block may name
// one twice).
bool DynaRigidIsClaimed(const cDynaSkeleton& skeleton, const PHYSICS::cPhysObject* body,
                        const COLLISION_BRUTE::cCollGeom* shape)
{
    for (uint16_t i = 0; i < skeleton.GetControlCount(); ++i)
    {
        const auto* rigid = dynamic_cast<const cDynaControlRigid*>(skeleton.GetControl(i));
        // One match is enough to refuse. Since each control deletes its body and shape, two owners
        // would delete the same object twice. The control being cloned is not in the list yet, so
        // it cannot block itself.
        if (rigid && (rigid->GetPhysModel() == body || rigid->GetCollModel() == shape)) return true;
    }
    return false;
}
} // namespace

cDynaControlRigid::~cDynaControlRigid()
{
    // Only a clone's control holds a body and a shape, and owns them.
    delete m_pShape;
    if (m_pBody) DynaRigidDeleteBody(m_pBody);
}

COLLISION_BRUTE::cCollGeom* cDynaControlRigid::GetCollModel() const
{
    return m_pShape;
}

int cDynaControlRigid::LoadRigid(cModelFileLoad* file)
{
    char name[MODEL_STRING_MAX + 2];
    // The sizes follow the record: 8 bytes for the two ids, the name, 4 for the flag, and 12 for
    // the offset, which is present only when the flag is not zero.
    if (!Holds(file, 8) || file->Read(&m_nBodyId, 1) != 1 || file->Read(&m_nShapeId, 1) != 1 ||
        !file->ReadStaticString(name) || !Holds(file, 4) || file->Read(&m_bHasOffset, 1) != 1)
        return 0;
    SetBone2Name(name);
    // Any non-zero flag becomes 1, so a stored 5 is saved again as 1.
    m_bHasOffset = m_bHasOffset != 0;
    return !m_bHasOffset || (Holds(file, 12) && file->Read(&m_vOffset, 1) == 1);
}

int cDynaControlRigid::Load(cModelFileLoad* file)
{
    return cDynaControl::Load(file) && LoadRigid(file);
}

void cDynaControlRigid::SaveRigid(cModelFileSave* file) const
{
    file->Write(m_nBodyId);
    file->Write(m_nShapeId);
    file->WriteString(GetBone2Name());
    file->Write(m_bHasOffset);
    if (m_bHasOffset) file->Write(m_vOffset);
}

void cDynaControlRigid::Save(cModelFileSave* file) const
{
    cDynaControl::Save(file);
    SaveRigid(file);
}

void cDynaControlRigid::SetBoneOffset(const tVect3& offset)
{
    // An offset shorter than 0.0001 counts as none: the flag is cleared and the old vector stays
    // behind unused.
    if (VectLen(offset) < kDynaRigidNoOffset)
    {
        m_bHasOffset = 0;
        return;
    }
    m_bHasOffset = 1;
    m_vOffset = offset;
    cDebugSystem::SendToLog(0, "Setting offset: %g %g %g\n", offset.x, offset.y, offset.z);
}

float cDynaControlRigid::BoneScaleX() const
{
    return m_pBone ? m_pBone->GetScale().x : 1.0f;
}

// The vector from the cylinder's centre to one end of its axis: a length of 2 gives 1 along the
// axis. GetPos and SetPos use it to convert between the body's centre and the bone's origin. Needs
// a shape.
tVect3 cDynaControlRigid::HalfAxis() const
{
    return m_pShape->GetAxisVector() * (m_pShape->GetLength() * 0.5f);
}

void cDynaControlRigid::GetRot(m3x3& rotation)
{
    if (!HasPiece())
    {
        cDynaControl::GetRot(rotation);
        return;
    }
    rotation = m_pBody->GetOrientation();
    // The body's orientation has no scale, so the bone's X scale is put on all nine elements.
    const float s = BoneScaleX();
    for (auto& row : rotation.m)
        for (float& value : row)
            value *= s;
}

tVect3 cDynaControlRigid::GetPos(int index)
{
    if (!HasPiece()) return cDynaControl::GetPos(index);
    // Index 1 asks for the rotation as angles; other values ask for the position.
    if (index == 1)
    {
        m3x3 rotation;
        GetRot(rotation);
        return RotationToAngles(rotation);
    }
    // With the body at (0,0,5), an axis of (0,0,1) and a length of 2, the bone sits at (0,0,4). An
    // offset of (0,0,0.5) on an unrotated body and an unscaled bone moves it to (0,0,4.5).
    tVect3 position = m_pBody->GetPosition() - HalfAxis();
    if (m_bHasOffset)
        position +=
            (m_vOffset * m_pBody->GetOrientation()) * (m_pBone ? m_pBone->GetScale() : tVect3(1, 1, 1));
    return position;
}

void cDynaControlRigid::SetPos(int index, const tVect3& value)
{
    if (!HasPiece()) return;
    if (index == 1)
    {
        OrientBody(AnglesToRotation(value));
        return;
    }
    tVect3 position = value + HalfAxis();
    // The offset is turned by the orientation the body has now, so a caller that sets both must
    // set the angles first.
    if (m_bHasOffset) position -= m_vOffset * m_pBody->GetOrientation();
    m_pBody->SetPosition(position);
}

void cDynaControlRigid::SetCollisionCall(tDynaCollisionCall call, void* user)
{
    if (m_pShape) m_pShape->SetCollisionCall(call, user);
}

// Brings the body to rest and ties the shape to it again. Both must exist; Preactivate has checked
// that.
void cDynaControlRigid::ResetBody()
{
    m_pBody->SetLinearSpeed(nullVect);
    m_pBody->SetAngularSpeed(nullVect);
    m_pShape->AttachBody(m_pBody);
}

void cDynaControlRigid::OrientBody(const m3x3& rotation)
{
    // A bone's matrix may carry scale, which a body's orientation must not: a row of (2,0,0) goes
    // in as (1,0,0).
    m_pBody->SetOrientation(DynaOrthonormal(rotation));
    // The body's matrix is rebuilt from its quaternion, so both agree exactly.
    float quaternion[4];
    for (int i = 0; i < 4; ++i)
        quaternion[i] = m_pBody->GetRotation()[i];
    m_pBody->SetRotation(quaternion);
}

void cDynaControlRigid::Preactivate()
{
    if (!m_pBone || !HasPiece()) return;
    ResetBody();
    const m4x4& world = m_pBone->GetTM();
    cBone* second = FindSkeletonBone(GetBone2Name());
    const tVect3 end = second ? second->GetTM().Row(3) : world.Row(3);
    // The body's centre goes halfway between the two bones: origins at (0,0,0) and (0,0,4) give
    // (0,0,2). Without a second bone both points are the bone's own origin.
    m_pBody->SetPosition((m_pBone->GetTM().Row(3) + end) * 0.5f);
    OrientBody(Mat4x4ToMat3x3(m_pBone->GetTM()));
}

void cDynaControlRigid::Rescale()
{
    if (!HasPiece()) return;
    const float s = BoneScaleX();
    // Body and shape take the same factor so that they keep matching.
    m_pBody->Scale(s);
    m_pShape->Scale(s);
}

void cDynaControlRigid::CopyRigidTo(cDynaControlRigid& clone, cDynaSkeleton* skeleton) const
{
    // The stored fields are copied before the lookup, so a clone that ends up without a body still
    // carries its ids, name and offset.
    clone.m_bone2Name = m_bone2Name;
    clone.m_nBodyId = m_nBodyId;
    clone.m_nShapeId = m_nShapeId;
    clone.m_bHasOffset = m_bHasOffset;
    clone.m_vOffset = m_vOffset;
    auto* rigid = dynamic_cast<cDynaSkeletonRigid*>(skeleton);
    PHYSICS::cPhysSkelCtrl* bodies = rigid ? rigid->GetBodyContainer() : nullptr;
    COLLISION_BRUTE::cCollComplex* shapes = rigid ? rigid->GetShapeContainer() : nullptr;
    // A body or shape the ragdoll lacks leaves the control without its piece: it never activates.
    auto* body = bodies ? dynamic_cast<PHYSICS::cPhysObjectBone*>(bodies->FindBodyId(m_nBodyId)) : nullptr;
    COLLISION_BRUTE::cCollCylinder* shape =
        body && shapes ? DynaRigidShapeOf(*shapes, m_nShapeId, body) : nullptr;
    // Body and shape are set together or not at all, which leaves no control with half a piece.
    if (!shape || DynaRigidIsClaimed(*skeleton, body, shape)) return;
    clone.m_pBody = body;
    clone.m_pShape = shape;
}

cDynaControl* cDynaControlRigid::Clone(cDynaSkeleton* clone)
{
    // The derived class calls this too and casts the result to its own type, so it relies on
    // CloneBase making an object of the source's class.
    auto* control = static_cast<cDynaControlRigid*>(CloneBase(clone));
    if (control) CopyRigidTo(*control, clone);
    return control;
}
