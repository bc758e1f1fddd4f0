// Vertex and index buffers: a GL buffer with a memory copy that locks hand out. Unlock uploads
// the locked range. A dynamic buffer's contents live in a ring of versions instead: a discard lock
// hands out a fresh version in the mapped ring and a no-overwrite lock the current one, so the
// caller writes straight into what draws read, nothing is copied at unlock, the driver never
// waits for draws still reading an old version and no store is allocated per discard. Other locks
// of a dynamic buffer go through the memory copy, and their unlock makes a whole new version.
#pragma once

#include "d3d8/gl_context.h"
#include "d3d8/ref_counted.h"
#include "d3d8/stream_ring.h"

#include <memory>
#include <vector>

namespace platform::d3d8
{
// The storage and lock logic both buffer kinds share.
class cBufferStorage
{
public:
    cBufferStorage(std::shared_ptr<cContext> context, UINT length, DWORD usage, D3DPOOL pool);
    ~cBufferStorage();
    cBufferStorage(const cBufferStorage&) = delete;
    cBufferStorage& operator=(const cBufferStorage&) = delete;

    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT Unlock();
    GLuint Buffer() const { return m_versions ? m_versions->Buffer() : m_buffer; }
    // Where the contents start in Buffer().
    GLintptr Offset() const { return m_versionOffset; }
    UINT Length() const { return UINT(m_memory.size()); }
    DWORD Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }

private:
    // A new version of the whole contents in the ring.
    void PushVersion();
    // Where a dynamic buffer's discard or no-overwrite lock writes in the ring, or null when the
    // lock goes through the memory copy.
    BYTE* LockInRing(UINT offset, DWORD flags);
    // Brings the memory copy up to the current version after locks that wrote in the ring.
    void ReadCurrentVersion();

    std::shared_ptr<cContext> m_context;
    GLuint m_buffer = 0;
    std::unique_ptr<cStreamRing> m_versions; // dynamic buffers only
    GLintptr m_versionOffset = 0;
    DWORD m_usage;
    D3DPOOL m_pool;
    std::vector<BYTE> m_memory;
    bool m_locked = false;
    bool m_lockedInRing = false;
    bool m_memoryCurrent = true; // the memory copy holds the current version (dynamic buffers)
    bool m_discard = false;
    DWORD m_lockFlags = 0;
    UINT m_lockBegin = 0;
    UINT m_lockEnd = 0;
};

class cVertexBuffer final : public tRefCounted<IDirect3DVertexBuffer8>
{
public:
    cVertexBuffer(const std::shared_ptr<cContext>& context, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : m_storage(context, length, usage, pool), m_fvf(fvf)
    {
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        return m_storage.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return m_storage.Unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    GLuint Buffer() const { return m_storage.Buffer(); }
    GLintptr Offset() const { return m_storage.Offset(); }

private:
    cBufferStorage m_storage;
    DWORD m_fvf;
};

// 16-bit indices only.
class cIndexBuffer final : public tRefCounted<IDirect3DIndexBuffer8>
{
public:
    cIndexBuffer(const std::shared_ptr<cContext>& context, UINT length, DWORD usage, D3DPOOL pool)
        : m_storage(context, length, usage, pool)
    {
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        return m_storage.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return m_storage.Unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    GLuint Buffer() const { return m_storage.Buffer(); }
    GLintptr Offset() const { return m_storage.Offset(); }

private:
    cBufferStorage m_storage;
};
} // namespace platform::d3d8
