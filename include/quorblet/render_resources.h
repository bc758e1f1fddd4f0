// The resources a render device hands out by int handle: vertex and index buffers, particle
// tanks, shared z-buffers and render targets. The abstract records hold what does not depend on
// the graphics interface; each device derives its own buffers and tanks from them.
#pragma once

#include "quorblet/debug_system.h"
#include "quorblet/matrix.h"
#include "quorblet/mem_pool.h"
#include "quorblet/render_rect.h"
#include "quorblet/render_types.h"

class cFile;

// A managed vertex or index buffer: element count and size, lock state, kind, and the caller's
// data it was created from (kept so that a device reset can build it again; the caller keeps that
// data alive). Pooled ("cRenderBuffer"); a device's own buffers come from the device's pools.
class cRenderBuffer
{
    QB_POOLED_CLASS()

public:
    static cRenderBuffer* Create() { return new cRenderBuffer; }

    virtual ~cRenderBuffer() = default;
    // Runs the destructor and gives the cell back to the pool it came from.
    virtual void Destroy() { delete this; }
    virtual void Init(int /*size*/, void* /*source*/, int /*type*/) {}
    virtual int Lock(void** /*data*/, int /*offset*/, int /*count*/) { return 0; }
    virtual void Unlock() {}
    virtual int GetSize() { return m_nSize; }
    virtual int GetElemSize() { return m_nElemSize; }
    virtual int GetMemSize() { return GetSize() * GetElemSize(); }
    virtual int Load(cFile* /*file*/) { return 0; }

    int IsLocked() const { return m_bLocked; }
    _tRenderBufferType GetType() const { return m_type; }
    void* GetSource() const { return m_pSource; }

protected:
    cRenderBuffer() = default;

    int m_nSize = 0;
    int m_nElemSize = 0;
    int m_bLocked = 0;
    _tRenderBufferType m_type = RENDER_BUFFER_INDEX;
    void* m_pSource = nullptr;
};

// The five particle channels a tank hands out through Lock, with their bytes per particle.
enum _tRenderParticleTankFlag : int32_t
{
    RENDER_PTANK_POSITION = 0, // three floats
    RENDER_PTANK_SIZE = 1,     // two floats
    RENDER_PTANK_COLOR = 2,    // one A8R8G8B8 word
    RENDER_PTANK_ANGLE = 3,    // one float
    RENDER_PTANK_UVRECT = 4,   // four floats
    RENDER_PTANK_CHANNELS = 5,
};
inline constexpr int g_RenderParticleTankChannelSize[RENDER_PTANK_CHANNELS] = {12, 8, 4, 4, 16};

struct tRenderParticleTankLockData
{
    void* data;
    int stride; // bytes from one particle's value to the next
};

// A particle tank: transform, counts, centre and flags. The vertex and index buffers belong to
// the device's own tank, which reports them through GetVertexBuffer and GetIndexBuffer. Pooled
// ("cRenderParticleTank"); each device makes its tanks from its own pool.
class cRenderParticleTank
{
    QB_POOLED_CLASS()

public:
    // Null when the pool has no cell.
    static cRenderParticleTank* Create() { return new cRenderParticleTank; }

    cRenderParticleTank(const cRenderParticleTank&) = default;
    cRenderParticleTank& operator=(const cRenderParticleTank&) = default;

    virtual ~cRenderParticleTank() = default;
    virtual void Destroy() { delete this; }
    virtual void Init(int /*particleCount*/) {}
    virtual int Lock(_tRenderParticleTankFlag /*channel*/, tRenderParticleTankLockData& /*lock*/)
    {
        return 0;
    }
    virtual void Unlock() {}
    virtual void SetCenter(tVect2& /*centre*/) {}
    virtual void SetDrawingParticleCount(int /*count*/) {}
    virtual void Draw(int /*shader*/) {}
    virtual int GetIndexBuffer() { return -1; }
    virtual int GetVertexBuffer() { return -1; }
    virtual void SetFacingPlane(const tVect3& /*normal*/, const tVect3& /*up*/) {}
    virtual void SetTransform(const m4x4& transform) { m_transform = transform; }
    virtual void SetFlags(unsigned flags) { m_nFlags = flags; }

    const m4x4& GetTransform() const { return m_transform; }
    int GetNumParticles() const { return m_nParticles; }
    int GetDrawingParticleCount() const { return m_nDrawingParticles; }
    int GetNumTriangles() const { return m_nTriangles; }
    const tVect2& GetCenter() const { return m_center; }
    unsigned GetFlags() const { return m_nFlags; }

protected:
    cRenderParticleTank() = default;

    m4x4 m_transform = i4x4;
    int m_nParticles = 0;
    int m_nDrawingParticles = 0;
    int m_nVertices = 0;
    int m_nTriangles = 0;
    tVect2 m_center{0.0f, 0.0f};
    unsigned m_nFlags = 0;
};

// Kinds of render target; the device gives them their meaning.
enum
{
    RENDER_TARGET_BACKBUFFER = 0,
    RENDER_TARGET_SWAPCHAIN = 1,
    RENDER_TARGET_TEXTURE = 2,
};

// One render target: viewport, size, kind and the device's opaque handles. A default record is
// 640 x 480 with the full viewport and no handles.
class cRenderTarget
{
public:
    virtual ~cRenderTarget() = default;
    cRenderTarget() = default;
    cRenderTarget(const cRenderTarget&) = default;
    cRenderTarget& operator=(const cRenderTarget&) = default;

    bool operator==(const cRenderTarget& other) const
    {
        return viewport == other.viewport && width == other.width && height == other.height &&
               kind == other.kind && depthSurface == other.depthSurface &&
               colorSurface == other.colorSurface && swapChain == other.swapChain && window == other.window;
    }

    tRenderRect<float> viewport{0.0f, 0.0f, 640.0f, 480.0f};
    int width = 640;
    int height = 480;
    int kind = RENDER_TARGET_BACKBUFFER;
    void* depthSurface = nullptr;
    void* colorSurface = nullptr;
    void* swapChain = nullptr;
    tWindowHandle window = nullptr;
};

// One shared z-buffer record; a null handle marks a free record.
class cRenderZBuffer
{
public:
    virtual ~cRenderZBuffer() = default;
    cRenderZBuffer() = default;
    cRenderZBuffer(const cRenderZBuffer&) = default;
    cRenderZBuffer& operator=(const cRenderZBuffer&) = default;

    bool IsFree() const { return handle == nullptr; }

    void* handle = nullptr;
    int width = 0;
    int height = 0;
    int references = 1;
    _tRenderPixelFormat format = PF_NONE;
};
