// cDataStream: typed values and math records in a growable byte buffer.
#include "quorblet/data_stream.h"

#include "quorblet/debug_system.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace
{
// Stored sizes of the records.
constexpr int kVect2Bytes = 8;
constexpr int kVect3Bytes = 12;
constexpr int kPlaneBytes = 20;
constexpr int kBoxBytes = 24;
constexpr int kMat3x3Bytes = 36;
constexpr int kMat4x4Bytes = 64;

// Lays fields out one after another in a record's bytes.
class tFieldWriter
{
public:
    explicit tFieldWriter(uint8_t* bytes) : m_at(bytes) {}
    template <class T> void Put(T value)
    {
        std::memcpy(m_at, &value, sizeof(T));
        m_at += sizeof(T);
    }
    void Put(const tVect3& v)
    {
        Put(v.x);
        Put(v.y);
        Put(v.z);
    }
    template <int N> void PutRows(const float (&rows)[N][N])
    {
        for (const auto& row : rows)
            for (float value : row)
                Put(value);
    }

private:
    uint8_t* m_at;
};

// Takes fields one after another from a record's bytes.
class tFieldReader
{
public:
    explicit tFieldReader(const uint8_t* bytes) : m_at(bytes) {}
    template <class T> void Take(T& value)
    {
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
    }
    void Take(tVect3& v)
    {
        Take(v.x);
        Take(v.y);
        Take(v.z);
    }
    template <int N> void TakeRows(float (&rows)[N][N])
    {
        for (auto& row : rows)
            for (float& value : row)
                Take(value);
    }

private:
    const uint8_t* m_at;
};

int UnitsFor(int bytes, int unit)
{
    return (bytes + unit - 1) / unit;
}
} // namespace

cDataStream::cDataStream(int initialSize, int growUnit)
    : m_pBuffer(nullptr), m_nBufferSize(0), m_nGrowUnit(growUnit), m_bOwnsBuffer(1), m_nWritePos(0),
      m_nReadPos(0), m_bError(0)
{
    if (initialSize > 0)
    {
        m_pBuffer = static_cast<uint8_t*>(cDebugSystem::SafeMalloc(initialSize));
        m_nBufferSize = m_pBuffer ? initialSize : 0;
    }
}

cDataStream::cDataStream(void* buffer, int size)
    : m_pBuffer(static_cast<uint8_t*>(buffer)), m_nBufferSize(buffer && size > 0 ? size : 0), m_nGrowUnit(0),
      m_bOwnsBuffer(0), m_nWritePos(0), m_nReadPos(0), m_bError(0)
{
}

cDataStream::cDataStream(const cDataStream& other)
{
    CopyFrom(other);
}

cDataStream& cDataStream::operator=(const cDataStream& other)
{
    if (this != &other)
    {
        if (m_bOwnsBuffer) cDebugSystem::SafeFree(m_pBuffer);
        CopyFrom(other);
    }
    return *this;
}

cDataStream::~cDataStream()
{
    if (m_bOwnsBuffer) cDebugSystem::SafeFree(m_pBuffer);
}

void cDataStream::CopyFrom(const cDataStream& other)
{
    m_pBuffer = other.m_pBuffer;
    m_nBufferSize = other.m_nBufferSize;
    m_nGrowUnit = other.m_nGrowUnit;
    m_bOwnsBuffer = other.m_bOwnsBuffer;
    m_nWritePos = other.m_nWritePos;
    m_nReadPos = other.m_nReadPos;
    m_bError = other.m_bError;
    if (m_bOwnsBuffer && m_nBufferSize > 0)
    {
        m_pBuffer = static_cast<uint8_t*>(cDebugSystem::SafeMalloc(m_nBufferSize));
        if (m_pBuffer)
            std::memcpy(m_pBuffer, other.m_pBuffer, static_cast<size_t>(m_nBufferSize));
        else
            m_nBufferSize = m_nWritePos = m_nReadPos = 0;
    }
}

int cDataStream::GrowBy(int missingBytes)
{
    if (m_nGrowUnit <= 0)
    {
        m_bError = 1;
        return 0;
    }
    return Grow(UnitsFor(missingBytes, m_nGrowUnit));
}

int cDataStream::Grow(int units)
{
    if (!m_bOwnsBuffer || units > (INT_MAX - m_nBufferSize) / m_nGrowUnit)
    {
        m_bError = 1;
        return 0;
    }
    const int added = units * m_nGrowUnit;
    auto* grown = static_cast<uint8_t*>(m_nBufferSize == 0
                                            ? cDebugSystem::SafeMalloc(added)
                                            : cDebugSystem::SafeRealloc(m_nBufferSize + added, m_pBuffer));
    if (!grown)
    {
        cDebugSystem::AssertHelper("m_pBuffer != NULL", __FILE__, __LINE__);
        m_bError = 1;
        return 0;
    }
    std::memset(grown + m_nBufferSize, 0, static_cast<size_t>(added));
    m_pBuffer = grown;
    m_nBufferSize += added;
    return 1;
}

int cDataStream::CheckWrite(int count)
{
    if (m_nBufferSize - m_nWritePos >= count) return 1;
    return GrowBy(count);
}

int cDataStream::CheckRead(int count) const
{
    return m_nReadPos >= 0 && count >= 0 && m_nReadPos <= m_nBufferSize &&
           count <= m_nBufferSize - m_nReadPos;
}

void cDataStream::PutBytes(const void* source, int count)
{
    if (!CheckWrite(count)) return;
    std::memcpy(m_pBuffer + m_nWritePos, source, static_cast<size_t>(count));
    m_nWritePos += count;
}

bool cDataStream::TakeBytes(void* destination, int count)
{
    if (!CheckRead(count))
    {
        m_bError = 1;
        std::memset(destination, 0, static_cast<size_t>(count));
        return false;
    }
    std::memcpy(destination, m_pBuffer + m_nReadPos, static_cast<size_t>(count));
    m_nReadPos += count;
    return true;
}

void cDataStream::Write(const tVect2& v)
{
    uint8_t bytes[kVect2Bytes];
    tFieldWriter fields(bytes);
    fields.Put(v.x);
    fields.Put(v.y);
    PutBytes(bytes, kVect2Bytes);
}

void cDataStream::Write(const tVect3& v)
{
    uint8_t bytes[kVect3Bytes];
    tFieldWriter(bytes).Put(v);
    PutBytes(bytes, kVect3Bytes);
}

void cDataStream::Write(const _tPlane& plane)
{
    uint8_t bytes[kPlaneBytes];
    tFieldWriter fields(bytes);
    fields.Put(plane.normal);
    fields.Put(plane.d);
    fields.Put(plane.axis);
    fields.Put(plane.octant);
    PutBytes(bytes, kPlaneBytes);
}

void cDataStream::Write(const tAABB& box)
{
    uint8_t bytes[kBoxBytes];
    tFieldWriter fields(bytes);
    fields.Put(box.min);
    fields.Put(box.max);
    PutBytes(bytes, kBoxBytes);
}

void cDataStream::Write(const m3x3& m)
{
    uint8_t bytes[kMat3x3Bytes];
    tFieldWriter(bytes).PutRows(m.m);
    PutBytes(bytes, kMat3x3Bytes);
}

void cDataStream::Write(const m4x4& m)
{
    uint8_t bytes[kMat4x4Bytes];
    tFieldWriter(bytes).PutRows(m.m);
    PutBytes(bytes, kMat4x4Bytes);
}

void cDataStream::Read(tVect2& v)
{
    uint8_t bytes[kVect2Bytes];
    TakeBytes(bytes, kVect2Bytes);
    tFieldReader fields(bytes);
    fields.Take(v.x);
    fields.Take(v.y);
}

void cDataStream::Read(tVect3& v)
{
    uint8_t bytes[kVect3Bytes];
    TakeBytes(bytes, kVect3Bytes);
    tFieldReader(bytes).Take(v);
}

void cDataStream::Read(_tPlane& plane)
{
    uint8_t bytes[kPlaneBytes];
    TakeBytes(bytes, kPlaneBytes);
    tFieldReader fields(bytes);
    fields.Take(plane.normal);
    fields.Take(plane.d);
    fields.Take(plane.axis);
    fields.Take(plane.octant);
}

void cDataStream::Read(tAABB& box)
{
    uint8_t bytes[kBoxBytes];
    TakeBytes(bytes, kBoxBytes);
    tFieldReader fields(bytes);
    fields.Take(box.min);
    fields.Take(box.max);
}

void cDataStream::Read(m3x3& m)
{
    uint8_t bytes[kMat3x3Bytes];
    TakeBytes(bytes, kMat3x3Bytes);
    tFieldReader(bytes).TakeRows(m.m);
}

void cDataStream::Read(m4x4& m)
{
    uint8_t bytes[kMat4x4Bytes];
    TakeBytes(bytes, kMat4x4Bytes);
    tFieldReader(bytes).TakeRows(m.m);
}

void cDataStream::SetWritePos(int position)
{
    if (position < 0)
    {
        m_bError = 1;
        return;
    }
    if (position > m_nBufferSize && !GrowBy(position - m_nBufferSize)) return;
    m_nWritePos = position;
}

namespace
{
bool IsPowerOfTwo(int alignment)
{
    return alignment > 0 && (alignment & (alignment - 1)) == 0;
}

// Past the int range gives -1, a position every check refuses.
int AlignUp(int position, int alignment)
{
    const int64_t aligned = (int64_t(position) + alignment - 1) & ~int64_t(alignment - 1);
    return aligned <= INT_MAX ? static_cast<int>(aligned) : -1;
}
} // namespace

void cDataStream::ReadAlign(int alignment)
{
    if (!IsPowerOfTwo(alignment))
    {
        m_bError = 1;
        return;
    }
    m_nReadPos = AlignUp(m_nReadPos, alignment);
}

void cDataStream::WriteAlign(int alignment)
{
    if (!IsPowerOfTwo(alignment))
    {
        m_bError = 1;
        return;
    }
    SetWritePos(AlignUp(m_nWritePos, alignment));
}
