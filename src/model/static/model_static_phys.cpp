// cModelStatic: queries against the skin's collision models, each posing the shared skeleton at
// this model's transform first (the hit cache excepted: it was made for the pose it holds).
#include "quorblet/model_static.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_skin.h"

// Answers bounds, ray, point and data queries from the skin's physics or mesh collision model.
// PosedColl picks the model and writes this model's transform into the shared bones, and the query
// must follow before another model poses them. A null result means no skin, bones or collision
// model, and each query then gives its own "nothing" answer.
cModelColl* cModelStatic::PosedColl(bool physics) const
{
    if (!m_pSkin || !GetBones()) return nullptr;
    cModelColl* model = physics ? m_pSkin->GetPhysCollModel() : m_pSkin->GetMeshCollModel();
    if (model) Pose();
    return model;
}

void cModelStatic::CollBound(bool physics, bool exact, tAABB& box) const
{
    // Set first, so the caller gets an empty box when there is no collision model.
    box = EmptyBox();
    cModelColl* model = PosedColl(physics);
    if (!model) return;
    if (exact)
        model->GetExactBound(box, GetBones());
    else
        model->GetBound(box, GetBones());
}

void cModelStatic::GetPhysCollAABB(tAABB& box) const
{
    CollBound(true, false, box);
}

void cModelStatic::GetMeshCollAABB(tAABB& box) const
{
    CollBound(false, false, box);
}

void cModelStatic::GetPhysCollExactAABB(tAABB& box) const
{
    CollBound(true, true, box);
}

void cModelStatic::GetMeshCollExactAABB(tAABB& box) const
{
    CollBound(false, true, box);
}

int cModelStatic::RayHitPhysColl(const tVect3& start, const tVect3& end, tRayHitInfo& hit) const
{
    cModelColl* model = PosedColl(true);
    if (!model) return 0;
    int mesh = -1;
    const int result = model->RayHit(start, end, hit.point, hit.normal, mesh, GetBones());
    // The surface is written only for a result of 1; for other results hit.surface keeps its old
    // value.
    if (result == 1) hit.surface = mesh;
    return result;
}

int cModelStatic::SetHitCachePhysColl(const tAABB& box) const
{
    cModelColl* model = PosedColl(true);
    // -1 means no cache, and HitCachePhysColl answers 0 for it.
    return model ? model->SetHitCache(box, GetBones()) : -1;
}

int cModelStatic::HitCachePhysColl(int cache, const tVect3& start, const tVect3& end, tRayHitInfo& hit) const
{
    // The cache belongs to the skin's collision model, which other models with this skin share.
    // Unlike RayHitPhysColl, this query leaves hit.surface alone.
    cModelColl* model = m_pSkin ? m_pSkin->GetPhysCollModel() : nullptr;
    if (cache == -1 || !model) return 0;
    return model->HitCache(cache, start, end, hit.point, hit.normal);
}

void cModelStatic::GetPhysCollDataInBound(const tAABB& box, PHYSICS::cCollDataSet& data) const
{
    // Without a collision model the data set is left as the caller passed it.
    if (cModelColl* model = PosedColl(true)) model->GetCollDataInBound(box, data, GetBones());
}

int cModelStatic::PointInSolidPhysColl(const tVect3& point) const
{
    cModelColl* model = PosedColl(true);
    return model ? model->PointInSolid(point, GetBones()) : 0;
}

void cModelStatic::DrawPhysColl(uint32_t line, int shader, uint32_t fill) const
{
    if (cModelColl* model = PosedColl(true)) model->DrawDebug(GetBones(), line, shader, fill);
}
