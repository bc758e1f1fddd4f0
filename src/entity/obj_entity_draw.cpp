// cObjEntity drawing: the model lit by the light engine, the model's dynamic lights, attached
// children in their parent's shadow, debug shapes, and the hit tests against the model.
#include "quorblet/obj_entity.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/entity_physics.h"
#include "quorblet/light_engine.h"
#include "quorblet/render.h"

namespace
{
constexpr unsigned kPivotX = 0xFFFF0000;
constexpr unsigned kPivotY = 0xFF00FF00;
constexpr unsigned kPivotZ = 0xFF0000FF;
// Depth reported for a mesh hit, where RayHitBone gives an entry point but no exit point to
// measure to.
constexpr float kMeshHitDepth = 0.2f;
// The second RayHit gets a direction and not an end point; these lengths turn it into a segment,
// so for a unit direction they are the reach of the test.
constexpr float kMeshRayLength = 1000.0f;
constexpr float kBrushRayLength = 9999.0f;
constexpr int kBrushPoint2PointFlags = 0x147E3F;
} // namespace

// An attached entity is lit by its direct parent's box, so that the two get the same lights. Only
// one level is climbed: a grandchild uses the box of its own parent, not that of the root.
const tAABB& cObjEntity::LightingBound() const
{
    const cObjEntity* parent = Sibling(m_state.m_nParentIdx);
    return parent ? parent->m_bound : m_bound;
}

void cObjEntity::Draw()
{
    if (m_pModel)
    {
        // Placement is brought up to date even for a hidden model, since attached children and the
        // debug shapes below depend on it.
        UpdatePos();
        UpdateAngle();
        if (!TestProps(ENTITY_PROP_HIDDEN))
        {
            // Lights must be enabled before the model draws, and the box they are chosen by is
            // current only after the two updates above.
            if (TestRFlags(ENTITY_RFLAG_LIT) && lightEngine) lightEngine->EnableLights(LightingBound());
            m_pModel->Draw();
        }
    }
    if (!render) return;
    if (m_bDrawPivot)
    {
        m3x3 axes;
        // The angles go in as z, x, y. HandleKey uses the same order for the body, and
        // CheckPhysics reads them back in it; the three must agree.
        axes.AnglesToMat3x3(m_vAngle.z, m_vAngle.x, m_vAngle.y);
        render->DrawDart(m_vPos, axes.Row(0), kPivotX, 1.0f);
        render->DrawDart(m_vPos, axes.Row(1), kPivotY, 1.0f);
        render->DrawDart(m_vPos, axes.Row(2), kPivotZ, 1.0f);
    }
    if (m_bDrawPhysModel && m_pPhysics && GetEntityPhysics()) GetEntityPhysics()->Draw(*m_pPhysics);
    if (m_bDrawAABB && m_pModel) render->DrawAABB(m_bound, 0xFFFFFFFF);
    if (m_bDrawDebug)
    {
        // A hidden model was skipped above, so debug drawing shows it here; a visible one is not
        // drawn twice.
        if (m_pModel && TestProps(ENTITY_PROP_HIDDEN)) m_pModel->Draw();
        DrawDebug();
    }
}

void cObjEntity::DrawDynamicLight()
{
    if (!CarriesModelLights() || !lightEngine) return;
    // The handles come from PrecacheDynamicLight, which has to run first; -1 marks a light that
    // was off or could not be added.
    for (int i = 0; i < m_nLightHandles; ++i)
        if (m_pLightHandles[i] != -1) lightEngine->DrawDynamicLight(m_pLightHandles[i]);
}

// Descends depth first through the attached children. A child without a model or without the
// shadow flag ends its branch, so what hangs below it is left out too. Attach refuses loops, which
// is what lets the recursion end.
void cObjEntity::DrawChildShadowRec(int mode)
{
    for (int16_t id : m_nChildIds)
    {
        cObjEntity* child = Sibling(id);
        if (!child || !child->m_pModel || !child->TestRFlags(ENTITY_RFLAG_SHADOW)) continue;
        child->m_pModel->Draw(mode);
        child->DrawChildShadowRec(mode);
    }
}

// Grows the box by the same children that DrawChildShadowRec draws, so the two filters must stay
// alike, or a child would cast a shadow outside the box. The caller supplies the starting box.
void cObjEntity::AddChildBoundRec(tAABB& box)
{
    for (int16_t id : m_nChildIds)
    {
        cObjEntity* child = Sibling(id);
        if (!child || !child->m_pModel || !child->TestRFlags(ENTITY_RFLAG_SHADOW)) continue;
        box.Add(child->m_bound);
        child->AddChildBoundRec(box);
    }
}

void cObjEntity::DrawShadowed(int slot, m4x4& matrix, float value)
{
    // An attached entity returns here because its root reaches it through DrawChildShadowedRec;
    // drawing it from both would draw it twice.
    if (!m_pModel || TestProps(ENTITY_PROP_HIDDEN) || m_state.m_nParentIdx >= 0) return;
    m_pModel->DrawShadowed(slot, matrix, value);
    DrawChildShadowedRec(slot, matrix, value);
}

void cObjEntity::DrawChildShadowedRec(int slot, m4x4& matrix, float value)
{
    for (int16_t id : m_nChildIds)
    {
        cObjEntity* child = Sibling(id);
        // Unlike DrawChildShadowRec this does not ask for the shadow flag, as these children
        // receive a shadow instead of casting one.
        if (!child || !child->m_pModel) continue;
        child->m_pModel->DrawShadowed(slot, matrix, value);
        child->DrawChildShadowedRec(slot, matrix, value);
    }
}

void cObjEntity::UpdateAABB()
{
    // Without a model the last box is kept.
    if (m_pModel) m_pModel->GetAABB(m_bound);
}

// Segment test that fills an entry and an exit record. It returns 1 on a hit and 0 on a miss,
// without a model, or for another model type.
int cObjEntity::RayHit(const tVect3& start, const tVect3& end, tRayHitInfo& hit, tRayHitInfo& exit,
                       float& depth, int& flag)
{
    depth = 0.0f;
    flag = 0;
    if (!m_pModel) return 0;
    // Both records are reset because a mesh hit fills just the point and normal of the entry; its
    // exit record keeps RAY_HIT_NOTHING. Without a model the return above leaves the records
    // untouched.
    for (tRayHitInfo* record : {&hit, &exit})
    {
        record->kind = RAY_HIT_NOTHING;
        record->brush = 0;
        record->side = 0;
    }
    switch (m_pModel->GetModelType())
    {
    case MODEL_TYPE_MESH:
        if (!m_pModel->RayHitBone(start, end, hit.point, &hit.normal)) return 0;
        depth = kMeshHitDepth;
        break;
    case MODEL_TYPE_BSP:
        if (m_pModel->RayHit(start, end, hit, exit, 0) != 1) return 0;
        // For a brush model the depth is the distance from entry to exit: entering at x = 2 and
        // leaving at x = 5 along the x axis gives 3.
        depth = VectLen(exit.point - hit.point);
        exit.kind = RAY_HIT_ENTITY;
        break;
    default:
        return 0;
    }
    hit.kind = RAY_HIT_ENTITY;
    return 1;
}

int cObjEntity::RayHit(const tVect3& start, const tVect3& dir, tVect3& second, tVect3& point, float& dist,
                       int& flag, tVect3& side, int& brush, int& brushSide)
{
    dist = 0.0f;
    flag = 0;
    // Defaults for callers that read the side data after a mesh hit or a miss: a unit vector along
    // x, and -1 for no brush and no side.
    side = {1.0f, 0.0f, 0.0f};
    brush = brushSide = -1;
    if (!m_pModel) return 0;
    if (m_pModel->GetModelType() == MODEL_TYPE_MESH)
    {
        if (!m_pModel->RayHitBone(start, start + dir * kMeshRayLength, point, &second)) return 0;
        // The projection onto dir equals the distance only if dir has unit length; a dir of length
        // 2 would double it.
        dist = Dot(point - start, dir);
        return 1;
    }
    if (m_pModel->GetModelType() != MODEL_TYPE_BSP) return 0;
    tRayHitInfo record;
    if (m_pModel->RayHit(start, start + dir * kBrushRayLength, record, 0) != 1) return 0;
    // The hit record carries the side's plane normal in place of the side itself.
    point = record.point;
    second = record.normal;
    side = record.normal;
    brush = record.brush;
    brushSide = record.side;
    return 1;
}

// Without a model there is nothing to test and the answer is 1; a model that is not a brush model
// gives 0 without any test of its shape.
int cObjEntity::Point2Point(const tVect3& a, const tVect3& b) const
{
    if (!m_pModel) return 1;
    if (m_pModel->GetModelType() != MODEL_TYPE_BSP) return 0;
    return m_pModel->Point2Point(a, b, kBrushPoint2PointFlags);
}
