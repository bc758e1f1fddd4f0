// cModelSkin: its physics and mesh collision models, held by counted reference, and their chunks
// in the skin file. The mesh collision model may be the physics one.
#include "quorblet/model_skin.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_def.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

namespace
{
// Takes a reference on the new model before releasing the old one, so setting the model held
// again keeps it alive.
void ReplaceSkinCollModel(cModelColl*& held, cModelColl* model)
{
    if (model) model->AddRef();
    if (held) held->Release();
    held = model;
}

// A collision model record (class name first); null when it is cut short or damaged.
cModelColl* ReadSkinCollRecord(cModelFileLoad* file, const char* skinName, bool& truncated)
{
    char className[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(className))
    {
        truncated = true;
        return nullptr;
    }
    cModelColl* model = CreateModelFromReplicator<cModelColl>(cModelReplicator::Find(className));
    if (!model)
    {
        cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n", className);
        return nullptr;
    }
    if (model->Load(file)) return model;
    truncated = file->Eof();
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: a damaged collision model record\n", skinName);
    model->Destroy();
    return nullptr;
}
} // namespace

void cModelSkin::SetPhysCollModel(cModelColl* model)
{
    ReplaceSkinCollModel(m_pPhysColl, model);
    BindCollModels();
}

void cModelSkin::SetMeshCollModel(cModelColl* model)
{
    ReplaceSkinCollModel(m_pMeshColl, model);
    BindCollModels();
}

void cModelSkin::ReleaseCollModels()
{
    SetPhysCollModel(nullptr);
    SetMeshCollModel(nullptr);
}

int cModelSkin::LoadPhysColl(cModelFileLoad* file)
{
    if (m_pPhysColl)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: a second physics collision model\n", GetName());
        return MODEL_SKIN_DAMAGED;
    }
    bool truncated = false;
    m_pPhysColl = ReadSkinCollRecord(file, GetName(), truncated);
    if (m_pPhysColl) return MODEL_SKIN_OK;
    return truncated ? MODEL_SKIN_TRUNCATED : MODEL_SKIN_DAMAGED;
}

int cModelSkin::LoadMeshColl(cModelFileLoad* file)
{
    uint32_t shared = 0;
    if (file->Read(&shared, 1) != 1) return MODEL_SKIN_TRUNCATED;
    if (m_pMeshColl || (shared && !m_pPhysColl))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: %s\n", GetName(),
                                m_pMeshColl ? "a second mesh collision model"
                                            : "a mesh collision model shares a physics one it does not have");
        return MODEL_SKIN_DAMAGED;
    }
    if (shared)
    {
        SetMeshCollModel(m_pPhysColl);
        return MODEL_SKIN_OK;
    }
    bool truncated = false;
    m_pMeshColl = ReadSkinCollRecord(file, GetName(), truncated);
    if (m_pMeshColl) return MODEL_SKIN_OK;
    return truncated ? MODEL_SKIN_TRUNCATED : MODEL_SKIN_DAMAGED;
}

void cModelSkin::BindCollModels()
{
    const cBoneSkeleton* skeleton = m_pDef ? m_pDef->GetBoneSkel() : nullptr;
    if (!skeleton) return;
    for (cModelColl* model : {m_pPhysColl, m_pMeshColl})
        if (model && !model->Bind(*skeleton))
            cDebugSystem::SendToLog(
                MESHMAN_CHANNEL, "Skin %s: its collision model names a bone the skeleton lacks\n", GetName());
}

void cModelSkin::SaveCollChunks(cModelFileSave* file) const
{
    if (m_pPhysColl)
    {
        file->BeginChunk(MCT_PHYS_COLL);
        m_pPhysColl->Save(file);
        file->EndChunk();
    }
    if (!m_pMeshColl) return;
    file->BeginChunk(MCT_MESH_COLL);
    const uint32_t shared = m_pMeshColl == m_pPhysColl ? 1 : 0;
    file->Write(shared);
    if (!shared) m_pMeshColl->Save(file);
    file->EndChunk();
}
