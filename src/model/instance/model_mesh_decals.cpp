// cModelMesh: decals on the meshes of the first level of detail, one decal mesh per mesh, kept in a
// level of detail of their own.
#include "quorblet/model_mesh.h"

#include "quorblet/bone_static.h"
#include "quorblet/decal_manager.h"
#include "quorblet/mesh.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_skin.h"

// Puts a decal on one mesh, building the decal level and that mesh's holder only when they are
// first needed. The hit is turned into the space of the target's first bone before the holder
// receives it. ClearDecals drops the whole level, and the next AddDecal starts a new one.
int cModelMesh::AddDecal(const tVect3& position, const tVect3& normal, int meshIndex, int style)
{
    cBoneStatic* const* bones = Bones();
    if (!m_pSkin || !m_pSkin->GetLODCount() || !bones) return 0;
    const cModelLOD* lod = m_pSkin->GetLOD(0);
    if (meshIndex < 0 || meshIndex >= lod->GetMeshCount()) return 0;
    if (!m_pDecals)
    {
        // As many slots as the first level has meshes, so meshIndex finds both the target and its
        // holder.
        m_pDecals = cModelLOD::Create(lod->GetMeshCount());
        if (!m_pDecals) return 0;
        m_pDecals->SetSkin(m_pSkin);
    }
    const tDecalStyle* decal = decalManager ? decalManager->GetStyle(style) : nullptr;
    if (!decal || decal->shader == -1) return 0;
    cMesh* target = lod->GetMesh(meshIndex);
    if (!target || !target->GetBoneCount() || target->GetBone(0) >= BoneCount()) return 0;
    cMesh* holder = m_pDecals->GetMesh(meshIndex);
    if (!holder)
    {
        holder = target->CreateDecalMesh(MODEL_MESH_DECAL_TRIANGLES, decal->shader);
        if (!holder) return 0;
        m_pDecals->SetMesh(meshIndex, holder);
    }
    m4x4 inverse = InvMat(bones[target->GetBone(0)]->GetTM());
    const tVect3 localPosition = position * inverse;
    // A normal is a direction and must not be shifted: for an unturned bone at (10, 0, 0), (0, 0,
    // 1) would otherwise become (-10, 0, 1).
    inverse[3][0] = inverse[3][1] = inverse[3][2] = 0.0f;
    const tVect3 localNormal = normal * inverse;
    return holder->AddDecal(localPosition, localNormal, style, bones, -1);
}

void cModelMesh::ClearDecals()
{
    if (!m_pDecals) return;
    m_pDecals->Destroy();
    m_pDecals = nullptr;
}
