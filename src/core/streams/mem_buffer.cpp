// cMemBuffer: the append buffer.
#include "quorblet/data_stream.h"

#include "core/streams/buffer_range.h"
#include "quorblet/debug_system.h"

#include <climits>
#include <cstring>
#include <vector>

// Keeps a block of bytes that grows in whole steps, with the used length tracked apart from the
// capacity. Add and Insert go through ResizeBuffer, which may move the block, so pointers into it
// go stale after either call. Set and Remove work inside the current length and leave the block
// where it is. A growStep of zero or less falls back to DEFAULT_GROW_STEP, which keeps the
// rounding division valid.
cMemBuffer::cMemBuffer(int growStep)
    : m_pBuffer(nullptr), m_nLength(0), m_nGrowStep(growStep > 0 ? growStep : DEFAULT_GROW_STEP),
      m_nCapacity(0)
{
}

cMemBuffer::cMemBuffer(const cMemBuffer& other) : cMemBuffer(other.m_nGrowStep)
{
    Add(other.m_pBuffer, other.m_nLength);
}

cMemBuffer& cMemBuffer::operator=(const cMemBuffer& other)
{
    // Without this check, self-assignment would free the bytes that are about to be copied.
    if (this != &other)
    {
        Empty(1);
        m_nGrowStep = other.m_nGrowStep;
        Add(other.m_pBuffer, other.m_nLength);
    }
    return *this;
}

cMemBuffer::~cMemBuffer()
{
    Empty(1);
}

int cMemBuffer::ResizeBuffer(int count)
{
    if (count < 0 || count > INT_MAX - m_nLength) return 0;
    const int length = m_nLength + count;
    if (length > m_nCapacity)
    {
        // Rounds up to a whole number of steps, in 64 bits so the sum cannot overflow: length 130
        // with step 128 gives 257 / 128 * 128 = 256.
        const int64_t capacity = (int64_t(length) + m_nGrowStep - 1) / m_nGrowStep * m_nGrowStep;
        if (capacity > INT_MAX) return 0;
        auto* grown = static_cast<uint8_t*>(cDebugSystem::SafeRealloc(static_cast<int>(capacity), m_pBuffer));
        if (!grown) return 0;
        m_pBuffer = grown;
        m_nCapacity = static_cast<int>(capacity);
    }
    m_nLength = length;
    return 1;
}

bool cMemBuffer::IsRangeInside(int offset, int count) const
{
    return offset >= 0 && count >= 0 && offset <= m_nLength && count <= m_nLength - offset;
}

int cMemBuffer::Add(const void* source, int count)
{
    // Bytes of this buffer move or get overwritten while it changes: copy them first.
    if (count > 0 && LiesInBuffer(source, m_pBuffer, m_nCapacity))
    {
        const auto* bytes = static_cast<const uint8_t*>(source);
        const std::vector<uint8_t> copy(bytes, bytes + count);
        return Add(copy.data(), count);
    }
    // The old length is the offset of the new bytes; callers get it back, or -1 on failure.
    const int offset = m_nLength;
    if (!ResizeBuffer(count)) return -1;
    if (count > 0) std::memcpy(m_pBuffer + offset, source, static_cast<size_t>(count));
    return offset;
}

int cMemBuffer::Insert(int offset, const void* source, int count)
{
    if (count > 0 && LiesInBuffer(source, m_pBuffer, m_nCapacity))
    {
        const auto* bytes = static_cast<const uint8_t*>(source);
        const std::vector<uint8_t> copy(bytes, bytes + count);
        return Insert(offset, copy.data(), count);
    }
    const int oldLength = m_nLength;
    // The offset is tested first, so a bad one leaves the length unchanged. An offset equal to the
    // length appends.
    if (offset < 0 || offset > oldLength || !ResizeBuffer(count)) return 0;
    if (count > 0)
    {
        // With length 10, offset 4 and count 3, bytes 4 to 9 move to 7 to 12, then the source
        // fills 4 to 6.
        std::memmove(m_pBuffer + offset + count, m_pBuffer + offset, static_cast<size_t>(oldLength - offset));
        std::memcpy(m_pBuffer + offset, source, static_cast<size_t>(count));
    }
    return 1;
}

int cMemBuffer::Set(int offset, const void* source, int count)
{
    if (!IsRangeInside(offset, count)) return 0;
    // The source may be bytes of this buffer, overlapping the range (the buffer never moves here).
    if (count > 0) std::memmove(m_pBuffer + offset, source, static_cast<size_t>(count));
    return 1;
}

int cMemBuffer::Remove(int offset, int count)
{
    if (!IsRangeInside(offset, count)) return 0;
    if (count > 0)
        std::memmove(m_pBuffer + offset, m_pBuffer + offset + count,
                     static_cast<size_t>(m_nLength - offset - count));
    m_nLength -= count;
    return 1;
}

void cMemBuffer::Empty(int release)
{
    // With release 0 the block and its capacity stay for reuse.
    m_nLength = 0;
    if (release && m_pBuffer)
    {
        cDebugSystem::SafeFree(m_pBuffer);
        m_pBuffer = nullptr;
        m_nCapacity = 0;
    }
}
