// cModelMesh: handing the bones to the ragdoll skeleton and back. The instance's ragdoll is a clone
// of its definition's, made at creation; these are the only places that touch it.
#include "quorblet/model_mesh.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/dyna_skeleton.h"
#include "quorblet/model_part.h"

namespace
{
// Driven bones read their pose from physics only when they are evaluated again.
void ModelMeshFollowPieces(cDynaSkeleton& ragdoll, cBoneSkeleton& skeleton)
{
    for (uint16_t i = 0; i < ragdoll.GetControlCount(); ++i)
    {
        cBone* bone = ragdoll.GetControl(i)->GetBone();
        if (!bone || bone->GetIndexInModel() >= skeleton.GetBoneCount()) continue;
        skeleton.InvalidateAnim(bone->GetIndexInModel());
        bone->InvalidateTM();
    }
}
} // namespace

void cModelMesh::CloneRagdoll(unsigned flags)
{
    m_pDynaSkel = nullptr;
    if (flags & (MODEL_MESH_FIRST_PERSON | MODEL_MESH_NO_RAGDOLL)) return;
    if (cDynaSkeleton* source = m_pDef ? m_pDef->GetDynaSkel() : nullptr) m_pDynaSkel = source->Clone(this);
}

void cModelMesh::UpdateRagdoll(float dt)
{
    if (!m_pDynaSkel) return;
    m_pDynaSkel->Update(dt);
    if (m_pDynaSkel->IsPhysicsActivated() && m_pSkeleton) ModelMeshFollowPieces(*m_pDynaSkel, *m_pSkeleton);
}

void cModelMesh::DrawRagdoll()
{
    if (m_pDynaSkel) m_pDynaSkel->Draw();
}

void cModelMesh::DestroyRagdoll()
{
    if (m_pDynaSkel) m_pDynaSkel->Destroy();
    m_pDynaSkel = nullptr;
}

int cModelMesh::IsPhysActivated() const
{
    return m_pDynaSkel ? m_pDynaSkel->IsPhysicsActivated() : 0;
}

void cModelMesh::PhysActivate(int mode, const char* anim, int arg, tPhysActivateCallback callback, void* user)
{
    if (!m_pDynaSkel || IsPhysActivated()) return;
    if (anim && *anim)
    {
        for (cModelPart* part : m_parts)
            part->StopAnimation(0, 0);
        if (m_pSkeleton) m_pSkeleton->ActivateCompensators(0);
        for (cModelPart* part : m_parts)
            part->SetAnim(anim, 0);
    }
    if (callback) callback(this, user);
    m_pDynaSkel->PhysActivate(mode, arg);
    if (m_pSkeleton) ModelMeshFollowPieces(*m_pDynaSkel, *m_pSkeleton);
}

void cModelMesh::PhysDeactivate(int mode)
{
    if (IsPhysActivated()) m_pDynaSkel->PhysDeactivate(mode);
}
