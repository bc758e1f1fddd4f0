// cModelSkin: lifetime, clones, makeups, LODs, billboard data and precache passes. The file is in
// model_skin_file.cpp.
#include "quorblet/model_skin.h"

#include "resource_text.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/mesh.h"
#include "quorblet/mesh_rsd.h"
#include "quorblet/model_def.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_log.h"
#include "quorblet/model_makeup.h"
#include "quorblet/model_path.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

QB_DEFINE_CLASS_POOL(cModelSkin, 64, 4);

cModelSkin* cModelSkin::Create(cModelDef* def)
{
    return new cModelSkin(def);
}

void cModelSkin::Destroy(cModelSkin*& skin)
{
    delete skin;
    skin = nullptr;
}

cModelSkin::~cModelSkin()
{
    ReleaseCollModels();
    DestroyLODs();
    if (m_pSource)
        --m_pSource->m_nLiveClones;
    else
        ClearFileData();
}

void cModelSkin::DestroyLODs()
{
    for (cModelLOD* lod : m_lods)
        lod->Destroy();
    m_lods.clear();
}

void cModelSkin::ClearFileData()
{
    DestroyLODs();
    ReleaseCollModels();
    SetResourceText(m_szName, nullptr);
    SetResourceText(m_sz1stPerson, nullptr);
    delete m_pBillboard;
    m_pBillboard = nullptr;
    if (m_pSkeleton) m_pSkeleton->Destroy();
    m_pSkeleton = nullptr;
    for (cModelMakeup* makeup : m_makeups)
        if (makeup->Release() == 0) cModelMakeup::Destroy(makeup);
    m_makeups.clear();
}

void cModelSkin::SetName(const char* name)
{
    char path[MODEL_PATH_SIZE] = {};
    std::strncpy(path, name ? name : "", MODEL_PATH_SIZE - 1);
    NormalizeModelPath(path, sizeof(path));
    SetResourceText(m_szName, path);
    // Meshes keep the name for their messages.
    BindMeshes();
}

void cModelSkin::SetSkin1stPerson(const char* name)
{
    SetResourceText(m_sz1stPerson, name);
}

void cModelSkin::SetBoneSkel(cBoneSkeleton* skeleton)
{
    if (m_pSkeleton && m_pSkeleton != skeleton) m_pSkeleton->Destroy();
    m_pSkeleton = skeleton;
}

cModelSkin* cModelSkin::Clone()
{
    if (!GetMustClone()) return this;
    cModelSkin* clone = Create(m_pDef);
    clone->m_pSource = this;
    ++m_nLiveClones;
    // Names, skeleton, billboard and makeups stay the source's.
    clone->m_pSkeleton = m_pSkeleton;
    clone->m_szName = m_szName;
    clone->m_sz1stPerson = m_sz1stPerson;
    clone->m_pBillboard = m_pBillboard;
    clone->m_nBillboardTexture = m_nBillboardTexture;
    clone->m_makeups = m_makeups;
    clone->SetPhysCollModel(m_pPhysColl);
    clone->SetMeshCollModel(m_pMeshColl);
    for (cModelLOD* lod : m_lods)
        if (cModelLOD* copy = lod->Clone(clone)) clone->m_lods.push_back(copy);
    return clone;
}

void cModelSkin::SetBillboardInfo(const tBillboardInfo& info)
{
    if (!m_pBillboard) m_pBillboard = new tBillboardInfo;
    *m_pBillboard = info;
}

const char* cModelSkin::GetBillboardName() const
{
    static char name[MODEL_PATH_SIZE + 4];
    std::strncpy(name, GetName(), MODEL_PATH_SIZE - 1);
    name[MODEL_PATH_SIZE - 1] = 0;
    char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    if (dot && (!slash || dot > slash)) *dot = 0;
    std::strcat(name, ".dds");
    return name;
}

cModelMakeup* cModelSkin::GetMakeup(const char* name, int precache)
{
    cModelMakeup* found = nullptr;
    if ((!name || !*name) && !m_makeups.empty())
        found = m_makeups.front();
    else
        for (cModelMakeup* makeup : m_makeups)
            if (name && strcasecmp(makeup->GetName(), name) == 0)
            {
                found = makeup;
                break;
            }
    if (found && precache && !found->IsPrecached()) found->Precache();
    return found;
}

cModelMakeup* cModelSkin::CreateMakeup()
{
    cModelMakeup* makeup = cModelMakeup::Create();
    if (AddMakeup(makeup)) return makeup;
    cModelMakeup::Destroy(makeup);
    return nullptr;
}

int cModelSkin::AddMakeup(cModelMakeup* makeup)
{
    if (m_makeups.size() == MODEL_SKIN_MAX_MAKEUPS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: more than %d makeups\n", GetName(), MODEL_SKIN_MAX_MAKEUPS);
        return 0;
    }
    m_makeups.push_back(makeup);
    return 1;
}

int cModelSkin::PrecacheMakeup(const char* name)
{
    if (name && *name)
    {
        cModelMakeup* makeup = GetMakeup(name, 1);
        return makeup ? makeup->Precache() : 1;
    }
    for (cModelMakeup* makeup : m_makeups)
        makeup->Precache();
    return 1;
}

int cModelSkin::AddLOD(cModelLOD* lod)
{
    if (m_lods.size() == MODEL_SKIN_MAX_LODS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Skin %s: more than %d LODs\n", GetName(), MODEL_SKIN_MAX_LODS);
        return 0;
    }
    m_lods.push_back(lod);
    lod->SetSkin(this);
    return 1;
}

void cModelSkin::RemoveLOD(cModelLOD* lod)
{
    const auto found = std::find(m_lods.begin(), m_lods.end(), lod);
    if (found == m_lods.end()) return;
    m_lods.erase(found);
    lod->Destroy();
}

void cModelSkin::BeginPrecache()
{
    for (cModelMakeup* makeup : m_makeups)
        makeup->BeginPrecache();
}

bool cModelSkin::EndPrecache()
{
    bool unused = true;
    for (cModelMakeup* makeup : m_makeups)
        unused = makeup->EndPrecache() && unused;
    return unused;
}

void cModelSkin::SetScale(const tVect3& scale)
{
    for (cModelLOD* lod : m_lods)
        lod->SetScale(scale);
}

void cModelSkin::RegenMeshRenderers()
{
    for (cModelLOD* lod : m_lods)
        for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
            lod->GetMesh(i)->CreateMeshRenderer();
}

void cModelSkin::BindMeshes()
{
    cBoneSkeleton* skeleton = m_pDef ? m_pDef->GetBoneSkel() : nullptr;
    for (cModelLOD* lod : m_lods)
        for (uint16_t i = 0; i < lod->GetMeshCount(); ++i)
        {
            cMesh* mesh = lod->GetMesh(i);
            mesh->SetBoneSkel(skeleton, GetName());
            if (mesh->IsKindOf(MODEL_REPLICATOR(cMeshRSD))) static_cast<cMeshRSD*>(mesh)->SetShaderSlots(&m_shaderSlots);
        }
}

void cModelSkin::Dump() const
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "\tSkin: %s%s\n", GetName(), IsAClone() ? " (clone)" : "");
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "\tMakeup count: %d\n", GetMakeupCount());
    for (cModelMakeup* makeup : m_makeups)
        makeup->Dump();
}
