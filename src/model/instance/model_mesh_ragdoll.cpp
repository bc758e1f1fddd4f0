// cModelMesh: handing the bones to the ragdoll skeleton and back. Definitions hold no ragdoll
// yet, so an instance never gets one: these are the only places that will touch it.
#include "quorblet/model_mesh.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/model_part.h"

void cModelMesh::CloneRagdoll(unsigned)
{
    // No flag 1 or 4 and a ragdoll in the definition: the instance gets a clone of it.
    m_pDynaSkel = nullptr;
}

void cModelMesh::UpdateRagdoll(float) {}

void cModelMesh::DrawRagdoll() {}

void cModelMesh::DestroyRagdoll()
{
    m_pDynaSkel = nullptr;
}

int cModelMesh::IsPhysActivated() const
{
    return 0;
}

void cModelMesh::PhysActivate(int, const char* anim, int, tPhysActivateCallback callback, void* user)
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
}

void cModelMesh::PhysDeactivate(int) {}
