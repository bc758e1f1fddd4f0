/*
 * Reads one archive member through a file handle borrowed from a tFileHandler, which is marked
 * busy from construction until Close. Open places the handle at the member's first sector and, for
 * a compressed member, starts the inflater; LowRead and LowSeek then choose between inflating and
 * plain access by the record's compression field. LowRead adds what it delivers to m_nPos, so
 * Reset has to take position, cache, inflater and handle back to the start together.
 */
#include "io/arc_file.h"

#include "io/arc_source.h"
#include "io/file_cache.h"
#include "io/file_constants.h"
#include "io/inflate_arena.h"
#include "io/zlib_inflate.h"
#include "quorblet/debug_system.h"

#include <algorithm>

namespace
{
// A handle answers a seek with -1 only while it is not ready; give up after this many tries.
constexpr int kSeekAttempts = 16;

void ReportNoInput()
{
    cDebugSystem::SendToLog(io::kPakChannel, "arc error! m_zs.avail_in = %d\n", 0);
}

void ReportInflateFailure(int, const char* message)
{
    cDebugSystem::SendToLog(io::kPakChannel, "arc Uncompress fail: '%s'\n", message);
}
} // namespace

QB_DEFINE_CLASS_POOL(cArcFile, 8, 64);

cArcFile* cArcFile::Create(tFileHandler* handler, const tArcArchiveFileHeaderInternal* record,
                           unsigned sectorStart, unsigned sectorSize)
{
    return new cArcFile(handler, record, sectorStart, sectorSize);
}

cArcFile::cArcFile(tFileHandler* handler, const tArcArchiveFileHeaderInternal* record, unsigned sectorStart,
                   unsigned sectorSize)
    : m_inflater(io::kZlibWindowBits, io::ArenaAlloc, io::ArenaFree, {ReportNoInput, ReportInflateFailure}),
      m_record(record ? *record : tArcArchiveFileHeaderInternal{}), m_nSectorStart(sectorStart),
      m_nSectorSize(sectorSize), m_pHandler(handler)
{
    SetType(FILE_TYPE_ARC);
    m_pCache = new cFileCache(this);
    m_bReadAhead = 1;
    if (handler)
    {
        handler->free = 0;
        handler->user = this;
        m_pFile = handler->file;
    }
}

cArcFile::~cArcFile()
{
    Close();
}

// The masks overlap on purpose: 6 covers 2 and 4, 3 covers 1 and 2. So 2 passes both tests, and
// the old stream is ended before the new one starts.
void cArcFile::InitZlib(int how)
{
    if ((how & 6) && !m_inflater.End()) cDebugSystem::SendToLog(io::kPakChannel, "arc inflateEnd fail\n");
    if ((how & 3) && !m_inflater.Start(this))
        cDebugSystem::SendToLog(io::kPakChannel, "arc inflateInit2 fail\n");
}

bool cArcFile::SeekToMemberStart()
{
    // Widening before the multiplication forms the byte offset in 64 bits.
    const int64_t start = static_cast<int64_t>(m_record.startSector) * io::arc::kSector;
    for (int attempt = 0; attempt < kSeekAttempts; ++attempt)
    {
        const int64_t reached = m_pFile->Seek(start, 0);
        // Only -1 is tried again, up to 16 times; landing at any other wrong offset fails at once.
        if (reached != -1) return reached == start;
    }
    return false;
}

int cArcFile::Open(void* source, int64_t size)
{
    if (!source || !m_pHandler) return 0;
    m_szArchive = static_cast<const char*>(source);
    if (!m_pFile)
    {
        // Never taken here: every source hands out a handle. A sector stream would serve
        // when sector values were set.
        m_pFile = m_nSectorStart || m_nSectorSize
                      ? static_cast<cFile*>(cCdFile::Create(static_cast<int>(m_nSectorStart),
                                                            static_cast<int>(m_nSectorSize)))
                      : cDiskFile::Create();
        m_bOwnsFile = 1;
        if (!m_pFile->Open(source, 0))
        {
            cDebugSystem::SendToLog(io::kPakChannel, "cArcFile::Open('%s') failed!\n", m_szArchive);
            return 0;
        }
    }
    if (!SeekToMemberStart())
    {
        cDebugSystem::SendToLog(io::kPakChannel, "cArcFile::Open('%s') failed!\n", m_szArchive);
        return 0;
    }
    m_nSize = size;
    m_nPos = 0;
    EmptyPutback();
    SetUpCache();
    if (Compressed())
    {
        m_inflater.TakeInputBuffer();
        InitZlib(1);
        if (!m_inflater.Ready()) return 0;
    }
    m_bOpen = 1;
    return 1;
}

int64_t cArcFile::LowRead(void* buffer, int64_t size)
{
    if (!m_pFile || size <= 0) return 0;
    const int64_t got = Compressed() ? m_inflater.Read(*m_pFile, m_record.storedSize,
                                                       static_cast<unsigned char*>(buffer), size, m_nPos)
                                     : m_pFile->Read(buffer, size);
    // A zero or negative result leaves the position alone, so the same read can be repeated.
    if (got > 0) m_nPos += got;
    return got;
}

int64_t cArcFile::LowSeek(int64_t delta)
{
    if (!m_pFile) return 0;
    return Compressed() ? SeekByInflating(delta) : SeekWithin(*m_pFile, delta);
}

void cArcFile::Reset()
{
    if (Compressed()) InitZlib(2);
    EmptyPutback();
    EmptyCache();
    m_nPos = 0;
    if (m_pFile) SeekToMemberStart();
}

void cArcFile::Close()
{
    m_bOpen = 0;
    m_nPos = 0;
    EmptyPutback();
    EmptyCache();
    InitZlib(4);
    m_inflater.GiveInputBufferBack();
    if (m_bOwnsFile && m_pFile)
        m_pFile->Destroy();
    else if (m_pHandler)
    {
        m_pHandler->free = 1;
        m_pHandler->user = nullptr;
    }
    // With the pointers cleared, the Close in the destructor cannot release the handle a second
    // time after an explicit Close, and a later Open returns 0.
    m_pFile = nullptr;
    m_pHandler = nullptr;
    m_bOwnsFile = 0;
}

void cArcFile::AdoptHandle()
{
    // From here on Close destroys the file instead of marking the handler free. The handler
    // pointer is dropped because the handler must not be touched once its source is gone.
    m_bOwnsFile = 1;
    m_pHandler = nullptr;
    m_szArchive = nullptr; // the source's path goes with it
}
