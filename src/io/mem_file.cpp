// cMemFile: a block of memory read as a file.
#include "quorblet/debug_system.h"
#include "quorblet/file.h"

#include <algorithm>
#include <cstring>

QB_DEFINE_CLASS_POOL(cMemFile, 4, 64);

cMemFile* cMemFile::Create(int owns)
{
    return new cMemFile(owns);
}

cMemFile::cMemFile(int owns) : m_bOwns(owns)
{
    SetType(FILE_TYPE_MEM);
}

cMemFile::~cMemFile()
{
    Reset();
}

// The block is used in place, not copied, so it must outlive its use here.
int cMemFile::Open(void* source, int64_t size)
{
    if (!source || size <= 0) return 0;
    m_pBlock = source;
    m_nSize = size;
    m_nPos = 0;
    m_bOpen = 1;
    return 1;
}

int64_t cMemFile::LowRead(void* buffer, int64_t size)
{
    if (!m_pBlock) return 0;
    // With 10 bytes and the position at 8, a request for 5 copies 2. A negative size copies
    // nothing.
    size = std::clamp<int64_t>(size, 0, m_nSize - m_nPos);
    std::memcpy(buffer, static_cast<const char*>(m_pBlock) + m_nPos, static_cast<size_t>(size));
    m_nPos += size;
    return size;
}

int64_t cMemFile::LowSeek(int64_t delta)
{
    if (!m_pBlock) return 0;
    m_nPos = std::clamp<int64_t>(m_nPos + delta, 0, m_nSize);
    return GetPos();
}

void cMemFile::Reset()
{
    m_nPos = 0;
    m_nSize = 0;
    EmptyPutback();
    if (m_bOwns && m_pBlock) cDebugSystem::SafeFree(m_pBlock);
    // Clearing ownership and the pointer makes a repeated Reset harmless, as when the destructor
    // follows Close, so the block is freed once.
    m_bOwns = 0;
    m_pBlock = nullptr;
}

void cMemFile::Close()
{
    m_bOpen = 0;
    Reset();
}
