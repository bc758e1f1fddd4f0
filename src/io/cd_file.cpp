// cCdFile: a sector-addressed stream. No medium is read on this platform: the kind keeps its
// positions consistent and hands out zero bytes.
#include "io/file_cache.h"
#include "io/file_constants.h"
#include "quorblet/file.h"

#include <algorithm>
#include <cstring>

QB_DEFINE_CLASS_POOL(cCdFile, 8, 64);

cCdFile* cCdFile::Create(int start, int size)
{
    cCdFile* file = new cCdFile;
    file->m_nStart = start;
    file->m_nSize = size;
    return file;
}

cCdFile::cCdFile()
{
    SetType(FILE_TYPE_CD);
    m_pCache = new cFileCache(this);
    m_bReadAhead = 1;
}

cCdFile::~cCdFile()
{
    Reset();
}

int cCdFile::Open(void* source, int64_t)
{
    if (!source) return 0;
    if (m_bReadAhead && m_nSize <= 0) m_bReadAhead = 0;
    SetUpCache();
    m_bOpen = 1;
    return 1;
}

int64_t cCdFile::LowRead(void* buffer, int64_t size)
{
    if (!buffer || size <= 0 || GetPos() >= m_nSize) return 0;
    size = std::min(size, m_nSize - GetPos());
    std::memset(buffer, 0, static_cast<size_t>(size)); // never hand out whatever the buffer held
    m_nPos += size;
    return size;
}

int64_t cCdFile::LowSeek(int64_t delta)
{
    if (!m_bOpen) return 0;
    m_nPos = (GetPos() + delta) / io::kSectorSize * io::kSectorSize;
    return GetPos();
}

void cCdFile::Reset()
{
    m_nPos = 0;
    m_nSize = 0;
    EmptyCache();
}

void cCdFile::Close()
{
    m_bOpen = 0;
    Reset();
}
