// cRSDWarpDX: distortion surfaces. Each vertex carries its position, colour, texture coordinates
// and a 2D warp vector taken from the colour's red and green (128 gives no shift); the warp
// pipeline draws them over a copy of the frame. Built from model data whose every mesh has vertex
// colours; one bone per mesh. The device buffers are rebuilt from the copies kept here.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/rsd_geometry.h"

#include <vector>

class cRSDWarpDX : public cRSDGeometry
{
    QB_RSD_CLASS(cRSDWarpDX, "RSDWarpDX")

public:
    static const char* GetDefaultShaderName() { return "DefaultRSDWarpShader"; }
    static constexpr platform::DWORD VERTEX_FORMAT = 0x242;
    static constexpr uint16_t GEOMETRY_FLAGS = 27; // indexed, positions, coordinates, colours

    struct tVertex
    {
        float position[3];
        platform::D3DCOLOR colour;
        float uv[2];
        float warp[2];
    };
    // The triangles of one mesh, drawn with its bone's matrix.
    struct tMesh
    {
        int bone;
        int firstVertex, vertexCount;
        int firstIndex, triangleCount;
    };

    ~cRSDWarpDX() override;
    int Instance(cDataItemNode* root, cBoneSkeleton* skeleton) override;
    void DestroyPlatformData() override;
    void Restore(unsigned char*) override;

    // The warp vector of a colour channel: 128 gives 0, 255 gives 1.0, 1 gives -1.0.
    static float WarpOf(float channel);

    const std::vector<tMesh>& GetMeshes() const { return m_meshes; }
    platform::IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_pVertices; }
    platform::IDirect3DIndexBuffer8* GetIndexBuffer() const { return m_pIndices; }
    // Buffers in system memory for a device that runs vertex shaders in software.
    static bool SoftwareVertexShaders();

private:
    bool AddMesh(const cDataItemNode& node, int bone);
    void CreateBuffers();

    std::vector<tVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    std::vector<tMesh> m_meshes;
    platform::IDirect3DVertexBuffer8* m_pVertices = nullptr;
    platform::IDirect3DIndexBuffer8* m_pIndices = nullptr;
};
