/*
 * Serves reads from bytes fetched ahead through the owner's LowRead. Read drains the buffer, then
 * refills it with Fill or hands a large request straight to the owner. When the owner is not
 * ready, the count delivered so far is kept, so the caller must repeat the same request with the
 * same buffer. Skip moves only among held bytes; cFile::Seek does the rest.
 */
#include "io/file_cache.h"

#include "io/static_buffers.h"
#include "quorblet/file.h"

#include <algorithm>
#include <cstring>

QB_DEFINE_CLASS_POOL(cFileCache, 8, 64);

cFileCache::~cFileCache()
{
    GiveBufferBack();
}

void cFileCache::SetUp(int size)
{
    if (m_pBuffer && m_nCapacity < size) GiveBufferBack();
    if (!m_pBuffer) m_pBuffer = CacheBuffers().Take(size);
    m_nCapacity = size;
    m_nPartial = 0;
    Empty();
}

void cFileCache::GiveBufferBack()
{
    CacheBuffers().GiveBack(m_pBuffer);
    m_pBuffer = nullptr;
    m_nCapacity = 0;
    Empty();
}

int64_t cFileCache::Fill()
{
    const int64_t wanted = std::min<int64_t>(m_nCapacity, m_pOwner->GetSize() - m_pOwner->GetPos());
    Empty();
    if (wanted <= 0) return 0;
    const int64_t got = m_pOwner->LowRead(m_pBuffer, wanted);
    if (got > 0) m_nFilled = static_cast<int>(got);
    return got;
}

int64_t cFileCache::Read(void* buffer, int64_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t delivered = m_nPartial;
    m_nPartial = 0;
    while (delivered < size)
    {
        if (m_nIndex < m_nFilled)
        {
            const int64_t step = std::min<int64_t>(m_nFilled - m_nIndex, size - delivered);
            std::memcpy(out + delivered, m_pBuffer + m_nIndex, static_cast<size_t>(step));
            m_nIndex += static_cast<int>(step);
            delivered += step;
            continue;
        }
        // A request for a cacheful or for all that is left goes straight to the kind: one copy less.
        const int64_t left = m_pOwner->GetSize() - m_pOwner->GetPos();
        // With 500 bytes left, a request for 500 goes direct and one for 300 fills the cache.
        // Before SetUp the capacity is 0, so reads go direct and need no buffer.
        const bool direct = size - delivered >= std::min<int64_t>(m_nCapacity, left);
        // LowRead moves the raw position past the held bytes, which would break the rule that they
        // lie just before it.
        if (direct) Empty();
        const int64_t got = direct ? m_pOwner->LowRead(out + delivered, size - delivered) : Fill();
        if (got < 0)
        {
            m_nPartial = delivered;
            return -1;
        }
        if (got == 0) break;
        if (direct) delivered += got;
    }
    return delivered;
}

// With index 200 of 300 filled, 250 gives 100 and -250 gives -200.
int64_t cFileCache::Skip(int64_t delta)
{
    if (delta > 0 && m_nIndex < m_nFilled)
    {
        const int step = static_cast<int>(std::min<int64_t>(delta, m_nFilled - m_nIndex));
        m_nIndex += step;
        return step;
    }
    if (delta < 0 && m_nIndex > 0)
    {
        const int step = static_cast<int>(std::min<int64_t>(-delta, m_nIndex));
        m_nIndex -= step;
        return -step;
    }
    return 0;
}
