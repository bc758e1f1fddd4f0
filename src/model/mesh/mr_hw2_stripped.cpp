// cMRHW2_BlendedStripped: a blended mesh of one strip group and at most two bones, uploaded once
// with each vertex's weight for mesh bone 0 and drawn in one call with the matrices of mesh bones
// 0 and 1.
#include "quorblet/mesh_renderer.h"

#include "quorblet/debug_system.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/model_log.h"
#include "quorblet/render.h"

#include "mesh_memory.h"
#include "mesh_skinned_records.h"

// Turns a blended mesh into one vertex and one index buffer that a single draw call can use.
// Create brings the link weights to a common meaning, the share of mesh bone 0, because the whole
// mesh is drawn with one fixed pair of matrices. Draw then refreshes the skinning matrices and
// passes them in that same order. The mesh's indices are uploaded unchanged, since no vertex needs
// a second record.
QB_REGISTER_MODEL_CLASS(cMRHW2_BlendedStripped, "MRHW2_BlendedStripped", &MODEL_REPLICATOR(cMeshRenderer), 32,
                        8);

cMRHW2_BlendedStripped::~cMRHW2_BlendedStripped()
{
    if (render)
    {
        if (m_nVertexBuffer != -1) render->DeleteBuffer(m_nVertexBuffer);
        if (m_nIndexBuffer != -1) render->DeleteBuffer(m_nIndexBuffer);
    }
    MeshFree(m_pVertices);
}

int cMRHW2_BlendedStripped::Create(cMesh* mesh)
{
    m_pMesh = mesh;
    tSkinnedLayout layout{};
    if (!mesh->IsKindOf(MODEL_REPLICATOR(cMeshBlended)) || !SkinnedLayoutOf(*mesh, layout))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Invalid vertex type!\n");
        return 0;
    }
    // A third bone would have no matrix in the single draw call, and a second group would have no
    // index buffer of its own.
    if (mesh->GetPrimGroupCount() != 1 || mesh->GetBoneCount() > 2)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "cMRHW2_BlendedStripped needs one group and at most 2 bones\n");
        return 0;
    }
    const tVertLink* links = static_cast<cMeshBlended*>(mesh)->GetVertLinkBuffer();
    m_pVertices = MeshAllocZeroed<uint8_t>(static_cast<size_t>(mesh->GetVertCount()) * layout.size);
    for (uint16_t v = 0; v < mesh->GetVertCount(); ++v)
    {
        // Weights are drawn against mesh bone 0's matrix first.
        const bool firstIsBone0 = mesh->GetBone(links[v].bone0) == mesh->GetBone(0);
        // The bones are compared through GetBone, so two mesh slots that name the same bone count
        // as equal. A vertex linked first to the other bone with weight 0.25 is stored as 0.75.
        const float weight = firstIsBone0 ? links[v].weight : 1.0f - links[v].weight;
        WriteSkinnedRecord(*mesh, v, layout, weight, m_pVertices + static_cast<size_t>(v) * layout.size);
    }
    // Without a renderer the records are still built and Create succeeds.
    if (!render) return 1;
    m_nVertexBuffer = render->CreateVertexBuffer(layout.type, m_pVertices, mesh->GetVertCount());
    m_nIndexBuffer = render->CreateIndexBuffer(mesh->GetIndBuffer(), static_cast<int>(mesh->GetIndCount()));
    return 1;
}

void cMRHW2_BlendedStripped::Draw(int shader, tMeshBones bones)
{
    if (!render || !IsShown(*m_pMesh, bones)) return;
    WriteSkinningMatrices(*m_pMesh, bones);
    const m4x4* matrices = GetBoneMatrices();
    // A mesh of one bone has no second matrix to read, so i4x4 takes its place.
    const m4x4& second = m_pMesh->GetBoneCount() > 1 ? matrices[1] : i4x4;
    render->DrawBuffer(m_nVertexBuffer, m_nIndexBuffer, matrices[0], second, shader,
                       m_pMesh->GetPrimGroupTriCount(0), m_pMesh->GetPrimGroupRenderType(0));
}
