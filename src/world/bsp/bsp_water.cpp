// Water at a point and around an entity: leaves of water content, and the brush models of water
// entities (KIND_WATER) linked to the leaves.
#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/terrain.h"
#include "world/bsp/bsp_segment.h"

#include <algorithm>

namespace
{
// Decides whether a point or an entity's box is in water, from three sources: the content of the
// leaves, the brush models of water entities linked to those leaves, and the terrain's water map.
// The point queries find one leaf and walk its links, while EntInWater starts from the leaves the
// entity is already linked to. useServer picks which set of links is read, so that set has to be
// up to date before a query. EntInWater passes the tops it finds through WaterTop, which keeps the
// highest so far.
constexpr uint16_t CONTENT_WATER = 1;

// The entity's brush model when it is a water volume; null for any other entity or model.
cBspModel* WaterModel(const tBspEntityLinks& entity)
{
    if (entity.kind != tBspEntityLinks::KIND_WATER || !entity.model ||
        entity.model->GetModelType() != MODEL_TYPE_BSP)
        return nullptr;
    return static_cast<cBspModel*>(entity.model);
}

// A water top that beats best: 1 above the box top (submerged), 2 with best raised, 0 otherwise.
int WaterTop(float top, const tAABB& box, float& best)
{
    // A top level with the box top is not submerged. For a box from 0 to 72, a top of 80 gives 1,
    // a top of 72 gives 2, and a top of 30 after a best of 40 gives 0.
    if (top > box.max.y) return 1;
    if (top <= best) return 0;
    best = top;
    return 2;
}
} // namespace

tBspEntityLinks* cBspTree::GetWaterEntity(const tVect3& p) const
{
    const int leaf = GetLeaf(p);
    if (leaf < 0 || !m_level.leafs[leaf].numWaterEnts) return nullptr;
    const tBspLinkPools& pools = m_links[useServer ? 1 : 0];
    for (int32_t r = m_level.leafs[leaf].entityLinkHeads[useServer ? 1 : 0]; r != -1;
         r = pools.leafLinks[r].next)
    {
        tBspEntityLinks* entity = pools.leafLinks[r].entity;
        cBspModel* model = WaterModel(*entity);
        // The bound is tested before the brushes, so PointInSolid runs only for points that pass
        // it. The first match in link order is returned.
        if (model && StrictlyInside(entity->bound, p) && model->PointInSolid(p)) return entity;
    }
    return nullptr;
}

int cBspTree::GetContent(const tVect3& p) const
{
    Count(BSP_QUERY_GET_CONTENT);
    const int leaf = GetLeaf(p);
    if (leaf < 0) return 0;
    // Entity water overrides the leaf's own content, and the terrain is asked only after it. A
    // point outside the leaves has already returned 0, whatever the terrain holds there.
    if (GetWaterEntity(p)) return CONTENT_WATER;
    float water = 0.0f;
    if (m_terrain && m_terrain->GetWaterMap(p.x, p.z, water) && water > p.y) return CONTENT_WATER;
    return m_level.leafs[leaf].content;
}

int cBspTree::EntInWater(const tBspEntityLinks* entity, const tAABB& box, float& height) const
{
    Count(BSP_QUERY_ENT_IN_WATER);
    if (!entity || !BoxIsFinite(box, "EntInWater")) return 0;
    const int side = useServer ? 1 : 0;
    const tBspLinkPools& pools = m_links[side];
    float best = -99999.0f;
    int result = 0;
    for (int32_t r = entity->firstLeaf; r != -1; r = pools.entityLeafs[r].next)
    {
        const tBspLeaf& leaf = m_level.leafs[pools.entityLeafs[r].leaf];
        if (leaf.content == CONTENT_WATER && leaf.bound.Touch(box))
        {
            const int top = WaterTop(leaf.bound.max.y, box, best);
            if (top == 1) return 1;
            result = std::max(result, top);
        }
        // This skips only the entity links; the leaf's own water has been counted above.
        if (!leaf.numWaterEnts) continue;
        for (int32_t w = leaf.entityLinkHeads[side]; w != -1; w = pools.leafLinks[w].next)
        {
            const tBspEntityLinks& water = *pools.leafLinks[w].entity;
            cBspModel* model = WaterModel(water);
            if (!model || !water.bound.Touch(box)) continue;
            model->Update();
            for (int b = 0; b < model->GetNumBrushes(); ++b)
            {
                const tModelBrush& part = model->GetBrush(b);
                // Each brush counts with its own top, so a low brush that touches the box does not
                // lend it the height of a taller one elsewhere in the model.
                if ((part.flags & MODEL_BRUSH_FLAT) || !part.bound.Touch(box)) continue;
                const int top = WaterTop(part.bound.max.y, box, best);
                if (top == 1) return 1;
                result = std::max(result, top);
            }
        }
    }
    // The terrain's water surface over the box centre.
    float water = 0.0f;
    const tVect3 centre = (box.min + box.max) * 0.5f;
    // Only the centre column is sampled. With a box from 0 to 72, water at 50 gives 2 unless a
    // leaf or brush already reached 50 or more; WaterTop then returns 0 and std::max keeps the
    // earlier 2.
    if (m_terrain && m_terrain->GetWaterMap(centre.x, centre.z, water) && water > box.min.y)
    {
        const int top = WaterTop(water, box, best);
        if (top == 1) return 1;
        result = std::max(result, top);
    }
    // height is written for a result of 2 only. After 0 or 1 it still holds what the caller put
    // there.
    if (result == 2) height = best;
    return result;
}
