// cDynaControlRigid2: a rigid control with a fixed offset transform between body and bone.
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/coll_man.h"
#include "quorblet/dyna_control_rigid.h"
#include "quorblet/model_file.h"
#include "quorblet/model_geometry.h"
#include "quorblet/phys_world.h"

#include "dyna_orthonormal.h"

// Places a bone at a fixed transform relative to its rigid body, instead of at the end of the
// cylinder. The bone's matrix is the offset times the body's: GetRot and GetPos compute that
// product, and Preactivate solves it for the body at a take-over. Scale is taken from the
// skeleton's first bone and kept out of the body.
QB_REGISTER_MODEL_CLASS(cDynaControlRigid2, "DynaRigid2", &MODEL_REPLICATOR(cDynaControlRigid), 32, 8);

int cDynaControlRigid2::Load(cModelFileLoad* file)
{
    // 48 bytes are the offset position (12) and the 3x3 offset rotation (36), after the base
    // record.
    return cDynaControlRigid::Load(file) && Holds(file, 48) && file->Read(&m_vOffsetPos, 1) == 1 &&
           file->Read(&m_mOffsetRot, 1) == 1;
}

void cDynaControlRigid2::Save(cModelFileSave* file) const
{
    cDynaControlRigid::Save(file);
    file->Write(m_vOffsetPos);
    file->Write(m_mOffsetRot);
}

float cDynaControlRigid2::RootScaleX() const
{
    cBoneSkeleton* skeleton = m_pBone ? m_pBone->GetBoneSkel() : nullptr;
    // A skeleton without bones has no root to ask, so the scale is then 1.
    return skeleton && skeleton->GetBoneCount() ? skeleton->GetBone(0)->GetScale().x : 1.0f;
}

void cDynaControlRigid2::GetRot(m3x3& rotation)
{
    if (!HasPiece())
    {
        cDynaControl::GetRot(rotation);
        return;
    }
    rotation = m_mOffsetRot * m_pBody->GetOrientation();
    const float s = RootScaleX();
    if (s == 1.0f) return;
    for (auto& row : rotation.m)
        for (float& value : row)
            value *= s;
}

tVect3 cDynaControlRigid2::GetPos(int index)
{
    if (!HasPiece()) return cDynaControl::GetPos(index);
    if (index == 1)
    {
        m3x3 rotation;
        GetRot(rotation);
        return RotationToAngles(rotation);
    }
    // An offset of (1,0,0) on an unrotated body at (0,0,5) puts the bone at (1,0,5).
    return m_vOffsetPos * m_pBody->GetOrientation() + m_pBody->GetPosition();
}

void cDynaControlRigid2::Preactivate()
{
    if (!m_pBone || !HasPiece()) return;
    m4x4 bone = m_pBone->GetTM();
    const float s = RootScaleX();
    // Only the three axis rows are divided; row 3 is the position and must keep its value. With a
    // scale of 2, an axis of (2,0,0) becomes (1,0,0).
    if (s != 1.0f)
        for (int row = 0; row < 3; ++row)
            bone.SetRow(row, bone.Row(row) / s);
    m4x4 offset = Mat3x3ToMat4x4(m_mOffsetRot);
    offset.SetRow(3, m_vOffsetPos);
    // Since bone = offset * body, the inverse offset goes on the left. With the offset (1,0,0), no
    // rotation and the bone at (1,0,5), the body lands at (0,0,5), which GetPos maps back.
    const m4x4 body = ModelMatInv(offset) * bone;
    m_pBody->SetLinearSpeed(nullVect);
    m_pBody->SetAngularSpeed(nullVect);
    m_pBody->SetPosition(body.Row(3));
    OrientBody(Mat4x4ToMat3x3(body));
    m_pShape->AttachBody(m_pBody);
}

cDynaControl* cDynaControlRigid2::Clone(cDynaSkeleton* clone)
{
    auto* control = static_cast<cDynaControlRigid2*>(cDynaControlRigid::Clone(clone));
    if (!control) return nullptr;
    control->m_vOffsetPos = m_vOffsetPos;
    control->m_mOffsetRot = m_mOffsetRot;
    return control;
}
