// Background-style loading without threads: a queue of jobs that the game advances once per
// frame through cAsyncDataManager::Update, sharing one 512 KB reader.
#pragma once

#include "quorblet/file.h"
#include "quorblet/mem_pool.h"

#include <vector>

class cAsyncModel;
class cModelSkin;
class cModelStatic;

enum eReadAsyncState
{
    READ_ASYNC_IDLE = 0,
    READ_ASYNC_READING = 1,
    READ_ASYNC_DONE = 2,
    READ_ASYNC_FAILED = 3,
};

// Reads a whole file, or a block of one, into its buffer through the file manager (streaming
// mode: not logged, never a multi-file). A read that cannot finish at once continues with each
// Update where it stopped; one that meets the end of the file early fails. The bytes of a done
// read stay readable until the next StartRead.
class cAsyncReader
{
public:
    explicit cAsyncReader(unsigned capacity);
    virtual ~cAsyncReader();
    cAsyncReader(const cAsyncReader&) = delete;
    cAsyncReader& operator=(const cAsyncReader&) = delete;

    void StartRead(const char* path);
    void StartRead(const char* path, unsigned offset, unsigned size);
    void Update();
    // Ends the read and closes the file; a done read stays done, anything else becomes idle.
    void Stop();
    eReadAsyncState GetState() const { return m_eState; }

    // Views of the bytes of a done read (null otherwise, or when nothing was asked for); the
    // caller destroys the view.
    cMemFile* GetMemFile();
    cMultiFile* GetMultiFile();
    static void CloseFile(cFile*& file);

    // Readers in the reading state.
    static int bReading;

protected:
    // The file to read: path opened through the file manager in streaming mode, or null.
    virtual cFile* OpenFile(const char* path);

private:
    void Begin(const char* path, bool whole, unsigned offset, unsigned size);
    void Continue();
    void SetState(eReadAsyncState state);

    cFile* m_pFile = nullptr;
    eReadAsyncState m_eState = READ_ASYNC_IDLE;
    unsigned m_nSize = 0;
    unsigned m_nCapacity;
    unsigned char* m_pBuffer;
    unsigned m_nDone = 0; // bytes of the current read already in the buffer
};

// Load statistics, eleven 32-bit words.
struct tAsyncDataStats
{
    unsigned lastRollMs;
    unsigned updateMs; // spent in Update since the last roll
    unsigned filesSinceRoll;
    unsigned bytesSinceRoll;
    unsigned filesLastPeriod;
    unsigned bytesLastPeriod;
    unsigned filesTotal;
    unsigned bytesTotal;
    int dataJobsAlive;
    unsigned unused;
    float updateSecondsLastPeriod;
};

// One unit of queued work. Start runs once, when the job becomes current; Update runs on each
// queue step while it is current; the queue destroys it once IsDone. Cancel must leave it safe
// to destroy.
class cAsyncJob
{
    QB_POOLED_CLASS()

public:
    cAsyncJob() = default;
    virtual ~cAsyncJob() = default;
    cAsyncJob(const cAsyncJob&) = delete;
    cAsyncJob& operator=(const cAsyncJob&) = delete;

    virtual void Destroy() { delete this; }
    virtual void Start() {}
    virtual void Update() {}
    virtual void Cancel() {}
    virtual int IsDone() { return 1; }

private:
    friend class cAsyncJobQueue;
    cAsyncJob* m_pPrev = nullptr;
    cAsyncJob* m_pNext = nullptr;
};

// Jobs in the order added; the current one stays first until it is removed.
class cAsyncJobQueue
{
public:
    cAsyncJobQueue();
    ~cAsyncJobQueue();
    cAsyncJobQueue(const cAsyncJobQueue&) = delete;
    cAsyncJobQueue& operator=(const cAsyncJobQueue&) = delete;

    void Add(cAsyncJob* job);
    // One step: the current job's Update, its removal once done, and the next job's Start.
    void Step();
    // Cancels, unlinks and destroys job.
    void Cancel(cAsyncJob* job);
    void CancelAll();
    int IsBusy() const { return m_pFirst != nullptr; }

private:
    void Unlink(cAsyncJob* job);

    cAsyncJob* m_pCurrent = nullptr;
    cAsyncJob* m_pFirst = nullptr;
    cAsyncJob* m_pLast = nullptr;

    static int s_nAlive;
};

// A job that reads one file, or a block of one, through the shared reader (waiting its turn while
// another job holds it) and hands the bytes of a complete read to Consume. A read that fails ends
// the job without it. The job counts among the live data jobs, its complete read among the files
// and bytes of the statistics.
class cAsyncReadingJob : public cAsyncJob
{
public:
    ~cAsyncReadingJob() override;

    void Start() override;
    void Update() override;
    void Cancel() override;
    int IsDone() override { return m_bDone; }

protected:
    // The whole file; name is cut to 255 characters.
    explicit cAsyncReadingJob(const char* name);
    // size bytes at offset.
    cAsyncReadingJob(const char* name, unsigned offset, unsigned size);

    const char* GetFileName() const { return m_szName; }
    // The bytes of the complete read; the view is destroyed after.
    virtual void Consume(cMemFile& view) = 0;
    // After a complete read, once the reader is free again.
    virtual void OnReadDone() {}

private:
    cAsyncReadingJob(const char* name, bool whole, unsigned offset, unsigned size);
    void Finish();
    void LetReaderGo();

    char m_szName[256];
    bool m_bWhole;
    unsigned m_nOffset;
    unsigned m_nSize;
    int m_bDone = 0;
    cAsyncReader* m_pReader = nullptr;
};

// A queued read of size bytes at offset of a file into the caller's buffer, followed by the
// level-block callback; a failed read ends the job without it.
class cAsyncJobBspData : public cAsyncReadingJob
{
    QB_POOLED_CLASS()

public:
    // name must fit in 255 characters.
    cAsyncJobBspData(const char* name, void* buffer, int offset, int size, void* user);

protected:
    void Consume(cMemFile& view) override;
    void OnReadDone() override;

private:
    void* m_pBuffer;
    int m_nSize;
    void* m_pUser;
};

// The job queue the game drives, and the reader its jobs share. Game thread only.
class cAsyncDataManager
{
public:
    cAsyncDataManager();
    virtual ~cAsyncDataManager();
    cAsyncDataManager(const cAsyncDataManager&) = delete;
    cAsyncDataManager& operator=(const cAsyncDataManager&) = delete;

    // Once per frame: one step of one job, then the statistics.
    void Update();
    int IsBusy() const { return m_queue.IsBusy(); }
    void AddAsyncJob(cAsyncJob* job);
    void CancelAsyncJob(cAsyncJob*& job);
    // job: a handle returned by BspLoad (or null).
    void CancelAsync(void* job);
    void CancelAllJobs();

    // Reads size bytes at offset of name into buffer: at once when now is nonzero (returns
    // null), else as a queued job (returns its handle). The callback follows a complete read.
    void* BspLoad(const char* name, int now, void* buffer, int offset, int size, void* user);

    // A static model of the model name (skin path, "$" makeup, "," packs), handed over through the
    // static-model callback, which must be set: (model, user), or (null, user) on failure; it may
    // come before the call returns. Returns the skin job when this call queued one (a handle for
    // CancelAsync), else null. Built with the model code (async_model_static.h).
    void* LoadModelStatic(const char* name, int now, void* user);
    // Gives back a model the callback handed over, or a request still waiting; nulls the pointer.
    // Remove every model before the manager goes.
    void RemoveModelStatic(cModelStatic*& model);
    int GetAsyncModelCount() const { return static_cast<int>(m_models.size()); }
    // Gives the record's skin back (or cancels its job) and destroys the record.
    void ReleaseModelAsync(cAsyncModel* record);

    static void SetBspLoadCallBack(void (*callBack)(void* user)) { g_pKbOnBspLoad = callBack; }
    static void SetModelStaticLoadCallBack(void (*callBack)(cModelStatic*, void* user))
    {
        g_pKbOnModelStaticLoad = callBack;
    }

    static void CreateAsyncReader();
    static void DestroyAsyncReader();
    // The shared reader for owner; null while another job holds it.
    static cAsyncReader* GetAsyncReader(void* owner);
    static void ReleaseAsyncReader(void* owner);

    static const tAsyncDataStats& GetStats() { return m_stats; }
    static tAsyncDataStats& GetEditStats() { return m_stats; }

    static cAsyncReader* m_pAsyncReader;
    static int m_nReaderRefCount;
    static void* m_pAsyncReaderOwner;
    static void (*g_pKbOnModelStaticLoad)(cModelStatic*, void*);
    static void (*g_pKbOnBspLoad)(void*);
    static tAsyncDataStats m_stats;

private:
    // The record of the skin path, a new one appended when there is none.
    cAsyncModel* GetModelAsync(const char* skinPath);
    // The skin loaded at once; the record fails without it unless a job is queued for it.
    void LoadSkinNow(cAsyncModel* record);
    // Finds the skin cached, or queues a skin job (returned) for a new record.
    void* QueueSkin(cAsyncModel* record);
    bool IsSkinKeptForStatics(const cModelSkin* skin) const;

    cAsyncJobQueue m_queue;
    std::vector<cAsyncModel*> m_models;
};
