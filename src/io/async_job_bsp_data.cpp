#include "quorblet/async_data_manager.h"

#include <cstdio>

QB_DEFINE_CLASS_POOL(cAsyncJobBspData, 16, 4);

cAsyncJobBspData::cAsyncJobBspData(const char* name, void* buffer, int offset, int size, void* user)
    : m_pBuffer(buffer), m_nOffset(offset), m_nSize(size), m_pUser(user)
{
    std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
    ++cAsyncDataManager::GetEditStats().dataJobsAlive;
}

cAsyncJobBspData::~cAsyncJobBspData()
{
    LetReaderGo();
    --cAsyncDataManager::GetEditStats().dataJobsAlive;
}

void cAsyncJobBspData::LetReaderGo()
{
    if (!m_pReader) return;
    m_pReader->Stop();
    cAsyncDataManager::ReleaseAsyncReader(this);
    m_pReader = nullptr;
}

void cAsyncJobBspData::Start()
{
    m_pReader = cAsyncDataManager::GetAsyncReader(this);
    if (m_pReader)
        m_pReader->StartRead(m_szName, static_cast<unsigned>(m_nOffset), static_cast<unsigned>(m_nSize));
}

void cAsyncJobBspData::Update()
{
    if (!m_pReader)
    {
        Start(); // another job held the reader: try again
        if (!m_pReader) return;
    }
    m_pReader->Update();
    switch (m_pReader->GetState())
    {
    case READ_ASYNC_READING:
        return;
    case READ_ASYNC_DONE:
        if (cMemFile* view = m_pReader->GetMemFile())
        {
            view->Read(m_pBuffer, m_nSize);
            tAsyncDataStats& stats = cAsyncDataManager::GetEditStats();
            ++stats.filesSinceRoll;
            ++stats.filesTotal;
            stats.bytesSinceRoll += static_cast<unsigned>(view->GetSize());
            stats.bytesTotal += static_cast<unsigned>(view->GetSize());
            view->Destroy();
        }
        m_bDone = 1;
        LetReaderGo();
        if (cAsyncDataManager::g_pKbOnBspLoad) cAsyncDataManager::g_pKbOnBspLoad(m_pUser);
        return;
    default:
        Cancel();
    }
}

void cAsyncJobBspData::Cancel()
{
    m_bDone = 1;
    LetReaderGo();
}
