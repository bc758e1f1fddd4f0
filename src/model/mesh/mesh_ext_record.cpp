// The extended mesh record: the content bits, the optional flags, the bone names and bounds, then
// either the vertex arrays, groups, indices, triangle shader slots and colours, or the compiled
// form written by the installed compiler. Reading checks every count and index against the record
// before anything is allocated or taken.
#include "mesh_ext_record.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include "mesh_memory.h"

#include <cstring>

namespace
{
// A record with a bit outside this set is refused, since an unknown bit could change the layout of
// what follows.
constexpr uint32_t KNOWN_CONTENT_BITS = MESH_EXT_HAS_COLOURS | MESH_EXT_COMPILED | MESH_EXT_HAS_FLAGS;
constexpr unsigned BOUND_BYTES = 6 * 4;
// Position, normal and texture coordinate of one vertex.
constexpr unsigned VERTEX_BYTES = 12 + 12 + 8;

// A list must hold whole triangles, and 0 indices pass; a strip needs at least the 3 indices of
// its first triangle.
bool IsExtGroupValid(const tMeshPrimGroup& group)
{
    if (group.type == RENDER_PRIMITIVE_TRILIST) return group.indCount % 3 == 0;
    if (group.type == RENDER_PRIMITIVE_TRISTRIP) return group.indCount >= 3;
    return false;
}

// A count of 0 succeeds without touching the stream. The vector is sized before the read, so
// callers compare larger counts with the remaining bytes first.
template <class T> bool ReadExtValues(cModelFileLoad* file, std::vector<T>& values, size_t count)
{
    values.resize(count);
    return count == 0 || file->Read(values.data(), static_cast<int>(count)) == static_cast<int>(count);
}

// Copies a checked vector into model memory, which the mesh then owns and releases with MeshFree.
// An empty vector still gets a block, because MeshAllocZeroed asks for at least one byte.
template <class T> T* ExtModelCopy(const std::vector<T>& values)
{
    T* copy = MeshAllocZeroed<T>(values.size());
    if (!values.empty()) std::memcpy(copy, values.data(), values.size() * sizeof(T));
    return copy;
}
} // namespace

// The constant 0 lets a reader log and fail in one return statement.
int RefuseExtMeshRecord(const char* what, unsigned value)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Extended mesh record refused: %s (%u)\n", what, value);
    return 0;
}

// Reads the part shared by compiled and uncompiled records, up to the bone bounds. It fills only
// the record, so a failure leaves the mesh untouched.
int cMeshRigidExt::LoadCommonData(cModelFileLoad* file, tRecord& record) const
{
    if (file->Read(&record.content, 1) != 1)
        return RefuseExtMeshRecord("cut short before the content bits", 0);
    if (record.content & ~KNOWN_CONTENT_BITS)
        return RefuseExtMeshRecord("unknown content bits", record.content);
    // The flags word is present only when its bit is set; otherwise record.flags keeps its default
    // of 0.
    if ((record.content & MESH_EXT_HAS_FLAGS) && file->Read(&record.flags, 1) != 1)
        return RefuseExtMeshRecord("cut short in the flags", 0);
    uint16_t boneCount = 0;
    if (file->Read(&boneCount, 1) != 1) return RefuseExtMeshRecord("cut short before the bone count", 0);
    if (boneCount == 0 || boneCount > MESH_MAX_BONES)
        return RefuseExtMeshRecord("bone count outside 1 to 64", boneCount);
    // This is a lower limit, one byte of name and 24 bytes of bounds per bone: 2 bones need at
    // least 50 bytes. Names cut short later are caught as they are read.
    if (file->GetRemaining() < boneCount * (1 + BOUND_BYTES))
        return RefuseExtMeshRecord("bones past the end", boneCount);
    char name[MODEL_STRING_MAX + 2];
    for (uint16_t i = 0; i < boneCount; ++i)
    {
        if (!file->ReadStaticString(name) || !name[0])
            return RefuseExtMeshRecord("bone name empty or cut short", i);
        record.names.emplace_back(name);
    }
    if (!ReadExtValues(file, record.bounds, boneCount))
        return RefuseExtMeshRecord("bone bounds cut short", boneCount);
    return 1;
}

// Reads the uncompiled arrays after LoadCommonData. The stages run from cheap to costly: counts,
// total size, groups, then the indices one by one.
int cMeshRigidExt::LoadMeshData(cModelFileLoad* file, tRecord& record) const
{
    uint16_t counts[3];
    if (file->Read(counts, 3) != 3) return RefuseExtMeshRecord("cut short before the counts", 0);
    // The order here is vertices, indices, groups; the plain mesh record in cMesh::LoadMeshData
    // has groups before indices.
    const uint16_t vertCount = counts[0], indCount = counts[1], groupCount = counts[2];
    if (groupCount == 0) return RefuseExtMeshRecord("no primitive group", 0);
    const unsigned triCount = indCount / 3u;
    const bool hasColours = record.content & MESH_EXT_HAS_COLOURS;
    // For 4 vertices without colours, 1 group and 6 indices this is 4 * 32 + 4 + 12 + 2 = 146
    // bytes; colours add 16. The skin data is not included, as LoadSkinData checks its own size.
    const size_t needed = size_t(vertCount) * (VERTEX_BYTES + (hasColours ? 4 : 0)) + groupCount * 4u +
                          indCount * 2u + triCount;
    if (file->GetRemaining() < needed)
        return RefuseExtMeshRecord("counts past the end of the record", vertCount);
    if (!ReadExtValues(file, record.positions, vertCount) ||
        !ReadExtValues(file, record.normals, vertCount) || !ReadExtValues(file, record.texCoords, vertCount))
        return RefuseExtMeshRecord("vertices cut short", vertCount);
    record.groups.resize(groupCount);
    const unsigned groupBytes = groupCount * 4u;
    if (file->ReadMem(record.groups.data(), groupBytes) != groupBytes)
        return RefuseExtMeshRecord("groups cut short", groupCount);
    // The sum is wider than the 16-bit index count, so groups of 40000 and 30000 give 70000 and
    // cannot wrap round to a matching count.
    unsigned sum = 0;
    for (uint16_t i = 0; i < groupCount; ++i)
    {
        if (!IsExtGroupValid(record.groups[i])) return RefuseExtMeshRecord("group of a bad type or size", i);
        sum += record.groups[i].indCount;
    }
    if (sum != indCount) return RefuseExtMeshRecord("index count differs from the groups' sum", indCount);
    if (!ReadExtValues(file, record.indices, indCount))
        return RefuseExtMeshRecord("indices cut short", indCount);
    // Posing and triangle walks use these indices directly on the vertex arrays, so each must be
    // below vertCount.
    for (uint16_t index : record.indices)
        if (index >= vertCount) return RefuseExtMeshRecord("index past the vertex count", index);
    if (!ReadExtValues(file, record.triShaders, triCount))
        return RefuseExtMeshRecord("triangle shaders cut short", triCount);
    if (hasColours && !ReadExtValues(file, record.colours, vertCount))
        return RefuseExtMeshRecord("colours cut short", vertCount);
    // LoadSkinData sizes its arrays from this count, so it has to run after this point.
    record.vertCount = vertCount;
    record.hasMeshData = true;
    return 1;
}

int cMeshRigidExt::LoadSkinData(cModelFileLoad*, tRecord&) const
{
    // A rigid record carries nothing after the mesh data; the blended class reads its weights
    // here.
    return 1;
}

int cMeshRigidExt::Load(cModelFileLoad* file)
{
    tRecord record;
    // A damaged head is refused with a log line before the fatal report is reached. The record
    // read here is dropped either way; ReadRecord is the path that takes one into the mesh.
    if (!LoadCommonData(file, record)) return 0;
    QB_FATAL(MESHMAN_CHANNEL, "PS2 models cannot be loaded on PC!\n");
    return 0;
}

int cMeshRigidExt::ReadRecord(cModelFileLoad* file)
{
    if (IsClone()) return RefuseExtMeshRecord("a clone cannot take a record", 0);
    tRecord record;
    if (!LoadCommonData(file, record)) return 0;
    // The compiled form is laid out by the installed compiler, so LoadMeshData cannot read it.
    if (record.content & MESH_EXT_COMPILED) return RefuseExtMeshRecord("compiled form", record.content);
    // The skin data must come second: it follows the mesh data in the stream and is checked
    // against that vertex count and the bone names.
    if (!LoadMeshData(file, record) || !LoadSkinData(file, record)) return 0;
    // Nothing in the mesh has changed before this call, and nothing read from the stream can fail
    // after it.
    TakeRecord(record);
    return 1;
}

// Replaces the mesh's arrays with copies from a fully checked record; it does no checking of its
// own.
void cMeshRigidExt::TakeRecord(tRecord& record)
{
    // These pointers borrow the record's strings and serve only for the SetBoneNames call.
    std::vector<const char*> names;
    for (const std::string& name : record.names)
        names.push_back(name.c_str());
    SetBoneNames(names.data(), static_cast<uint16_t>(names.size()));
    // The copy needs m_pBoneBounds to have room for one box per bone, so the bone names are set
    // first.
    std::memcpy(m_pBoneBounds, record.bounds.data(), record.bounds.size() * sizeof(tAABB));
    m_wFlags = record.flags;
    FreeVertexArrays();
    MeshFree(m_pTriShaders);
    MeshFree(m_pPrimGroups);
    MeshFree(m_pIndBuffer);
    m_wVertCount = record.vertCount;
    m_pPositions = ExtModelCopy(record.positions);
    m_pNormals = ExtModelCopy(record.normals);
    m_pTexCoords = ExtModelCopy(record.texCoords);
    // Without the colour bit nothing is assigned, so the mesh depends on FreeVertexArrays for
    // having no old colours left.
    if (record.content & MESH_EXT_HAS_COLOURS) m_pColours = ExtModelCopy(record.colours);
    m_wPrimGroupCount = static_cast<uint16_t>(record.groups.size());
    m_pPrimGroups = ExtModelCopy(record.groups);
    m_pIndBuffer = ExtModelCopy(record.indices);
    m_wUsedIndCount = static_cast<uint16_t>(record.indices.size());
    m_pTriShaders = ExtModelCopy(record.triShaders);
}

// Decides the layout that SaveRecord follows. Zero flags are left out, which loses nothing because
// the reader defaults them to 0.
uint32_t cMeshRigidExt::ContentBits(cModelFileSave* file) const
{
    uint32_t content = 0;
    if (m_pColours) content |= MESH_EXT_HAS_COLOURS;
    if (m_wFlags) content |= MESH_EXT_HAS_FLAGS;
    if (!m_pfnCompiler) return content;
    // The compiler writes into the file behind the stream: a stream without one cannot take it.
    if (file->GetHandle()) return content | MESH_EXT_COMPILED;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Extended mesh saved uncompiled: the stream has no file\n");
    return content;
}

// Returns true when the compiler has written the rest of the record and false when the plain
// arrays were written, in which case the caller appends its skin data.
bool cMeshRigidExt::SaveRecord(cModelFileSave* file, int format, const float* weights,
                               const uint32_t* boneIndices) const
{
    const uint32_t content = ContentBits(file);
    GetReplicator()->WriteType(file);
    file->Write(content);
    if (content & MESH_EXT_HAS_FLAGS) file->Write(m_wFlags);
    SaveBoneList(file);
    const tAABB zero(nullVect, nullVect);
    // Missing bounds are written as zero boxes, because the reader expects one per bone.
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
        file->Write(m_pBoneBounds ? m_pBoneBounds[i] : zero);
    if (content & MESH_EXT_COMPILED)
    {
        // The handle cannot be null here, as ContentBits sets the compiled bit only for a stream
        // that has one.
        Compile(static_cast<FILE*>(file->GetHandle()), format, weights, boneIndices);
        return true;
    }
    const unsigned indCount = GetIndCount();
    // From here the order must match LoadMeshData step by step: counts, positions, normals,
    // texture coordinates, groups, indices, triangle shaders, colours.
    file->Write(m_wVertCount);
    file->Write(static_cast<uint16_t>(indCount));
    file->Write(m_wPrimGroupCount);
    for (const tVect3* array : {m_pPositions, m_pNormals})
        for (uint16_t i = 0; i < m_wVertCount; ++i)
            file->Write(array[i]);
    for (uint16_t i = 0; i < m_wVertCount; ++i)
        file->Write(m_pTexCoords[i]);
    file->WriteMem(m_pPrimGroups, m_wPrimGroupCount * 4u);
    for (unsigned i = 0; i < indCount; ++i)
        file->Write(m_pIndBuffer[i]);
    file->WriteMem(m_pTriShaders, indCount / 3u);
    // Testing m_pColours agrees with the colour bit, which ContentBits derives from the same
    // pointer.
    for (uint16_t i = 0; m_pColours && i < m_wVertCount; ++i)
        file->Write(m_pColours[i]);
    return false;
}

void cMeshRigidExt::Save(cModelFileSave* file) const
{
    // With no weights to add, the result is not needed: the record is complete in either form.
    SaveRecord(file, MESH_EXT_FORMAT_RIGID, nullptr, nullptr);
}
