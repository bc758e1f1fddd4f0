// The skin job of a background static model and the file reads it queues: the skin file, then
// each texture and definition file the skin asked for while it was built.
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

void cAsyncJobSkinData::AddPrecache(const char* name, cAsyncJobPrecacheData::eKind kind, void* target)
{
    m_queue.Add(new cAsyncJobPrecacheData(name, kind, target));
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
    static_cast<cAsyncJobSkinData*>(user)->AddPrecache(name, cAsyncJobPrecacheData::MODEL_DEF, def);
}

cAsyncJobPrecacheData::cAsyncJobPrecacheData(const char* name, eKind kind, void* target)
    : m_eKind(kind), m_pTarget(target)
{
    std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
    const char* targetName = kind == TEXTURE && target ? static_cast<cTexture*>(target)->GetName() : nullptr;
    std::snprintf(m_szTargetName, sizeof m_szTargetName, "%s", targetName ? targetName : "");
    ++cAsyncDataManager::GetEditStats().dataJobsAlive;
}

cAsyncJobPrecacheData::~cAsyncJobPrecacheData()
{
    LetReaderGo();
    --cAsyncDataManager::GetEditStats().dataJobsAlive;
}

void cAsyncJobPrecacheData::LetReaderGo()
{
    if (!m_pReader) return;
    m_pReader->Stop();
    cAsyncDataManager::ReleaseAsyncReader(this);
    m_pReader = nullptr;
}

void cAsyncJobPrecacheData::Start()
{
    m_pReader = cAsyncDataManager::GetAsyncReader(this);
    if (m_pReader) m_pReader->StartRead(m_szName);
}

void cAsyncJobPrecacheData::Update()
{
    if (!m_pReader)
    {
        Start(); // another job held the reader: try again
        if (!m_pReader) return;
    }
    m_pReader->Update();
    if (m_pReader->GetState() == READ_ASYNC_READING) return;
    if (m_pReader->GetState() != READ_ASYNC_DONE)
    {
        Cancel();
        return;
    }
    if (cMemFile* view = m_pReader->GetMemFile())
    {
        Consume(view);
        tAsyncDataStats& stats = cAsyncDataManager::GetEditStats();
        ++stats.filesSinceRoll;
        ++stats.filesTotal;
        stats.bytesSinceRoll += static_cast<unsigned>(view->GetSize());
        stats.bytesTotal += static_cast<unsigned>(view->GetSize());
        view->Destroy();
    }
    m_bDone = 1;
    LetReaderGo();
}

bool cAsyncJobPrecacheData::IsTargetAlive() const
{
    if (m_eKind == TEXTURE) return textureManager && textureManager->GetTexture(m_szTargetName) == m_pTarget;
    if (m_eKind == SKIN || !modelManager) return m_eKind == SKIN;
    for (int i = 0; i < modelManager->GetModelDefCount(); ++i)
        if (modelManager->GetModelDef(static_cast<uint16_t>(i)) == m_pTarget) return true;
    return false;
}

void cAsyncJobPrecacheData::Consume(cMemFile* view)
{
    // A definition or texture that went while the job waited is not fed.
    if (!IsTargetAlive()) return;
    switch (m_eKind)
    {
    case SKIN:
    {
        cTexture::SetAsyncLoader(cAsyncJobSkinData::OnTextureLoad, m_pTarget);
        cModelDef::SetAsyncLoader(cAsyncJobSkinData::OnModelDefLoad, m_pTarget);
        cModelSkin* skin = modelManager ? modelManager->PrecacheSkin(m_szName, view) : nullptr;
        if (skin) skin->PrecacheMakeup(nullptr);
        cTexture::SetAsyncLoader(nullptr, nullptr);
        cModelDef::SetAsyncLoader(nullptr, nullptr);
        return;
    }
    case MODEL_DEF:
    {
        cModelFileLoadPak* reader = cModelFileLoadPak::Create(view);
        if (!reader) return;
        static_cast<cModelDef*>(m_pTarget)->Precache(reader);
        reader->Destroy();
        return;
    }
    case TEXTURE:
        static_cast<cTexture*>(m_pTarget)->Load(view, static_cast<cTexture*>(m_pTarget)->GetName());
        return;
    }
}

void cAsyncJobPrecacheData::Cancel()
{
    m_bDone = 1;
    LetReaderGo();
}
