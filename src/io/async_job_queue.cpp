/*
 * Runs jobs one at a time in the order of Add, on a doubly linked list threaded through the jobs
 * themselves. The queue owns a job from Add on: Step destroys it when done and starts the next in
 * the same call, and Cancel destroys it early.
 */
#include "quorblet/async_data_manager.h"

QB_DEFINE_CLASS_POOL(cAsyncJob, 32, 4);

int cAsyncJobQueue::s_nAlive = 0;

cAsyncJobQueue::cAsyncJobQueue()
{
    // While any queue lives, the job pools keep their blocks between loads.
    if (s_nAlive++ == 0)
        cAsyncJobBspData::m_allocator.ClearFlags(cMemFreeListAllocator::FLAG_RELEASE_EMPTY_BLOCKS);
}

cAsyncJobQueue::~cAsyncJobQueue()
{
    CancelAll();
    if (--s_nAlive == 0) cAsyncJobBspData::m_allocator.Purge();
}

void cAsyncJobQueue::Add(cAsyncJob* job)
{
    if (!job) return;
    job->m_pPrev = m_pLast;
    job->m_pNext = nullptr;
    (m_pLast ? m_pLast->m_pNext : m_pFirst) = job;
    m_pLast = job;
}

void cAsyncJobQueue::Unlink(cAsyncJob* job)
{
    (job->m_pPrev ? job->m_pPrev->m_pNext : m_pFirst) = job->m_pNext;
    (job->m_pNext ? job->m_pNext->m_pPrev : m_pLast) = job->m_pPrev;
    job->m_pPrev = job->m_pNext = nullptr;
    // Without this, the next Step would update a job that its caller is about to destroy.
    if (m_pCurrent == job) m_pCurrent = nullptr;
}

void cAsyncJobQueue::Step()
{
    if (m_pCurrent)
    {
        cAsyncJob* job = m_pCurrent;
        job->Update();
        if (!job->IsDone()) return;
        Unlink(job);
        job->Destroy();
    }
    if (m_pFirst)
    {
        m_pCurrent = m_pFirst;
        m_pCurrent->Start(); // its first Update comes with the next step
    }
}

void cAsyncJobQueue::Cancel(cAsyncJob* job)
{
    if (!job) return;
    job->Cancel();
    Unlink(job);
    job->Destroy();
}

void cAsyncJobQueue::CancelAll()
{
    // Ends because each Cancel unlinks the head.
    while (m_pFirst)
        Cancel(m_pFirst);
}
