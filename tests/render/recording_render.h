// A render device for tests that draws nothing and records every virtual call it receives, with
// a copy of the dynamic batch at each flush. Its buffers, tanks, z-buffers and targets are plain
// memory records, so that handle bookkeeping and the device-reset block can be checked.
#pragma once

#include "quorblet/render.h"

#include <string>
#include <vector>

namespace test
{
class cRecordingBuffer : public cRenderBuffer
{
    QB_POOLED_CLASS()

public:
    cRecordingBuffer(_tRenderBufferType type, void* source, int size)
    {
        m_type = type;
        m_pSource = source;
        m_nSize = size;
        m_nElemSize = g_RenderBufferSize[type];
    }
};

// Keeps every particle channel in its own array.
class cRecordingTank : public cRenderParticleTank
{
    QB_POOLED_CLASS()

public:
    cRecordingTank(int particles, int vertexBuffer, int indexBuffer);
    int Lock(_tRenderParticleTankFlag channel, tRenderParticleTankLockData& lock) override;
    void Unlock() override { ++unlocks; }
    void SetCenter(tVect2& centre) override { m_center = centre; }
    void SetDrawingParticleCount(int count) override { m_nDrawingParticles = count; }
    void Draw(int shader) override { drawnWith = shader; }
    int GetIndexBuffer() override { return m_indexBuffer; }
    int GetVertexBuffer() override { return m_vertexBuffer; }
    void SetFacingPlane(const tVect3& normal, const tVect3& up) override
    {
        facingNormal = normal;
        facingUp = up;
        ++facingPlanes;
    }

    std::vector<unsigned char> channel[RENDER_PTANK_CHANNELS];
    int unlocks = 0;
    int drawnWith = -1;
    // The last facing plane set and how many were set.
    tVect3 facingNormal{0.0f, 0.0f, 0.0f};
    tVect3 facingUp{0.0f, 0.0f, 0.0f};
    int facingPlanes = 0;

private:
    int m_vertexBuffer;
    int m_indexBuffer;
};

// What the batch held when the device flushed it.
struct tFlushRecord
{
    int shader;
    int pass;
    _tRenderVertexType type;
    _tRenderPrimitive primitive;
    int flags;
    int primitives;
    std::vector<tVXColor> vertices; // colour vertices only
    std::vector<unsigned short> indices;
    m4x4 world;
};

class cRecordingRender : public cRender
{
public:
    using cRender::BeginFrame;
    using cRender::CreateBuffer;
    using cRender::CreateParticleTank;
    using cRender::CreateTarget;
    using cRender::CreateZBuffer;
    using cRender::DrawBuffer;
    using cRender::DrawMesh;
    using cRender::EndFrame;
    using cRender::LoadBuffer;
    using cRender::SetTarget;
    using cRender::SetViewPort;

    // Devices of one test share the tank buffers' source arrays.
    cRecordingRender();

    int Init(tWindowHandle window, const tRenderParam& params) override;
    const char* GetExtension() override { return "REC"; }
    void Flush() override;
    void DrawMesh(void* vertices, int vertexCount, unsigned short* indices, int indexCount,
                  int primitiveCount, const m4x4& world, int shader, _tRenderVertexType type,
                  _tRenderPrimitive primitive) override;
    int CreateTarget(int width, int height, tWindowHandle window, cRenderTarget& target,
                     int withDepth) override;
    void DeleteTarget(cRenderTarget& target) override;
    void SetTarget(const cRenderTarget& target, int flags) override;
    void SetViewPort(const tRenderRect<float>& rect, int flags) override;
    void ApplyLights(int count) override;
    void DrawBuffer(int vertexBuffer, int indexBuffer, const m4x4& world, int shader, int primitiveCount,
                    _tRenderPrimitive primitive) override;
    void Clear(unsigned flags, float depth, unsigned colour, unsigned stencil) override;
    int BeginFrame() override;
    void EndFrame() override;
    int Flip() override;
    void ApplyGamma() override { calls.push_back("ApplyGamma"); }

    // Test access to the protected helpers.
    int ClipLine(tVect2& p0, tVect2& p1) const { return ClipLine2D(p0, p1); }
    void ClipPolygon(tVect2* points, int& count) const { ClipPoly(points, count); }
    void SetScreen(int width, int height)
    {
        m_nScreenWidth = width;
        m_nScreenHeight = height;
    }
    void SetCaps(const tRenderCapability& caps) { m_caps = caps; }
    int CountCalls(const std::string& name) const;

    std::vector<std::string> calls;
    std::vector<tFlushRecord> flushes;
    std::vector<void*> releasedZBuffers;
    int beginFrameResult = 1;
    int flipResult = 7;
    int failCreations = 0; // while set, the device makes nothing

protected:
    void CreateZBuffer(int slot, int width, int height, _tRenderPixelFormat format) override;
    void CreateBuffer(int slot, _tRenderBufferType type, void* source, int size) override;
    void CreateParticleTank(int slot, int particleCount) override;
    void ReleaseZBuffer(void* handle) override;
    void SetView(const m4x4& view) override;
    void SetProj(const m4x4& proj) override;

private:
    uintptr_t m_nextHandle = 0x1000;
};
} // namespace test
