/*
 * Loads a byte range into the caller's buffer, which must hold m_nSize bytes: Consume copies from
 * the reader's view, then OnReadDone calls the load hook.
 */
#include "quorblet/async_data_manager.h"

QB_DEFINE_CLASS_POOL(cAsyncJobBspData, 16, 4);

cAsyncJobBspData::cAsyncJobBspData(const char* name, void* buffer, int offset, int size, void* user)
    : cAsyncReadingJob(name, static_cast<unsigned>(offset), static_cast<unsigned>(size)), m_pBuffer(buffer),
      m_nSize(size), m_pUser(user)
{
}

void cAsyncJobBspData::Consume(cMemFile& view)
{
    view.Read(m_pBuffer, m_nSize);
}

void cAsyncJobBspData::OnReadDone()
{
    if (cAsyncDataManager::g_pKbOnBspLoad) cAsyncDataManager::g_pKbOnBspLoad(m_pUser);
}
