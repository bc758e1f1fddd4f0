// cObjEntity and its model: fetching and switching the model, its tags and its lights.
#include "quorblet/obj_entity.h"

#include "entity_text.h"
#include "quorblet/bone_light.h"
#include "quorblet/debug_system.h"
#include "quorblet/light_engine.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_mesh.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr int kBlendNine = 9;

cModelMesh* MeshOf(cModel* model)
{
    // Yields null for no model as well as for a model of another type, so callers need one test.
    return model && model->GetModelType() == MODEL_TYPE_MESH ? dynamic_cast<cModelMesh*>(model) : nullptr;
}
// The switch bit of a model light by name; 0 for a light without a switch or none.
unsigned LightBit(cModel* model, const char* name)
{
    cModelMesh* mesh = MeshOf(model);
    const int light = mesh ? mesh->GetLightIndex(name) : -1;
    // Light 3 gives 8. A result of 0 leaves the mask unchanged in LightsTurnOn, LightsTurnOff and
    // LightsToggle, so an unknown name does nothing there.
    return light >= 0 && light < ENTITY_SWITCHED_LIGHTS ? 1u << light : 0u;
}
} // namespace

// Installs a lent model, which stays with its owner. Just the pointer and the ownership flag
// change; the box, light handles, name and model index are left to the caller.
void cObjEntity::SetModel(cModel* model)
{
    if (m_pModel && !m_bModelLent && modelManager) modelManager->RemoveModel(m_pModel, 0);
    m_pModel = model;
    m_bModelLent = model != nullptr;
}

void cObjEntity::FreeLightHandles()
{
    delete[] m_pLightHandles;
    m_pLightHandles = nullptr;
    m_nLightHandles = 0;
}

// Replaces the old array with one whose slots are all -1. A count of zero or less leaves the
// pointer null, which CarriesModelLights takes as "no lights".
void cObjEntity::AllocLightHandles(int count)
{
    FreeLightHandles();
    if (count <= 0) return;
    m_pLightHandles = new int[size_t(count)];
    m_nLightHandles = count;
    for (int i = 0; i < count; ++i)
        m_pLightHandles[i] = -1;
}

void cObjEntity::SetModel(const char* name)
{
    // A null or empty name means "no model": model, light handles and index are all cleared.
    if (!name || !*name)
    {
        SetModel(static_cast<cModel*>(nullptr));
        FreeLightHandles();
        m_state.m_nModelIdx = ENTITY_NO_MODEL;
        return;
    }
    if (m_pObjMgr && m_pObjMgr->GetModelIndex(name) == ENTITY_NO_MODEL)
    {
        m_pObjMgr->PrecacheModel(name);
        m_state.m_nModelIdx = int16_t(m_pObjMgr->GetModelIndex(name));
    }
    // The current model is kept if it accepts the name as a skin. Otherwise it is dropped, with
    // its light handles, and the block below fetches another.
    if (m_pModel && !m_pModel->SetSkin(name, 0))
    {
        SetModel(static_cast<cModel*>(nullptr));
        FreeLightHandles();
    }
    if (!m_pModel && modelManager)
    {
        // Assigned directly because SetModel(cModel*) would mark the model as lent, and then it
        // would not be given back to the manager.
        m_pModel = modelManager->GetModel(name, 0);
        m_bModelLent = false;
    }
    if (!m_pModel)
    {
        m_state.m_nModelIdx = ENTITY_NO_MODEL;
        return;
    }
    // Pushed here because a new model does not have the entity's place yet, and SetPos and
    // SetAngle return early while the entity has not moved.
    m_pModel->SetPos(m_vPos);
    m_pModel->SetRot(m_vAngle);
    m_pModel->SetOwner(this);
    if (m_pModel->GetModelType() == MODEL_TYPE_BSP) m_pModel->Update(0.0f);
    m_pModel->GetAABB(m_bound);
    if (m_pModel->GetBlend() == kBlendNine)
        SetProps(ENTITY_PROP_BLEND9);
    else
        ClearProps(ENTITY_PROP_BLEND9);
    if (cModelMesh* mesh = MeshOf(m_pModel)) AllocLightHandles(mesh->GetLightCount());
    LinkToLevel();
    // The old text is released only for a different name. This also covers a call with
    // m_szModelName itself, whose text would otherwise be freed before being copied.
    if (m_szModelName && strcasecmp(m_szModelName, name) == 0) return;
    FreeEntityBlock(m_szModelName);
    m_szModelName = CopyEntityText(name);
}

int cObjEntity::GetModelIndex()
{
    // Looks the index up on demand and caches it, for a model that was set while its index was
    // still unknown.
    if (m_state.m_nModelIdx == ENTITY_NO_MODEL && m_pModel && m_pObjMgr && m_szModelName)
        m_state.m_nModelIdx = int16_t(m_pObjMgr->GetModelIndex(m_szModelName));
    return m_state.m_nModelIdx;
}

int cObjEntity::GetTagIndex(const char* name) const
{
    return m_pModel ? m_pModel->GetTagIndex(name) : -1;
}

void cObjEntity::LightsTurnOn(const char* name)
{
    // The light bits are a plain mask: from 0, turning on light 2 gives 4. The change takes effect
    // the next time PrecacheDynamicLight runs.
    m_state.m_nLightBits = uint8_t(m_state.m_nLightBits | LightBit(m_pModel, name));
}

void cObjEntity::LightsTurnOff(const char* name)
{
    m_state.m_nLightBits = uint8_t(m_state.m_nLightBits & ~LightBit(m_pModel, name));
}

void cObjEntity::LightsToggle(const char* name)
{
    m_state.m_nLightBits = uint8_t(m_state.m_nLightBits ^ LightBit(m_pModel, name));
}

// Gate shared by PrecacheDynamicLight and DrawDynamicLight: a mesh that is visible, lit and has a
// handle array. Past it, MeshOf cannot be null.
int cObjEntity::CarriesModelLights() const
{
    return MeshOf(m_pModel) && !TestProps(ENTITY_PROP_HIDDEN) && TestRFlags(ENTITY_RFLAG_LIT) &&
           m_pLightHandles;
}

void cObjEntity::PrecacheDynamicLight()
{
    if (!CarriesModelLights()) return;
    cModelMesh* mesh = MeshOf(m_pModel);
    // The smaller count bounds both arrays, since the handles were sized when the model was set by
    // name and a model lent later may have another number of lights.
    const int count = mesh->GetLightCount() < m_nLightHandles ? mesh->GetLightCount() : m_nLightHandles;
    for (int i = 0; i < count; ++i)
    {
        cBoneLight* light = mesh->GetLight(i);
        // Lights from index ENTITY_SWITCHED_LIGHTS on have no bit and so are not added.
        const bool switchedOn = i < ENTITY_SWITCHED_LIGHTS && (m_state.m_nLightBits & (1u << i));
        // The old handle is dropped first, so a light that is off or has no range is skipped by
        // DrawDynamicLight.
        m_pLightHandles[i] = -1;
        if (light && lightEngine && switchedOn && light->GetRange() > 0.0f)
            m_pLightHandles[i] = light->AddDynamicLight(*lightEngine);
    }
}
