// cFile: the common object of every kind, its positions, push-back and read-ahead.
#include "quorblet/file.h"

#include "io/file_cache.h"
#include "io/file_putback.h"
#include "quorblet/debug_system.h"

#include <algorithm>

QB_DEFINE_CLASS_POOL(cFile, 8, 64);
QB_DEFINE_CLASS_POOL(cPutback, 8, 64);

cFileManager* cFile::m_pFileManager = nullptr;

cFile* cFile::Create()
{
    return new cFile;
}

cFile::cFile() : m_pPutback(new cPutback) {}

cFile::~cFile()
{
    delete m_pCache;
    delete m_pPutback;
}

void cFile::Destroy()
{
    delete this; // the deleting destructor returns the cell to the pool of the object's own kind
}

// A base object has no data. Callers take 0 as the end and a negative result as not ready, to be
// tried again.
int64_t cFile::LowRead(void*, int64_t)
{
    return 0;
}

int64_t cFile::LowSeek(int64_t)
{
    return 0;
}

void cFile::Reset() {}

int cFile::Open(void*, int64_t)
{
    return 0;
}

void cFile::Close() {}

int64_t cFile::GetPos() const
{
    // m_nPos is the raw position, ahead of the caller by what is buffered: raw 1000 with 100 bytes
    // unconsumed and 2 pushed back gives 898.
    return m_nPos - m_pPutback->Count() - (m_pCache ? m_pCache->Unconsumed() : 0);
}

int64_t cFile::CachedRead(void* buffer, int64_t size)
{
    return m_bReadAhead && m_pCache ? m_pCache->Read(buffer, size) : LowRead(buffer, size);
}

int64_t cFile::Read(void* buffer, int64_t size)
{
    if (!buffer || size <= 0 || !m_bOpen) return 0;
    int64_t remaining = m_nSize - GetPos();
    // Bytes delivered before an interruption have already moved GetPos, yet the repeated request
    // asks for them again. Of 100 bytes with 60 delivered, 40 + 60 keeps the request at 100.
    if (m_bReadAhead && m_pCache) remaining += m_pCache->Partial();
    size = std::min(size, remaining);
    if (size <= 0) return 0;

    auto* out = static_cast<char*>(buffer);
    int64_t count = 0;
    while (m_pPutback->Count() > 0)
    {
        out[count++] = m_pPutback->Pop();
        if (--size == 0 || GetPos() >= m_nSize) return count;
    }
    const int64_t got = CachedRead(out + count, size);
    if (got >= 0) return count + got;
    // Not ready: the caller repeats this request, so the popped bytes must be there again.
    while (count > 0)
        m_pPutback->Push(out[--count]);
    return -1;
}

// Clamps the target to the file, then tries the cheapest means first: pushed-back bytes, the
// cache, and the kind's own LowSeek for what is left. An origin other than 0, 1 or 2 moves
// nothing.
int64_t cFile::Seek(int64_t offset, int origin)
{
    if (!m_bOpen) return 0;
    const int64_t position = GetPos();
    int64_t target = position;
    if (origin == 0)
        target = std::clamp<int64_t>(offset, 0, m_nSize);
    else if (origin == 1)
        target = position + std::clamp<int64_t>(offset, -position, m_nSize - position);
    else if (origin == 2)
        target = m_nSize + std::clamp<int64_t>(offset, -m_nSize, 0);
    int64_t delta = target - position;

    if (delta > 0)
    {
        while (delta > 0 && m_pPutback->Count() > 0)
        {
            m_pPutback->Pop();
            --delta;
        }
    }
    else if (delta < 0 && m_pPutback->Count() > 0)
    {
        // Pushed-back bytes belong before the old position, not the new one.
        EmptyPutback();
        // With raw 100, no cache and 3 bytes pushed back, a seek from 97 to 95 changes from -2 to
        // -5.
        delta = target - GetPos();
    }

    if (delta != 0 && m_bReadAhead && m_pCache)
    {
        if (delta > 0 || -delta <= m_pCache->Index()) delta -= m_pCache->Skip(delta);
    }
    if (delta == 0) return GetPos();
    // The kind moves from its raw position; what the cache holds is no longer next to it.
    EmptyCache();
    // Dropping the cache changes GetPos, so the distance is taken anew: raw 1000 with 100
    // unconsumed, going from 900 to 500, needs -500, not -400.
    return LowSeek(target - GetPos());
}

void cFile::StrmStart()
{
    if (m_nOpenMode & FILE_MODE_STREAM) return;
    m_nOpenMode |= FILE_MODE_STREAM;
    EmptyCache();
    m_bReadAhead = 0;
}

void cFile::StrmStop()
{
    if (!(m_nOpenMode & FILE_MODE_STREAM)) return;
    m_nOpenMode &= ~FILE_MODE_STREAM;
    EmptyCache();
    m_bReadAhead = 1;
}

void cFile::FreeName()
{
    if (m_pName) cDebugSystem::SafeFree(m_pName);
    m_pName = nullptr;
}

void cFile::SetUpCache()
{
    if (m_bReadAhead && m_pCache) m_pCache->SetUp(io::kCacheSize);
}

void cFile::EmptyCache()
{
    if (m_pCache) m_pCache->Empty();
}

void cFile::EmptyPutback()
{
    m_pPutback->Empty();
}

namespace
{
// Reads and drops up to distance bytes of file.
void SkipByReading(cFile& file, int64_t distance)
{
    constexpr int64_t kChunk = 4096;
    char scratch[kChunk];
    while (distance > 0)
    {
        const int64_t got = file.Read(scratch, std::min(distance, kChunk));
        if (got <= 0) break;
        distance -= got;
    }
}
} // namespace

int64_t cFile::SeekByInflating(int64_t delta)
{
    if (delta > 0)
    {
        SkipByReading(*this, delta);
        return GetPos();
    }
    // Taken before Reset, which must leave the position at or before the target; from there Seek
    // has only forward distance to cover.
    const int64_t target = GetPos() + delta;
    Reset();
    return Seek(target, 0);
}

// Lets the source move as far as it can and covers the rest by reading: of 100 bytes with 80
// sought, m_nPos gains 80 and 20 are read and dropped. A failed source seek leaves m_nPos alone.
int64_t cFile::SeekWithin(cFile& source, int64_t delta)
{
    const int64_t before = source.GetPos();
    const int64_t after = source.Seek(delta, 1);
    if (after < 0) return -1;
    m_nPos += after - before;
    SkipByReading(*this, delta - (after - before));
    return GetPos();
}

// Read may deliver less than asked, so this loops. A result of 0 or -1 before the end gives false,
// with text already resized and perhaps partly filled; nothing left gives true and an empty text.
bool cFile::ReadRest(std::vector<char>& text)
{
    const int64_t size = GetSize() - GetPos();
    if (size < 0) return false;
    text.resize(static_cast<size_t>(size));
    int64_t done = 0;
    while (done < size)
    {
        const int64_t got = Read(text.data() + done, size - done);
        if (got <= 0) return false;
        done += got;
    }
    return true;
}
