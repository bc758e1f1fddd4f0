// The billboard batches' buffers.
#include "render/dx/pipelines/billboard_rsd_dx.h"

#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "quorblet/debug_system.h"

using namespace platform;

// Keeps the vertex and index buffers of a billboard batch. The constructor and Restore create both
// and write the fixed index pattern; after that only vertices change. A writer calls Lock, fills
// in four vertices for each billboard and calls Unlock with their number, which sets the counts a
// draw reads.
QB_DEFINE_RSD_CLASS(cBillboardRSDDX);

namespace
{
constexpr int kQuads = cBillboardRSDDX::MAX_VERTICES / 4;
constexpr int kIndices = kQuads * 6;

} // namespace

cBillboardRSDDX::cBillboardRSDDX()
{
    CreateBuffers();
}

cBillboardRSDDX::~cBillboardRSDDX()
{
    DestroyPlatformData();
}

void cBillboardRSDDX::CreateBuffers()
{
    cRenderDX* device = DeviceDX();
    if (!device) return;
    // Buffers in the default pool do not survive a device reset, which is why Restore makes them
    // again.
    if (Failed(device->CreateVertexBuffer(MAX_VERTICES * VERTEX_SIZE, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                          VERTEX_FORMAT, D3DPOOL_DEFAULT, &m_pVertices)))
    {
        m_pVertices = nullptr;
        cDebugSystem::SendToLog(0, "Failed creating billboard vertex buffer!\n");
    }
    if (Failed(device->CreateIndexBuffer(kIndices * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_DEFAULT, &m_pIndices)))
    {
        m_pIndices = nullptr;
        cDebugSystem::SendToLog(0, "Failed creating billboard index buffer!\n");
        return;
    }
    FillIndices();
}

void cBillboardRSDDX::FillIndices()
{
    BYTE* bytes = nullptr;
    if (Failed(m_pIndices->Lock(0, 0, &bytes, 0)) || !bytes) return;
    auto* indices = reinterpret_cast<uint16_t*>(bytes);
    for (int q = 0; q < kQuads; ++q)
    {
        // Quad 1 starts at vertex 4 and gets 4, 5, 6 and 4, 6, 7, so the corners must be written
        // in order around the quad. Sixteen-bit indices limit MAX_VERTICES to 65536.
        const auto first = static_cast<uint16_t>(4 * q);
        const uint16_t quad[6] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                  first, uint16_t(first + 2), uint16_t(first + 3)};
        for (int i = 0; i < 6; ++i)
            indices[6 * q + i] = quad[i];
    }
    m_pIndices->Unlock();
}

void cBillboardRSDDX::DestroyPlatformData()
{
    ReleaseBuffers(m_pVertices, m_pIndices);
    m_nVertices = m_nIndices = 0;
}

void cBillboardRSDDX::Restore(unsigned char*)
{
    DestroyPlatformData();
    CreateBuffers();
}

int cBillboardRSDDX::Lock(void** vertices)
{
    *vertices = nullptr;
    BYTE* bytes = nullptr;
    // Discarding hands out fresh memory without waiting for the device, so the old contents are
    // lost and the whole batch must be written again.
    if (!m_pVertices || Failed(m_pVertices->Lock(0, 0, &bytes, D3DLOCK_DISCARD)) || !bytes)
    {
        cDebugSystem::SendToLog(0, "Failed locking billboard vertex buffer!\n");
        return 0;
    }
    *vertices = bytes;
    return 1;
}

int cBillboardRSDDX::Unlock(int vertexCount)
{
    // Cleared first, so that each failure below leaves an empty batch, which the pipeline skips.
    m_nVertices = m_nIndices = 0;
    if (m_pVertices && Failed(m_pVertices->Unlock()))
    {
        cDebugSystem::SendToLog(0, "Failed unlocking billboard vertex buffer!\n");
        return 0;
    }
    if (vertexCount < 0 || vertexCount > MAX_VERTICES)
    {
        cDebugSystem::SendToLog(0, "Billboard batch of %d vertices refused (at most %d)\n", vertexCount,
                                MAX_VERTICES);
        return 0;
    }
    m_nVertices = vertexCount;
    // Only whole quads count: 10 vertices give 2 quads and 12 indices.
    m_nIndices = vertexCount / 4 * 6;
    return 1;
}
