#include "io/arc_file.h"

#include "io/arc_source.h"
#include "io/file_cache.h"
#include "io/file_constants.h"
#include "io/inflate_arena.h"
#include "io/static_buffers.h"
#include "io/zlib_inflate.h"
#include "quorblet/debug_system.h"

#include <algorithm>

namespace
{
// A handle answers a seek with -1 only while it is not ready; give up after this many tries.
constexpr int kSeekAttempts = 16;
constexpr int64_t kSkipChunk = 4096;
// zlib counts output room in 32 bits.
constexpr int64_t kMaxInflateStep = 1 << 30;
} // namespace

QB_DEFINE_CLASS_POOL(cArcFile, 8, 64);

cArcFile* cArcFile::Create(tFileHandler* handler, const tArcArchiveFileHeaderInternal* record,
                           unsigned sectorStart, unsigned sectorSize)
{
    return new cArcFile(handler, record, sectorStart, sectorSize);
}

cArcFile::cArcFile(tFileHandler* handler, const tArcArchiveFileHeaderInternal* record, unsigned sectorStart,
                   unsigned sectorSize)
    : m_record(record ? *record : tArcArchiveFileHeaderInternal{}), m_nSectorStart(sectorStart),
      m_nSectorSize(sectorSize), m_pHandler(handler)
{
    SetType(FILE_TYPE_ARC);
    m_pCache = new cFileCache(this);
    m_bReadAhead = 1;
    if (handler)
    {
        handler->free = 0;
        m_pFile = handler->file;
    }
}

cArcFile::~cArcFile()
{
    Close();
}

void cArcFile::InitZlib(int how)
{
    if ((how & 6) && m_bStreamReady)
    {
        if (inflateEnd(&m_stream) != Z_OK) cDebugSystem::SendToLog(io::kPakChannel, "arc inflateEnd fail\n");
        m_bStreamReady = 0;
    }
    if (how & 3)
    {
        m_bStreamReady = io::InflateInit(m_stream, io::kZlibWindowBits, io::ArenaAlloc, io::ArenaFree, this);
        if (!m_bStreamReady) cDebugSystem::SendToLog(io::kPakChannel, "arc inflateInit2 fail\n");
    }
    m_nStoredRead = 0;
}

bool cArcFile::SeekToMemberStart()
{
    const int64_t start = static_cast<int64_t>(m_record.startSector) * io::arc::kSector;
    for (int attempt = 0; attempt < kSeekAttempts; ++attempt)
    {
        const int64_t reached = m_pFile->Seek(start, 0);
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
        m_pInput = InflateInputBuffers().Take(io::kCacheSize);
        InitZlib(1);
        if (!m_bStreamReady) return 0;
    }
    m_bOpen = 1;
    return 1;
}

int64_t cArcFile::LowRead(void* buffer, int64_t size)
{
    if (!m_pFile || size <= 0) return 0;
    if (Compressed()) return ReadCompressed(static_cast<unsigned char*>(buffer), size);
    const int64_t got = m_pFile->Read(buffer, size);
    if (got > 0) m_nPos += got;
    return got;
}

// Takes the next stored bytes of the member, never beyond them, into the input buffer.
int64_t cArcFile::RefillInput()
{
    const int64_t wanted = std::min<int64_t>(m_record.storedSize - m_nStoredRead, io::kCacheSize);
    const int64_t got = wanted > 0 ? m_pFile->Read(m_pInput, wanted) : 0;
    if (got > 0)
    {
        m_nStoredRead += got;
        m_stream.next_in = m_pInput;
        m_stream.avail_in = static_cast<uInt>(got);
    }
    return got;
}

int64_t cArcFile::ReadCompressed(unsigned char* buffer, int64_t size)
{
    if (!m_bStreamReady || !m_pInput) return 0;
    // Bytes of this very request inflated before a "not ready" report: continue after them.
    int64_t pending = static_cast<int64_t>(m_stream.total_out) - m_nPos;
    if (pending < 0 || pending > size) pending = 0;
    const uLong start = m_stream.total_out;
    bool lastRound = false;
    while (pending + static_cast<int64_t>(m_stream.total_out - start) < size && !lastRound)
    {
        if (m_stream.avail_in == 0)
        {
            const int64_t got = RefillInput();
            if (got < 0) return -1;
            if (got == 0)
            {
                cDebugSystem::SendToLog(io::kPakChannel, "arc error! m_zs.avail_in = %d\n", 0);
                lastRound = true;
            }
        }
        const int64_t produced = pending + static_cast<int64_t>(m_stream.total_out - start);
        m_stream.next_out = buffer + produced;
        m_stream.avail_out = static_cast<uInt>(std::min(size - produced, kMaxInflateStep));
        const int result = inflate(&m_stream, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && !(result == Z_BUF_ERROR && !lastRound))
        {
            cDebugSystem::SendToLog(io::kPakChannel, "arc Uncompress fail: '%s'\n",
                                    m_stream.msg ? m_stream.msg : "");
            break;
        }
    }
    const int64_t result = pending + static_cast<int64_t>(m_stream.total_out - start);
    m_nPos += result;
    return result;
}

int64_t cArcFile::SkipForward(int64_t distance)
{
    unsigned char scratch[kSkipChunk];
    while (distance > 0)
    {
        const int64_t got = Read(scratch, std::min(distance, kSkipChunk));
        if (got <= 0) break;
        distance -= got;
    }
    return GetPos();
}

int64_t cArcFile::LowSeek(int64_t delta)
{
    if (!m_pFile) return 0;
    if (Compressed())
    {
        if (delta > 0) return SkipForward(delta);
        const int64_t target = GetPos() + delta;
        Reset();
        return Seek(target, 0);
    }
    const int64_t before = m_pFile->GetPos();
    const int64_t after = m_pFile->Seek(delta, 1);
    if (after < 0) return -1;
    m_nPos += after - before;
    return delta > after - before ? SkipForward(delta - (after - before)) : GetPos();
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
    InflateInputBuffers().GiveBack(m_pInput);
    m_pInput = nullptr;
    if (m_bOwnsFile && m_pFile)
        m_pFile->Destroy();
    else if (m_pHandler)
        m_pHandler->free = 1;
    m_pFile = nullptr;
    m_pHandler = nullptr;
    m_bOwnsFile = 0;
}
