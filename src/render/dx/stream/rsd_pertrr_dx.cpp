// cRSDPertRRDX: water and mirror geometry from data items and model files, its device buffers and
// its fixed-function draw.
#include "render/dx/stream/rsd_pertrr_dx.h"

#include "render/dx/dx_state_cache.h"
#include "render/dx/pipelines/pipeline_device.h"
#include "render/dx/render_dx.h"

#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"

#include <algorithm>
#include <cstring>

using namespace platform;

// Turns mesh nodes or a model-file payload into vertex, index and mesh-record arrays, mirrors them
// in device buffers and draws them mesh by mesh. Instance goes through Build and AddMesh, Load
// through ReadArrays and ReadMeshes, and both finish in CreateDeviceData, which fills the animated
// copy, joins the clip workspace and creates the buffers. The arrays outlive the buffers, so
// Restore can refill new ones from them. The vertex buffer holds the vertices at rest, the
// animated copy or a shader's deformation; m_nStamp and m_deformation record which, and have to be
// kept in step with what is written there.
QB_DEFINE_RSD_CLASS(cRSDPertRRDX);

namespace
{
// Has to match the layout of tPertRRVertex: 12 bytes of position, 12 of normal and 8 for one
// coordinate pair make the 32-byte stride.
constexpr DWORD kPertRRVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// The largest value a 16-bit field of tPertRRMesh can hold.
constexpr int kPertRRMaxRecordField = 0xFFFF;
// Each bone's box starts inside out, plus this value in its first corner and minus it in the
// second, so that the first vertex added can replace both.
constexpr float kPertRRBoundStart = 9999999.0f;

bool IsPertRRMesh(const cDataItem* item)
{
    // The type test comes before the name test and is what makes the cast to cDataItemNode in
    // Build valid.
    return item && item->GetType() == cDataItem::NODE && std::strcmp(item->GetName(), "mesh") == 0;
}

bool PertRRBoneVisible(const unsigned* mask, int bone)
{
    // One bit per bone in 32-bit words: bone 37 is bit 5 of word 1. The mask must have a word for
    // the highest bone asked about.
    return (mask[bone / 32] >> (bone % 32)) & 1u;
}

uint16_t PertRRRead16(const uint8_t* bytes)
{
    // Low byte first whatever the processor's own order: the bytes 0x34, 0x12 give 0x1234.
    return uint16_t(bytes[0] | bytes[1] << 8);
}

void PertRRPut16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = uint8_t(value & 0xFF);
    bytes[1] = uint8_t(value >> 8);
}

// The index ranges of a mesh lie inside the array and name only the mesh's own vertices.
bool PertRRIndicesInside(const std::vector<uint16_t>& indices, int first, int count, const tPertRRMesh& mesh)
{
    // The 16-bit fields are widened to int before they are added, so a sum such as 60000 + 10000
    // is compared as 70000 and does not wrap.
    if (first + count > int(indices.size())) return false;
    return std::all_of(indices.begin() + first, indices.begin() + first + count,
                       [&mesh](uint16_t index)
                       { return index >= mesh.firstVertex && index < mesh.firstVertex + mesh.vertexCount; });
}
} // namespace

// Running totals while the meshes are laid out.
struct cRSDPertRRDX::tBuildTotals
{
    // Each total is also the offset at which the next mesh starts in its array; listIndices stays
    // 0 when the geometry is not striped.
    int vertices = 0;
    int indices = 0;
    int listIndices = 0;
};

cRSDPertRRDX::~cRSDPertRRDX()
{
    ReleaseBuffers(m_pVertexBuffer, m_pIndexBuffer);
    // Balances the single AddUser call made by JoinClipWorkspace; an object that did not get that
    // far must not lower the count.
    if (m_bClipUser) cPertRRClipWorkspace::RemoveUser();
}

// Empties the arrays and drops the buffers but leaves m_bClipUser alone, so the object remains one
// user of the workspace until it is destroyed.
void cRSDPertRRDX::Clear()
{
    ReleaseBuffers(m_pVertexBuffer, m_pIndexBuffer);
    m_rest.clear();
    m_animated.clear();
    m_indices.clear();
    m_listIndices.clear();
    m_meshes.clear();
    m_bStriped = false;
}

const uint16_t* cRSDPertRRDX::GetClipIndices(const tPertRRMesh& mesh) const
{
    // ClipNear reads three indices per triangle, which a strip does not provide, hence the
    // separate list. Both arrays hold absolute vertex numbers, as ClipNear expects.
    return m_bStriped ? m_listIndices.data() + mesh.firstListIndex : m_indices.data() + mesh.firstIndex;
}

int cRSDPertRRDX::GetClipIndexCount(const tPertRRMesh& mesh) const
{
    return m_bStriped ? mesh.listIndexCount : mesh.indexCount;
}

D3DPRIMITIVETYPE cRSDPertRRDX::GetPrimitiveType() const
{
    return m_bStriped ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST;
}

// --- from data items ---

int cRSDPertRRDX::Instance(cDataItemNode* root, cBoneSkeleton*)
{
    // A failed Build may leave some meshes already appended, which is why Clear follows. A failure
    // in CreateDeviceData keeps the arrays.
    if (Build(root)) return CreateDeviceData();
    Clear();
    return 0;
}

// Works in passes: collect the meshes and their bone names, check the parts and settle on strip or
// list, then lay out the vertices. The bone list and m_bStriped must be final before the first
// AddMesh, since both shape every record.
int cRSDPertRRDX::Build(cDataItemNode* root)
{
    std::vector<const cDataItemNode*> meshes;
    cList<const char*> bones(16, 16);
    for (int i = 0; root && i < root->GetItemCount(); ++i)
    {
        if (!IsPertRRMesh(root->Get(i))) continue;
        const auto* mesh = static_cast<const cDataItemNode*>(root->Get(i));
        const cDataItem* bone = mesh->Get("bone");
        const char* name = bone && bone->GetItemCount() == 1 ? DataItemText(bone, 0, 0) : nullptr;
        if (!name)
        {
            cDebugSystem::SendToLog(0, "Mesh is linked to more than one bone.\n");
            return 0;
        }
        Add2BoneList(name, bones);
        meshes.push_back(mesh);
    }
    if (meshes.empty())
    {
        cDebugSystem::SendToLog(0, "Mesh information was not available in the input data\n");
        return 0;
    }
    // One primitive type serves the whole geometry, so a single mesh without strip indices turns
    // all of them into lists.
    m_bStriped = true;
    for (const cDataItemNode* mesh : meshes)
    {
        const bool complete = mesh->Get("vertex_pos") && mesh->Get("vertex_nor") && mesh->Get("vertex_uv") &&
                              mesh->Get("triangle_indexed");
        if (!complete)
        {
            cDebugSystem::SendToLog(0,
                                    "Input format error! Format should be indexed with pos, nor, mapping\n");
            return 0;
        }
        m_bStriped = m_bStriped && mesh->Get("triangle_strip_indexed");
    }
    // With 256 bones the highest number is 255, which still fits the byte in the record.
    if (bones.Count() > MAX_BONES) return Fail("%d bones, more than a mesh record can name", bones.Count());
    SetGeometryFlags(RSD_GEOMETRY_INDEXED | RSD_GEOMETRY_POSITION | RSD_GEOMETRY_NORMAL |
                     RSD_GEOMETRY_TEXCOORD);
    std::vector<tAABB> bounds(size_t(bones.Count()),
                              tAABB{{kPertRRBoundStart, kPertRRBoundStart, kPertRRBoundStart},
                                    {-kPertRRBoundStart, -kPertRRBoundStart, -kPertRRBoundStart}});
    // The totals start at zero and become offsets into arrays that AddMesh appends to, so those
    // arrays have to be empty at this point.
    tBuildTotals totals;
    for (const cDataItemNode* mesh : meshes)
    {
        const char* bone = DataItemText(mesh->Get("bone"), 0, 0);
        if (!AddMesh(*mesh, GetBoneIndex(bone, bones), totals, bounds)) return 0;
    }
    SetBones(bones.Count(), bones.GetItems(), bounds.data());
    // With a renderer present, the summary is written only while GetFrameBegin returns zero.
    if (!render || !render->GetFrameBegin()) LogSummary();
    return 1;
}

// Checks sizes first, then appends indices and vertices, and finally advances the totals and
// stores the record. A failure part way leaves appended data behind, which Instance clears.
int cRSDPertRRDX::AddMesh(const cDataItemNode& node, int bone, tBuildTotals& totals,
                          std::vector<tAABB>& bounds)
{
    const cDataItem* positions = node.Get("vertex_pos");
    const cDataItem* normals = node.Get("vertex_nor");
    const cDataItem* uvs = node.Get("vertex_uv");
    const cDataItem* triangles = node.Get("triangle_indexed");
    const cDataItem* strip = m_bStriped ? node.Get("triangle_strip_indexed") : nullptr;
    const int count = positions->GetItemCount();
    const int triangleCount = triangles->GetItemCount();
    const int stripCount = strip ? strip->GetItemCount() : 0;
    const int indexCount = strip ? stripCount : 3 * triangleCount;
    // Surplus normals or coordinates are accepted and ignored; the number of positions decides the
    // vertex count.
    if (normals->GetItemCount() < count || uvs->GetItemCount() < count)
        return Fail("mesh %d has fewer normals or coordinates than positions", int(m_meshes.size()));
    // The index totals are tested before this mesh is added, because it is the start offset that
    // must fit 16 bits, not the end. A mesh starting at 60000 with 30000 indices passes, and the
    // next one, starting at 90000, is refused. A strip needs three indices, or its primitive count
    // would drop below one.
    if (totals.vertices + count > MAX_VERTICES || count > kPertRRMaxRecordField ||
        indexCount > kPertRRMaxRecordField || 3 * triangleCount > kPertRRMaxRecordField ||
        totals.indices > kPertRRMaxRecordField || totals.listIndices > kPertRRMaxRecordField ||
        (strip && stripCount < 3))
        return Fail("mesh %d does not fit the 16-bit mesh records", int(m_meshes.size()));

    tPertRRMesh mesh{};
    mesh.bone = uint8_t(bone);
    mesh.firstIndex = uint16_t(totals.indices);
    mesh.firstVertex = uint16_t(totals.vertices);
    mesh.vertexCount = uint16_t(count);
    mesh.indexCount = uint16_t(indexCount);
    // Each strip index after the second makes one triangle, so 10 strip indices give 8 primitives,
    // while a list gives one per data row.
    mesh.primitiveCount = uint16_t(strip ? stripCount - 2 : triangleCount);
    if (strip)
    {
        mesh.firstListIndex = uint16_t(totals.listIndices);
        mesh.listIndexCount = uint16_t(3 * triangleCount);
        mesh.listPrimitiveCount = uint16_t(triangleCount);
    }
    // Turns a mesh-local vertex number into an absolute one, or -1 when it is out of range. For a
    // mesh of 4 vertices starting at 100, 3 becomes 103 and 4 is rejected.
    const auto corner = [&](const cDataItem* item, int field, int row) -> int
    {
        const int index = DataItemInt(item, field, row);
        return index >= 0 && index < count ? totals.vertices + index : -1;
    };
    // In striped geometry the triangles go to the separate clip list and m_indices receives the
    // strip; otherwise the triangles are themselves the draw indices.
    std::vector<uint16_t>& list = strip ? m_listIndices : m_indices;
    for (int t = 0; t < triangleCount; ++t)
        for (int c = 0; c < 3; ++c)
        {
            const int index = corner(triangles, c, t);
            if (index < 0) return Fail("triangle %d of mesh %d leaves its vertices", t, int(m_meshes.size()));
            list.push_back(uint16_t(index));
        }
    // stripCount is 0 without a strip, so nothing is added to the triangle list already in
    // m_indices.
    for (int i = 0; i < stripCount; ++i)
    {
        const int index = corner(strip, 0, i);
        if (index < 0) return Fail("strip index %d of mesh %d leaves its vertices", i, int(m_meshes.size()));
        m_indices.push_back(uint16_t(index));
    }
    for (int v = 0; v < count; ++v)
    {
        const tPertRRVertex vertex{
            {DataItemFloat(positions, 0, v), DataItemFloat(positions, 1, v), DataItemFloat(positions, 2, v)},
            {DataItemFloat(normals, 0, v), DataItemFloat(normals, 1, v), DataItemFloat(normals, 2, v)},
            DataItemFloat(uvs, 0, v),
            DataItemFloat(uvs, 1, v)};
        m_rest.push_back(vertex);
        // The box is built from positions as stored, with no bone matrix applied.
        bounds[size_t(bone)].Add(vertex.position);
    }
    // Advanced only now, because the corner lambda adds totals.vertices to every index of this
    // mesh.
    totals.vertices += count;
    totals.indices += indexCount;
    totals.listIndices += mesh.listIndexCount;
    m_meshes.push_back(mesh);
    return 1;
}

void cRSDPertRRDX::LogSummary()
{
    cDebugSystem::SendToLog(0, "Stream class: '%s'\n", GetName());
    cDebugSystem::SendToLog(0, "   Num meshes: %d\n", int(m_meshes.size()));
    for (size_t m = 0; m < m_meshes.size(); ++m)
    {
        const tPertRRMesh& mesh = m_meshes[m];
        cDebugSystem::SendToLog(0, "   Mesh %d\n", int(m));
        cDebugSystem::SendToLog(0, "      NumPrimitives: %d\n", mesh.primitiveCount);
        cDebugSystem::SendToLog(0, "      NumVertexes: %d\n", mesh.vertexCount);
        cDebugSystem::SendToLog(0, "      NumIndexes: %d\n", mesh.indexCount);
        // The two NS lines report the separate triangle list and read 0 when the geometry is not
        // striped.
        cDebugSystem::SendToLog(0, "      NumPrimitivesNS: %d\n", mesh.listPrimitiveCount);
        cDebugSystem::SendToLog(0, "      NumIndexesNS: %d\n", mesh.listIndexCount);
        cDebugSystem::SendToLog(0, "      Striped: '%s'\n", m_bStriped ? "TRUE" : "FALSE");
    }
    cDebugSystem::SendToLog(0, "   Num Bones: %d\n", GetNumBones());
    for (int b = 0; b < GetNumBones(); ++b)
        cDebugSystem::SendToLog(0, "      Bone '%s'\n", GetBoneName(b));
}

// --- the payload ---

int cRSDPertRRDX::Load(cModelFileLoad* file)
{
    // Clearing first means that a failed load leaves no geometry from an earlier one.
    Clear();
    if (!cRSDGeometry::Load(file)) return 0;
    // The arrays must be in place before the records, since CheckMesh tests each record against
    // them.
    if (!ReadArrays(file) || !ReadMeshes(file))
    {
        Clear();
        return 0;
    }
    return CreateDeviceData();
}

namespace
{
// A u32 count of items of that many bytes that the payload still holds.
bool ReadPertRRCount(cModelFileLoad* file, unsigned itemBytes, uint32_t& count)
{
    // The product is taken in 64 bits: 0x80000000 items of 32 bytes would wrap to 0 in 32 bits and
    // pass. Callers resize after this test, so a damaged count cannot ask for more than the
    // payload holds.
    return file->Read(&count, 1) == 1 && uint64_t(count) * itemBytes <= file->GetRemaining();
}

bool ReadPertRRIndices(cModelFileLoad* file, std::vector<uint16_t>& indices)
{
    uint32_t count = 0;
    if (!ReadPertRRCount(file, 2, count)) return false;
    indices.resize(count);
    return file->Read(indices.data(), int(count)) == int(count);
}
} // namespace

// Reads in the order Save writes: strip flag, vertices, draw indices and, for striped geometry,
// the list indices. It returns at the first error and leaves the clean-up to Load.
int cRSDPertRRDX::ReadArrays(cModelFileLoad* file)
{
    uint32_t striped = 0, vertices = 0;
    if (file->Read(&striped, 1) != 1 || striped > 1) return Fail("payload ends or has a bad strip flag");
    m_bStriped = striped == 1;
    if (!ReadPertRRCount(file, sizeof(tPertRRVertex), vertices) || vertices > MAX_VERTICES)
        return Fail("%u vertices do not fit in the payload", vertices);
    m_rest.resize(vertices);
    // A vertex is eight floats, so the array is filled directly and the count is in floats: 100
    // vertices are 800 words.
    const int words = int(vertices * sizeof(tPertRRVertex) / 4);
    if (file->Read(reinterpret_cast<float*>(m_rest.data()), words) != words)
        return Fail("payload ends in its vertices");
    if (!ReadPertRRIndices(file, m_indices)) return Fail("the indices do not fit in the payload");
    if (m_bStriped && !ReadPertRRIndices(file, m_listIndices))
        return Fail("the list indices do not fit in the payload");
    // Only the triangle list has to divide by three; a strip may have any length here and is
    // judged per mesh in CheckMesh.
    if ((m_bStriped ? m_listIndices.size() : m_indices.size()) % 3)
        return Fail("a triangle list of %zu indices", m_bStriped ? m_listIndices.size() : m_indices.size());
    return 1;
}

int cRSDPertRRDX::ReadMeshes(cModelFileLoad* file)
{
    uint32_t count = 0;
    if (!ReadPertRRCount(file, MESH_RECORD_BYTES, count)) return Fail("%u mesh records do not fit", count);
    m_meshes.resize(count);
    for (uint32_t m = 0; m < count; ++m)
    {
        uint8_t record[MESH_RECORD_BYTES];
        if (file->ReadMem(record, MESH_RECORD_BYTES) != MESH_RECORD_BYTES)
            return Fail("payload ends in mesh %u", m);
        tPertRRMesh& mesh = m_meshes[m];
        mesh.bone = record[0];
        mesh.zero = record[1];
        // The eight 16-bit fields are filled in declaration order from byte 2 of the record, so
        // vertexCount, at f = 3, comes from bytes 8 and 9. Reordering the members of tPertRRMesh
        // would change the file format.
        uint16_t* fields = &mesh.firstIndex;
        for (int f = 0; f < 8; ++f)
            fields[f] = PertRRRead16(record + 2 + 2 * f);
        if (!CheckMesh(int(m), mesh)) return 0;
    }
    return 1;
}

// Ties a record from a file to the loaded bones and arrays, so that drawing and clipping can use
// its offsets without further checks.
int cRSDPertRRDX::CheckMesh(int index, const tPertRRMesh& mesh)
{
    if (mesh.bone >= GetNumBones())
        return Fail("mesh %d names bone %d of %d", index, mesh.bone, GetNumBones());
    if (mesh.firstVertex + mesh.vertexCount > int(m_rest.size()))
        return Fail("mesh %d leaves the %zu vertices", index, m_rest.size());
    // A strip of 3 indices must state 1 primitive and a list of 12 must state 4; the draw call
    // takes the primitive count from the record, so the two have to agree.
    const bool drawCounts = m_bStriped ? mesh.indexCount >= 3 && mesh.primitiveCount == mesh.indexCount - 2
                                       : mesh.indexCount == 3 * mesh.primitiveCount;
    const bool listCounts = !m_bStriped || mesh.listIndexCount == 3 * mesh.listPrimitiveCount;
    if (!drawCounts || !listCounts) return Fail("mesh %d has inconsistent index and primitive counts", index);
    // The list fields are examined only for striped geometry, as the accessors ignore them
    // otherwise.
    if (!PertRRIndicesInside(m_indices, mesh.firstIndex, mesh.indexCount, mesh) ||
        (m_bStriped && !PertRRIndicesInside(m_listIndices, mesh.firstListIndex, mesh.listIndexCount, mesh)))
        return Fail("mesh %d has indices outside its range", index);
    return 1;
}

unsigned cRSDPertRRDX::Save(cModelFileSave* file) const
{
    const unsigned block = cRSDGeometry::Save(file);
    file->Write(uint32_t(m_bStriped ? 1 : 0));
    file->Write(uint32_t(m_rest.size()));
    // Members are written one by one in the order of tPertRRVertex, because ReadArrays reads them
    // back as one run of floats.
    for (const tPertRRVertex& vertex : m_rest)
    {
        file->Write(vertex.position);
        file->Write(vertex.normal);
        file->Write(vertex.u);
        file->Write(vertex.v);
    }
    const auto writeIndices = [file](const std::vector<uint16_t>& indices)
    {
        file->Write(uint32_t(indices.size()));
        for (uint16_t index : indices)
            file->Write(index);
    };
    writeIndices(m_indices);
    if (m_bStriped) writeIndices(m_listIndices);
    file->Write(uint32_t(m_meshes.size()));
    for (const tPertRRMesh& mesh : m_meshes)
    {
        // The second byte is written as 0 whatever mesh.zero holds.
        uint8_t record[MESH_RECORD_BYTES] = {mesh.bone, 0};
        const uint16_t* fields = &mesh.firstIndex;
        for (int f = 0; f < 8; ++f)
            PertRRPut16(record + 2 + 2 * f, fields[f]);
        file->WriteMem(record, MESH_RECORD_BYTES);
    }
    // The 16 bytes are the strip flag and the vertex, index and mesh counts; a striped payload
    // adds 4 for its list count. With 4 vertices, 4 strip indices, 6 list indices and 1 mesh, the
    // part after the block is 16 + 128 + 20 + 4 + 18 = 186 bytes.
    return block + 16 + unsigned(m_rest.size() * sizeof(tPertRRVertex)) +
           unsigned(2 * (m_indices.size() + m_listIndices.size())) + (m_bStriped ? 4 : 0) +
           unsigned(m_meshes.size() * MESH_RECORD_BYTES);
}

// --- device data ---

int cRSDPertRRDX::CreateDeviceData()
{
    // Gives the animated copy valid contents before any wave is written, and the same length as
    // m_rest, on which WriteVertexBuffer relies.
    m_animated = m_rest;
    unsigned names = 0;
    for (int b = 0; b < GetNumBones(); ++b)
        if (const char* name = GetBoneName(b)) names += unsigned(std::strlen(name)); // a file may name none
    const unsigned v = unsigned(m_rest.size());
    SetMemSize(
        32 * v +
        2 * (14 * GetNumBones() + 16 * v + unsigned(m_listIndices.size()) + unsigned(m_indices.size())) +
        names + 18 * unsigned(m_meshes.size()) + 2 * unsigned(m_indices.size()));
    JoinClipWorkspace();
    // Having no device counts as success, since the arrays alone are then enough. With a device,
    // the result is 0 when either buffer cannot be created.
    return !DeviceDX() || !CreateBuffers() ? 1 : 0;
}

void cRSDPertRRDX::JoinClipWorkspace()
{
    // One object counts as one user however often device data is created, matching the single
    // RemoveUser in the destructor.
    if (m_bClipUser) return;
    int vertices = 0, indices = 0;
    // Takes the largest need of a single mesh, not the sum, because ClipNear restarts the
    // workspace for each call. A mesh of 4 vertices and 2 triangles needs 8 vertices and 12
    // indices.
    for (const tPertRRMesh& mesh : m_meshes)
    {
        const int triangles = GetClipIndexCount(mesh) / 3;
        vertices = std::max(vertices, cPertRRClipWorkspace::VerticesFor(mesh.vertexCount, triangles));
        indices = std::max(indices, cPertRRClipWorkspace::IndicesFor(triangles));
    }
    cPertRRClipWorkspace::AddUser(vertices, indices);
    m_bClipUser = true;
}

const char* cRSDPertRRDX::CreateBuffers()
{
    cRenderDX* device = DeviceDX();
    if (!device) return "VertexBuffer";
    const UINT vertexBytes = UINT(m_rest.size() * sizeof(tPertRRVertex));
    const UINT indexBytes = UINT(m_indices.size() * sizeof(uint16_t));
    // The dynamic usage is what permits the discard locks used later. Direct3D 8 requires
    // default-pool buffers to be released before a device reset, whereas the managed index buffer
    // is kept by the runtime.
    if (Failed(device->CreateVertexBuffer(vertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_DEFAULT, &m_pVertexBuffer)))
    {
        m_pVertexBuffer = nullptr;
        return "VertexBuffer";
    }
    if (Failed(device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &m_pIndexBuffer)))
    {
        m_pIndexBuffer = nullptr;
        // Drawing needs both buffers, so the vertex buffer just made is not kept alone.
        ReleaseBuffers(m_pVertexBuffer, m_pIndexBuffer);
        return "IndexBuffer";
    }
    BYTE* bytes = nullptr;
    if (Succeeded(m_pVertexBuffer->Lock(0, 0, &bytes, D3DLOCK_NOSYSLOCK)) && bytes)
    {
        std::memcpy(bytes, m_rest.data(), vertexBytes);
        m_pVertexBuffer->Unlock();
    }
    bytes = nullptr;
    if (Succeeded(m_pIndexBuffer->Lock(0, 0, &bytes, 0)) && bytes)
    {
        std::memcpy(bytes, m_indices.data(), indexBytes);
        m_pIndexBuffer->Unlock();
    }
    // The new buffer holds the vertices at rest, which are neither the wave of a frame nor a
    // deformation.
    m_nStamp = FRAME_NONE;
    m_deformation = {};
    return nullptr;
}

void cRSDPertRRDX::DestroyPlatformData()
{
    ReleaseBuffers(m_pVertexBuffer, m_pIndexBuffer);
}

void cRSDPertRRDX::Restore(unsigned char*)
{
    // The old buffers go first, because CreateBuffers overwrites both pointers.
    ReleaseBuffers(m_pVertexBuffer, m_pIndexBuffer);
    if (m_rest.empty()) return;
    if (const char* failed = CreateBuffers())
        cDebugSystem::SendToLog(0, "Error on Re Creating the %s in cPertRRDX::Restore\n", failed);
}

void cRSDPertRRDX::UploadAnimated(unsigned frame)
{
    // If the lock fails, the stamp and the deformation record stay as they were, since the buffer
    // was not touched.
    if (!WriteVertexBuffer(m_animated.data())) return;
    m_deformation = {};
    m_nStamp = frame;
}

void cRSDPertRRDX::DropDeformation() const
{
    // A shader of -1 means no deformation is held, and the lock is avoided. The stamp needs no
    // change: DeformIntoBuffer has already set it to FRAME_NONE.
    if (m_deformation.shader < 0 || !WriteVertexBuffer(m_animated.data())) return;
    m_deformation = {};
}

tPertRRVertex* cRSDPertRRDX::LockVertexBuffer() const
{
    BYTE* bytes = nullptr;
    // A discard lock gives up the old contents, so the caller has to write every vertex before
    // unlocking.
    if (!m_pVertexBuffer || Failed(m_pVertexBuffer->Lock(0, 0, &bytes, D3DLOCK_DISCARD))) return nullptr;
    return reinterpret_cast<tPertRRVertex*>(bytes);
}

bool cRSDPertRRDX::WriteVertexBuffer(const tPertRRVertex* vertices) const
{
    tPertRRVertex* out = LockVertexBuffer();
    if (!out) return false;
    // The length comes from m_rest, so the source must hold at least that many vertices.
    std::memcpy(out, vertices, m_rest.size() * sizeof(tPertRRVertex));
    m_pVertexBuffer->Unlock();
    return true;
}

// --- drawing ---

void cRSDPertRRDX::Draw(int shaderIndex, m4x4** matrices, m4x4** offsets, const unsigned* mask) const
{
    cShader* shader = shaderManager ? shaderManager->GetShader(shaderIndex) : nullptr;
    if (!shader) return;
    // A shader with a pipeline is handed to the base class; the fixed path below does not use the
    // offsets.
    if (shader->GetRenderPipeline()) return cRSDGeometry::Draw(shaderIndex, matrices, offsets, mask);
    shader->ApplyParam();
    // Missing buffers, as after a failed Restore, end the draw here, once the shader parameter has
    // been applied.
    if (!cRenderDX::m_d3dd || !m_pVertexBuffer || !m_pIndexBuffer || !matrices || !mask) return;
    DrawFixed(shaderIndex, *shader, matrices, mask);
}

void cRSDPertRRDX::DeformIntoBuffer(int shaderIndex, cShader& shader) const
{
    // These three values identify a result: a second draw in the same frame with the same shader
    // and parameter reuses the buffer, while a parameter going from 0.5 to 0.6 causes a rewrite.
    const tHeldDeformation wanted{shaderIndex, render->GetCurrentFrame(), shader.GetParam()};
    if (m_deformation == wanted) return;
    tPertRRVertex* out = LockVertexBuffer();
    if (!out) return;
    // Always from the vertices at rest: the buffer may hold the wave or another deformation.
    std::memcpy(out, m_rest.data(), m_rest.size() * sizeof(tPertRRVertex));
    // Reads from m_rest, not from the locked memory, which was created write-only. Texture
    // coordinates are passed as input alone, so the copy above is what puts them into the buffer.
    shader.Deform(&m_rest[0].position, &m_rest[0].normal, reinterpret_cast<const tVect2*>(&m_rest[0].u),
                  &out[0].position, &out[0].normal, int(sizeof(tPertRRVertex)), int(m_rest.size()));
    m_pVertexBuffer->Unlock();
    // Recorded after the write, so that a failed lock leaves the description of the old contents
    // in place.
    m_deformation = wanted;
    m_nStamp = FRAME_NONE; // no longer the wave of any frame
}

void cRSDPertRRDX::DrawFixed(int shaderIndex, cShader& shader, m4x4** matrices, const unsigned* mask) const
{
    auto* device = static_cast<cRenderDX*>(render);
    IDirect3DDevice8* d3dd = cRenderDX::m_d3dd;
    // The buffer contents are settled before it is bound: either this shader's deformation, or the
    // animated copy if an earlier fixed draw left one behind.
    if (shader.GetVertexDeformation())
        DeformIntoBuffer(shaderIndex, shader);
    else
        DropDeformation();
    d3dd->SetStreamSource(0, m_pVertexBuffer, sizeof(tPertRRVertex));
    // The base vertex is 0 because the indices are already absolute vertex numbers.
    d3dd->SetIndices(m_pIndexBuffer, 0);
    // Direct3D 8 takes a vertex format code in the place of a vertex shader handle, which selects
    // fixed-function vertex processing.
    SetDXVertexShader(d3dd, int(kPertRRVertexFormat));
    SetDXRenderState(d3dd, DXRS_VERTEXBLEND, 0);
    shader.SetStates();
    for (int pass = 0; pass < shader.GetNumPasses(); ++pass)
    {
        // Pass states are set after the shader's own, so where both set the same state the pass
        // wins.
        shader.GetPass(pass)->SetStates();
        for (const tPertRRMesh& mesh : m_meshes)
        {
            // A hidden bone or one without a matrix skips its meshes in this pass and leaves the
            // others unaffected.
            if (!PertRRBoneVisible(mask, mesh.bone) || !matrices[mesh.bone]) continue;
            d3dd->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(matrices[mesh.bone]));
            // firstVertex and vertexCount tell the device which vertices the indices may name, the
            // range that AddMesh and CheckMesh enforce.
            device->DrawIndexedPrimitive(GetPrimitiveType(), mesh.firstVertex, mesh.vertexCount,
                                         mesh.firstIndex, mesh.primitiveCount);
        }
    }
    // Unbinding drops the device's references to the two buffers, so a later release does not
    // leave them held by the stream or index slot.
    d3dd->SetStreamSource(0, nullptr, 0);
    d3dd->SetIndices(nullptr, 0);
}
