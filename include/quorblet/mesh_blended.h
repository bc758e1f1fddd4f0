// cMeshBlended: a mesh skinned between two bones per vertex (stored in model space) with a link
// per vertex and the chunks its hardware renderer draws with two matrices each.
// cMeshBlendedPrelit adds a vertex colour; cMeshBlendedDecals is the decal mesh of a blended mesh,
// skinned like it and drawn on the processor.
#pragma once

#include "quorblet/mesh.h"

#include <cstdint>

// A vertex's link, 8 bytes in memory and in files: bone 0 weighs weight (in (0, 1]), bone 1 the
// rest. Bones are mesh bone numbers; bone 1 is MESH_NO_BONE when weight is 1.
struct tVertLink
{
    float weight;
    uint16_t bone0;
    uint16_t bone1;
};
static_assert(sizeof(tVertLink) == 8);

// A run of whole triangles of the single list group using at most two bones, 8 bytes in memory
// and in files. bone0 < bone1; MESH_NO_BONE for a missing bone; a chunk without bones is skinned
// on the processor.
struct tMeshChunk
{
    uint16_t firstInd;
    uint16_t indCount;
    uint16_t bone0;
    uint16_t bone1;
};
static_assert(sizeof(tMeshChunk) == 8);

constexpr int MESH_MAX_CHUNKS = 128;

class cMeshBlended : public cMesh
{
    QB_MODEL_CLASS(cMeshBlended)

public:
    cMeshBlended() = default;
    ~cMeshBlended() override;

    // The cMesh pieces, then links and chunks, each checked against the bone and index counts.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    void DrawShadowed(int shader, tMeshBones bones, const m4x4&, float) override;
    // Processor skinning without hardware transform; with it, cMRHW2_BlendedStripped for one strip
    // group of at most 2 bones, cMRHW2_Blended for one list group, processor skinning otherwise.
    void CreateMeshRenderer() override;
    cMesh* Clone(cModelLOD* lod) override;
    tVect3 GetVertPos(tMeshBones bones, uint16_t vertex) override;
    tVect3 GetVertNor(tMeshBones bones, uint16_t vertex) override;
    using cMesh::GetVertNor;
    using cMesh::GetVertPos;
    int IsVertLinked(uint16_t vertex, uint16_t bone) override;
    int IsTriLinked(uint16_t i0, uint16_t i1, uint16_t i2, uint16_t bone) override;
    unsigned GetVertType() const override { return RENDER_VERTEX_MESH; }
    // A cMeshBlendedDecals of 2048 triangle slots skinned like this mesh; the count is not used.
    cMesh* CreateDecalMesh(int count, int shader) override;

    tVertLink* GetVertLinkBuffer() const { return m_pVertLinks; }
    uint16_t GetChunkCount() const { return m_wChunkCount; }
    const tMeshChunk* GetChunkBuffer() const { return m_pChunks; }
    // Zeroed links for every vertex (filling a mesh in code).
    void CreateVertLinks();
    // Splits the single list group into chunks of at most two bones, sorting its triangles so
    // that each chunk's are contiguous: 1, or 0 (logged, nothing changed) when the mesh is not
    // one list group, a link is invalid or more than 128 chunks would be needed.
    int GenerateMeshChunks();

    // The renderer class CreateMeshRenderer picks for a device with or without hardware
    // transform and lighting.
    const cModelReplicator& ChooseRenderer(bool hardwareTnl) const;

protected:
    // The chunk of one triangle: its distinct bones, none when it uses more than two.
    tMeshChunk CreateMeshChunk(uint16_t i0, uint16_t i1, uint16_t i2) const;
    int LoadLinksAndChunks(cModelFileLoad* file);

    tVertLink* m_pVertLinks = nullptr;
    uint16_t m_wChunkCount = 0;
    tMeshChunk* m_pChunks = nullptr;
};

class cMeshBlendedPrelit : public cMeshBlended
{
    QB_MODEL_CLASS(cMeshBlendedPrelit)

public:
    unsigned GetVertType() const override { return RENDER_VERTEX_TMESH; }
};

class cMeshBlendedDecals : public cMeshBlended
{
    QB_MODEL_CLASS(cMeshBlendedDecals)

public:
    // Clips the source mesh's posed triangles that face the decal by the style's volume around
    // the position (source bone 0's space) and writes the kept ones whole into the ring, skinned
    // like the source. 1, or 0 without the decal manager, the style or a source mesh.
    int AddDecal(const tVect3& position, const tVect3& normal, int style, tMeshBones bones,
                 int buffer) override;
};
