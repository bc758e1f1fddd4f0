// cModelMesh: the model's box and the queries against the skin's collision models, asked with the
// instance's own bones.
#include "quorblet/model_mesh.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_skin.h"

namespace
{
// Works out the mesh's box and passes ray and box queries to the skin's collision models. Each
// query that depends on the pose hands over Bones(), so the skin's collision data is placed by
// this instance's skeleton. Without a skin or collision model the queries give an inverted box, 0
// or -1, or leave the data as it was. SetHitCachePhysColl must come before HitCachePhysColl, which
// takes the number it returns.
tAABB ModelMeshEmptyBox()
{
    return tAABB(tVect3(9999999.0f, 9999999.0f, 9999999.0f), tVect3(-9999999.0f, -9999999.0f, -9999999.0f));
}
} // namespace

cModelColl* cModelMesh::PhysColl() const
{
    return m_pSkin ? m_pSkin->GetPhysCollModel() : nullptr;
}

cModelColl* cModelMesh::MeshColl() const
{
    return m_pSkin ? m_pSkin->GetMeshCollModel() : nullptr;
}

// While BONE_TM_CHANGED is clear, the base class box is returned as it is. Otherwise that box is
// only the start and grows by bones and collision models, then goes to SetInitBound.
void cModelMesh::GetAABB(tAABB& box)
{
    if (!IsFlagSet(BONE_TM_CHANGED))
    {
        cModel::GetAABB(box);
        return;
    }
    cModel::GetAABB(box);
    for (int i = 0; i < BoneCount(); ++i)
    {
        // Only bones that asked for BONE_REQUEST_BOUND in Create add to the box.
        if (!m_boundMask.IsSet(i)) continue;
        tAABB bone;
        Bones()[i]->GetBound(bone);
        box.Add(bone);
    }
    tAABB coll;
    // Tested first so that the inverted box of a missing collision model is never added.
    if (MeshColl())
    {
        GetMeshCollAABB(coll);
        box.Add(coll);
    }
    if (PhysColl())
    {
        GetPhysCollAABB(coll);
        box.Add(coll);
    }
    SetInitBound(box);
}

void cModelMesh::GetPhysCollAABB(tAABB& box) const
{
    box = ModelMeshEmptyBox();
    if (m_pSkin && PhysColl()) PhysColl()->GetBound(box, Bones());
}

void cModelMesh::GetMeshCollAABB(tAABB& box) const
{
    box = ModelMeshEmptyBox();
    if (m_pSkin && MeshColl()) MeshColl()->GetBound(box, Bones());
}

void cModelMesh::GetPhysCollExactAABB(tAABB& box) const
{
    box = ModelMeshEmptyBox();
    if (m_pSkin && PhysColl()) PhysColl()->GetExactBound(box, Bones());
}

void cModelMesh::GetMeshCollExactAABB(tAABB& box) const
{
    box = ModelMeshEmptyBox();
    if (m_pSkin && MeshColl()) MeshColl()->GetExactBound(box, Bones());
}

int cModelMesh::RayHitPhysColl(const tVect3& start, const tVect3& end, tRayHitInfo& hit)
{
    if (!m_pSkin || !PhysColl()) return 0;
    // Starts at -1, the value hit.surface keeps if RayHit names no mesh. The surface is written
    // even when nothing is hit.
    int mesh = -1;
    const int result = PhysColl()->RayHit(start, end, hit.point, hit.normal, mesh, Bones());
    hit.surface = mesh;
    return result;
}

int cModelMesh::SetHitCachePhysColl(const tAABB& box)
{
    return m_pSkin && PhysColl() ? PhysColl()->SetHitCache(box, Bones()) : -1;
}

int cModelMesh::HitCachePhysColl(int cache, const tVect3& start, const tVect3& end, tRayHitInfo& hit)
{
    // The -1 that SetHitCachePhysColl gives without a collision model counts as no hit. Unlike
    // RayHitPhysColl, this leaves hit.surface alone.
    if (cache == -1 || !m_pSkin || !PhysColl()) return 0;
    return PhysColl()->HitCache(cache, start, end, hit.point, hit.normal);
}

void cModelMesh::GetPhysCollDataInBound(const tAABB& box, cCollDatas& data)
{
    if (m_pSkin && PhysColl()) PhysColl()->GetCollDataInBound(box, data, Bones());
}
