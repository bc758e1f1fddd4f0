// Streaming upload ring.
#include "d3d8/stream_ring.h"

#include "quorblet/debug_system.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d8
{
namespace
{
constexpr GLbitfield kMapFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
} // namespace

cStreamRing::cStreamRing(UINT size, UINT alignment) : m_size(size), m_alignment(alignment)
{
    StartOver(size);
}

cStreamRing::~cStreamRing()
{
    if (!m_buffer) return;
    glUnmapNamedBuffer(m_buffer);
    glDeleteBuffers(1, &m_buffer);
}

// The new store is made before the old one goes, so its name always differs from the old and
// bindings cached by name see the change. A store that cannot be mapped is dropped and the ring
// stays as it was: the next push tries again.
bool cStreamRing::StartOver(UINT size)
{
    const UINT grown = std::max(m_size, size);
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, grown, nullptr, kMapFlags);
    auto* mapped = static_cast<unsigned char*>(glMapNamedBufferRange(buffer, 0, grown, kMapFlags));
    if (!mapped)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "Stream buffer of %u bytes cannot be mapped\n", grown);
        glDeleteBuffers(1, &buffer);
        return false;
    }
    if (m_buffer)
    {
        glUnmapNamedBuffer(m_buffer);
        glDeleteBuffers(1, &m_buffer);
    }
    m_buffer = buffer;
    m_mapped = mapped;
    m_size = grown;
    m_head = 0;
    return true;
}

void cStreamRing::Reserve(UINT bytes)
{
    if (bytes > m_size - m_head) StartOver(bytes);
}

void cStreamRing::Write(GLintptr offset, const void* data, UINT bytes)
{
    if (!m_mapped || offset < 0 || UINT(offset) > m_size || bytes > m_size - UINT(offset)) return;
    std::memcpy(m_mapped + offset, data, bytes);
}

GLintptr cStreamRing::Allocate(UINT bytes)
{
    const UINT padding = m_alignment - 1;
    if ((!m_mapped || bytes + padding > m_size - m_head) && !StartOver(bytes + padding)) return kFailed;
    const UINT offset = (m_head + padding) & ~padding;
    m_head = offset + bytes;
    return offset;
}

GLintptr cStreamRing::Push(const void* data, UINT bytes)
{
    const GLintptr offset = Allocate(bytes);
    if (offset != kFailed) std::memcpy(m_mapped + offset, data, bytes);
    return offset;
}
} // namespace platform::d3d8
