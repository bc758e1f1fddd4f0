// cMRHW_Rigid: a rigid mesh uploaded once (one vertex buffer, one index buffer per group) and
// drawn with mesh bone 0's world transform.
#include "quorblet/mesh_renderer.h"

#include "quorblet/bone_static.h"
#include "quorblet/render.h"
#include "quorblet/render_resources.h"

#include "mesh_memory.h"

#include <cstring>

// Keeps a mesh in GPU buffers and draws it with a single transform, with no skinning step. Create
// uploads the vertices once and gives each group its own index buffer, which Draw pairs with the
// shared vertex buffer. When the mesh's memory changes later, Update copies the changed range into
// the existing buffers through Upload, so their handles stay the same.
QB_REGISTER_MODEL_CLASS(cMRHW_Rigid, "MRHW_Rigid", &MODEL_REPLICATOR(cMeshRenderer), 32, 8);

namespace
{
// Copies bytes into the buffer's range [offset, offset + bytes).
void Upload(int handle, const void* data, int offset, int bytes)
{
    cRenderBuffer* buffer = render ? render->GetBuffer(handle) : nullptr;
    void* target = nullptr;
    // An empty range or a failed lock leaves the buffer as it was, and nothing is reported.
    if (!buffer || bytes <= 0 || !buffer->Lock(&target, offset, bytes)) return;
    std::memcpy(target, data, static_cast<size_t>(bytes));
    buffer->Unlock();
}
} // namespace

cMRHW_Rigid::~cMRHW_Rigid()
{
    if (render)
    {
        if (m_nVertexBuffer != -1) render->DeleteBuffer(m_nVertexBuffer);
        for (uint16_t g = 0; m_pIndexBuffers && g < m_wIndexBufferCount; ++g)
            if (m_pIndexBuffers[g] != -1) render->DeleteBuffer(m_pIndexBuffers[g]);
    }
    MeshFree(m_pIndexBuffers);
}

int cMRHW_Rigid::Create(cMesh* mesh)
{
    m_pMesh = mesh;
    const uint16_t groups = mesh->GetPrimGroupCount();
    m_pIndexBuffers = MeshAllocZeroed<int>(groups);
    m_wIndexBufferCount = groups;
    // The destructor reads -1 as no buffer, so the handles are set even when there is no renderer
    // to fill them.
    for (uint16_t g = 0; g < groups; ++g)
        m_pIndexBuffers[g] = -1;
    if (!render) return 1;
    m_nVertexBuffer = render->CreateVertexBuffer(static_cast<_tRenderVertexType>(mesh->GetVertType()),
                                                 mesh->GetVertBuffer(), mesh->GetVertCount());
    for (uint16_t g = 0; g < groups; ++g)
        m_pIndexBuffers[g] = render->CreateIndexBuffer(mesh->GetIndBuffer() + mesh->GetPrimGroupFirstInd(g),
                                                       mesh->GetPrimGroupIndCount(g));
    return 1;
}

void cMRHW_Rigid::Draw(int shader, tMeshBones bones)
{
    if (!render || !IsShown(*m_pMesh, bones)) return;
    const m4x4& world = bones[m_pMesh->GetBone(0)]->GetTM();
    for (uint16_t g = 0; g < m_pMesh->GetPrimGroupCount(); ++g)
        render->DrawBuffer(m_nVertexBuffer, m_pIndexBuffers[g], world, shader,
                           m_pMesh->GetPrimGroupTriCount(g), m_pMesh->GetPrimGroupRenderType(g));
}

// Takes the half-open range [first, last), counted in indices of group 0 when indices is nonzero
// and in vertices otherwise. A range that is empty or runs out of bounds is ignored as a whole,
// not clipped.
void cMRHW_Rigid::Update(int first, int last, int indices)
{
    const int count = last - first;
    if (first < 0 || count <= 0) return;
    if (indices)
    {
        if (m_pMesh->GetPrimGroupCount() == 0 || last > m_pMesh->GetPrimGroupIndCount(0)) return;
        // Indices are two bytes each: first 4 and last 10 copy 12 bytes to offset 8.
        Upload(m_pIndexBuffers[0], m_pMesh->GetIndBuffer() + first, first * 2, count * 2);
        return;
    }
    if (last > m_pMesh->GetVertCount()) return;
    const int size = m_pMesh->GetVertSize();
    Upload(m_nVertexBuffer, m_pMesh->GetVertBuffer() + static_cast<size_t>(first) * size, first * size,
           count * size);
}
