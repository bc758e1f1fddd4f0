/*
 * Owns the shared asynchronous reader and drives the queue of jobs that use it. The reader is
 * static and reference-counted: the first manager creates it and the last one deletes it. A job
 * borrows it with GetAsyncReader and must release it before another job can read. Jobs advance
 * only through Update, one queue step per call, which also rolls the statistics.
 */
#include "quorblet/async_data_manager.h"

#include "io/file_constants.h"
#include "quorblet/clock.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"

#include <cstring>

cAsyncReader* cAsyncDataManager::m_pAsyncReader = nullptr;
int cAsyncDataManager::m_nReaderRefCount = 0;
void* cAsyncDataManager::m_pAsyncReaderOwner = nullptr;
void (*cAsyncDataManager::g_pKbOnModelStaticLoad)(cModelStatic*, void*) = nullptr;
void (*cAsyncDataManager::g_pKbOnBspLoad)(void*) = nullptr;
tAsyncDataStats cAsyncDataManager::m_stats = {};

namespace
{
constexpr unsigned kReaderCapacity = 524288;
constexpr unsigned kStatsPeriodMs = 1000;
constexpr size_t kMaxJobName = 255;
} // namespace

cAsyncDataManager::cAsyncDataManager()
{
    CreateAsyncReader();
}

cAsyncDataManager::~cAsyncDataManager()
{
    // Jobs go first, because cancelling one that holds the reader calls Stop on it, so the reader
    // must still exist.
    CancelAllJobs();
    DestroyAsyncReader();
}

void cAsyncDataManager::CreateAsyncReader()
{
    if (m_nReaderRefCount++ > 0) return;
    m_pAsyncReader = new cAsyncReader(kReaderCapacity);
    m_stats = {};
}

void cAsyncDataManager::DestroyAsyncReader()
{
    if (m_nReaderRefCount <= 0 || --m_nReaderRefCount > 0) return;
    delete m_pAsyncReader;
    m_pAsyncReader = nullptr;
    m_pAsyncReaderOwner = nullptr;
}

// Returns null while the reader has an owner, even if the same owner asks again; a reading job
// then retries in its next Update.
cAsyncReader* cAsyncDataManager::GetAsyncReader(void* owner)
{
    if (m_pAsyncReaderOwner || !m_pAsyncReader) return nullptr;
    m_pAsyncReaderOwner = owner;
    return m_pAsyncReader;
}

// The argument is not compared with the owner, so only the current holder may call this.
void cAsyncDataManager::ReleaseAsyncReader(void*)
{
    m_pAsyncReaderOwner = nullptr;
}

void cAsyncDataManager::Update()
{
    const unsigned start = SystemTimeMs();
    m_queue.Step();
    m_stats.updateMs += SystemTimeMs() - start;

    if (start - m_stats.lastRollMs > kStatsPeriodMs)
    {
        m_stats.lastRollMs = start;
        m_stats.updateSecondsLastPeriod = static_cast<float>(m_stats.updateMs) * 0.001f;
        // A period in which nothing completed carries its time into the next one.
        if (m_stats.filesSinceRoll || m_stats.bytesSinceRoll)
        {
            m_stats.filesLastPeriod = m_stats.filesSinceRoll;
            m_stats.bytesLastPeriod = m_stats.bytesSinceRoll;
            m_stats.filesSinceRoll = m_stats.bytesSinceRoll = 0;
            m_stats.updateMs = 0;
        }
    }
}

void cAsyncDataManager::AddAsyncJob(cAsyncJob* job)
{
    m_queue.Add(job);
}

void cAsyncDataManager::CancelAsyncJob(cAsyncJob*& job)
{
    m_queue.Cancel(job);
    job = nullptr;
}

// Takes the handle BspLoad returned. Only the local copy is cleared, so the caller must drop its
// own; a handle is also dead once its job has finished, because the queue destroys it.
void cAsyncDataManager::CancelAsync(void* job)
{
    auto* handle = static_cast<cAsyncJob*>(job);
    if (handle) CancelAsyncJob(handle);
}

void cAsyncDataManager::CancelAllJobs()
{
    m_queue.CancelAll();
}

// Returns the job when the read is queued and null otherwise, so with now set, null also follows a
// successful read and only the hook tells success. For a queued read the buffer must stay valid
// until the job finishes or is cancelled.
void* cAsyncDataManager::BspLoad(const char* name, int now, void* buffer, int offset, int size, void* user)
{
    if (!name || std::strlen(name) > kMaxJobName || !buffer || offset < 0 || size < 0)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "BspLoad refused '%s'\n", name ? name : "");
        return nullptr;
    }
    if (!now)
    {
        auto* job = new cAsyncJobBspData(name, buffer, offset, size, user);
        AddAsyncJob(job);
        return job;
    }
    cFile* file = fileManager ? fileManager->Open(name, FILE_MODE_READ) : nullptr;
    if (!file) return nullptr;
    const bool complete = file->Seek(offset, 0) == offset && file->Read(buffer, size) == size;
    fileManager->Close(file);
    if (!complete)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "BspLoad: '%s' ends before %d bytes at %d\n", name, size,
                                offset);
        return nullptr;
    }
    if (g_pKbOnBspLoad) g_pKbOnBspLoad(user);
    return nullptr;
}
