// cMRSW_Blended: a blended mesh skinned on the processor into the scratch area at every draw and
// drawn group by group from memory.
#include "quorblet/mesh_renderer.h"

#include "quorblet/debug_system.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/model_log.h"
#include "quorblet/render.h"

// Skins a blended mesh in memory and submits it without GPU buffers of its own. Create only checks
// that the mesh is blended and fits, so Draw can fill the scratch area without testing the size
// again.
QB_REGISTER_MODEL_CLASS(cMRSW_Blended, "MRSW_Blended", &MODEL_REPLICATOR(cMeshRenderer), 32, 8);

int cMRSW_Blended::Create(cMesh* mesh)
{
    m_pMesh = mesh;
    if (!mesh->IsKindOf(MODEL_REPLICATOR(cMeshBlended)))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "cMRSW_Blended skins blended meshes only\n");
        return 0;
    }
    // The vertex count is widened first, so the product is formed in unsigned arithmetic.
    const unsigned bytes = static_cast<unsigned>(mesh->GetVertCount()) * mesh->GetVertSize();
    if (bytes <= MESH_SCRATCH_BYTES) return 1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                            "Mesh of %u vertices does not fit the skinning area (%u bytes)\n",
                            mesh->GetVertCount(), MESH_SCRATCH_BYTES);
    return 0;
}

void cMRSW_Blended::Draw(int shader, tMeshBones bones)
{
    if (!render || !IsShown(*m_pMesh, bones)) return;
    WriteSkinningMatrices(*m_pMesh, bones);
    // The groups below use the mesh's own indices, so the whole mesh is skinned once in vertex
    // order before the first group is drawn.
    SkinIntoScratch(*m_pMesh, nullptr, m_pMesh->GetVertCount());
    const auto layout = static_cast<_tRenderVertexType>(m_pMesh->GetVertType());
    // The vertices already carry the pose, so i4x4 is passed in place of a bone's matrix.
    for (uint16_t g = 0; g < m_pMesh->GetPrimGroupCount(); ++g)
        render->DrawMesh(GetScratch(), m_pMesh->GetVertCount(),
                         m_pMesh->GetIndBuffer() + m_pMesh->GetPrimGroupFirstInd(g),
                         m_pMesh->GetPrimGroupIndCount(g), m_pMesh->GetPrimGroupTriCount(g), i4x4, shader,
                         layout, m_pMesh->GetPrimGroupRenderType(g));
}
