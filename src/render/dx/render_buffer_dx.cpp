// cRenderBufferDX: creation, filling, locking and release of the Direct3D buffer.
#include "render/dx/render_buffer_dx.h"

#include "render/dx/dx_tables.h"
#include "render/dx/render_dx.h"

#include <cstring>

using namespace platform;

// Init picks an index or a vertex buffer by kind, creates it through the device's own helpers and
// fills it once; later Lock and Unlock calls go to whichever of the two pointers is set. A failed
// creation is not reported here, so later calls find a null pointer and skip the work. The
// destructor calls back into the device, which must therefore outlive its buffers.
QB_DEFINE_CLASS_POOL(cRenderBufferDX, 128, 4);

void cRenderBufferDX::Init(int size, void* source, int type)
{
    // A rejected kind or size leaves the object empty, because type indexes two tables below; a
    // size of 0 passes.
    if (type < 0 || type >= RENDER_BUFFER_TYPES || size < 0) return;
    m_type = static_cast<_tRenderBufferType>(type);
    m_nElemSize = g_RenderBufferSize[type];
    m_nSize = size;
    m_nVertexShader = g_DXBufferVertexShader[type];
    m_pSource = source;
    const UINT bytes = UINT(GetMemSize());
    BYTE* data = nullptr;
    if (m_type == RENDER_BUFFER_INDEX)
    {
        m_pDevice->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                     &m_pIndexBuffer);
        if (m_pIndexBuffer && Succeeded(m_pIndexBuffer->Lock(0, bytes, &data, 0)))
        {
            if (source) std::memcpy(data, source, bytes);
            m_pIndexBuffer->Unlock();
        }
        return;
    }
    m_pDevice->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, m_nVertexShader, D3DPOOL_DEFAULT,
                                  &m_pVertexBuffer);
    if (m_pVertexBuffer && Succeeded(m_pVertexBuffer->Lock(0, bytes, &data, 0)))
    {
        if (source) std::memcpy(data, source, bytes);
        m_pVertexBuffer->Unlock();
    }
}

int cRenderBufferDX::Lock(void** data, int offset, int count)
{
    BYTE* bytes = nullptr;
    // With neither buffer made, this starting value makes Lock return 0 and leave *data untouched.
    HRESULT result = D3DERR_INVALIDCALL;
    if (m_pVertexBuffer)
        result = m_pVertexBuffer->Lock(UINT(offset), UINT(count), &bytes, D3DLOCK_NOSYSLOCK);
    else if (m_pIndexBuffer)
        result = m_pIndexBuffer->Lock(UINT(offset), UINT(count), &bytes, D3DLOCK_NOSYSLOCK);
    if (Failed(result)) return 0;
    *data = bytes;
    m_bLocked = 1;
    return 1;
}

void cRenderBufferDX::Unlock()
{
    if (m_pVertexBuffer) m_pVertexBuffer->Unlock();
    if (m_pIndexBuffer) m_pIndexBuffer->Unlock();
    m_bLocked = 0;
}

cRenderBufferDX::~cRenderBufferDX()
{
    // The flag set by Lock tells the destructor to unlock before the buffer is released.
    if (m_bLocked) Unlock();
    m_pDevice->DeleteIndexBuffer(m_pIndexBuffer);
    m_pDevice->DeleteVertexBuffer(m_pVertexBuffer);
}
