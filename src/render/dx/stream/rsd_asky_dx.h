// cRSDASkyDX: the sky dome of the layered sky pipeline. Vertices are 28 bytes: a position
// relative to the camera, the cloud-plane coordinates (set 0, tiled) and the dome coordinates
// (set 1, clamped); 16-bit triangle-list indices. The dome is kept in system memory and the
// managed device buffers are rebuilt from it after a device reset.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/rsd_geometry.h"

#include <cstdint>
#include <vector>

struct tRSDASkySource;

class cRSDASkyDX : public cRSDGeometry
{
    QB_RSD_CLASS(cRSDASkyDX, "RSDASkyDX")

public:
    static constexpr int VERTEX_SIZE = 28;
    static constexpr int VERTEX_FLOATS = 7;
    static constexpr platform::DWORD VERTEX_FORMAT = platform::D3DFVF_XYZ | platform::D3DFVF_TEX2;

    using cRSDGeometry::GetPrecacheSize;
    using cRSDGeometry::Precache;

    ~cRSDASkyDX() override;
    // Copies the source and builds the buffers; 0 with a message, keeping nothing, when the
    // source is inconsistent (an index past the vertex count, counts out of range).
    int Fill(const tRSDASkySource& source);

    unsigned GetPrecacheSize() override;
    void Precache(unsigned char* block) override;
    void DestroyPlatformData() override;
    void Restore(unsigned char* block) override;

    int GetVertexCount() const { return int(m_vertices.size() / VERTEX_FLOATS); }
    int GetIndexCount() const { return int(m_indices.size()); }
    platform::IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_pVertices; }
    platform::IDirect3DIndexBuffer8* GetIndexBuffer() const { return m_pIndices; }

private:
    void CreateBuffers();

    std::vector<float> m_vertices;
    std::vector<uint16_t> m_indices;
    platform::IDirect3DVertexBuffer8* m_pVertices = nullptr;
    platform::IDirect3DIndexBuffer8* m_pIndices = nullptr;
};
