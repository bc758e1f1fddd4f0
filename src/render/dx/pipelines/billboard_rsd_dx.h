// cBillboardRSDDX: the level's batches of camera-facing quads. The caller locks the shared dynamic
// vertex buffer, writes up to 2,048 vertices (512 quads of four), unlocks with the count and hands
// the batch to the billboard pipeline; a static index buffer makes two triangles of every four
// vertices. Without its buffers (a failed creation) a batch cannot be locked and draws nothing.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/rsd.h"

class cBillboardRSDDX : public cRSD
{
    QB_RSD_CLASS(cBillboardRSDDX, "BillboardRSDDX")

public:
    static constexpr int MAX_VERTICES = 2048;
    static constexpr int VERTEX_SIZE = 32; // position, colour, two coordinate pairs
    static constexpr platform::DWORD VERTEX_FORMAT = 0x242;

    cBillboardRSDDX();
    ~cBillboardRSDDX() override;

    void DestroyPlatformData() override;
    void Restore(unsigned char*) override;

    // Locks the whole vertex buffer, discarding its contents: 1 and the pointer, or 0 and null.
    int Lock(void** vertices);
    // Unlocks and records the batch: 0 when the unlock fails or the count lies outside
    // 0 .. MAX_VERTICES (the batch then draws nothing).
    int Unlock(int vertexCount);

    platform::IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_pVertices; }
    platform::IDirect3DIndexBuffer8* GetIndexBuffer() const { return m_pIndices; }
    int GetVertexCount() const { return m_nVertices; }
    int GetIndexCount() const { return m_nIndices; }

private:
    void CreateBuffers();
    void FillIndices();

    platform::IDirect3DVertexBuffer8* m_pVertices = nullptr;
    platform::IDirect3DIndexBuffer8* m_pIndices = nullptr;
    int m_nVertices = 0;
    int m_nIndices = 0;
};
