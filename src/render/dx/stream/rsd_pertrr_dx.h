// cRSDPertRRDX ("RSDPertRRDX"): the static geometry of water surfaces and mirrors that the PertRR
// pipeline draws. Meshes each follow one bone; the vertices are kept at rest and as an animated
// copy the pipeline's wave writes, mirrored in a dynamic vertex buffer and a managed index
// buffer. Built from a model's data items (Instance) or read from its payload (Load), every count
// and range checked. A failed device reset keeps the arrays: the geometry draws nothing until a
// later Restore succeeds.
#pragma once

#include "render/dx/stream/rsd_pertrr_clip.h"

#include "d3d8/d3d8.h"
#include "quorblet/rsd_geometry.h"

#include <cstdint>
#include <vector>

class cDataItemNode;
class cShader;

// 32 bytes: position, normal, texture coordinate.
struct tPertRRVertex
{
    tVect3 position;
    tVect3 normal;
    float u, v;
};
static_assert(sizeof(tPertRRVertex) == 32);

// 18 bytes, stored unchanged (little-endian) in model files.
struct tPertRRMesh
{
    uint8_t bone;
    uint8_t zero;
    uint16_t firstIndex;
    uint16_t firstListIndex; // striped only
    uint16_t firstVertex;
    uint16_t vertexCount;
    uint16_t indexCount;
    uint16_t listIndexCount;     // striped only
    uint16_t primitiveCount;     // strip: index count - 2; list: triangles
    uint16_t listPrimitiveCount; // striped only
};
static_assert(sizeof(tPertRRMesh) == 18);

class cRSDPertRRDX : public cRSDGeometry
{
    QB_RSD_CLASS(cRSDPertRRDX, "RSDPertRRDX")

public:
    static const char* GetDefaultShaderName() { return "DefaultRSDShaderPertRR"; }
    // Vertex numbers are 16 bits; a mesh record names its bone in a byte.
    static constexpr int MAX_VERTICES = 0x10000;
    static constexpr int MAX_BONES = 256;
    static constexpr unsigned MESH_RECORD_BYTES = 18;
    static constexpr unsigned FRAME_NONE = ~0u;

    using cRSDGeometry::Load;
    using cRSDGeometry::Save;

    ~cRSDPertRRDX() override;

    // Every "mesh" child: one bone, positions, normals, coordinates and an indexed triangle list;
    // strip indices are used when every mesh has them. 0 with a message otherwise, or when the
    // data passes what the 16-bit record fields or the byte bone number hold; then empty.
    int Instance(cDataItemNode* root, cBoneSkeleton* skeleton) override;
    // The block, then: u32 striped, u32 V, V vertices, u32 I, I indices, (striped) u32 L, L list
    // indices, u32 M, M mesh records. A damaged payload logs one error and leaves the geometry
    // empty.
    int Load(cModelFileLoad* file) override;
    unsigned Save(cModelFileSave* file) const override;
    void DestroyPlatformData() override;
    // Rebuilds the buffers from the vertices at rest; on failure the arrays stay for the next try.
    void Restore(unsigned char*) override;
    // Through the shader's pipeline when it has one; else pass by pass with fixed function, after
    // the shader's vertex deformation of the vertices at rest (once per frame, shader and first
    // parameter).
    void Draw(int shader, m4x4** matrices, m4x4** offsets, const unsigned* mask) const override;

    // --- what the pipeline reads ---
    bool IsStriped() const { return m_bStriped; }
    int GetNumVertices() const { return int(m_rest.size()); }
    const tPertRRVertex* GetRestVertices() const { return m_rest.data(); }
    const tPertRRVertex* GetAnimatedVertices() const { return m_animated.data(); }
    tPertRRVertex* GetAnimatedVertices() { return m_animated.data(); }
    const std::vector<uint16_t>& GetIndices() const { return m_indices; }
    const std::vector<uint16_t>& GetListIndices() const { return m_listIndices; }
    const std::vector<tPertRRMesh>& GetMeshes() const { return m_meshes; }
    // The triangle list of a mesh, for the clipper: list indices when striped.
    const uint16_t* GetClipIndices(const tPertRRMesh& mesh) const;
    int GetClipIndexCount(const tPertRRMesh& mesh) const;
    platform::IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_pVertexBuffer; }
    platform::IDirect3DIndexBuffer8* GetIndexBuffer() const { return m_pIndexBuffer; }
    // 5 (strip) when striped, else 4 (list).
    platform::D3DPRIMITIVETYPE GetPrimitiveType() const;
    // The frame whose wave the vertex buffer holds.
    unsigned GetAnimationStamp() const { return m_nStamp; }
    // Copies the animated copy into the vertex buffer with one discard lock and stamps the frame.
    void UploadAnimated(unsigned frame);
    // Puts the animated copy back into the vertex buffer when a fixed draw left a deformation there.
    void DropDeformation() const;

private:
    struct tBuildTotals;
    void Clear();
    int Build(cDataItemNode* root);
    int AddMesh(const cDataItemNode& node, int bone, tBuildTotals& totals, std::vector<tAABB>& bounds);
    int ReadArrays(cModelFileLoad* file);
    int ReadMeshes(cModelFileLoad* file);
    int CheckMesh(int index, const tPertRRMesh& mesh);
    int CreateDeviceData();
    // Null when both buffers exist; else the one that failed ("VertexBuffer", "IndexBuffer").
    const char* CreateBuffers();
    void JoinClipWorkspace();
    void LogSummary();
    void DrawFixed(int shaderIndex, cShader& shader, m4x4** matrices, const unsigned* mask) const;
    // The vertices at rest deformed by the shader into the vertex buffer, unless it holds them already.
    void DeformIntoBuffer(int shaderIndex, cShader& shader) const;
    // The whole vertex buffer under a discard lock; null when it cannot be locked.
    tPertRRVertex* LockVertexBuffer() const;
    // Copies the vertices into the vertex buffer with one discard lock; false when it cannot be locked.
    bool WriteVertexBuffer(const tPertRRVertex* vertices) const;

    // What a fixed draw deformed into the vertex buffer; shader -1 while it holds the animated copy
    // (or the vertices at rest).
    struct tHeldDeformation
    {
        int shader = -1;
        unsigned frame = FRAME_NONE;
        float param = 0.0f;
        bool operator==(const tHeldDeformation&) const = default;
    };

    bool m_bStriped = false;
    std::vector<tPertRRVertex> m_rest;
    std::vector<tPertRRVertex> m_animated;
    std::vector<uint16_t> m_indices;
    std::vector<uint16_t> m_listIndices;
    std::vector<tPertRRMesh> m_meshes;
    platform::IDirect3DVertexBuffer8* m_pVertexBuffer = nullptr;
    platform::IDirect3DIndexBuffer8* m_pIndexBuffer = nullptr;
    mutable unsigned m_nStamp = FRAME_NONE;
    mutable tHeldDeformation m_deformation;
    bool m_bClipUser = false;
};
