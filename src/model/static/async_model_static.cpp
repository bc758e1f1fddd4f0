// cAsyncDataManager::LoadModelStatic and RemoveModelStatic, and the records and requests they
// share per skin path.
#include "quorblet/async_model_static.h"

#include "quorblet/crc.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_def.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_path.h"
#include "quorblet/model_skin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Loads static models by name, at once or through a queued job, and reports each result through
// g_pKbOnModelStaticLoad, with a null model for a failure. LoadModelStatic splits the name into
// skin path and makeup, and requests for one skin path share a cAsyncModel record that holds the
// skin and owns the requests. Each request then goes through Complete or FailRequest. Callbacks
// may load or remove models themselves, so the record counts the callbacks in progress, and
// LoadModelStatic and RemoveModelStatic release it only when no request is left and that count is
// zero.
QB_DEFINE_CLASS_POOL(cAsyncModel, 32, 4);
QB_DEFINE_CLASS_POOL(cAsyncModelStatic, 512, 16);

namespace
{
void CallModelStaticBack(cModelStatic* model, void* user)
{
    if (cAsyncDataManager::g_pKbOnModelStaticLoad) cAsyncDataManager::g_pKbOnModelStaticLoad(model, user);
}

uint16_t AsyncSkinPathCRC(const char* skinPath)
{
    return CRC_Block(skinPath, static_cast<int>(std::strlen(skinPath)));
}
} // namespace

cAsyncModelStatic::cAsyncModelStatic(cAsyncModel& record, const char* name, void* user)
    : m_pRecord(&record), m_pUser(user)
{
    std::snprintf(m_szName, sizeof m_szName, "%s", name);
}

cAsyncModel::cAsyncModel(cAsyncDataManager& manager, const char* skinPath)
    : m_wCRC(AsyncSkinPathCRC(skinPath)), m_manager(manager)
{
    std::snprintf(m_szName, sizeof m_szName, "%s", skinPath);
}

cAsyncModel::~cAsyncModel()
{
    // Requests still listed die with the record; the code that unlinks one deletes it itself.
    for (cAsyncModelStatic* request : m_requests)
        delete request;
}

bool cAsyncModel::Matches(uint16_t crc, const char* skinPath) const
{
    // The checksum rejects most records cheaply, but different paths can share 16 bits, so the
    // full comparison decides. It is case-sensitive.
    return crc == m_wCRC && std::strcmp(skinPath, m_szName) == 0;
}

cAsyncModelStatic* cAsyncModel::AddRequest(const char* name, void* user)
{
    auto* request = new cAsyncModelStatic(*this, name, user);
    m_requests.push_back(request);
    return request;
}

void cAsyncModel::Unlink(cAsyncModelStatic* request)
{
    m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), request), m_requests.end());
}

void cAsyncModel::FailRequest(cAsyncModelStatic* request)
{
    // Record and user are read first because the request is deleted before the callback runs.
    cAsyncModel* record = request->GetRecord();
    void* user = request->GetUser();
    record->Unlink(request);
    delete request;
    // While the count is raised, a callback that removes the record's last request cannot get the
    // record deleted under this method.
    ++record->m_nCallingBack;
    CallModelStaticBack(nullptr, user);
    --record->m_nCallingBack;
}

void cAsyncModel::Complete(cAsyncModelStatic* request)
{
    // The makeup the request names is bound, "Default" when it names none.
    if (!m_pSkin || !m_pSkin->GetMakeup(nullptr, 1) ||
        !request->SetSkin(m_pSkin->GetModelDef(), request->GetRequestName(), 0))
    {
        FailRequest(request);
        return;
    }
    // Marked before the callback so that Waiting no longer lists it. The callback may delete the
    // request, so nothing reads it afterwards.
    request->SetCompleted();
    ++m_nCallingBack;
    CallModelStaticBack(request, request->GetUser());
    --m_nCallingBack;
}

std::vector<cAsyncModelStatic*> cAsyncModel::Waiting() const
{
    // A copy, because callbacks can add to or erase from m_requests while the caller is still
    // iterating.
    std::vector<cAsyncModelStatic*> waiting;
    for (cAsyncModelStatic* request : m_requests)
        if (!request->IsCompleted()) waiting.push_back(request);
    return waiting;
}

void cAsyncModel::SetSkinReady(cModelSkin* skin)
{
    // The skin is stored before any callback, so a load of the same path made inside one completes
    // at once instead of waiting.
    SetSkin(skin);
    // A callback may remove other requests: complete only those still listed.
    for (cAsyncModelStatic* request : Waiting())
        if (std::find(m_requests.begin(), m_requests.end(), request) != m_requests.end()) Complete(request);
}

void cAsyncModel::Fail()
{
    // Set before the callbacks, so a load of the same path made inside one fails at once and
    // queues no job.
    m_nState = ASYNC_MODEL_FAILED;
    for (cAsyncModelStatic* request : Waiting())
        if (std::find(m_requests.begin(), m_requests.end(), request) != m_requests.end())
            FailRequest(request);
}

cAsyncModel* cAsyncDataManager::GetModelAsync(const char* skinPath)
{
    const uint16_t crc = AsyncSkinPathCRC(skinPath);
    for (cAsyncModel* record : m_models)
        if (record->Matches(crc, skinPath)) return record;
    auto* record = new cAsyncModel(*this, skinPath);
    m_models.push_back(record);
    return record;
}

// Returns the job only when this call queued one. Null can therefore mean failure, a model already
// delivered, or a request waiting on a job that an earlier call queued; the callback tells the
// outcome.
void* cAsyncDataManager::LoadModelStatic(const char* name, int now, void* user)
{
    char skinPath[MODEL_ASYNC_NAME_SIZE];
    char makeup[MODEL_ASYNC_NAME_SIZE];
    // A name must contain a slash or backslash and fit the buffers with its terminator. A bad one
    // is answered before a record is created.
    if (!name || !*name || (!std::strchr(name, '/') && !std::strchr(name, '\\')) ||
        std::strlen(name) >= MODEL_ASYNC_NAME_SIZE ||
        !SplitModelName(name, skinPath, sizeof skinPath, makeup, sizeof makeup))
    {
        CallModelStaticBack(nullptr, user);
        return nullptr;
    }
    cAsyncModel* record = GetModelAsync(skinPath);
    cAsyncModelStatic* request = record->AddRequest(name, user);
    void* job = nullptr;
    if (!record->GetSkin() && record->GetState() != ASYNC_MODEL_FAILED)
    {
        if (now)
            LoadSkinNow(record);
        else
            job = QueueSkin(record);
    }
    // With a skin the request completes before this call returns. Without one, a "now" request
    // fails alone, and others on the record keep waiting for their job.
    if (record->GetSkin())
        record->Complete(request);
    else if (now || record->GetState() == ASYNC_MODEL_FAILED)
        cAsyncModel::FailRequest(request);
    // Covers a request that failed or was removed in its own callback. Inside an outer callback of
    // the same record the release is left to the outer call.
    if (!record->GetRequestCount() && !record->IsCallingBack()) ReleaseModelAsync(record);
    return job;
}

void cAsyncDataManager::LoadSkinNow(cAsyncModel* record)
{
    cModelSkin* skin = modelManager ? modelManager->PrecacheSkin(record->GetName()) : nullptr;
    // The second attempt precaches by the same name and then looks the skin up.
    if (!skin && modelManager)
    {
        modelManager->Precache(record->GetName());
        skin = modelManager->FindModelSkin(record->GetName());
    }
    if (skin)
        record->SetSkin(skin);
    else if (!record->GetJob())
        record->SetState(ASYNC_MODEL_FAILED); // else the queued job still answers the others
}

void* cAsyncDataManager::QueueSkin(cAsyncModel* record)
{
    if (record->GetState() != ASYNC_MODEL_NEW) return nullptr; // the queued job answers
    if (cModelSkin* skin = modelManager ? modelManager->FindModelSkin(record->GetName()) : nullptr)
    {
        record->SetSkin(skin);
        return nullptr;
    }
    auto* job = new cAsyncJobSkinData(*record);
    // The record and the job point at each other, which lets ReleaseModelAsync detach the job
    // before cancelling it.
    record->SetJob(job);
    AddAsyncJob(job);
    return job;
}

void cAsyncDataManager::RemoveModelStatic(cModelStatic*& model)
{
    if (!model) return;
    // Valid only for models that LoadModelStatic handed out, since the cast is unchecked.
    auto* request = static_cast<cAsyncModelStatic*>(model);
    cAsyncModel* record = request->GetRecord();
    record->Unlink(request);
    delete request;
    model = nullptr;
    // A record calling the game back is released by its caller once the callbacks are done.
    if (!record->GetRequestCount() && !record->IsCallingBack()) ReleaseModelAsync(record);
}

void cAsyncDataManager::ReleaseModelAsync(cAsyncModel* record)
{
    // Unlisted first, otherwise IsSkinKeptForStatics would find this record's own skin and keep
    // it.
    m_models.erase(std::remove(m_models.begin(), m_models.end(), record), m_models.end());
    if (cAsyncJobSkinData* skinJob = record->GetJob())
    {
        record->SetJob(nullptr);
        // The job lets go of the record before the cancel, as the record is deleted below.
        skinJob->ForgetRecord();
        cAsyncJob* job = skinJob;
        CancelAsyncJob(job);
    }
    cModelSkin* skin = record->GetSkin();
    if (skin && modelManager && !IsSkinKeptForStatics(skin)) modelManager->Remove(skin, 1);
    delete record;
}

bool cAsyncDataManager::IsSkinKeptForStatics(const cModelSkin* skin) const
{
    // Giving the skin back may free its whole definition: not while another skin of it is held
    // by a static model of the level or by another record.
    const cModelDef* def = skin->GetModelDef();
    // The caller has already checked modelManager, which the loop over the definition's skins uses
    // without a test.
    if (!def) return false;
    for (const cAsyncModel* other : m_models)
        if (other->GetSkin() && other->GetSkin()->GetModelDef() == def) return true;
    for (int i = 0; i < def->GetSkinCount(); ++i)
        if (modelManager->IsSkinHeldByStatic(def->GetSkin(i))) return true;
    return false;
}
