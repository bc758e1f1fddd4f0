// cRenderBufferDX: a managed buffer as a Direct3D vertex buffer, or an index buffer of 16-bit
// indices for kind 0, filled from the caller's data at Init (the caller keeps that data alive for
// a device reset). A buffer whose Direct3D buffer could not be made locks and fills nothing.
// Pooled ("cRenderBufferDX"); made by the device through Create, given back through Destroy.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/render_resources.h"

class cRenderDX;

class cRenderBufferDX : public cRenderBuffer
{
    QB_POOLED_CLASS()

public:
    // Null when the pool has no cell.
    static cRenderBufferDX* Create(cRenderDX* device) { return new cRenderBufferDX(device); }

    ~cRenderBufferDX() override;
    void Destroy() override { delete this; }
    // size elements of the kind's element size, copied from source (which may be null).
    void Init(int size, void* source, int type) override;
    // Locks offset .. offset + count bytes; 1 on success.
    int Lock(void** data, int offset, int count) override;
    void Unlock() override;

    platform::DWORD GetVertexShader() const { return m_nVertexShader; }
    platform::IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_pVertexBuffer; }
    platform::IDirect3DIndexBuffer8* GetIndexBuffer() const { return m_pIndexBuffer; }
    int GetLastDeformFrame() const { return m_nLastDeformFrame; }
    void SetLastDeformFrame(int frame) { m_nLastDeformFrame = frame; }
    float GetLastDeformParam() const { return m_fLastDeformParam; }
    void SetLastDeformParam(float param) { m_fLastDeformParam = param; }

private:
    explicit cRenderBufferDX(cRenderDX* device) : m_pDevice(device) {}

    // One of the two, by kind.
    platform::IDirect3DVertexBuffer8* m_pVertexBuffer = nullptr;
    platform::IDirect3DIndexBuffer8* m_pIndexBuffer = nullptr;
    cRenderDX* m_pDevice;
    platform::DWORD m_nVertexShader = 0;
    int m_nLastDeformFrame = -1;
    float m_fLastDeformParam = 0.0f;
};
