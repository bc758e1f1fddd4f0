// Streaming upload ring.
#include "d3d8/stream_ring.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d8
{
namespace
{
constexpr GLbitfield kMapFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
}

cStreamRing::cStreamRing(UINT size, UINT alignment) : m_size(size), m_alignment(alignment)
{
    StartOver(size);
}

cStreamRing::~cStreamRing()
{
    glUnmapNamedBuffer(m_buffer);
    glDeleteBuffers(1, &m_buffer);
}

// The new store is made before the old one goes, so its name always differs from the old and
// bindings cached by name see the change.
void cStreamRing::StartOver(UINT size)
{
    m_size = std::max(m_size, size);
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, m_size, nullptr, kMapFlags);
    m_mapped = static_cast<unsigned char*>(glMapNamedBufferRange(buffer, 0, m_size, kMapFlags));
    if (m_buffer)
    {
        glUnmapNamedBuffer(m_buffer);
        glDeleteBuffers(1, &m_buffer);
    }
    m_buffer = buffer;
    m_head = 0;
}

void cStreamRing::Reserve(UINT bytes)
{
    if (bytes > m_size - m_head) StartOver(bytes);
}

GLintptr cStreamRing::Push(const void* data, UINT bytes)
{
    const UINT padding = m_alignment - 1;
    if (bytes + padding > m_size - m_head) StartOver(bytes + padding);
    const UINT offset = (m_head + padding) & ~padding;
    std::memcpy(m_mapped + offset, data, bytes);
    m_head = offset + bytes;
    return offset;
}
} // namespace platform::d3d8
