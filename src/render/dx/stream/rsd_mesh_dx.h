// cRSDMeshDX: what the Direct3D rigid and skinned geometry share: one system-memory array per
// vertex field, the 16-bit index array, the index and vertex range of each mesh, the device
// buffers interleaved from those arrays (rebuilt after a device reset), the vertex part of their
// payload in model files and the triangle walk of the ray tests. The derived classes add what
// ties a mesh to its bones.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/rsd_geometry.h"

#include "quorblet/model_geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

class cDataItem;

// Where a mesh lies in the geometry's arrays.
struct tRSDMeshRange
{
    uint16_t firstIndex = 0;  // position of its first index in the index array
    uint16_t firstVertex = 0; // its first vertex, the least index it uses
    uint16_t vertexCount = 0;
    uint16_t indexCount = 0;
    uint16_t primitiveCount = 0;
    uint32_t primitiveType = 0; // 4 triangle list, 5 triangle strip

    bool IsStrip() const { return primitiveType == STRIP; }

    static constexpr uint32_t LIST = 4;
    static constexpr uint32_t STRIP = 5;
};

// Calls f(a, b, c, odd) for each triangle of the mesh's indices: lists three at a time, strips
// every consecutive three (odd for every second one, whose winding is reversed).
template <class F> void ForEachMeshTriangle(const tRSDMeshRange& range, const uint16_t* indices, F f)
{
    const uint16_t* first = indices + range.firstIndex;
    if (range.IsStrip())
    {
        for (int i = 0; i + 2 < range.indexCount; ++i)
            f(first[i], first[i + 1], first[i + 2], (i & 1) != 0);
    }
    else if (range.primitiveType == tRSDMeshRange::LIST)
    {
        for (int i = 0; i + 2 < range.indexCount; i += 3)
            f(first[i], first[i + 1], first[i + 2], false);
    }
}

class cRSDMeshDX : public cRSDGeometry
{
public:
    // Vertex fields by kind, in field order; a kind the layout lacks has no field.
    enum eField
    {
        FIELD_POSITION,
        FIELD_BLEND, // skinned: first palette slot, first weight, second slot, second weight
        FIELD_NORMAL,
        FIELD_COLOR,
        FIELD_UV,
        FIELD_KINDS
    };
    // Indices are 16 bits: no geometry holds more vertices.
    static constexpr int MAX_VERTICES = 0x10000;

    ~cRSDMeshDX() override;

    unsigned GetVertexFormat() const { return m_nFormat; }
    unsigned GetVertexStride() const { return m_nStride; }
    int GetNumVertexes() const { return m_nVertices; }
    int GetNumVertexFields() const { return static_cast<int>(m_fields.size()); }
    // Null outside the fields.
    const uint8_t* GetVertexField(int field) const;
    int GetVertexFieldStride(int field) const;
    // The field of a kind, or -1.
    int GetFieldOf(eField kind) const { return m_fieldOf[kind]; }
    int GetNumIndexes() const { return static_cast<int>(m_indices.size()); }
    const uint16_t* GetIndexes() const { return m_indices.data(); }
    int GetNumMeshes() const { return static_cast<int>(m_meshes.size()); }
    // Null outside the meshes.
    const tRSDMeshRange* GetMesh(int mesh) const;
    platform::IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_pVertexBuffer; }
    platform::IDirect3DIndexBuffer8* GetIndexBuffer() const { return m_pIndexBuffer; }
    tVect3 GetPosition(int vertex) const;
    // Of a geometry with those fields.
    tVect3 GetNormal(int vertex) const;
    uint32_t GetColor(int vertex) const;

    // 1 when the device has no hardware transform, or runs vertex shaders of version 1.0 and up.
    static int IsHardwareVS();

protected:
    cRSDMeshDX() = default;

    // --- building from data items ---
    // The "mesh" children of the node, in order.
    static std::vector<const cDataItemNode*> CollectMeshes(const cDataItemNode* root);
    // Clears the flags a mesh lacks and lays out the fields; 0 with the input-format message
    // when indexed triangles, positions or texture coordinates are missing.
    int CheckFlags(const std::vector<const cDataItemNode*>& meshes, bool skinned);
    // The range of each mesh and its indices; 0 with a message when an index leaves its mesh or the
    // totals pass what 16-bit indices and counts hold.
    int BuildMeshRanges(const std::vector<const cDataItemNode*>& meshes);
    // Positions, normals, colours and texture coordinates of every mesh (the blend field is the
    // skinned class's).
    void FillCommonFields(const std::vector<const cDataItemNode*>& meshes);
    uint8_t* FieldData(eField kind);
    // The build report; bones are listed by name.
    void LogReport();

    // --- the payload ---
    // Format, stride, counts, fields and indices, checked against the layout of the geometry flags.
    int ReadVertexPayload(cModelFileLoad* file, bool skinned);
    void WriteVertexPayload(cModelFileSave* file) const;
    // 0 with a message unless the range, its counts and its indices fit the geometry.
    int CheckMeshRange(int mesh, const tRSDMeshRange& range);

    // Releases the buffers and empties the arrays, meshes and bones.
    void ClearGeometry();

    // --- device buffers ---
    // Pool by fixedPipeline; 1 when both buffers exist afterwards.
    int RestoreBuffers(int fixedPipeline);
    void ReleaseBuffers();
    // Creates the vertex buffer of that many bytes and the index buffer of that many indices,
    // each filled by its function; a failed creation leaves that buffer null.
    void CreateBuffers(unsigned vertexBytes, unsigned indexCount, platform::D3DPOOL pool,
                       const std::function<void(uint8_t*)>& fillVertices,
                       const std::function<void(uint16_t*)>& fillIndices);
    platform::D3DPOOL PoolFor(int fixedPipeline) const;
    // The decal form: vertexCount vertices of the stride copied from the block (zeroes without
    // one) and the indices 0, 1, 2 ... so that every three vertices are a triangle.
    void RestoreSequentialBuffers(int vertexCount, const unsigned char* block, platform::D3DPOOL pool);
    // The first bytes of the vertex buffer into the block; zeroes when it cannot be read.
    void CopyVertexBuffer(unsigned char* block, unsigned bytes) const;

    // --- ray tests ---
    // Tests the mesh's triangles against start -> end, with positions(vertex); every hit moves end
    // to the hit point and stores the normal. 1 when any triangle was hit.
    template <class Positions>
    int HitMeshTriangles(const tRSDMeshRange& range, const tVect3& start, tVect3& end, tVect3& normal,
                         Positions positions) const
    {
        int hit = 0;
        ForEachMeshTriangle(
            range, m_indices.data(),
            [&](int a, int b, int c, bool)
            {
                const tVect3 pa = positions(a), pb = positions(b), pc = positions(c);
                tVect3 point;
                // A strip triangle is tried in both windings.
                if (RayHitTriangle(start, end, pa, pb, pc, &point, &normal) ||
                    (range.IsStrip() && RayHitTriangle(start, end, pc, pb, pa, &point, &normal)))
                {
                    end = point;
                    hit = 1;
                }
            });
        return hit;
    }

    void LayOutFields(uint16_t flags, bool skinned);

    std::vector<std::vector<uint8_t>> m_fields;
    std::vector<uint16_t> m_indices;
    std::vector<tRSDMeshRange> m_meshes;
    int m_nVertices = 0;
    unsigned m_nFormat = 0;
    unsigned m_nStride = 0;

private:
    int ReadFields(cModelFileLoad* file, uint32_t vertexCount, uint32_t fieldCount);
    int ReadIndices(cModelFileLoad* file);

    uint8_t m_fieldSize[FIELD_KINDS] = {};
    int m_fieldOf[FIELD_KINDS] = {-1, -1, -1, -1, -1};
    platform::IDirect3DVertexBuffer8* m_pVertexBuffer = nullptr;
    platform::IDirect3DIndexBuffer8* m_pIndexBuffer = nullptr;
};
