// cMeshBlended and its pre-lit and decal kinds: record with links and chunks, two-bone posing,
// linking, clones and the choice of renderer.
#include "quorblet/mesh_blended.h"

#include "quorblet/bone_static.h"
#include "quorblet/debug_system.h"
#include "quorblet/mesh_renderer.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/render.h"
#include "quorblet/render_params.h"

#include "mesh_memory.h"

#include <cmath>

// Builds skinned meshes whose vertices follow one or two bones through per-vertex links. Loading
// runs base record, bone list, mesh data, then links and chunks, and the last step checks its bone
// and index numbers against the counts set by the earlier ones. Posing later indexes the bone
// table with those numbers unchecked. Links and chunks belong to the source mesh and are shared
// with its clones. The chunk count, bone count and primitive groups then decide which renderer is
// created.
QB_REGISTER_MODEL_CLASS(cMeshBlended, "MeshBlended", &MODEL_REPLICATOR(cMesh), 32, 8);
QB_REGISTER_MODEL_CLASS(cMeshBlendedPrelit, "MeshBlendedPrelit", &MODEL_REPLICATOR(cMeshBlended), 32, 8);
QB_REGISTER_MODEL_CLASS(cMeshBlendedDecals, "MeshBlendedDecals", &MODEL_REPLICATOR(cMeshBlended), 32, 8);

namespace
{
// Returns 0 so that a caller can log and set or return its failure result in one statement.
int RefuseBlendedRecord(const char* what, unsigned value)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Blended mesh record refused: %s (%u)\n", what, value);
    return 0;
}

// A vertex's bone 0 must exist because posing looks it up directly, while a chunk may name no bone
// at all.
bool IsMeshBone(uint16_t bone, uint16_t count, bool noneAllowed)
{
    return bone < count || (noneAllowed && bone == MESH_NO_BONE);
}

// A weight in (0, 1]; bone 1 is a mesh bone, or none when bone 0 weighs 1.
bool IsLinkValid(const tVertLink& link, uint16_t boneCount)
{
    // Written as a negated range test so that a NaN weight is refused too.
    if (!(link.weight > 0.0f && link.weight <= 1.0f)) return false;
    if (!IsMeshBone(link.bone0, boneCount, false)) return false;
    // Without bone 1 the weight must be exactly 1, as posing reads bone 1 for any other weight:
    // 0.75 with no second bone is refused, 1 with a valid second bone passes.
    return link.bone1 == MESH_NO_BONE ? link.weight == 1.0f : link.bone1 < boneCount;
}

// Whole triangles only, so both numbers are multiples of 3. The end is summed as unsigned and
// cannot wrap at 16 bits: 65532 + 6 gives 65538 and fails against a smaller index count.
bool IsChunkValid(const tMeshChunk& chunk, unsigned indCount, uint16_t boneCount)
{
    return chunk.firstInd % 3 == 0 && chunk.indCount % 3 == 0 &&
           static_cast<unsigned>(chunk.firstInd) + chunk.indCount <= indCount &&
           IsMeshBone(chunk.bone0, boneCount, true) && IsMeshBone(chunk.bone1, boneCount, true);
}

// With row vectors the left matrix applies first: model space to the bone's space in its initial
// pose, then out through its current transform.
m4x4 SkinningMatrix(cBoneStatic* bone)
{
    return bone->GetInvInitTM() * bone->GetTM();
}
} // namespace

cMeshBlended::~cMeshBlended()
{
    // A clone holds the source's pointers, so freeing them here would take them from the source.
    if (IsClone()) return;
    MeshFree(m_pVertLinks);
    MeshFree(m_pChunks);
}

int cMeshBlended::Load(cModelFileLoad* file)
{
    return cMesh::Load(file) && LoadBoneList(file) && LoadMeshData(file) && LoadLinksAndChunks(file);
}

int cMeshBlended::LoadLinksAndChunks(cModelFileLoad* file)
{
    const unsigned linkBytes = m_wVertCount * static_cast<unsigned>(sizeof(tVertLink));
    // Tested before allocating, so a count larger than the record costs no memory; the extra 2
    // bytes are the chunk count that follows the links.
    if (file->GetRemaining() < linkBytes + 2) return RefuseBlendedRecord("links past the end of the record", m_wVertCount);
    // Everything is read into locals first, so a refused record leaves the mesh's present links
    // and chunks untouched.
    tVertLink* links = MeshAllocZeroed<tVertLink>(m_wVertCount);
    tMeshChunk* chunks = nullptr;
    uint16_t chunkCount = 0;
    int result = 1;
    if (file->ReadMem(links, linkBytes) != linkBytes || file->Read(&chunkCount, 1) != 1)
        result = RefuseBlendedRecord("links cut short", m_wVertCount);
    // The loop condition includes the result, so checking stops at the first bad link and one
    // refusal is logged.
    for (uint16_t i = 0; result && i < m_wVertCount; ++i)
        if (!IsLinkValid(links[i], m_wBoneCount)) result = RefuseBlendedRecord("vertex link with a bad weight or bone", i);
    if (result && chunkCount > MESH_MAX_CHUNKS) result = RefuseBlendedRecord("more than 128 chunks", chunkCount);
    const unsigned chunkBytes = chunkCount * static_cast<unsigned>(sizeof(tMeshChunk));
    if (result)
    {
        chunks = MeshAllocZeroed<tMeshChunk>(chunkCount);
        if (file->ReadMem(chunks, chunkBytes) != chunkBytes) result = RefuseBlendedRecord("chunks cut short", chunkCount);
    }
    // Chunks follow each other without overlapping, as chunk generation lays them out.
    unsigned chunkEnd = 0;
    for (uint16_t i = 0; result && i < chunkCount; ++i)
    {
        // Gaps are accepted, overlaps are not: after a chunk of indices 0 to 29 the end is 30, so
        // a next start of 27 is refused and 30 or 33 passes.
        if (!IsChunkValid(chunks[i], GetIndCount(), m_wBoneCount) || chunks[i].firstInd < chunkEnd)
            result = RefuseBlendedRecord("chunk out of range or overlapping", i);
        chunkEnd = chunks[i].firstInd + chunks[i].indCount;
    }
    if (!result)
    {
        MeshFree(links);
        MeshFree(chunks);
        return 0;
    }
    MeshFree(m_pVertLinks);
    MeshFree(m_pChunks);
    m_pVertLinks = links;
    m_pChunks = chunks;
    m_wChunkCount = chunkCount;
    return 1;
}

void cMeshBlended::Save(cModelFileSave* file) const
{
    // The order must match Load and LoadLinksAndChunks, with the chunk count between the links and
    // the chunks.
    cMesh::Save(file);
    SaveBoneList(file);
    SaveMeshData(file);
    file->WriteMem(m_pVertLinks, m_wVertCount * static_cast<unsigned>(sizeof(tVertLink)));
    file->Write(m_wChunkCount);
    file->WriteMem(m_pChunks, m_wChunkCount * static_cast<unsigned>(sizeof(tMeshChunk)));
}

void cMeshBlended::CreateVertLinks()
{
    // Replacing the links of a clone would free the array its source still uses.
    QB_ASSERT(!IsClone());
    MeshFree(m_pVertLinks);
    // Sized by the present vertex count, so the vertices must be created first. The links start
    // with weight 0, which loading and chunk generation both refuse, and have to be filled in.
    m_pVertLinks = MeshAllocZeroed<tVertLink>(m_wVertCount);
}

// Blends the vertex as posed by each bone: weight 0.75 with posed x of 4 and 8 gives 3 + 2 = 5.
tVect3 cMeshBlended::GetVertPos(tMeshBones bones, uint16_t vertex)
{
    const tVertLink& link = m_pVertLinks[vertex];
    const tVect3& p = GetVertPos(vertex);
    const tVect3 posed0 = p * SkinningMatrix(bones[m_pBoneLUT[link.bone0]]);
    // More than a shortcut: at weight 1 bone 1 may be MESH_NO_BONE, which must not index the bone
    // table.
    if (link.weight == 1.0f) return posed0;
    const tVect3 posed1 = p * SkinningMatrix(bones[m_pBoneLUT[link.bone1]]);
    return posed0 * link.weight + posed1 * (1.0f - link.weight);
}

tVect3 cMeshBlended::GetVertNor(tMeshBones bones, uint16_t vertex)
{
    const tVertLink& link = m_pVertLinks[vertex];
    const tVect3& n = GetVertNor(vertex);
    tVect3 turned0, turned1;
    VectRot4x4(n, SkinningMatrix(bones[m_pBoneLUT[link.bone0]]), turned0);
    if (link.weight == 1.0f) return turned0;
    VectRot4x4(n, SkinningMatrix(bones[m_pBoneLUT[link.bone1]]), turned1);
    // The sum is not normalised, so it is shorter than its parts where the two bones turn the
    // normal differently.
    return turned0 * link.weight + turned1 * (1.0f - link.weight);
}

int cMeshBlended::IsVertLinked(uint16_t vertex, uint16_t bone)
{
    const tVertLink& link = m_pVertLinks[vertex];
    // Takes the mesh's own bone index, not the skeleton's. Bone 1 counts only when it has a share
    // of the weight.
    return link.bone0 == bone || (link.weight < 1.0f && link.bone1 == bone);
}

int cMeshBlended::IsTriLinked(uint16_t i0, uint16_t i1, uint16_t i2, uint16_t bone)
{
    return IsVertLinked(i0, bone) || IsVertLinked(i1, bone) || IsVertLinked(i2, bone);
}

cMesh* cMeshBlended::Clone(cModelLOD* lod)
{
    auto* clone = static_cast<cMeshBlended*>(cMesh::Clone(lod));
    if (!clone) return nullptr;
    // Pointers are shared, not copied, so the source must keep both arrays for as long as the
    // clone uses them.
    clone->m_pVertLinks = m_pVertLinks;
    clone->m_wChunkCount = m_wChunkCount;
    clone->m_pChunks = m_pChunks;
    return clone;
}

void cMeshBlended::DrawShadowed(int shader, tMeshBones bones, const m4x4&, float)
{
    if ((m_wFlags & MESH_FLAG_SHADOW) && m_pRenderer) m_pRenderer->Draw(shader, bones);
}

// The strip renderer takes at most two bones for the whole mesh. A strip of three bones, a list
// without chunks and a mesh of several groups all end with cMRSW_Blended.
const cModelReplicator& cMeshBlended::ChooseRenderer(bool hardwareTnl) const
{
    if (!hardwareTnl || m_wPrimGroupCount != 1) return MODEL_REPLICATOR(cMRSW_Blended);
    if (m_pPrimGroups[0].type == RENDER_PRIMITIVE_TRISTRIP && m_wBoneCount <= 2)
        return MODEL_REPLICATOR(cMRHW2_BlendedStripped);
    // The chunked renderer draws only the chunks of a single list.
    if (m_pPrimGroups[0].type == RENDER_PRIMITIVE_TRILIST && m_wChunkCount > 0)
        return MODEL_REPLICATOR(cMRHW2_Blended);
    return MODEL_REPLICATOR(cMRSW_Blended);
}

void cMeshBlended::CreateMeshRenderer()
{
    cMesh::CreateMeshRenderer();
    const bool hardwareTnl = render && render->GetCapability().word[RENDER_CAP_TNL] != 0;
    const cModelReplicator& chosen = ChooseRenderer(hardwareTnl);
    // Replicators are compared by address, so a renderer of the chosen kind that is already in
    // place is kept rather than rebuilt.
    if (m_pRenderer && m_pRenderer->GetReplicator() == &chosen) return;
    if (m_pRenderer) m_pRenderer->Destroy();
    m_pRenderer = CreateModelFromReplicator<cMeshRenderer>(&chosen);
    if (m_pRenderer && !m_pRenderer->Create(this))
    {
        // A renderer that fails to set up is dropped, and the null pointer makes DrawShadowed skip
        // the mesh.
        m_pRenderer->Destroy();
        m_pRenderer = nullptr;
    }
}
