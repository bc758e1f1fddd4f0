// Mesh renderers: the objects that turn one mesh into device buffers and draw calls through the
// global device `render`. cMRHW_Rigid uploads a rigid mesh once; cMRSW_Blended skins on the
// processor at every draw; cMRHW2_Blended uploads a blended mesh's chunks with per-vertex weights
// for two-matrix draws (and skins chunks without bones on the processor); cMRHW2_BlendedStripped
// draws a one-strip two-bone mesh in one call. A renderer must be destroyed before the device
// that holds its buffers.
//
// Shared by all renderers, on the game's thread: the default shader ("DefaultMESHShader", loaded
// on first use, released with the last renderer), the table of 64 bone matrices a skinned draw
// fills, and a scratch area of 409600 bytes for posed vertices.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/mesh.h"
#include "quorblet/model_replicator.h"

#include <cstdint>

constexpr unsigned MESH_SCRATCH_BYTES = 409600;

class cMeshRenderer
{
    QB_MODEL_ROOT_CLASS(cMeshRenderer)

public:
    cMeshRenderer();
    virtual ~cMeshRenderer();
    cMeshRenderer(const cMeshRenderer&) = delete;
    cMeshRenderer& operator=(const cMeshRenderer&) = delete;

    // Builds the device resources of the mesh: 1, or 0 (logged) when the mesh does not fit the
    // renderer; the renderer is then destroyed by the caller.
    virtual int Create(cMesh*) { return 1; }
    virtual void Draw(int, tMeshBones) {}
    // Copies vertices (flag 0) or indices first to last - 1 into the device buffers again.
    virtual void Update(int, int, int) {}
    virtual int GetDefaultShader();

    static int GetLiveCount() { return m_nLive; }
    // Entry i holds the skinning matrix of mesh bone i during a skinned draw.
    static m4x4* GetBoneMatrices() { return m_boneMatrices; }
    static uint8_t* GetScratch() { return m_scratch; }

protected:
    // Whether mesh bone 0's skeleton bone is visible (its flag bit 0): nothing is drawn otherwise.
    static bool IsShown(const cMesh& mesh, tMeshBones bones);
    // Writes GetInvInitTM x GetTM of each mesh bone into the matrix table.
    static void WriteSkinningMatrices(const cMesh& mesh, tMeshBones bones);
    // Poses the vertices (a list of mesh vertex numbers, or all when null) into consecutive
    // records of the mesh's layout in the scratch area, skinned by the blended mesh's links.
    static void SkinIntoScratch(cMesh& mesh, const uint16_t* vertices, unsigned count);

private:
    static int m_nDefaultShader;
    static int m_nLive;
    static m4x4 m_boneMatrices[MESH_MAX_BONES];
    static uint8_t m_scratch[MESH_SCRATCH_BYTES];
};

class cMRHW_Rigid : public cMeshRenderer
{
    QB_MODEL_CLASS(cMRHW_Rigid)

public:
    cMRHW_Rigid() = default;
    ~cMRHW_Rigid() override;
    int Create(cMesh* mesh) override;
    void Draw(int shader, tMeshBones bones) override;
    void Update(int first, int last, int indices) override;

private:
    int m_nVertexBuffer = -1;
    int* m_pIndexBuffers = nullptr;
    cMesh* m_pMesh = nullptr;
    // Kept here: the renderer goes while its mesh is being destroyed.
    uint16_t m_wIndexBufferCount = 0;
};

class cMRSW_Blended : public cMeshRenderer
{
    QB_MODEL_CLASS(cMRSW_Blended)

public:
    cMRSW_Blended() = default;
    // Refuses a mesh whose posed vertices would not fit the scratch area.
    int Create(cMesh* mesh) override;
    void Draw(int shader, tMeshBones bones) override;

private:
    cMesh* m_pMesh = nullptr;
};

class cMRHW2_Blended : public cMeshRenderer
{
    QB_MODEL_CLASS(cMRHW2_Blended)

public:
    cMRHW2_Blended() = default;
    ~cMRHW2_Blended() override;
    // Needs a blended mesh of one triangle-list group with its chunks.
    int Create(cMesh* mesh) override;
    void Draw(int shader, tMeshBones bones) override;

    uint16_t GetRecordCount() const { return m_wRecordCount; }
    const uint16_t* GetIndices() const { return m_pIndices; }
    uint16_t GetSoftVertCount() const { return m_wSoftVertCount; }
    // The weight of the chunk's first bone held by record i.
    float GetRecordWeight(uint16_t record) const;

private:
    void AddSoftIndices(unsigned first, unsigned count);
    // The record index serving the vertex with weight w; a duplicate when its own differs.
    uint16_t RecordFor(uint16_t vertex, float weight);
    void GrowRecords();
    void Release();

    cMesh* m_pMesh = nullptr;
    uint8_t* m_pVertices = nullptr;
    uint16_t* m_pIndices = nullptr;
    int m_nVertexBuffer = -1;
    int* m_pChunkBuffers = nullptr;
    uint16_t m_wSoftTriCount = 0;
    uint16_t m_wSoftIndCount = 0;
    uint16_t m_wSoftVertCount = 0;
    uint16_t* m_pSoftVerts = nullptr;
    uint16_t* m_pSoftIndices = nullptr;
    uint16_t m_wRecordCount = 0;
    uint32_t m_nRecordCapacity = 0;
    // Kept here: the renderer goes while its mesh is being destroyed.
    uint16_t m_wChunkCount = 0;
};

class cMRHW2_BlendedStripped : public cMeshRenderer
{
    QB_MODEL_CLASS(cMRHW2_BlendedStripped)

public:
    cMRHW2_BlendedStripped() = default;
    ~cMRHW2_BlendedStripped() override;
    int Create(cMesh* mesh) override;
    void Draw(int shader, tMeshBones bones) override;

private:
    cMesh* m_pMesh = nullptr;
    int m_nVertexBuffer = -1;
    int m_nIndexBuffer = -1;
    uint8_t* m_pVertices = nullptr;
};
