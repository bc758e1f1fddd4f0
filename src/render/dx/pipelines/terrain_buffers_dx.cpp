// The terrain buffers and their locks.
#include "render/dx/pipelines/terrain_buffers_dx.h"

#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "quorblet/debug_system.h"

using namespace platform;

namespace terrain_buffers_dx
{
// Keeps one vertex and one index buffer in two globals that the create, lock, unlock and getter
// functions share. Each buffer is created on its own, so one can exist without the other. A
// missing buffer shows as a null pointer or a 0 result, which callers must test before they write
// or draw. A fill runs lock, write, unlock, and then the draw fetches the buffers through the
// getters.
IDirect3DVertexBuffer8* g_pVertices = nullptr;
IDirect3DIndexBuffer8* g_pIndices = nullptr;

// D3DLOCK_DISCARD in LockWhole needs the dynamic usage; write-only means locked memory must not be
// read back.
constexpr DWORD kDynamicUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;

void CreateVertices(cRenderDX& device)
{
    if (Succeeded(device.CreateVertexBuffer(TERRAIN_MAX_VERTICES * TERRAIN_VERTEX_SIZE, kDynamicUsage, 0,
                                            D3DPOOL_DEFAULT, &g_pVertices)) &&
        g_pVertices)
        return;
    // Null also covers a call that succeeds without giving a buffer.
    g_pVertices = nullptr;
    cDebugSystem::SendToLog(0, "Failed creating terrain vertex buffer!\n");
}

void CreateIndices(cRenderDX& device)
{
    // Two bytes for each 16-bit index: 10230 x 2 = 20460 bytes.
    if (Succeeded(device.CreateIndexBuffer(TERRAIN_MAX_INDICES * 2, kDynamicUsage, D3DFMT_INDEX16,
                                           D3DPOOL_DEFAULT, &g_pIndices)) &&
        g_pIndices)
        return;
    g_pIndices = nullptr;
    cDebugSystem::SendToLog(0, "Failed creating terrain index buffer!\n");
}

template <class Buffer> BYTE* LockWhole(Buffer* buffer, const char* failure)
{
    if (!buffer) return nullptr;
    BYTE* bytes = nullptr;
    // Offset and size 0 lock the entire buffer.
    if (Succeeded(buffer->Lock(0, 0, &bytes, D3DLOCK_DISCARD)) && bytes) return bytes;
    cDebugSystem::SendToLog(0, "%s", failure);
    return nullptr;
}

template <class Buffer> int Unlock(Buffer* buffer)
{
    return buffer && Succeeded(buffer->Unlock()) ? 1 : 0;
}
} // namespace terrain_buffers_dx

using namespace terrain_buffers_dx;

void CreateTerrainBuffers()
{
    // The creators overwrite the globals, so an old pair must be released first.
    ReleaseTerrainBuffers();
    cRenderDX* device = DeviceDX();
    if (!device)
    {
        cDebugSystem::SendToLog(0, "Failed creating terrain vertex buffer!\n");
        cDebugSystem::SendToLog(0, "Failed creating terrain index buffer!\n");
        return;
    }
    CreateVertices(*device);
    CreateIndices(*device);
}

void ReleaseTerrainBuffers()
{
    ReleaseBuffers(g_pVertices, g_pIndices);
}

float* LockTerrainVertexBuffer()
{
    return reinterpret_cast<float*>(LockWhole(g_pVertices, "Failed locking terrain vertex buffer!\n"));
}

int UnlockTerrainVertexBuffer()
{
    return Unlock(g_pVertices);
}

uint16_t* LockTerrainIndexBuffer()
{
    return reinterpret_cast<uint16_t*>(LockWhole(g_pIndices, "Failed locking terrain index buffer!\n"));
}

int UnlockTerrainIndexBuffer()
{
    return Unlock(g_pIndices);
}

IDirect3DVertexBuffer8* GetTerrainVertexBuffer()
{
    return g_pVertices;
}

IDirect3DIndexBuffer8* GetTerrainIndexBuffer()
{
    return g_pIndices;
}
