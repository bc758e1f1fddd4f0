// The read every queued file job shares: its turn at the shared reader, the read, the statistics.
#include "quorblet/async_data_manager.h"

#include <cstdio>

cAsyncReadingJob::cAsyncReadingJob(const char* name) : cAsyncReadingJob(name, true, 0, 0) {}

cAsyncReadingJob::cAsyncReadingJob(const char* name, unsigned offset, unsigned size)
    : cAsyncReadingJob(name, false, offset, size)
{
}

cAsyncReadingJob::cAsyncReadingJob(const char* name, bool whole, unsigned offset, unsigned size)
    : m_bWhole(whole), m_nOffset(offset), m_nSize(size)
{
    std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
    ++cAsyncDataManager::GetEditStats().dataJobsAlive;
}

cAsyncReadingJob::~cAsyncReadingJob()
{
    LetReaderGo();
    --cAsyncDataManager::GetEditStats().dataJobsAlive;
}

void cAsyncReadingJob::LetReaderGo()
{
    if (!m_pReader) return;
    // Stopping comes before the release, so the next owner does not find this job's file still
    // open.
    m_pReader->Stop();
    cAsyncDataManager::ReleaseAsyncReader(this);
    m_pReader = nullptr;
}

void cAsyncReadingJob::Start()
{
    m_pReader = cAsyncDataManager::GetAsyncReader(this);
    if (!m_pReader) return;
    if (m_bWhole)
        m_pReader->StartRead(m_szName);
    else
        m_pReader->StartRead(m_szName, m_nOffset, m_nSize);
}

void cAsyncReadingJob::Update()
{
    if (!m_pReader)
    {
        Start(); // another job held the reader: try again
        if (!m_pReader) return;
    }
    // Does nothing if the first read in Start already finished or failed; the switch then acts on
    // that state at once.
    m_pReader->Update();
    switch (m_pReader->GetState())
    {
    case READ_ASYNC_READING:
        return;
    case READ_ASYNC_DONE:
        Finish();
        return;
    default:
        // A failed read ends like a cancelled one: the job is marked done, but neither Consume nor
        // OnReadDone runs.
        Cancel();
    }
}

void cAsyncReadingJob::Finish()
{
    // The view is null for an empty read, which skips Consume and the statistics but still reaches
    // OnReadDone.
    if (cMemFile* view = m_pReader->GetMemFile())
    {
        Consume(*view);
        tAsyncDataStats& stats = cAsyncDataManager::GetEditStats();
        ++stats.filesSinceRoll;
        ++stats.filesTotal;
        stats.bytesSinceRoll += static_cast<unsigned>(view->GetSize());
        stats.bytesTotal += static_cast<unsigned>(view->GetSize());
        view->Destroy();
    }
    m_bDone = 1;
    // The reader may go only now, because the view was opened on its buffer. OnReadDone follows,
    // so the hook runs with the reader already free for others.
    LetReaderGo();
    OnReadDone();
}

void cAsyncReadingJob::Cancel()
{
    m_bDone = 1;
    LetReaderGo();
}
