// Static models loaded in the background (cAsyncDataManager::LoadModelStatic). Requests for one
// skin path share a cAsyncModel record; the first that finds the skin missing queues a skin job,
// which reads the skin file and then, one file per step, each texture and definition file the
// skin asked for (a skin naming its definition file is read again after it). When that is done
// every waiting request is bound and handed to the game through the manager's static-model
// callback. Game thread only.
#pragma once

#include "quorblet/async_data_manager.h"
#include "quorblet/model_static.h"

#include <cstdint>
#include <vector>

class cAsyncJobSkinData;
class cAsyncModel;
class cModelDef;
class cModelSkin;
class cTexture;

// Model names and skin paths of requests: at most 261 characters.
constexpr int MODEL_ASYNC_NAME_SIZE = 262;

// One request: the static model the game receives, its record and the game's value.
class cAsyncModelStatic : public cModelStatic
{
    QB_POOLED_CLASS()

public:
    cAsyncModelStatic(cAsyncModel& record, const char* name, void* user);

    cAsyncModel* GetRecord() const { return m_pRecord; }
    void* GetUser() const { return m_pUser; }
    const char* GetRequestName() const { return m_szName; }
    // Handed to the game (bound, called back with itself).
    bool IsCompleted() const { return m_bCompleted; }
    void SetCompleted() { m_bCompleted = true; }

private:
    cAsyncModel* m_pRecord;
    void* m_pUser;
    bool m_bCompleted = false;
    char m_szName[MODEL_ASYNC_NAME_SIZE];
};

enum eAsyncModelState
{
    ASYNC_MODEL_NEW = 0,
    ASYNC_MODEL_QUEUED = 1,
    ASYNC_MODEL_STARTED = 2,
    ASYNC_MODEL_READY = 3,
    ASYNC_MODEL_FAILED = 4,
};

// The requests for one skin path and the state of its load.
class cAsyncModel
{
    QB_POOLED_CLASS()

public:
    cAsyncModel(cAsyncDataManager& manager, const char* skinPath);
    ~cAsyncModel();
    cAsyncModel(const cAsyncModel&) = delete;
    cAsyncModel& operator=(const cAsyncModel&) = delete;

    // True for the same path (CRC first, then the text, case-sensitive).
    bool Matches(uint16_t crc, const char* skinPath) const;
    const char* GetName() const { return m_szName; }
    uint16_t GetCRC() const { return m_wCRC; }
    int GetState() const { return m_nState; }
    void SetState(int state) { m_nState = state; }
    cModelSkin* GetSkin() const { return m_pSkin; }
    cAsyncDataManager& GetManager() const { return m_manager; }
    cAsyncJobSkinData* GetJob() const { return m_pJob; }
    void SetJob(cAsyncJobSkinData* job) { m_pJob = job; }
    int GetRequestCount() const { return static_cast<int>(m_requests.size()); }

    cAsyncModelStatic* AddRequest(const char* name, void* user);
    // Takes the request out of the list (it is not destroyed).
    void Unlink(cAsyncModelStatic* request);
    // Binds the request to the skin with its makeup and calls the game back with it; on failure
    // calls back with null and destroys the request.
    void Complete(cAsyncModelStatic* request);
    // State ready with the skin; nobody is completed yet.
    void SetSkin(cModelSkin* skin)
    {
        m_pSkin = skin;
        m_nState = ASYNC_MODEL_READY;
    }
    // The skin was found: state ready, and every request not yet handed out is completed.
    void SetSkinReady(cModelSkin* skin);
    // State failed: every request not yet handed out gets a null callback and is destroyed.
    void Fail();
    // While the record calls the game back it must outlive the callbacks.
    bool IsCallingBack() const { return m_nCallingBack > 0; }

    static void FailRequest(cAsyncModelStatic* request);

private:
    // The requests not yet handed out, in the order made.
    std::vector<cAsyncModelStatic*> Waiting() const;

    std::vector<cAsyncModelStatic*> m_requests;
    int m_nState = ASYNC_MODEL_NEW;
    uint16_t m_wCRC;
    char m_szName[MODEL_ASYNC_NAME_SIZE];
    cModelSkin* m_pSkin = nullptr;
    cAsyncDataManager& m_manager;
    cAsyncJobSkinData* m_pJob = nullptr;
    int m_nCallingBack = 0;
};

// Reads one file for a skin job: the skin file (kind 0), a model-definition file (kind 1) or a
// texture file (kind 2), and hands the bytes to its consumer. A file that cannot be read ends the
// job without feeding it.
class cAsyncJobPrecacheData : public cAsyncReadingJob
{
    QB_POOLED_CLASS()

public:
    enum eKind
    {
        SKIN = 0,
        MODEL_DEF = 1,
        TEXTURE = 2,
    };

    // name is cut to 255 characters.
    cAsyncJobPrecacheData(const char* name, eKind kind, void* target);

    // A definition read that no longer feeds its target: the definition of the target's name is
    // loaded into the model manager's cache instead (its target went with a skin that failed
    // without it).
    void LoadDefIntoCache() { m_pTarget = nullptr; }

protected:
    void Consume(cMemFile& view) override;

private:
    bool IsTargetAlive() const;

    char m_szTargetName[256]; // a texture's or definition's own name, to find it again
    eKind m_eKind;
    void* m_pTarget;
};

// Loads the skin of a record through a queue of its own, then completes or fails its requests.
class cAsyncJobSkinData : public cAsyncJob
{
    QB_POOLED_CLASS()

public:
    explicit cAsyncJobSkinData(cAsyncModel& record);
    ~cAsyncJobSkinData() override;

    void Start() override;
    void Update() override;
    void Cancel() override;
    int IsDone() override;

    // Cancelling the job then leaves the record alone.
    void ForgetRecord() { m_pRecord = nullptr; }
    // Appends a read of the file for the target to the job's own queue.
    cAsyncJobPrecacheData* AddPrecache(const char* name, cAsyncJobPrecacheData::eKind kind, void* target);
    // Builds the skin from the bytes of its file with the load hooks installed. A skin whose
    // definition file was only queued (its bones cannot be checked yet) is read once more after
    // that definition.
    void BuildSkin(const char* name, cMemFile& view);
    // The load hooks installed while the skin file is processed; user is the skin job.
    static void OnTextureLoad(cTexture* texture, const char* name, void* user);
    static void OnModelDefLoad(cModelDef* def, const char* name, void* user);

private:
    // Without requests left the record goes, and the job with it.
    void ReleaseRecordIfEmpty();

    cAsyncModel* m_pRecord;
    cAsyncJobQueue m_queue;
    // The definition reads queued while the current skin file is built.
    std::vector<cAsyncJobPrecacheData*> m_defReads;
    bool m_bSkinReadAgain = false;
};
