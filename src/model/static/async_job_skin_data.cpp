// The skin job of a background static model and the file reads it queues: the skin file, then
// each texture and definition file the skin asked for while it was built, and the skin file once
// more when it could not be built before its definition was in.
#include "quorblet/async_model_static.h"

#include "quorblet/model_def.h"
#include "quorblet/model_file.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_skin.h"
#include "quorblet/texture.h"
#include "quorblet/texture_manager.h"

#include <cstdio>

QB_DEFINE_CLASS_POOL(cAsyncJobSkinData, 16, 4);
QB_DEFINE_CLASS_POOL(cAsyncJobPrecacheData, 64, 4);

cAsyncJobSkinData::cAsyncJobSkinData(cAsyncModel& record) : m_pRecord(&record)
{
    record.SetState(ASYNC_MODEL_QUEUED);
    AddPrecache(record.GetName(), cAsyncJobPrecacheData::SKIN, this);
}

cAsyncJobSkinData::~cAsyncJobSkinData()
{
    m_queue.CancelAll();
    if (m_pRecord) m_pRecord->SetJob(nullptr);
}

cAsyncJobPrecacheData* cAsyncJobSkinData::AddPrecache(const char* name, cAsyncJobPrecacheData::eKind kind,
                                                      void* target)
{
    auto* job = new cAsyncJobPrecacheData(name, kind, target);
    m_queue.Add(job);
    return job;
}

void cAsyncJobSkinData::BuildSkin(const char* name, cMemFile& view)
{
    m_defReads.clear();
    cTexture::SetAsyncLoader(OnTextureLoad, this);
    cModelDef::SetAsyncLoader(OnModelDefLoad, this);
    cModelSkin* skin = modelManager ? modelManager->PrecacheSkin(name, &view) : nullptr;
    if (skin) skin->PrecacheMakeup(nullptr);
    cTexture::SetAsyncLoader(nullptr, nullptr);
    cModelDef::SetAsyncLoader(nullptr, nullptr);
    if (!skin && !m_defReads.empty() && !m_bSkinReadAgain)
    {
        // The skin went, and the definitions it made went with it: they are read into the cache,
        // where the skin's second reading finds them.
        for (cAsyncJobPrecacheData* read : m_defReads)
            read->LoadDefIntoCache();
        m_bSkinReadAgain = true;
        AddPrecache(name, cAsyncJobPrecacheData::SKIN, this);
    }
    m_defReads.clear();
}

void cAsyncJobSkinData::Start()
{
    // A request made with now set may have found the skin meanwhile.
    if (m_pRecord && m_pRecord->GetState() == ASYNC_MODEL_QUEUED) m_pRecord->SetState(ASYNC_MODEL_STARTED);
}

void cAsyncJobSkinData::Update()
{
    if (!m_pRecord) return;
    if (m_pRecord->GetState() == ASYNC_MODEL_STARTED)
    {
        m_queue.Step();
        if (m_queue.IsBusy()) return;
        cModelSkin* skin = modelManager ? modelManager->FindModelSkin(m_pRecord->GetName()) : nullptr;
        if (!skin)
        {
            m_pRecord->Fail();
            ReleaseRecordIfEmpty();
            return;
        }
        m_pRecord->SetSkin(skin);
    }
    // Completes only the requests still waiting.
    m_pRecord->SetSkinReady(m_pRecord->GetSkin());
    ReleaseRecordIfEmpty();
}

void cAsyncJobSkinData::ReleaseRecordIfEmpty()
{
    cAsyncModel* record = m_pRecord;
    if (!record || record->GetRequestCount()) return;
    record->SetJob(nullptr);
    m_pRecord = nullptr;
    record->GetManager().ReleaseModelAsync(record);
}

int cAsyncJobSkinData::IsDone()
{
    return !m_pRecord || m_pRecord->GetState() == ASYNC_MODEL_READY ||
           m_pRecord->GetState() == ASYNC_MODEL_FAILED;
}

void cAsyncJobSkinData::Cancel()
{
    m_queue.CancelAll();
    cAsyncModel* record = m_pRecord;
    if (!record) return;
    record->SetJob(nullptr);
    m_pRecord = nullptr;
    record->Fail();
    if (!record->GetRequestCount() && !record->IsCallingBack())
        record->GetManager().ReleaseModelAsync(record);
}

void cAsyncJobSkinData::OnTextureLoad(cTexture* texture, const char* name, void* user)
{
    static_cast<cAsyncJobSkinData*>(user)->AddPrecache(name, cAsyncJobPrecacheData::TEXTURE, texture);
}

void cAsyncJobSkinData::OnModelDefLoad(cModelDef* def, const char* name, void* user)
{
    auto* job = static_cast<cAsyncJobSkinData*>(user);
    job->m_defReads.push_back(job->AddPrecache(name, cAsyncJobPrecacheData::MODEL_DEF, def));
}

cAsyncJobPrecacheData::cAsyncJobPrecacheData(const char* name, eKind kind, void* target)
    : cAsyncReadingJob(name), m_eKind(kind), m_pTarget(target)
{
    const char* targetName = nullptr;
    if (kind == TEXTURE && target) targetName = static_cast<cTexture*>(target)->GetName();
    if (kind == MODEL_DEF && target) targetName = static_cast<cModelDef*>(target)->GetName();
    std::snprintf(m_szTargetName, sizeof m_szTargetName, "%s", targetName ? targetName : "");
}

bool cAsyncJobPrecacheData::IsTargetAlive() const
{
    if (m_eKind == TEXTURE) return textureManager && textureManager->GetTexture(m_szTargetName) == m_pTarget;
    if (m_eKind == SKIN || !modelManager) return m_eKind == SKIN;
    if (!m_pTarget) return true; // a definition loaded into the cache by name
    for (int i = 0; i < modelManager->GetModelDefCount(); ++i)
        if (modelManager->GetModelDef(static_cast<uint16_t>(i)) == m_pTarget) return true;
    return false;
}

void cAsyncJobPrecacheData::Consume(cMemFile& view)
{
    // A definition or texture that went while the job waited is not fed.
    if (!IsTargetAlive()) return;
    switch (m_eKind)
    {
    case SKIN:
        static_cast<cAsyncJobSkinData*>(m_pTarget)->BuildSkin(GetFileName(), view);
        return;
    case MODEL_DEF:
    {
        if (!m_pTarget)
        {
            modelManager->PrecacheModel(m_szTargetName, &view);
            return;
        }
        cModelFileLoadPak* reader = cModelFileLoadPak::Create(&view);
        if (!reader) return;
        static_cast<cModelDef*>(m_pTarget)->Precache(reader);
        reader->Destroy();
        return;
    }
    case TEXTURE:
        static_cast<cTexture*>(m_pTarget)->Load(&view, static_cast<cTexture*>(m_pTarget)->GetName());
        return;
    }
}
