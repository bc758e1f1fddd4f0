/*
 * Lends out fixed slots first and heap blocks after that, from one set for caches and one for
 * inflate input. Take marks a slot as used and GiveBack clears the mark, telling slots from heap
 * blocks by address alone, so the static switch may change in between.
 */
#include "io/static_buffers.h"

#include "quorblet/debug_system.h"

bool cStaticBuffers::s_bAllowed = true;

unsigned char* cStaticBuffers::Take(int size)
{
    // A request above kCacheSize goes to the heap without the exhausted message.
    if (s_bAllowed && size <= io::kCacheSize)
    {
        for (int i = 0; i < io::kStaticBufferCount; ++i)
        {
            if (!m_inUse[i])
            {
                m_inUse[i] = true;
                return m_buffers[i];
            }
        }
        cDebugSystem::SendToLog(io::kPakChannel, "%s", m_szExhausted);
    }
    return static_cast<unsigned char*>(cDebugSystem::SafeMalloc(size));
}

void cStaticBuffers::GiveBack(unsigned char* buffer)
{
    if (!buffer) return;
    for (int i = 0; i < io::kStaticBufferCount; ++i)
    {
        if (buffer == m_buffers[i])
        {
            m_inUse[i] = false;
            return;
        }
    }
    cDebugSystem::SafeFree(buffer);
}

cStaticBuffers& CacheBuffers()
{
    static cStaticBuffers buffers("not enough cache buffers\n");
    return buffers;
}

cStaticBuffers& InflateInputBuffers()
{
    static cStaticBuffers buffers("not enough arc buffers\n");
    return buffers;
}
