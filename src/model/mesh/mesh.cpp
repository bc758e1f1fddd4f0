// cMesh: registration, construction, ownership, counts and layouts, parameters, clones and the
// geometry transform.
#include "quorblet/mesh.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/mesh_renderer.h"
#include "quorblet/model_log.h"

#include "mesh_memory.h"

#include <cstdlib>
#include <cstring>

// Manages a mesh's raw buffers and shares some of them with its clones. A clone has vertices of
// its own but borrows groups, indices, bone table and bone boxes, so the source must outlive it,
// and freeing or replacing those buffers depends on IsClone(). Vertices have no fixed structure:
// the vertex type selects a row in the layout tables, and fields are reached by offset. Drawing is
// passed on to the renderer and does nothing without one.
QB_REGISTER_MODEL_CLASS(cMesh, "Mesh", nullptr, 32, 8);

cMesh::cMesh() = default;

cMesh::~cMesh()
{
    // The renderer goes first, while the mesh's buffers still exist.
    if (m_pRenderer) m_pRenderer->Destroy();
    m_pRenderer = nullptr;
    MeshFree(m_pVertBuffer);
    FreeOwnedGeometry();
    FreeBoneNames();
}

void cMesh::FreeOwnedGeometry()
{
    if (IsClone())
    {
        // Borrowed from the source mesh.
        m_pPrimGroups = nullptr;
        m_pIndBuffer = nullptr;
        m_pBoneLUT = nullptr;
        m_pBoneBounds = nullptr;
        return;
    }
    MeshFree(m_pPrimGroups);
    MeshFree(m_pIndBuffer);
    MeshFree(m_pBoneLUT);
    MeshFree(m_pBoneBounds);
}

void cMesh::FreeBoneNames()
{
    if (!m_ppBoneNames) return;
    // m_wBoneCount must still be the count the names were made with, which is why SetBoneNames
    // calls this before storing the new one.
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
        MeshFree(m_ppBoneNames[i]);
    MeshFree(m_ppBoneNames);
}

uint16_t cMesh::Release()
{
    const uint16_t count = --m_wRefCount;
    if (count == 0) Destroy();
    // Returned from a local, because the object may be gone after Destroy.
    return count;
}

void cMesh::SetBoneSkel(cBoneSkeleton* skeleton, const char* skinName)
{
    m_pBoneSkel = skeleton;
    m_szSkinName = skinName ? skinName : "";
}

uint16_t cMesh::LayoutOffset(int component) const
{
    const unsigned type = GetVertType();
    if (type >= RENDER_VERTEX_TYPES) return 0;
    const uint8_t offset = g_VertexComponentOffset[type][component];
    // 0 can mean the start of the vertex or a component the layout lacks, so it does not prove
    // that the component is there. GetVertCol therefore looks in the table itself.
    return offset == VERTEX_COMPONENT_ABSENT ? 0 : offset;
}

uint16_t cMesh::GetVertSize() const
{
    const unsigned type = GetVertType();
    return type < RENDER_VERTEX_TYPES ? static_cast<uint16_t>(g_RenderVertexTypeSize[type]) : 0;
}

uint32_t& cMesh::GetVertCol(uint16_t vertex)
{
    static uint32_t sharedWhite;
    const unsigned type = GetVertType();
    if (type >= RENDER_VERTEX_TYPES ||
        g_VertexComponentOffset[type][VERTEX_COMPONENT_COLOR] == VERTEX_COMPONENT_ABSENT)
    {
        // Set on each call, because a caller may have written through the reference it got before.
        sharedWhite = 0xFFFFFFFFu;
        return sharedWhite;
    }
    return VertField<uint32_t>(vertex, GetVertColOffset());
}

unsigned cMesh::GetIndCount() const
{
    unsigned count = 0;
    for (uint16_t i = 0; i < m_wPrimGroupCount; ++i)
        count += m_pPrimGroups[i].indCount;
    return count;
}

unsigned cMesh::GetPrimGroupFirstInd(uint16_t group) const
{
    // Groups lie one after another in the index buffer: with counts 6, 5 and 9, group 2 starts at
    // index 11.
    unsigned first = 0;
    for (uint16_t i = 0; i < group; ++i)
        first += m_pPrimGroups[i].indCount;
    return first;
}

// How far to move in the index buffer for the next triangle: lists use three fresh indices, strips
// reuse the last two. 0 marks an unknown type.
uint16_t cMesh::GetPrimGroupIndStep(uint16_t group) const
{
    switch (m_pPrimGroups[group].type)
    {
    case RENDER_PRIMITIVE_TRILIST:
        return 3;
    case RENDER_PRIMITIVE_TRISTRIP:
        return 1;
    default:
        return 0;
    }
}

uint16_t cMesh::GetPrimGroupTriCount(uint16_t group) const
{
    const tMeshPrimGroup& g = m_pPrimGroups[group];
    if (g.type == RENDER_PRIMITIVE_TRILIST) return static_cast<uint16_t>(g.indCount / 3);
    // 12 indices make 10 triangles in a strip but 4 in a list. Without the test a strip of 1 index
    // would wrap round to 65535 triangles.
    if (g.type == RENDER_PRIMITIVE_TRISTRIP)
        return static_cast<uint16_t>(g.indCount >= 2 ? g.indCount - 2 : 0);
    return 0;
}

_tRenderPrimitive cMesh::GetPrimGroupRenderType(uint16_t group) const
{
    const uint16_t type = m_pPrimGroups[group].type;
    if (type == RENDER_PRIMITIVE_TRILIST || type == RENDER_PRIMITIVE_TRISTRIP)
        return static_cast<_tRenderPrimitive>(type);
    return static_cast<_tRenderPrimitive>(0);
}

int cMesh::GetDefaultShader() const
{
    return m_pRenderer ? m_pRenderer->GetDefaultShader() : -1;
}

void cMesh::Draw(int shader, tMeshBones bones)
{
    if (m_pRenderer) m_pRenderer->Draw(shader, bones);
}

void cMesh::SetParam(const char* name, const char* value)
{
    // A null value or one that is not a number reads as 0, and only the low 16 bits are kept, so
    // 65537 becomes 1.
    const auto number = static_cast<uint16_t>(std::atoi(value ? value : "0"));
    if (std::strcmp(name, "meshformat") == 0)
        m_wMeshFormat = number;
    else if (std::strcmp(name, "stripmethod") == 0)
        m_wStripMethod = number;
    else if (std::strcmp(name, "set_flags") == 0)
        SetFlags(number);
    else if (std::strcmp(name, "reset_flags") == 0)
        ClearFlags(number);
    else
        QB_FATAL(MESHMAN_CHANNEL, "Param %s not supported by cMesh\n", name);
}

void cMesh::CreateMeshRenderer()
{
    RequireBoneLUT();
}

void cMesh::Restore()
{
    // Only a clone has a source to copy from; for it, this undoes whatever was done to its
    // vertices.
    if (!IsClone() || !m_pVertBuffer || !m_pSource->m_pVertBuffer) return;
    std::memcpy(m_pVertBuffer, m_pSource->m_pVertBuffer, static_cast<size_t>(m_wVertCount) * GetVertSize());
}

void cMesh::UpdateMeshRenderer(int first, int last)
{
    if (!m_pRenderer) return;
    if (first < 0) first = 0;
    // last is the end of the range, and a negative one means up to the final vertex: with 100
    // vertices, -5 and -1 become 0 and 100.
    if (last < 0 || last > m_wVertCount) last = m_wVertCount;
    m_pRenderer->Update(first, last, 0);
}

void cMesh::CloneInto(cMesh& clone, cModelLOD* lod)
{
    clone.m_pParent = lod;
    clone.m_pSource = this;
    clone.m_bBorrowed = true;
    clone.m_wVertCount = m_wVertCount;
    clone.m_wPrimGroupCount = m_wPrimGroupCount;
    clone.m_wBoneCount = m_wBoneCount;
    clone.m_pVertBuffer = MeshAllocZeroed<uint8_t>(static_cast<size_t>(m_wVertCount) * GetVertSize());
    clone.m_pPrimGroups = m_pPrimGroups;
    clone.m_pIndBuffer = m_pIndBuffer;
    clone.m_pBoneLUT = m_pBoneLUT;
    clone.m_pBoneBounds = m_pBoneBounds;
    clone.m_pBoneSkel = m_pBoneSkel;
    clone.m_szSkinName = m_szSkinName;
    // Needs m_pSource, the vertex count and the new buffer, so it cannot move further up.
    clone.Restore();
    clone.m_wShaderIndex = m_wShaderIndex;
}

cMesh* cMesh::Clone(cModelLOD* lod)
{
    // The clone copies the table's pointer as it stands, so the table has to exist before that.
    RequireBoneLUT();
    // Going through the replicator gives the clone the class of this object, which may be derived
    // from cMesh.
    cMesh* clone = CreateModelFromReplicator<cMesh>(GetReplicator());
    QB_ASSERT(clone != nullptr);
    if (!clone) return nullptr;
    CloneInto(*clone, lod);
    return clone;
}

void cMesh::TransformGeometry(const m4x4& matrix)
{
    for (uint16_t i = 0; i < m_wVertCount; ++i)
    {
        tVect3& position = GetVertPos(i);
        position = position * matrix;
        tVect3& normal = GetVertNor(i);
        tVect3 turned;
        VectRot4x4(normal, matrix, turned);
        // A normal of zero length stays zero, since normalizing it would divide by zero.
        if (VectLen(turned) != 0.0f) VectNor(turned);
        normal = turned;
    }
}

void cMesh::SetBoneNames(const char* const* names, uint16_t count)
{
    // On a clone, the table and boxes freed below would be the source's.
    QB_ASSERT(!IsClone());
    FreeBoneNames();
    MeshFree(m_pBoneLUT);
    m_wBoneCount = count;
    m_ppBoneNames = MeshAllocZeroed<char*>(count);
    for (uint16_t i = 0; i < count; ++i)
    {
        const size_t length = std::strlen(names[i]);
        // The extra zeroed byte ends the string, as only the characters are copied.
        m_ppBoneNames[i] = MeshAllocZeroed<char>(length + 1);
        std::memcpy(m_ppBoneNames[i], names[i], length);
    }
    MeshFree(m_pBoneBounds);
    m_pBoneBounds = MeshAllocZeroed<tAABB>(count);
}

void cMesh::CreateVertices(uint16_t count)
{
    MeshFree(m_pVertBuffer);
    m_wVertCount = count;
    // The size follows the current vertex type, and the old vertices are not carried over.
    m_pVertBuffer = MeshAllocZeroed<uint8_t>(static_cast<size_t>(count) * GetVertSize());
}

void cMesh::ReplaceGroups(uint16_t type, uint16_t indCount)
{
    QB_ASSERT(!IsClone());
    MeshFree(m_pPrimGroups);
    MeshFree(m_pIndBuffer);
    m_wPrimGroupCount = 1;
    m_pPrimGroups = MeshAllocZeroed<tMeshPrimGroup>(1);
    m_pPrimGroups[0] = {type, indCount};
    m_pIndBuffer = MeshAllocZeroed<uint16_t>(indCount);
    m_wUsedIndCount = indCount;
}

void cMesh::CreateTriList(uint16_t triangles)
{
    // The index count is 16 bits wide, so 21845 triangles, or 65535 indices, are the limit.
    ReplaceGroups(RENDER_PRIMITIVE_TRILIST, static_cast<uint16_t>(3 * triangles));
}

void cMesh::CreateTriStrip(uint16_t triangles)
{
    // The first triangle takes three indices and each further one a single index: 10 triangles
    // need 12, which GetPrimGroupTriCount turns back into 10.
    ReplaceGroups(RENDER_PRIMITIVE_TRISTRIP, static_cast<uint16_t>(triangles + 2));
}
