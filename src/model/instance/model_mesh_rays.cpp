// cModelMesh: rays and segments against the parts' bones, the mesh collision model or the meshes
// of the first level of detail, each mesh asked in the space of its first bone.
#include "quorblet/model_mesh.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/mesh.h"
#include "quorblet/model_box.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_part.h"
#include "quorblet/model_skin.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"

namespace
{
int ModelMeshShaderMaterial(int shader)
{
    const cShader* found = shader != -1 && shaderManager ? shaderManager->GetShader(shader) : nullptr;
    return found ? found->GetMaterial() : 0;
}
} // namespace

int DefaultModelMeshRayHitTest(cMesh*, cModelMakeup*, cBoneSkeleton*)
{
    // Only a material of the material manager can take a mesh out of ray tests; none is built.
    return 1;
}

cBoneStatic* cModelMesh::RayHitBone(const tVect3& start, const tVect3& end, tVect3& hit, tVect3* normal)
{
    tVect3 currentEnd = end;
    cBoneStatic* found = nullptr;
    for (cModelPart* part : m_parts)
    {
        cBoneStatic* socket = part->GetBaseBone();
        if (!socket) continue;
        tAABB local;
        part->GetBound(local);
        if (IsBoxDegenerate(local)) continue;
        tAABB world;
        TransformAABB(local, socket->GetTM(), world);
        if (!ClipSegmentAABB(start, currentEnd, &world, nullptr)) continue;
        tVect3 point;
        if (cBoneStatic* bone = part->RayHitBone(start, currentEnd, point, normal))
        {
            found = bone;
            hit = point;
            currentEnd = point;
        }
    }
    return found;
}

int cModelMesh::RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, int)
{
    if (!m_pSkin) return 0;
    if (cModelColl* coll = MeshColl())
    {
        int mesh = -1;
        const int result = coll->RayHit(start, end, hit.point, hit.normal, mesh, Bones());
        hit.surface = mesh;
        if (result == 1) hit.material = -1;
        return result;
    }
    cBoneStatic* const* bones = Bones();
    if (!m_pSkin->GetLODCount() || !bones) return 0;
    const cModelDef::tRayHitTestCallback test = m_pDef && m_pDef->GetRayHitTestCallback()
                                                    ? m_pDef->GetRayHitTestCallback()
                                                    : &DefaultModelMeshRayHitTest;
    const cModelLOD* lod = m_pSkin->GetLOD(0);
    tVect3 currentEnd = end;
    const cMesh* hitMesh = nullptr;
    for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
    {
        cMesh* mesh = lod->GetMesh(i);
        if (!mesh || !mesh->GetBoneCount()) continue;
        const uint16_t first = mesh->GetBone(0);
        if (first >= BoneCount() || !test(mesh, m_pMakeup, m_pSkeleton)) continue;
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
    hit.material = ModelMeshShaderMaterial(GetStrokeShader(m_pMakeup, hitMesh));
    return 1;
}

int cModelMesh::Point2Point(const tVect3& start, const tVect3& end, int)
{
    if (!m_pSkin) return 0;
    if (cModelColl* coll = MeshColl()) return coll->Point2Point(start, end, Bones()) == 0 ? 1 : 0;
    cBoneStatic* const* bones = Bones();
    if (!m_pSkin->GetLODCount() || !bones) return 0;
    const cModelLOD* lod = m_pSkin->GetLOD(0);
    for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
    {
        cMesh* mesh = lod->GetMesh(i);
        if (!mesh || !mesh->GetBoneCount() || (GetMeshBlend(mesh) & 1)) continue;
        const uint16_t first = mesh->GetBone(0);
        if (first >= BoneCount()) continue;
        // Meshes take segments in their first bone's space, as in RayHit.
        const m4x4 inverse = InvMat(bones[first]->GetTM());
        if (!mesh->Point2Point(start * inverse, end * inverse, bones)) return 0;
    }
    return 1;
}
