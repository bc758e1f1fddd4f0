// Vertex and index buffers over GL buffers.
#include "d3d8/buffers.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d8
{
namespace
{
// Versions a dynamic buffer's ring holds before it starts over in a fresh store.
constexpr UINT kBufferVersions = 8;
} // namespace

cBufferStorage::cBufferStorage(std::shared_ptr<cContext> context, UINT length, DWORD usage, D3DPOOL pool)
    : m_context(std::move(context)), m_usage(usage), m_pool(pool), m_memory(length)
{
    if (usage & D3DUSAGE_DYNAMIC)
    {
        m_versions = std::make_unique<cStreamRing>(length * kBufferVersions, 4);
        PushVersion();
        return;
    }
    // Dynamic storage: a static buffer may still be locked every frame, and the driver formats a
    // warning for each such update of a buffer made for static drawing.
    glCreateBuffers(1, &m_buffer);
    glNamedBufferStorage(m_buffer, std::max<UINT>(length, 1), nullptr,
                         GL_DYNAMIC_STORAGE_BIT | GL_MAP_WRITE_BIT);
}

cBufferStorage::~cBufferStorage()
{
    cContextScope scope(*m_context);
    m_versions.reset();
    if (m_buffer) glDeleteBuffers(1, &m_buffer);
}

void cBufferStorage::PushVersion()
{
    const GLintptr offset = m_versions->Push(m_memory.data(), Length());
    if (offset == cStreamRing::kFailed) return;
    m_versionOffset = offset;
    m_memoryCurrent = true;
}

BYTE* cBufferStorage::LockInRing(UINT offset, DWORD flags)
{
    if (!m_versions || flags & D3DLOCK_READONLY) return nullptr;
    if (m_discard)
    {
        // The old version stays whole for the draws reading it; the new one is undefined until
        // written, as a discard promises.
        const GLintptr version = m_versions->Allocate(Length());
        if (version == cStreamRing::kFailed) return nullptr;
        m_versionOffset = version;
    }
    else if (!(flags & D3DLOCK_NOOVERWRITE))
        return nullptr;
    // The caller promises draws in flight do not read a no-overwrite range: it may change in place.
    BYTE* version = m_versions->At(m_versionOffset);
    if (!version) return nullptr;
    m_memoryCurrent = false;
    return version + offset;
}

void cBufferStorage::ReadCurrentVersion()
{
    if (m_memoryCurrent) return;
    glGetNamedBufferSubData(Buffer(), m_versionOffset, Length(), m_memory.data());
    m_memoryCurrent = true;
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
    BYTE* inRing = LockInRing(offset, flags);
    m_lockedInRing = inRing != nullptr;
    if (inRing)
    {
        *data = inRing;
        return D3D_OK;
    }
    if (m_versions && !m_discard) ReadCurrentVersion();
    *data = m_memory.data() + offset;
    return D3D_OK;
}

HRESULT cBufferStorage::Unlock()
{
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    // Ring writes land in a coherent mapping: draws see them without an upload.
    if (m_lockedInRing || m_lockFlags & D3DLOCK_READONLY) return D3D_OK;
    const UINT size = m_lockEnd - m_lockBegin;
    const BYTE* written = m_memory.data() + m_lockBegin;
    if (m_versions)
    {
        PushVersion();
        return D3D_OK;
    }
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
