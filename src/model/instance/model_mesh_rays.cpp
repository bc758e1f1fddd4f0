// cModelMesh: rays and segments against the parts' bones, the mesh collision model or the meshes
// of the first level of detail, each mesh asked in the space of its first bone.
#include "quorblet/model_mesh.h"

#include "model/model_lod_rays.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/mesh.h"
#include "quorblet/model_box.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_geometry.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_part.h"
#include "quorblet/model_skin.h"

namespace
{
tLodQuery ModelMeshLodQuery(const cModelSkin& skin, cModelMakeup* makeup, cBoneStatic* const* bones,
                            int count)
{
    return {bones, count, makeup, skin.GetLODCount() ? skin.GetLOD(0) : nullptr};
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
    const tLodQuery query = ModelMeshLodQuery(*m_pSkin, m_pMakeup, Bones(), BoneCount());
    if (cModelColl* coll = MeshColl()) return RayHitMeshColl(*coll, query, start, end, hit);
    const cModelDef::tRayHitTestCallback test = m_pDef && m_pDef->GetRayHitTestCallback()
                                                    ? m_pDef->GetRayHitTestCallback()
                                                    : &DefaultModelMeshRayHitTest;
    return RayHitLodMeshes(query, test, m_pSkeleton, start, end, hit);
}

int cModelMesh::Point2Point(const tVect3& start, const tVect3& end, int)
{
    if (!m_pSkin) return 0;
    if (cModelColl* coll = MeshColl()) return coll->Point2Point(start, end, Bones()) == 0 ? 1 : 0;
    const tLodQuery query = ModelMeshLodQuery(*m_pSkin, m_pMakeup, Bones(), BoneCount());
    if (!query.lod || !query.bones) return 0;
    // Meshes take segments in their first bone's space, as in RayHit.
    return SegmentClearOfLodMeshes(query, start, end);
}
