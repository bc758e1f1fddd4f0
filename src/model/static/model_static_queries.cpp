// cModelStatic: boxes, rays and segments against the meshes of the first level of detail, each
// query posing the shared skeleton at this model's transform first.
#include "quorblet/model_static.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/mesh.h"
#include "quorblet/model_box.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_skin.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

namespace
{
// The union of every bone's world box.
tAABB StaticBonesBound(const cBoneSkeleton& skeleton)
{
    tAABB box = EmptyBoneBound();
    for (unsigned i = 0; i < skeleton.GetBoneCount(); ++i)
    {
        tAABB bone;
        skeleton.GetBone(static_cast<int>(i))->GetBound(bone);
        box.Add(bone);
    }
    return box;
}
} // namespace

void cModelStatic::GetAABB(tAABB& box) const
{
    box = EmptyBox();
    if (!m_pSkin || !m_pSkin->GetLODCount() || !GetBones()) return;
    Pose();
    box = StaticBonesBound(*m_pSkin->GetModelDef()->GetBoneSkel());
}

void cModelStatic::GetOOBB(tVect3 (&corners)[8]) const
{
    tAABB box = EmptyBox();
    if (m_pSkin && m_pSkin->GetLODCount() && GetBones())
    {
        GetBones()[0]->SetTM(i4x4);
        box = StaticBonesBound(*m_pSkin->GetModelDef()->GetBoneSkel());
    }
    AABB2OOBB(box, corners, m_mTM);
}

int cModelStatic::StrokeMaterial(const cMesh* mesh, int none) const
{
    const uint16_t slot = mesh->GetShaderIndex();
    const int shader = m_pMakeup && slot < m_pMakeup->GetShaderCount() ? m_pMakeup->GetShader(slot) : -1;
    const cShader* found = shader >= 0 && shaderManager ? shaderManager->GetShader(shader) : nullptr;
    return found ? found->GetMaterial() : none;
}

int cModelStatic::RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, int) const
{
    cBoneStatic* const* bones = GetBones();
    if (!bones || !m_pSkin->GetLODCount()) return 0;
    Pose();
    const cModelDef* def = m_pSkin->GetModelDef();
    const cModelLOD* lod = m_pSkin->GetLOD(0);
    tVect3 currentEnd = end;
    const cMesh* hitMesh = nullptr;
    for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
    {
        cMesh* mesh = lod->GetMesh(i);
        const uint16_t first = mesh->GetBone(0);
        if (first == MESH_NO_BONE) continue;
        if (def->GetRayHitTestCallback() &&
            !def->GetRayHitTestCallback()(mesh, m_pMakeup, def->GetBoneSkel()))
            continue;
        const m4x4& world = bones[first]->GetTM();
        const m4x4 inverse = InvMat(world);
        tVect3 point, normal;
        if (!mesh->RayHit(start * inverse, currentEnd * inverse, point, normal, bones)) continue;
        currentEnd = point * world;
        hit.point = currentEnd;
        VectRot4x4(normal, world, hit.normal);
        hit.surface = i;
        hitMesh = mesh;
    }
    if (!hitMesh) return 0;
    VectNor(hit.normal);
    hit.material = StrokeMaterial(hitMesh, 0);
    return 1;
}

int cModelStatic::Point2Point(const tVect3& start, const tVect3& end, int) const
{
    cBoneStatic* const* bones = GetBones();
    if (!bones || !m_pSkin->GetLODCount()) return 1;
    Pose();
    const cModelLOD* lod = m_pSkin->GetLOD(0);
    for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
    {
        cMesh* mesh = lod->GetMesh(i);
        const uint16_t slot = mesh->GetShaderIndex();
        const bool blends =
            m_pMakeup && slot < m_pMakeup->GetShaderCount() && (m_pMakeup->GetBlend(slot) & 1);
        const uint16_t first = mesh->GetBone(0);
        if (blends || first == MESH_NO_BONE) continue;
        const m4x4 inverse = InvMat(bones[first]->GetTM());
        if (!mesh->Point2Point(start * inverse, end * inverse, bones)) return 0;
    }
    return 1;
}
