// The physics collision models of entity meshes and static models as the level's queries see
// them: ray casts, points in solid, the hit cache and the collision data of a box.
#include "quorblet/bsp_tree.h"
#include "quorblet/model.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_static.h"
#include "world/bsp/bsp_segment.h"

namespace
{
// Asks the physics collision shapes of entity meshes and static models, leaf by leaf, on behalf of
// the level's queries. Direct casts shorten best at each hit, so the last kind recorded belongs to
// the nearest shape. For repeated casts in one box, FillHitCacheModels collects handles that
// HitCacheModels then queries without walking leafs. Filling the cache and gathering collision
// data mark visited items with m_selectFrame, so something linked into several leafs is taken
// once; a new query of that sort needs a new frame value first.
constexpr int32_t kModelPhysColl = 0x40000;
constexpr int32_t kModelFilterPhys = 0x100000;
constexpr int32_t kModelFilterTerrain = 0x80000; // asked for by points only with RAY_TERRAIN
constexpr int32_t kModelBushFlag = 0x2;
} // namespace

// A model with the filter bit takes part only when the caller passes RAY_MODEL_FILTER_100000; one
// without kModelPhysColl is left out whatever the flags.
bool cBspTree::PhysCollPermitted(const tBspModel& model, uint32_t flags)
{
    return (model.flags & kModelPhysColl) &&
           !((model.flags & kModelFilterPhys) && !(flags & RAY_MODEL_FILTER_100000));
}

bool cBspTree::EntityMeshTested(const tBspEntityLinks& entity)
{
    return (entity.props & tBspEntityLinks::PROP_PHYS_MESH) && entity.model &&
           entity.model->GetModelType() == MODEL_TYPE_MESH;
}

// A bush may have been left bent by its draw: its shape is asked at rest.
cModelStatic* cBspTree::PosedPhysCollModel(int index) const
{
    cModelStatic* model = GetModelStatic(index);
    const tBspModel& record = m_level.models[index];
    if (!model || !(record.flags & kModelBushFlag) || record.bush < 0 || record.bush >= GetNumBushes())
        return model;
    const float scale = m_level.modelXforms[index].scale;
    // The rest pose is set on the model itself and stays there after the query. Other models, and
    // those with a bush index out of range, are returned as they are.
    model->SetRot(m_bushes[record.bush].rest);
    model->SetScale(tVect3(scale, scale, scale), 0);
    return model;
}

// Resumes from link, which the caller starts at -2 because -1 already means the end of the list.
// For links 7, 3, -1 the first call looks at 7, the next at 3, and the one after returns null.
// After a null the walk is over and must not be continued with the same link.
tBspEntityLinks* cBspTree::NextNewEntityMesh(int leafIndex, int32_t& link, const tAABB& box)
{
    const tBspLinkPools& pools = Pools();
    link = link == -2 ? m_level.leafs[leafIndex].entityLinkHeads[useServer ? 1 : 0] : pools.leafLinks[link].next;
    for (; link != -1; link = pools.leafLinks[link].next)
    {
        tBspEntityLinks* entity = pools.leafLinks[link].entity;
        if (!EntityMeshTested(*entity) || entity->selectFrame == m_selectFrame) continue;
        // Marked before the bound test, so an entity outside the box is not tested again from
        // another leaf.
        entity->selectFrame = m_selectFrame;
        if (entity->bound.Touch(box)) return entity;
    }
    return nullptr;
}

// Returns 0, RAY_HIT_ENTITY or RAY_HIT_MODEL for the nearest hit in this leaf, or -1 as soon as a
// shape reports a negative result. In that case best and m_ray may already hold an earlier shape's
// hit.
int cBspTree::RayHitPhysShapes(const tVect3& a, tVect3& best, uint32_t flags, int leafIndex)
{
    int kind = 0;
    const tBspLinkPools& pools = Pools();
    for (int32_t r = m_level.leafs[leafIndex].entityLinkHeads[useServer ? 1 : 0]; r != -1;
         r = pools.leafLinks[r].next)
    {
        tBspEntityLinks* entity = pools.leafLinks[r].entity;
        if (!EntityMeshTested(*entity) || !SegmentVsAABB(a, best, entity->bound)) continue;
        tRayHitInfo hit;
        const int result = entity->model->RayHitPhysColl(a, best, hit);
        if (result < 0) return -1;
        if (result != 1) continue;
        // Shortening the segment here means a later shape can replace this hit only by being
        // nearer.
        best = hit.point;
        kind = RAY_HIT_ENTITY;
        m_ray.entity = entity->owner;
        m_ray.normal = hit.normal;
    }
    const uint16_t* models = LeafModels(leafIndex);
    for (int k = 0; k < m_level.leafs[leafIndex].numModels; ++k)
    {
        const tBspModel& record = m_level.models[models[k]];
        if (!PhysCollPermitted(record, flags) || !SegmentVsAABB(a, best, record.bound)) continue;
        const cModelStatic* model = PosedPhysCollModel(models[k]);
        tRayHitInfo hit;
        const int result = model ? model->RayHitPhysColl(a, best, hit) : 0;
        if (result < 0) return -1;
        if (result != 1) continue;
        best = hit.point;
        // m_ray.entity may still be set from the entity loop, so callers must go by the returned
        // kind.
        kind = RAY_HIT_MODEL;
        m_ray.model = models[k];
        // A physics shape names no mesh or material; -1 clears what an earlier hit may have left.
        m_ray.modelMesh = m_ray.material = -1;
        m_ray.normal = hit.normal;
    }
    return kind;
}

// Asks static models only, not entity meshes. The bound is tested first because it is cheaper than
// posing the model and asking its shape.
bool cBspTree::PointInPhysShapes(const tVect3& p, uint32_t flags, int leafIndex) const
{
    const uint16_t* models = LeafModels(leafIndex);
    for (int k = 0; k < m_level.leafs[leafIndex].numModels; ++k)
    {
        const tBspModel& record = m_level.models[models[k]];
        if (!PhysCollPermitted(record, flags) ||
            ((record.flags & kModelFilterTerrain) && !(flags & RAY_TERRAIN)) ||
            !StrictlyInside(record.bound, p))
            continue;
        const cModelStatic* model = PosedPhysCollModel(models[k]);
        if (model && model->PointInSolidPhysColl(p)) return true;
    }
    return false;
}

// False when a list is full.
bool cBspTree::FillHitCacheModels(int leafIndex)
{
    const tAABB& box = m_hitCache.box;
    int32_t link = -2;
    while (tBspEntityLinks* entity = NextNewEntityMesh(leafIndex, link, box))
    {
        const int handle = entity->model->SetHitCachePhysColl(box);
        if (handle == -1) continue;
        // Tested after the handle is known, so shapes that give none take no room: exactly
        // HIT_CACHE_ITEMS entries still succeed, and one more makes the fill fail.
        if (m_hitCache.numEntities == HIT_CACHE_ITEMS) return false;
        m_hitCache.entities[m_hitCache.numEntities++] = {entity, handle};
    }
    const uint16_t* models = LeafModels(leafIndex);
    for (int k = 0; k < m_level.leafs[leafIndex].numModels; ++k)
    {
        tBspModel& record = m_level.models[models[k]];
        if (!PhysCollPermitted(record, m_hitCache.flags) || record.selectFrame == m_selectFrame) continue;
        record.selectFrame = m_selectFrame;
        // A model outside the box is neither posed nor asked; it falls through as handle -1.
        const cModelStatic* model = record.bound.Touch(box) ? PosedPhysCollModel(models[k]) : nullptr;
        const int handle = model ? model->SetHitCachePhysColl(box) : -1;
        if (handle == -1) continue;
        if (m_hitCache.numModels == HIT_CACHE_ITEMS) return false;
        m_hitCache.models[m_hitCache.numModels++] = {models[k], handle};
    }
    return true;
}

// Takes no flags, since the filter was applied when the cache was filled. Entities come first,
// then models, both against the same shrinking best; the result codes are those of
// RayHitPhysShapes, but the hit goes to the caller's hit instead of m_ray.
int cBspTree::HitCacheModels(const tVect3& start, tVect3& best, tRayHitInfo& hit) const
{
    int kind = 0;
    for (int k = 0; k < m_hitCache.numEntities; ++k)
    {
        const tHitCacheEntity& cached = m_hitCache.entities[k];
        tRayHitInfo tmp;
        const int result = cached.entity->model->HitCachePhysColl(cached.handle, start, best, tmp);
        if (result < 0) return -1;
        if (result != 1) continue;
        best = tmp.point;
        kind = RAY_HIT_ENTITY;
        hit.entity = cached.entity->owner;
        hit.normal = tmp.normal;
    }
    for (int k = 0; k < m_hitCache.numModels; ++k)
    {
        const tHitCacheModel& cached = m_hitCache.models[k];
        const cModelStatic* model = GetModelStatic(cached.index);
        tRayHitInfo tmp;
        const int result = model ? model->HitCachePhysColl(cached.handle, start, best, tmp) : 0;
        if (result < 0) return -1;
        if (result != 1) continue;
        best = tmp.point;
        kind = RAY_HIT_MODEL;
        hit.model = cached.index;
        hit.normal = tmp.normal;
    }
    return kind;
}

// False when datas filled up.
bool cBspTree::CollDataOfModels(int leafIndex, const tAABB& box, cCollDatas& datas, uint32_t flags)
{
    int32_t link = -2;
    while (tBspEntityLinks* entity = NextNewEntityMesh(leafIndex, link, box))
    {
        entity->model->GetPhysCollDataInBound(box, datas);
        // Checked after each shape so that the walk stops once data has been cut short; what was
        // gathered up to then stays in datas.
        if (datas.IsCutShort()) return false;
    }
    const uint16_t* models = LeafModels(leafIndex);
    for (int k = 0; k < m_level.leafs[leafIndex].numModels; ++k)
    {
        tBspModel& record = m_level.models[models[k]];
        // The models rays pass through give the solvers nothing either.
        if (!PhysCollPermitted(record, flags) || record.selectFrame == m_selectFrame) continue;
        record.selectFrame = m_selectFrame;
        if (const cModelStatic* model = PosedPhysCollModel(models[k]))
            model->GetPhysCollDataInBound(box, datas);
        if (datas.IsCutShort()) return false;
    }
    return true;
}
