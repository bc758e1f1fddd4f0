// Vertex and index buffers over GL buffers.
#include "d3d8/buffers.h"

#include <cstring>

namespace platform::d3d8
{
cBufferStorage::cBufferStorage(std::shared_ptr<cContext> context, UINT length, DWORD usage, D3DPOOL pool)
    : m_context(std::move(context)), m_usage(usage), m_pool(pool), m_memory(length)
{
    glCreateBuffers(1, &m_buffer);
    glNamedBufferData(m_buffer, length, nullptr, usage & D3DUSAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

cBufferStorage::~cBufferStorage()
{
    cContextScope scope(*m_context);
    glDeleteBuffers(1, &m_buffer);
}

HRESULT cBufferStorage::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    const UINT length = Length();
    if (!data || m_locked || offset > length) return D3DERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    if (size > length - offset) return D3DERR_INVALIDCALL;
    m_locked = true;
    m_lockFlags = flags;
    // Only dynamic buffers may be discarded; the platform ignores the flag on others.
    m_discard = flags & D3DLOCK_DISCARD && m_usage & D3DUSAGE_DYNAMIC;
    m_lockBegin = offset;
    m_lockEnd = offset + size;
    *data = m_memory.data() + offset;
    return D3D_OK;
}

HRESULT cBufferStorage::Unlock()
{
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    if (m_lockFlags & D3DLOCK_READONLY) return D3D_OK;
    if (m_discard)
    {
        // Orphan the old storage; the new one holds only what this lock wrote.
        glNamedBufferData(m_buffer, Length(), nullptr, GL_STREAM_DRAW);
    }
    const UINT size = m_lockEnd - m_lockBegin;
    const BYTE* written = m_memory.data() + m_lockBegin;
    if (m_lockFlags & D3DLOCK_NOOVERWRITE && size)
    {
        // The caller promises draws in flight do not read this range: no need to wait for them.
        void* target =
            glMapNamedBufferRange(m_buffer, m_lockBegin, size,
                                  GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (target)
        {
            std::memcpy(target, written, size);
            // A mapping lost on the way (display change) leaves the store undefined: upload again.
            if (glUnmapNamedBuffer(m_buffer)) return D3D_OK;
        }
    }
    glNamedBufferSubData(m_buffer, m_lockBegin, size, written);
    return D3D_OK;
}

HRESULT cVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_storage.Usage(),
             m_storage.Pool(),  m_storage.Length(),    m_fvf};
    return D3D_OK;
}

HRESULT cIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_INDEX16, D3DRTYPE_INDEXBUFFER, m_storage.Usage(), m_storage.Pool(), m_storage.Length()};
    return D3D_OK;
}
} // namespace platform::d3d8
