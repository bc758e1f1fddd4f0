// DataBuffer: growable bytes with one position; every read is bounded by the data written.
#include "quorblet/data_buffer.h"

#include "quorblet/debug_system.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
constexpr int kDefaultGrowStep = 1024;
constexpr int kLogChannelApp = LOG_CHANNEL_APP;
} // namespace

DataBuffer::DataBuffer(int growStep) : m_nGrowStep(growStep > 0 ? growStep : kDefaultGrowStep) {}

DataBuffer::~DataBuffer()
{
    Free();
}

// Capacity to the next whole step at or above the needed size; 0 when it cannot be had.
int DataBuffer::Grow(int needed)
{
    if (needed <= m_nCapacity) return 1;
    if (!m_bOwned) return 0; // the caller's memory cannot move
    const long long steps = (static_cast<long long>(needed) + m_nGrowStep - 1) / m_nGrowStep;
    const long long capacity = steps * m_nGrowStep;
    if (capacity > INT_MAX) return 0;
    void* grown = cDebugSystem::SafeRealloc(static_cast<int>(capacity), m_pData);
    if (!grown) return 0;
    m_pData = static_cast<uint8_t*>(grown);
    m_nCapacity = static_cast<int>(capacity);
    return 1;
}

int DataBuffer::Write(const void* bytes, int size)
{
    if (size < 0 || (size > 0 && !bytes)) return 0;
    const long long end = static_cast<long long>(m_nPosition) + size;
    if (m_nSizeLimit > 0 && end > m_nSizeLimit)
    {
        cDebugSystem::SendToLog(
            kLogChannelApp,
            "DataBuffer::Write: Buffer overrun while trying to write %d bytes: Current size "
            "is %d, curent possition is %d, maximum size is %d\n",
            size, m_nCapacity, m_nPosition, m_nSizeLimit);
        return 0;
    }
    if (end > INT_MAX || !Grow(static_cast<int>(end))) return 0;
    if (m_nPosition > m_nLength) // a seek past the end leaves a gap: it reads as zeros
        std::memset(m_pData + m_nLength, 0, static_cast<size_t>(m_nPosition - m_nLength));
    if (size > 0) std::memcpy(m_pData + m_nPosition, bytes, static_cast<size_t>(size));
    m_nPosition = static_cast<int>(end);
    m_nLength = std::max(m_nLength, m_nPosition);
    return 1;
}

const uint8_t* DataBuffer::Read(int n, int* got)
{
    if (got) *got = 0;
    if (n <= 0 || m_nPosition > m_nLength || !m_pData) return nullptr;
    const int count = std::min(n, m_nLength - m_nPosition);
    const uint8_t* bytes = m_pData + m_nPosition;
    m_nPosition += count;
    if (got) *got = count;
    return bytes;
}

namespace
{
// Little-endian value of exactly `size` bytes read through the buffer, or the fallback.
int ReadLittleEndian(DataBuffer& buffer, int size, int fallback)
{
    int got = 0;
    const uint8_t* bytes = buffer.Read(size, &got);
    if (!bytes || got < size) return fallback;
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return static_cast<int>(value);
}
} // namespace

int DataBuffer::ReadByte(int fallback)
{
    return ReadLittleEndian(*this, 1, fallback);
}

int DataBuffer::ReadWord(int fallback)
{
    return ReadLittleEndian(*this, 2, fallback);
}

int DataBuffer::ReadDword(int fallback)
{
    return ReadLittleEndian(*this, 4, fallback);
}

int DataBuffer::Seek(int offset, int origin)
{
    long long base;
    switch (origin)
    {
    case 0:
        base = 0;
        break;
    case 1:
        base = m_nPosition;
        break;
    case 2:
        base = m_nLength;
        break;
    default:
        return -1;
    }
    // A position outside the buffer is kept out of the reads by Read's own check.
    const long long position = std::clamp(base + offset, 0LL, static_cast<long long>(INT_MAX));
    m_nPosition = static_cast<int>(position);
    return m_nPosition;
}

void DataBuffer::Clear()
{
    m_nPosition = 0;
    m_nLength = 0;
}

void DataBuffer::Free()
{
    if (m_bOwned && m_pData) cDebugSystem::SafeFree(m_pData);
    m_pData = nullptr;
    m_nPosition = 0;
    m_nCapacity = 0;
    m_nLength = 0;
    m_bOwned = 1;
}

void DataBuffer::Attach(uint8_t* memory, int size)
{
    Free();
    m_pData = memory;
    m_nCapacity = m_nLength = std::max(size, 0);
    m_bOwned = 0;
}
