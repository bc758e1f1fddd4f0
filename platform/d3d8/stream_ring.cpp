// Streaming upload ring.
#include "d3d8/stream_ring.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d8
{
cStreamRing::cStreamRing(UINT size) : m_size(size)
{
    glCreateBuffers(1, &m_buffer);
    glNamedBufferData(m_buffer, size, nullptr, GL_STREAM_DRAW);
}

cStreamRing::~cStreamRing()
{
    glDeleteBuffers(1, &m_buffer);
}

void cStreamRing::StartOver(UINT size)
{
    m_size = std::max(m_size, size);
    glNamedBufferData(m_buffer, m_size, nullptr, GL_STREAM_DRAW);
    m_head = 0;
}

void cStreamRing::Reserve(UINT bytes)
{
    if (bytes > m_size - m_head) StartOver(bytes);
}

GLintptr cStreamRing::Push(const void* data, UINT bytes)
{
    if (bytes + 3 > m_size - m_head) StartOver(bytes + 3);
    const UINT offset = (m_head + 3) & ~3u;
    void* target = glMapNamedBufferRange(
        m_buffer, offset, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    std::memcpy(target, data, bytes);
    glUnmapNamedBuffer(m_buffer);
    m_head = offset + bytes;
    return offset;
}
} // namespace platform::d3d8
