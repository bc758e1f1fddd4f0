// cObjEntity shadows: a shadow slot asked for the entity's box (grown by its shadowing children)
// while shadows are precached, the entity and those children drawn into each of the slot's maps
// from the shadow camera, and the maps projected when shadows are drawn.
#include "quorblet/obj_entity.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/entity_shadows.h"
#include "quorblet/light_engine.h"
#include "quorblet/render.h"

namespace
{
constexpr int kTargetMode = 3;
constexpr unsigned kClearColour = 1;

cEntityShadows* g_entityShadows = nullptr;

// How far the box reaches towards the camera along its view: the corner nearest the view plane,
// taken from the camera and projected on the view direction.
float ViewDepth(const tAABB& box)
{
    const tVect3 view = render->GetCameraZAxis();
    const tVect3 corner{view.x >= 0.0f ? box.min.x : box.max.x, view.y >= 0.0f ? box.min.y : box.max.y,
                        view.z >= 0.0f ? box.min.z : box.max.z};
    return Dot(corner - render->GetCameraPos(), view);
}
} // namespace

cEntityShadows* GetEntityShadows()
{
    return g_entityShadows;
}

void SetEntityShadows(cEntityShadows* shadows)
{
    g_entityShadows = shadows;
}

int cObjEntity::CastsShadow() const
{
    if (!m_pModel || TestProps(ENTITY_PROP_HIDDEN) || !TestRFlags(ENTITY_RFLAG_LIT) ||
        m_state.m_nParentIdx >= 0)
        return 0;
    if (!render || (g_bsp && g_bsp->InMirror())) return 0;
    return ViewDepth(m_bound) <= cLightEngine::m_fShadowDist;
}

void cObjEntity::PrecacheShadow()
{
    if (g_bsp && g_bsp->InMirror()) return;
    m_nShadowSlot = -1;
    cEntityShadows* shadows = g_entityShadows;
    if (!shadows || !CastsShadow()) return;
    tAABB box = m_bound;
    AddChildBoundRec(box);
    // A slot takes one map for each light chosen for the box, so choose them first.
    if (lightEngine) lightEngine->EnableLights(box);
    m_nShadowSlot = shadows->GetShadowsOnBound(box);
    if (m_nShadowSlot == -1) return;
    const cRenderCamera savedCamera = render->GetCamera();
    const cRenderTarget savedTarget = render->GetTarget();
    const int mode = shadows->GetShadowDrawMode();
    for (int i = 0; i < shadows->GetShadowCount(m_nShadowSlot); ++i)
    {
        const cRenderTarget* target = shadows->GetShadowTarget(m_nShadowSlot, i);
        if (!target) continue;
        cRenderCamera camera = savedCamera;
        shadows->SetShadowDrawCamera(m_nShadowSlot, i, camera);
        render->SetCamera(camera);
        render->SetTarget(*target, kTargetMode);
        render->Clear(kClearColour, 1.0f, 0, 0);
        m_pModel->Draw(mode);
        DrawChildShadowRec(mode);
    }
    render->SetTarget(savedTarget, kTargetMode);
    render->SetCamera(savedCamera);
}

void cObjEntity::DrawShadow()
{
    if (m_nShadowSlot == -1 || !g_entityShadows || !CastsShadow()) return;
    g_entityShadows->DrawShadowsOnBound(m_nShadowSlot, *this);
}
