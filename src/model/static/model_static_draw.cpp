// cModelStatic: queueing for the model manager's batched draw, decals, shadows and the choice of
// the level of detail.
#include "quorblet/model_static.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/decal_manager.h"
#include "quorblet/mesh.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_skin.h"
#include "quorblet/render.h"

// Chooses the level of detail and draws the model. The choice is left to the definition's
// callback, and without one the result is null and DrawShadowed draws nothing. Draw only queues
// the model with the model manager but draws its decals straight away, whereas DrawShadowed draws
// the meshes itself.
cModelLOD* cModelStatic::GetCurrentLOD() const
{
    if (!m_pSkin) return nullptr;
    const cModelDef* def = m_pSkin->GetModelDef();
    // The level's record of this model gives the box; without a level, the model's position.
    const tVect3 position = GetPos();
    tAABB box(position, position);
    if (g_bsp && m_wIndex < g_bsp->GetNumStaticModels()) box = g_bsp->GetStaticModel(m_wIndex).bound;
    return def->GetLODCallback() ? def->GetLODCallback()(m_pSkin, box) : nullptr;
}

void cModelStatic::Draw(int trueStripClipping)
{
    // The flag stays on the model after this call, so each Draw sets or clears it afresh.
    m_wFlags = static_cast<uint16_t>(trueStripClipping ? m_wFlags | MODEL_STATIC_TRUE_STRIP_CLIPPING
                                                       : m_wFlags & ~MODEL_STATIC_TRUE_STRIP_CLIPPING);
    if (modelManager) modelManager->AddStaticModel(this);
    DrawDecals();
}

bool cModelStatic::OwnsDecalBuffer() const
{
    // The manager may have given the buffer to another model, so a stored index alone proves
    // nothing.
    return m_wDecalBuffer != MODEL_STATIC_NO_DECAL_BUFFER && decalManager &&
           decalManager->GetBufferOwner(m_wDecalBuffer) == this;
}

void cModelStatic::DrawDecals()
{
    if (m_wDecalBuffer == MODEL_STATIC_NO_DECAL_BUFFER) return;
    if (OwnsDecalBuffer())
        decalManager->DrawDBuffer(m_wDecalBuffer, m_mTM);
    else
        ClearDecals();
}

void cModelStatic::DrawShadowed(int light, m4x4& matrix, float value)
{
    cModelLOD* lod = GetCurrentLOD();
    cBoneStatic* const* bones = GetBones();
    if (!lod || !bones || !render) return;
    // Saved here and put back at the end, since the loop forces clipping on. The early return
    // above comes before any state is changed.
    const int clipping = render->GetTrueStripClipping();
    if (modelManager) modelManager->SetCurrentModelStatic(this);
    for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
    {
        Pose();
        render->SetTrueStripClipping(1);
        lod->GetMesh(i)->DrawShadowed(light, bones, matrix, value);
    }
    if (modelManager) modelManager->SetCurrentModelStatic(nullptr);
    render->SetTrueStripClipping(clipping);
}
