// cModelStatic: boxes, rays and segments against the skin's mesh collision model or, without one,
// the meshes of the first level of detail, each query posing the shared skeleton at this model's
// transform first.
#include "quorblet/model_static.h"

#include "model/model_lod_rays.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/model_box.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_def.h"
#include "quorblet/model_skin.h"

namespace
{
// The union of every bone's world box.
tAABB StaticBonesBound(const cBoneSkeleton& skeleton)
{
    // With no bones the result stays this empty box.
    tAABB box = EmptyBoneBound();
    for (unsigned i = 0; i < skeleton.GetBoneCount(); ++i)
    {
        tAABB bone;
        skeleton.GetBone(static_cast<int>(i))->GetBound(bone);
        box.Add(bone);
    }
    return box;
}

tLodQuery ModelStaticLodQuery(const cModelSkin& skin, cModelMakeup* makeup)
{
    // Dereferenced unchecked, so callers must first have had a non-null GetBones.
    const cBoneSkeleton* skeleton = skin.GetModelDef()->GetBoneSkel();
    return {skeleton->GetBoneArray(), static_cast<int>(skeleton->GetBoneCount()), makeup,
            skin.GetLODCount() ? skin.GetLOD(0) : nullptr};
}
} // namespace

void cModelStatic::GetAABB(tAABB& box) const
{
    // Remains the answer for a model without skin, levels of detail or bones.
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
        // With the identity in bone 0 the union is a box in model space, which m_mTM then turns
        // and moves as a whole. A box taken after Pose would be aligned to the world axes instead.
        // The shared bones are left at the identity, so later users must pose them again.
        GetBones()[0]->SetTM(i4x4);
        box = StaticBonesBound(*m_pSkin->GetModelDef()->GetBoneSkel());
    }
    AABB2OOBB(box, corners, m_mTM);
}

int cModelStatic::RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, int) const
{
    if (!GetBones()) return 0;
    Pose();
    const tLodQuery query = ModelStaticLodQuery(*m_pSkin, m_pMakeup);
    // The mesh collision model takes precedence; the meshes of the first level are tested only
    // when the skin has none.
    if (cModelColl* coll = m_pSkin->GetMeshCollModel()) return RayHitMeshColl(*coll, query, start, end, hit);
    const cModelDef* def = m_pSkin->GetModelDef();
    return RayHitLodMeshes(query, def->GetRayHitTestCallback(), def->GetBoneSkel(), start, end, hit);
}

int cModelStatic::Point2Point(const tVect3& start, const tVect3& end, int) const
{
    // 1 means the segment is clear, so a model without bones blocks nothing.
    if (!GetBones()) return 1;
    Pose();
    const tLodQuery query = ModelStaticLodQuery(*m_pSkin, m_pMakeup);
    if (cModelColl* coll = m_pSkin->GetMeshCollModel())
        return coll->Point2Point(start, end, query.bones) == 0 ? 1 : 0;
    return SegmentClearOfLodMeshes(query, start, end);
}
