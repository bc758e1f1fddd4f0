// The mesh record of model files: the cMesh header (shader slot, flags, a reserved word), the
// bone list (count and names) and the mesh data (counts, raw vertices and groups, indices, bone
// bounds). Every count and index is checked before it is used; a record that breaks one is
// refused with a line on "MESHMAN" and the mesh keeps what it had.
#include "quorblet/mesh.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include "mesh_memory.h"

namespace
{
// Gives the readers below a log line and their failure value of 0 in one return.
int RefuseRecord(const char* what, unsigned value)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Mesh record refused: %s (%u)\n", what, value);
    return 0;
}

// A group's type and size: a list of whole triangles or a strip of at least one triangle.
bool IsGroupValid(const tMeshPrimGroup& group)
{
    if (group.type == RENDER_PRIMITIVE_TRILIST) return group.indCount % 3 == 0;
    if (group.type == RENDER_PRIMITIVE_TRISTRIP) return group.indCount >= 3;
    return false;
}

// The mesh data being read, freed unless it is handed to the mesh.
struct tMeshDataRead
{
    // Every pointer starts null, so a refusal halfway through LoadMeshData releases just what was
    // allocated. After the swaps the same destructor releases the mesh's former arrays instead.
    uint8_t* vertices = nullptr;
    tMeshPrimGroup* groups = nullptr;
    uint16_t* indices = nullptr;
    tAABB* bounds = nullptr;

    tMeshDataRead() = default;
    // Copying is ruled out because two holders of the same blocks would free them twice.
    tMeshDataRead(const tMeshDataRead&) = delete;
    tMeshDataRead& operator=(const tMeshDataRead&) = delete;
    ~tMeshDataRead()
    {
        MeshFree(vertices);
        MeshFree(groups);
        MeshFree(indices);
        MeshFree(bounds);
    }
};

// Exchanging pointers moves ownership both ways without copying data or allocating, so this step
// cannot fail.
template <class T> void Swap(T*& a, T*& b)
{
    T* held = a;
    a = b;
    b = held;
}
} // namespace

int cMesh::Load(cModelFileLoad* file)
{
    uint16_t header[3];
    // All three words are read before any is stored, so a short header changes nothing. The third
    // is consumed only to move past it; Save writes it as 0.
    if (file->Read(header, 3) != 3) return RefuseRecord("cut short in the header", 0);
    m_wShaderIndex = header[0];
    m_wFlags = header[1];
    return 1;
}

void cMesh::Save(cModelFileSave* file) const
{
    // The type goes ahead of the header, and Load starts after it, at the shader slot.
    GetReplicator()->WriteType(file);
    file->Write(m_wShaderIndex);
    file->Write(m_wFlags);
    file->Write(static_cast<uint16_t>(0));
}

int cMesh::LoadBoneList(cModelFileLoad* file)
{
    uint16_t count = 0;
    if (file->Read(&count, 1) != 1) return RefuseRecord("cut short before the bone count", 0);
    if (count == 0 || count > MESH_MAX_BONES) return RefuseRecord("bone count outside 1 to 64", count);
    // Every name takes at least one byte, so this turns away impossible counts before any name is
    // read.
    if (file->GetRemaining() < count) return RefuseRecord("bone names past the end", count);
    char names[MESH_MAX_BONES][MODEL_STRING_MAX + 2];
    // The pointers refer to the local name buffers and are valid only during the SetBoneNames
    // call. That call waits until all names have been read, so a bad third name leaves the old
    // list in place.
    const char* held[MESH_MAX_BONES];
    for (uint16_t i = 0; i < count; ++i)
    {
        if (!file->ReadStaticString(names[i]) || !names[i][0])
            return RefuseRecord("bone name empty or cut short", i);
        held[i] = names[i];
    }
    SetBoneNames(held, count);
    return 1;
}

// Reads everything into a temporary holder, checks it, and exchanges it with the mesh's arrays at
// the end. The vertices are raw bytes whose size per vertex comes from GetVertSize.
int cMesh::LoadMeshData(cModelFileLoad* file)
{
    const uint16_t vertSize = GetVertSize();
    if (vertSize == 0) return RefuseRecord("a mesh kind without vertex layout", 0);
    // The bounds at the end of the data are not counted in the record; their number is the bone
    // count, so LoadBoneList must have run first.
    if (m_wBoneCount == 0) return RefuseRecord("mesh data before the bone list", 0);
    uint16_t counts[3];
    if (file->Read(counts, 3) != 3) return RefuseRecord("cut short before the counts", 0);
    const uint16_t vertCount = counts[0], groupCount = counts[1], indCount = counts[2];
    if (groupCount == 0) return RefuseRecord("no primitive group", 0);
    // The product is formed in size_t, as are the terms added to it: 100 vertices of 32 bytes and
    // 300 indices take 3200 + 600 bytes before groups and bounds are added.
    const size_t vertBytes = static_cast<size_t>(vertCount) * vertSize;
    const size_t needed =
        vertBytes + groupCount * sizeof(tMeshPrimGroup) + indCount * 2u + m_wBoneCount * sizeof(tAABB);
    if (file->GetRemaining() < needed) return RefuseRecord("counts past the end of the record", vertCount);

    tMeshDataRead data;
    data.vertices = MeshAllocZeroed<uint8_t>(vertBytes);
    if (file->ReadMem(data.vertices, static_cast<unsigned>(vertBytes)) != vertBytes)
        return RefuseRecord("vertices cut short", vertCount);
    data.groups = MeshAllocZeroed<tMeshPrimGroup>(groupCount);
    const unsigned groupBytes = groupCount * static_cast<unsigned>(sizeof(tMeshPrimGroup));
    if (file->ReadMem(data.groups, groupBytes) != groupBytes) return RefuseRecord("groups cut short", groupCount);
    // Kept in an unsigned rather than 16 bits, so that a sum above 65535 cannot wrap round to the
    // stored index count.
    unsigned sum = 0;
    for (uint16_t i = 0; i < groupCount; ++i)
    {
        if (!IsGroupValid(data.groups[i])) return RefuseRecord("group of a bad type or size", i);
        sum += data.groups[i].indCount;
    }
    if (sum != indCount) return RefuseRecord("index count differs from the groups' sum", indCount);
    data.indices = MeshAllocZeroed<uint16_t>(indCount);
    if (file->Read(data.indices, indCount) != indCount) return RefuseRecord("indices cut short", indCount);
    // This runs before the exchange, so the mesh never holds an index outside its new vertices.
    for (uint16_t i = 0; i < indCount; ++i)
        if (data.indices[i] >= vertCount) return RefuseRecord("index past the vertex count", data.indices[i]);
    data.bounds = MeshAllocZeroed<tAABB>(m_wBoneCount);
    if (file->Read(data.bounds, m_wBoneCount) != m_wBoneCount) return RefuseRecord("bone bounds cut short", 0);

    // All checks have passed and no return with failure follows, so arrays and counts change
    // together. The old arrays move into data and are freed when it goes out of scope.
    Swap(m_pVertBuffer, data.vertices);
    Swap(m_pPrimGroups, data.groups);
    Swap(m_pIndBuffer, data.indices);
    Swap(m_pBoneBounds, data.bounds);
    m_wVertCount = vertCount;
    m_wPrimGroupCount = groupCount;
    m_wUsedIndCount = indCount;
    return 1;
}

void cMesh::SaveBoneList(cModelFileSave* file) const
{
    file->Write(m_wBoneCount);
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        const char* name = GetBoneName(i);
        // A bone without a stored name takes the one from the skeleton. The table entry is
        // compared with the skeleton's bone count before it is used to look up the bone.
        if (!name && m_pBoneSkel && m_pBoneLUT && m_pBoneLUT[i] < m_pBoneSkel->GetBoneCount())
            name = m_pBoneSkel->GetBone(m_pBoneLUT[i])->GetName();
        file->WriteString(name);
    }
}

// Writes the counts as vertices, groups, indices and then the arrays in the order LoadMeshData
// reads them; the bone list has to be saved before this.
void cMesh::SaveMeshData(cModelFileSave* file) const
{
    const unsigned indCount = GetIndCount();
    file->Write(m_wVertCount);
    file->Write(m_wPrimGroupCount);
    file->Write(static_cast<uint16_t>(indCount));
    file->WriteMem(m_pVertBuffer, static_cast<unsigned>(m_wVertCount) * GetVertSize());
    file->WriteMem(m_pPrimGroups, m_wPrimGroupCount * static_cast<unsigned>(sizeof(tMeshPrimGroup)));
    for (unsigned i = 0; i < indCount; ++i)
        file->Write(m_pIndBuffer[i]);
    const tAABB zero(nullVect, nullVect);
    // A mesh without bounds writes zero boxes, so the record still has the one box per bone that
    // the size check on reading counts.
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
        file->Write(m_pBoneBounds ? m_pBoneBounds[i] : zero);
}
