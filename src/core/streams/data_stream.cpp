// cDataStream: typed values and math records in a growable byte buffer.
#include "quorblet/data_stream.h"

#include "core/streams/buffer_copy.h"
#include "quorblet/debug_system.h"

#include <climits>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace
{
// R is the record type, const or not.
template <class R, class Record>
concept RecordOf = std::same_as<std::remove_const_t<R>, Record>;

// Every stored field of a record, in stored order, to f (which takes each by reference).
template <class F, RecordOf<tVect2> R> void VisitFields(F&& f, R& v)
{
    f(v.x);
    f(v.y);
}
template <class F, RecordOf<tVect3> R> void VisitFields(F&& f, R& v)
{
    f(v.x);
    f(v.y);
    f(v.z);
}
template <class F, RecordOf<_tPlane> R> void VisitFields(F&& f, R& plane)
{
    // The normal expands in place, so a plane is stored as x, y, z, d, axis, octant. PutRecord and
    // TakeRecord both depend on this order.
    VisitFields(f, plane.normal);
    f(plane.d);
    f(plane.axis);
    f(plane.octant);
}
template <class F, RecordOf<tAABB> R> void VisitFields(F&& f, R& box)
{
    VisitFields(f, box.min);
    VisitFields(f, box.max);
}
template <class F, class R>
requires RecordOf<R, m3x3> || RecordOf<R, m4x4>
void VisitFields(F&& f, R& matrix)
{
    for (auto& row : matrix.m)
        for (auto& element : row)
            f(element);
}

// The largest record, an m4x4.
constexpr int kMaxRecordBytes = 64;

// Rounds up, so one missing byte still costs a whole unit.
int UnitsFor(int bytes, int unit)
{
    return (bytes + unit - 1) / unit;
}
} // namespace

// A growUnit of 0 or less makes the size fixed, as GrowBy then refuses. If the first allocation
// fails the stream starts empty.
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

// The caller keeps ownership. All size bytes can be read at once, and the grow unit of 0 keeps
// writes inside them.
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
    // Without this test a self-assignment would release the buffer it is about to copy.
    if (this != &other)
    {
        ReleaseBuffer();
        CopyFrom(other);
    }
    return *this;
}

cDataStream::~cDataStream()
{
    ReleaseBuffer();
}

void cDataStream::ReleaseBuffer()
{
    // An owned stream that never grew has no buffer.
    if (m_bOwnsBuffer && m_pBuffer) cDebugSystem::SafeFree(m_pBuffer);
}

// Expects the old buffer to be released already. A borrowed buffer stays shared with the source;
// an owned one is duplicated, and if that fails the stream becomes empty with both positions at 0.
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
        m_pBuffer = CopyOwnedBuffer(other.m_pBuffer, m_nBufferSize);
        if (!m_pBuffer) m_nBufferSize = m_nWritePos = m_nReadPos = 0;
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
    // The ownership test comes first, so a borrowed stream never reaches the division by its grow
    // unit of 0. The division keeps the new size within int: with 255 bytes left below INT_MAX and
    // a unit of 256, even one unit is refused.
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
    // Zeroing the new bytes makes gaps left in them by SetWritePos or WriteAlign read as 0.
    std::memset(grown + m_nBufferSize, 0, static_cast<size_t>(added));
    m_pBuffer = grown;
    m_nBufferSize += added;
    return 1;
}

int cDataStream::CheckWrite(int count)
{
    if (m_nBufferSize - m_nWritePos >= count) return 1;
    // Asks for the full count, not just the shortfall: with 10 bytes free, a 12-byte write at a
    // unit of 16 adds one unit.
    return GrowBy(count);
}

// Reads are bounded by the buffer size, not by the write position. Subtracting instead of adding
// avoids overflow, and the sign test refuses the -1 that AlignUp can return.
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
        // The destination is cleared and the read position stays, so a failed read gives zeros
        // instead of stale data.
        m_bError = 1;
        std::memset(destination, 0, static_cast<size_t>(count));
        return false;
    }
    std::memcpy(destination, m_pBuffer + m_nReadPos, static_cast<size_t>(count));
    m_nReadPos += count;
    return true;
}

// Collects the fields first so that one bounds check covers them: a record is written whole or not
// at all, and padding between its members is left out.
template <class T> void cDataStream::PutRecord(const T& record)
{
    uint8_t bytes[kMaxRecordBytes];
    int size = 0;
    VisitFields(
        [&](const auto& field)
        {
            std::memcpy(bytes + size, &field, sizeof field);
            size += static_cast<int>(sizeof field);
        },
        record);
    PutBytes(bytes, size);
}

template <class T> void cDataStream::TakeRecord(T& record)
{
    int size = 0;
    // This first visit only adds up the field sizes; the second hands the bytes out in the same
    // order. After a failed read those bytes are zero, and so is the record.
    VisitFields([&](const auto& field) { size += static_cast<int>(sizeof field); }, record);
    uint8_t bytes[kMaxRecordBytes];
    TakeBytes(bytes, size);
    int at = 0;
    VisitFields(
        [&](auto& field)
        {
            std::memcpy(&field, bytes + at, sizeof field);
            at += static_cast<int>(sizeof field);
        },
        record);
}

void cDataStream::Write(const tVect2& v)
{
    PutRecord(v);
}
void cDataStream::Write(const tVect3& v)
{
    PutRecord(v);
}
void cDataStream::Write(const _tPlane& plane)
{
    PutRecord(plane);
}
void cDataStream::Write(const tAABB& box)
{
    PutRecord(box);
}
void cDataStream::Write(const m3x3& m)
{
    PutRecord(m);
}
void cDataStream::Write(const m4x4& m)
{
    PutRecord(m);
}

void cDataStream::Read(tVect2& v)
{
    TakeRecord(v);
}
void cDataStream::Read(tVect3& v)
{
    TakeRecord(v);
}
void cDataStream::Read(_tPlane& plane)
{
    TakeRecord(plane);
}
void cDataStream::Read(tAABB& box)
{
    TakeRecord(box);
}
void cDataStream::Read(m3x3& m)
{
    TakeRecord(m);
}
void cDataStream::Read(m4x4& m)
{
    TakeRecord(m);
}

void cDataStream::SetWritePos(int position)
{
    if (position < 0)
    {
        m_bError = 1;
        return;
    }
    // Moving past the end grows the buffer by the shortfall; if that fails the position stays
    // where it was.
    if (position > m_nBufferSize && !GrowBy(position - m_nBufferSize)) return;
    m_nWritePos = position;
}

namespace
{
bool IsPowerOfTwo(int alignment)
{
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8.
    return alignment > 0 && (alignment & (alignment - 1)) == 0;
}

// Past the int range gives -1, a position every check refuses.
int AlignUp(int position, int alignment)
{
    // The mask needs a power of two, which both callers check first. Position 13 at alignment 8
    // gives 20 & ~7 = 16.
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
    // Not checked against the buffer here; the next read does that.
    m_nReadPos = AlignUp(m_nReadPos, alignment);
}

void cDataStream::WriteAlign(int alignment)
{
    if (!IsPowerOfTwo(alignment))
    {
        m_bError = 1;
        return;
    }
    // Going through SetWritePos lets the padding grow the buffer and turns an out-of-range -1 into
    // an error.
    SetWritePos(AlignUp(m_nWritePos, alignment));
}
