// The definition's ragdoll chunk: the ragdoll's class name, then its block. A chunk that is
// damaged or names a class the registry cannot make fails the definition's load.
#include "quorblet/dyna_skeleton.h"
#include "quorblet/model_def.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

namespace
{
void ModelDefRagdollLog(const char* model, const char* what)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model %s: chunk %x (ragdoll skeleton) %s\n", model,
                            unsigned(MCT_DYNA_SKELETON), what);
}
} // namespace

void cModelDef::DestroyDynaSkel()
{
    if (m_pDynaSkel) m_pDynaSkel->Destroy();
    m_pDynaSkel = nullptr;
}

cDynaSkeleton* cModelDef::CreateDynaSkel(const char* className)
{
    DestroyDynaSkel();
    m_pDynaSkel =
        CreateModelFromReplicator<cDynaSkeleton>(cModelReplicator::Find(className ? className : ""));
    if (!m_pDynaSkel)
        cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n",
                                className ? className : "");
    return m_pDynaSkel;
}

int cModelDef::LoadDynaSkel(cModelFileLoad* file)
{
    if (m_pDynaSkel)
    {
        ModelDefRagdollLog(GetName(), "comes twice");
        return MODEL_DEF_DAMAGED;
    }
    char className[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(className))
    {
        ModelDefRagdollLog(GetName(), "is cut short before its class name");
        return MODEL_DEF_DAMAGED;
    }
    if (!CreateDynaSkel(className))
    {
        ModelDefRagdollLog(GetName(), "names an unknown ragdoll class");
        return MODEL_DEF_DAMAGED;
    }
    if (m_pDynaSkel->Load(file)) return MODEL_DEF_OK;
    ModelDefRagdollLog(GetName(), "is damaged");
    DestroyDynaSkel();
    return MODEL_DEF_DAMAGED;
}

int cModelDef::SaveDynaSkel(cModelFileSave* file) const
{
    if (!m_pDynaSkel) return 1;
    // The block is checked whole before the chunk is begun, so a refused ragdoll leaves no chunk.
    cModelFileSave* probe = cModelFileSave::Create();
    const int fits = m_pDynaSkel->Save(probe);
    probe->Destroy();
    if (!fits)
    {
        ModelDefRagdollLog(GetName(), "could not be written; the model is saved without its ragdoll");
        return 0;
    }
    file->BeginChunk(MCT_DYNA_SKELETON);
    m_pDynaSkel->Save(file);
    file->EndChunk();
    return 1;
}
