// The decal meshes' common parts: the decal manager's installed interface, an empty decal mesh
// of a source mesh, and the ring of triangle slots that decal triangles are written into.
#include "quorblet/mesh.h"

#include "mesh_memory.h"

#include <algorithm>
#include <cstring>

namespace
{
// Gives decal meshes a fixed pool of separate triangles that is reused in a circle.
// BecomeDecalMeshOf sets up the pool from a source mesh, and WriteDecalSlot then fills one slot
// per call. The decal source is a plain pointer that is not owned here and is null until one is
// installed.
cMeshDecalSource* g_pDecalSource = nullptr;
} // namespace

void SetMeshDecalSource(cMeshDecalSource* source)
{
    g_pDecalSource = source;
}

cMeshDecalSource* GetMeshDecalSource()
{
    return g_pDecalSource;
}

void cMesh::BecomeDecalMeshOf(cMesh& source, int shader, uint16_t vertexCount, bool copyBounds)
{
    // The source's bone table has to exist before it is copied below.
    source.RequireBoneLUT();
    m_pSource = &source;
    m_wShaderIndex = static_cast<uint16_t>(shader);
    m_wBoneCount = source.m_wBoneCount;
    m_pBoneSkel = source.m_pBoneSkel;
    m_pBoneLUT = MeshAllocZeroed<uint16_t>(m_wBoneCount);
    std::copy_n(source.m_pBoneLUT, m_wBoneCount, m_pBoneLUT);
    m_pBoneBounds = MeshAllocZeroed<tAABB>(m_wBoneCount);
    if (copyBounds && source.m_pBoneBounds) std::copy_n(source.m_pBoneBounds, m_wBoneCount, m_pBoneBounds);
    CreateVertices(vertexCount);
    CreateTriList(static_cast<uint16_t>(vertexCount / 3));
    // Vertices are not shared, so slot s owns vertices 3s to 3s + 2 and can be rewritten without
    // touching its neighbours.
    for (uint16_t i = 0; i < vertexCount; ++i)
        m_pIndBuffer[i] = i;
    m_wUsedIndCount = 0;
    m_wNextDecalTri = 0;
}

uint16_t cMesh::WriteDecalSlot(const tVXMesh (&triangle)[3])
{
    const uint16_t slot = m_wNextDecalTri;
    for (int k = 0; k < 3; ++k)
    {
        const uint16_t vertex = static_cast<uint16_t>(3 * slot + k);
        GetVertPos(vertex) = triangle[k].pos;
        GetVertNor(vertex) = triangle[k].nor;
        GetVertTex(vertex) = {triangle[k].u, triangle[k].v};
    }
    const uint16_t slots = static_cast<uint16_t>(m_pPrimGroups[0].indCount / 3);
    // Wraps after the last slot: with 2048 slots, 2047 is followed by 0, which replaces the oldest
    // triangle.
    m_wNextDecalTri = static_cast<uint16_t>(slot + 1 == slots ? 0 : slot + 1);
    m_wUsedIndCount = std::max<uint16_t>(m_wUsedIndCount, static_cast<uint16_t>(slot + 1));
    // Callers use the slot to fill per-vertex data of their own, such as links.
    return slot;
}
