// cMRHW2_Blended: a blended mesh of one triangle list uploaded with the weight each chunk needs
// (vertices shared by chunks with different first bones are duplicated once) and drawn chunk by
// chunk with two bone matrices; chunks without bones are skinned on the processor.
#include "quorblet/mesh_renderer.h"

#include "quorblet/debug_system.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/model_log.h"
#include "quorblet/render.h"

#include "mesh_memory.h"
#include "mesh_skinned_records.h"

#include <algorithm>
#include <cstring>

// Builds GPU buffers for a two-bone blended mesh and draws from them. Create copies the indices
// and vertex records, then walks the chunks: RecordFor gives a chunk with a bone the record
// holding its weight, while AddSoftIndices gathers the chunks without one into a small separate
// mesh. A bone chunk's index buffer is uploaded as soon as its indices are rewritten, the shared
// vertex buffer after the last chunk. Draw sends the chunk buffers first, then skins and draws the
// gathered part. Without a renderer Create still builds the processor-side arrays, but Draw does
// nothing.
QB_REGISTER_MODEL_CLASS(cMRHW2_Blended, "MRHW2_Blended", &MODEL_REPLICATOR(cMeshRenderer), 32, 8);

namespace
{
// Marks a record whose weight no chunk has claimed yet.
constexpr float WEIGHT_NOT_SET = -1.0f;
constexpr uint32_t RECORD_STEP = 256;
// Both the limit on the record count and the value RecordFor returns when it is reached, so usable
// record numbers end at 65534.
constexpr uint32_t RECORD_MAX = 0xFFFF;

// Returns 0 so that Create can log a refusal and leave in one statement.
int RefuseCreate(const char* what, unsigned value)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "cMRHW2_Blended::Create: %s (%u)\n", what, value);
    return 0;
}
} // namespace

cMRHW2_Blended::~cMRHW2_Blended()
{
    Release();
}

void cMRHW2_Blended::Release()
{
    if (render && m_nVertexBuffer != -1) render->DeleteBuffer(m_nVertexBuffer);
    // The chunk array is null when Create refused before allocating it, and a handle of -1 means
    // that chunk has no buffer.
    for (uint16_t c = 0; render && m_pChunkBuffers && c < m_wChunkCount; ++c)
        if (m_pChunkBuffers[c] != -1) render->DeleteBuffer(m_pChunkBuffers[c]);
    m_nVertexBuffer = -1;
    MeshFree(m_pChunkBuffers);
    MeshFree(m_pVertices);
    MeshFree(m_pIndices);
    MeshFree(m_pSoftVerts);
    MeshFree(m_pSoftIndices);
}

// A vertex that no bone chunk uses still reads as WEIGHT_NOT_SET here.
float cMRHW2_Blended::GetRecordWeight(uint16_t record) const
{
    tSkinnedLayout layout{};
    SkinnedLayoutOf(*m_pMesh, layout);
    return SkinnedRecordWeight(m_pVertices + static_cast<size_t>(record) * layout.size, layout);
}

// Adds room for 256 more records by moving them to a new block, so pointers into m_pVertices taken
// before the call are no longer valid.
void cMRHW2_Blended::GrowRecords()
{
    tSkinnedLayout layout{};
    SkinnedLayoutOf(*m_pMesh, layout);
    const uint32_t capacity = m_nRecordCapacity + RECORD_STEP;
    auto* grown = MeshAllocZeroed<uint8_t>(static_cast<size_t>(capacity) * layout.size);
    std::memcpy(grown, m_pVertices, static_cast<size_t>(m_wRecordCount) * layout.size);
    MeshFree(m_pVertices);
    m_pVertices = grown;
    m_nRecordCapacity = capacity;
}

// The first chunk to ask fills the vertex's own record; a later chunk with another weight gets a
// duplicate placed behind the mesh's vertices. In a mesh of 300 vertices without duplicates yet,
// asking for vertex 12 with weights 0.75, 0.25 and 0.25 in turn gives records 12, 300 and 300.
uint16_t cMRHW2_Blended::RecordFor(uint16_t vertex, float weight)
{
    tSkinnedLayout layout{};
    SkinnedLayoutOf(*m_pMesh, layout);
    uint8_t* own = m_pVertices + static_cast<size_t>(vertex) * layout.size;
    const float held = SkinnedRecordWeight(own, layout);
    if (held == WEIGHT_NOT_SET) SetSkinnedRecordWeight(own, layout, weight);
    if (held == WEIGHT_NOT_SET || held == weight) return vertex;
    // Duplicates are matched by content and weight, so no list of the vertices they came from is
    // needed.
    for (uint32_t r = m_pMesh->GetVertCount(); r < m_wRecordCount; ++r)
    {
        const uint8_t* duplicate = m_pVertices + static_cast<size_t>(r) * layout.size;
        if (SkinnedRecordWeight(duplicate, layout) == weight && SameVertex(duplicate, own, layout))
            return static_cast<uint16_t>(r);
    }
    if (m_wRecordCount == RECORD_MAX) return RECORD_MAX;
    if (m_wRecordCount == m_nRecordCapacity) GrowRecords();
    uint8_t* copy = m_pVertices + static_cast<size_t>(m_wRecordCount) * layout.size;
    // Grown storage may have moved the vertex's own record.
    std::memcpy(copy, m_pVertices + static_cast<size_t>(vertex) * layout.size, layout.size);
    SetSkinnedRecordWeight(copy, layout, weight);
    return m_wRecordCount++;
}

// Renumbers the indices to slots in order of first use: starting empty, 7, 9, 7 become 0, 1, 0 and
// m_pSoftVerts holds 7, 9. A vertex takes one slot at most, so an array of the mesh's vertex count
// is large enough.
void cMRHW2_Blended::AddSoftIndices(unsigned first, unsigned count)
{
    for (unsigned i = first; i < first + count; ++i)
    {
        const uint16_t vertex = m_pIndices[i];
        uint16_t slot = 0;
        while (slot < m_wSoftVertCount && m_pSoftVerts[slot] != vertex)
            ++slot;
        if (slot == m_wSoftVertCount) m_pSoftVerts[m_wSoftVertCount++] = vertex;
        m_pSoftIndices[m_wSoftIndCount++] = slot;
    }
}

// Returns 1 on success and 0 on a refusal. Arrays made before a refusal stay in the members until
// Release frees them.
int cMRHW2_Blended::Create(cMesh* mesh)
{
    m_pMesh = mesh;
    tSkinnedLayout layout{};
    if (!mesh->IsKindOf(MODEL_REPLICATOR(cMeshBlended))) return RefuseCreate("not a blended mesh", 0);
    auto& blended = static_cast<cMeshBlended&>(*mesh);
    if (!SkinnedLayoutOf(*mesh, layout))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Invalid vertex type!\n");
        return 0;
    }
    if (mesh->GetPrimGroupCount() != 1 || mesh->GetPrimGroupRenderType(0) != RENDER_PRIMITIVE_TRILIST)
        return RefuseCreate("the mesh is not one triangle list", mesh->GetPrimGroupCount());
    const unsigned indCount = mesh->GetIndCount();
    const uint16_t vertCount = mesh->GetVertCount();
    m_pIndices = MeshAllocZeroed<uint16_t>(indCount);
    std::memcpy(m_pIndices, mesh->GetIndBuffer(), indCount * 2u);
    // Rounds up to a multiple of 256 and leaves at least one spare record: 300 vertices give 512,
    // and 256 also give 512.
    m_nRecordCapacity = (vertCount / RECORD_STEP + 1) * RECORD_STEP;
    m_pVertices = MeshAllocZeroed<uint8_t>(static_cast<size_t>(m_nRecordCapacity) * layout.size);
    for (uint16_t v = 0; v < vertCount; ++v)
        WriteSkinnedRecord(*mesh, v, layout, WEIGHT_NOT_SET,
                           m_pVertices + static_cast<size_t>(v) * layout.size);
    m_wRecordCount = vertCount;
    m_pSoftVerts = MeshAllocZeroed<uint16_t>(vertCount);
    const uint16_t chunkCount = blended.GetChunkCount();
    // The sum sizes m_pSoftIndices exactly, and a total above 65535 is refused before
    // AddSoftIndices writes anything.
    unsigned softIndices = 0;
    for (uint16_t c = 0; c < chunkCount; ++c)
        if (blended.GetChunkBuffer()[c].bone0 == MESH_NO_BONE)
            softIndices += blended.GetChunkBuffer()[c].indCount;
    if (softIndices > RECORD_MAX) return RefuseCreate("too many processor-skinned indices", softIndices);
    m_pSoftIndices = MeshAllocZeroed<uint16_t>(softIndices);

    m_pChunkBuffers = MeshAllocZeroed<int>(chunkCount);
    m_wChunkCount = chunkCount;
    // Zero would pass for a real handle in Release, so the zeroed array is refilled. Chunks
    // without bones keep the -1.
    std::fill_n(m_pChunkBuffers, chunkCount, -1);
    const tVertLink* links = blended.GetVertLinkBuffer();
    for (uint16_t c = 0; c < chunkCount; ++c)
    {
        const tMeshChunk& chunk = blended.GetChunkBuffer()[c];
        if (chunk.bone0 == MESH_NO_BONE)
        {
            AddSoftIndices(chunk.firstInd, chunk.indCount);
            continue;
        }
        for (unsigned i = chunk.firstInd; i < static_cast<unsigned>(chunk.firstInd) + chunk.indCount; ++i)
        {
            // Links are numbered by the mesh's own vertices, so the index comes from the mesh and
            // not from m_pIndices, which takes record numbers that can lie past the last link.
            const tVertLink& link = links[mesh->GetIndBuffer()[i]];
            // The link holds the weight of its own first bone; a chunk led by the other bone needs
            // the remainder. A link to bone 3 at 0.75 gives 0.25 in a chunk whose first bone is 5.
            const float weight = link.bone0 == chunk.bone0 ? link.weight : 1.0f - link.weight;
            const uint16_t record = RecordFor(mesh->GetIndBuffer()[i], weight);
            if (record == RECORD_MAX) return RefuseCreate("more than 65535 skinned records", c);
            m_pIndices[i] = record;
        }
        if (render)
            m_pChunkBuffers[c] = render->CreateIndexBuffer(m_pIndices + chunk.firstInd, chunk.indCount);
    }
    m_wSoftTriCount = static_cast<uint16_t>(m_wSoftIndCount / 3);
    if (static_cast<unsigned>(m_wSoftVertCount) * mesh->GetVertSize() > MESH_SCRATCH_BYTES)
        return RefuseCreate("processor-skinned vertices do not fit the skinning area", m_wSoftVertCount);
    // Duplicates can be added, and the storage can move, until the last chunk is done, so the
    // upload waits for the final count.
    if (render) m_nVertexBuffer = render->CreateVertexBuffer(layout.type, m_pVertices, m_wRecordCount);
    return 1;
}

void cMRHW2_Blended::Draw(int shader, tMeshBones bones)
{
    if (!render || !IsShown(*m_pMesh, bones)) return;
    WriteSkinningMatrices(*m_pMesh, bones);
    const m4x4* matrices = GetBoneMatrices();
    const auto& blended = static_cast<const cMeshBlended&>(*m_pMesh);
    for (uint16_t c = 0; c < blended.GetChunkCount(); ++c)
    {
        const tMeshChunk& chunk = blended.GetChunkBuffer()[c];
        // These chunks have no index buffer; their triangles are drawn together after the loop.
        if (chunk.bone0 == MESH_NO_BONE) continue;
        const m4x4& second = chunk.bone1 == MESH_NO_BONE ? i4x4 : matrices[chunk.bone1];
        render->DrawBuffer(m_nVertexBuffer, m_pChunkBuffers[c], matrices[chunk.bone0], second, shader,
                           chunk.indCount / 3, RENDER_PRIMITIVE_TRILIST);
    }
    if (!m_wSoftVertCount) return;
    SkinIntoScratch(*m_pMesh, m_pSoftVerts, m_wSoftVertCount);
    render->DrawMesh(GetScratch(), m_wSoftVertCount, m_pSoftIndices, m_wSoftIndCount, m_wSoftTriCount, i4x4,
                     shader, static_cast<_tRenderVertexType>(m_pMesh->GetVertType()),
                     RENDER_PRIMITIVE_TRILIST);
}
