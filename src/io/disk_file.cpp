// cDiskFile: a file on disk, read through a low-level handle and the read-ahead cache.
#include "io/file_cache.h"
#include "io/file_constants.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"

#include "fs/fs.h"

#include <algorithm>
#include <cstdio>

QB_DEFINE_CLASS_POOL(cDiskFile, 8, 64);

cDiskFile* cDiskFile::Create()
{
    return new cDiskFile;
}

cDiskFile::cDiskFile()
{
    SetType(FILE_TYPE_DISK);
    m_pCache = new cFileCache(this);
    m_bReadAhead = 1;
}

cDiskFile::~cDiskFile()
{
    Reset();
}

int cDiskFile::Open(void* source, int64_t size)
{
    if (!source) return 0;
    // Closing first means that a failed open below leaves the object closed, not on its previous
    // file.
    if (m_hFile != -1) Close();
    int64_t measured = 0;
    const int handle = platform::fs::OpenRead(static_cast<const char*>(source), &measured);
    if (handle < 0) return 0;
    // A positive size from the caller replaces the measured one; zero or less means the size on
    // disk.
    if (size <= 0) size = measured;
    m_hFile = handle;
    m_nSize = size;
    m_nPos = 0;
    SetUpCache();
    m_bOpen = 1;
    return 1;
}

int64_t cDiskFile::LowRead(void* buffer, int64_t size)
{
    if (!buffer || m_hFile < 0 || size <= 0 || GetPos() >= m_nSize) return 0;
    // One call asks for at most INT32_MAX bytes, so a larger request comes back short and the
    // caller must continue.
    const int64_t got =
        platform::fs::Read(m_hFile, buffer, static_cast<uint32_t>(std::min<int64_t>(size, INT32_MAX)));
    if (got < 0)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "_read() failed %d\n", -1);
        return -1; // the raw position stays where the handle is
    }
    m_nPos += got;
    return got;
}

int64_t cDiskFile::LowSeek(int64_t delta)
{
    if (m_hFile < 0) return 0;
    // The delta counts from the handle's own position, which m_nPos mirrors: at 100, a delta of
    // -40 gives 60. A delta of zero needs no system call.
    if (delta == 0) return GetPos();
    const int64_t offset = platform::fs::Seek(m_hFile, delta, SEEK_CUR);
    if (offset < 0)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "_lseek() failed\n");
        return -1;
    }
    m_nPos = offset;
    return GetPos();
}

// Runs from both Close and the destructor; setting the handle to -1 keeps the second run from
// closing it again.
void cDiskFile::Reset()
{
    if (m_hFile != -1) platform::fs::Close(m_hFile);
    m_hFile = -1;
    m_nPos = 0;
    m_nSize = 0;
    EmptyCache();
    EmptyPutback(); // a reopened file must not hand out bytes pushed back into the old one
    FreeName();
}

void cDiskFile::Close()
{
    m_bOpen = 0;
    Reset();
}
