// Chunk generation of a blended mesh: triangles grouped in runs of at most two bones, each
// triangle joining the smallest compatible chunk, then sorted so that every chunk's triangles
// are contiguous and in their first order.
#include "quorblet/mesh_blended.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

#include "mesh_memory.h"

#include <algorithm>
#include <vector>

namespace
{
// Splits a blended triangle list so that each chunk can be drawn with at most two bones.
// CreateMeshChunk collects the bones of one triangle, IsCompatible and AddBone decide which chunk
// it joins and widen that chunk, and GenerateMeshChunks assigns all triangles, checks the result
// and reorders the index buffer. Triangles touching more than two bones go to chunks that name no
// bone. Bone pairs are held with the smaller first, and the comparisons rely on that.
int BoneCount(const tMeshChunk& chunk)
{
    return (chunk.bone0 != MESH_NO_BONE) + (chunk.bone1 != MESH_NO_BONE);
}

bool HasBone(const tMeshChunk& chunk, uint16_t bone)
{
    // MESH_NO_BONE is excluded because it would match any free place in the chunk.
    return bone != MESH_NO_BONE && (chunk.bone0 == bone || chunk.bone1 == bone);
}

// Whether the triangle's chunk t can join the existing chunk c.
bool IsCompatible(const tMeshChunk& c, const tMeshChunk& t)
{
    const int inC = BoneCount(c), inT = BoneCount(t);
    // Two one-bone sides match whatever their bones are, since together they need at most two: {2}
    // takes {5} and becomes {2, 5}. A side without bones matches only another without bones.
    if (inT <= 1 && inC <= 1) return (inT == 1) == (inC == 1);
    // A full pair takes a single bone it already has: {2, 5} accepts {5} but not {7}.
    if (inT == 1 && inC == 2) return HasBone(c, t.bone0);
    if (inT == 2 && inC == 1) return HasBone(t, c.bone0);
    // Comparing place by place is enough because AddBone keeps pairs in order.
    return inT == 2 && inC == 2 && c.bone0 == t.bone0 && c.bone1 == t.bone1;
}

// Adds a bone, keeping the smaller first; false when the chunk has two others.
bool AddBone(tMeshChunk& chunk, uint16_t bone)
{
    if (bone == MESH_NO_BONE || HasBone(chunk, bone)) return true;
    if (chunk.bone0 == MESH_NO_BONE)
        chunk.bone0 = bone;
    else if (chunk.bone1 == MESH_NO_BONE)
        chunk.bone1 = bone;
    else
        return false;
    // Adding 5 and then 2 gives {2, 5}.
    if (chunk.bone1 != MESH_NO_BONE && chunk.bone1 < chunk.bone0) std::swap(chunk.bone0, chunk.bone1);
    return true;
}

int LogAddFault(int which, const tMeshChunk& own, const tMeshChunk& joined)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Could not add%d chunk %d %d to %d %d\n", which, own.bone0,
                            own.bone1, joined.bone0, joined.bone1);
    return 0;
}
} // namespace

tMeshChunk cMeshBlended::CreateMeshChunk(uint16_t i0, uint16_t i1, uint16_t i2) const
{
    // Starts as one triangle of three indices; GenerateMeshChunks fills in the first index after
    // sorting.
    tMeshChunk chunk{0, 3, MESH_NO_BONE, MESH_NO_BONE};
    for (uint16_t vertex : {i0, i1, i2})
        for (uint16_t bone : {m_pVertLinks[vertex].bone0, m_pVertLinks[vertex].bone1})
            if (!AddBone(chunk, bone)) return {0, 3, MESH_NO_BONE, MESH_NO_BONE};
    return chunk;
}

// Returns 0 on failure with the index buffer and old chunks unchanged, as the mesh is written only
// after all the checks. A clone is refused because its arrays belong to the source.
int cMeshBlended::GenerateMeshChunks()
{
    if (IsClone() || m_wPrimGroupCount != 1 || m_pPrimGroups[0].type != RENDER_PRIMITIVE_TRILIST ||
        !m_pVertLinks)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Chunks need a blended mesh of one triangle list\n");
        return 0;
    }
    const unsigned triCount = m_pPrimGroups[0].indCount / 3u;
    std::vector<tMeshChunk> chunks;
    std::vector<uint16_t> triChunk(triCount);
    for (unsigned t = 0; t < triCount; ++t)
    {
        const uint16_t* tri = m_pIndBuffer + 3 * t;
        const tMeshChunk own = CreateMeshChunk(tri[0], tri[1], tri[2]);
        int best = -1;
        // The strict comparison gives a tie to the earliest chunk.
        for (size_t c = 0; c < chunks.size(); ++c)
            if (IsCompatible(chunks[c], own) && (best < 0 || chunks[c].indCount < chunks[best].indCount))
                best = static_cast<int>(c);
        if (best < 0)
        {
            // Loading refuses more chunks than this, so the limit holds here as well.
            if (chunks.size() == MESH_MAX_CHUNKS)
            {
                cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Mesh needs more than %d chunks (triangle %u)\n",
                                        MESH_MAX_CHUNKS, t);
                return 0;
            }
            chunks.push_back(own);
            best = static_cast<int>(chunks.size() - 1);
        }
        else
        {
            tMeshChunk& joined = chunks[best];
            // IsCompatible has already made room for these bones; a failure here means the two
            // functions disagree.
            if (!AddBone(joined, own.bone0)) return LogAddFault(0, own, joined);
            if (!AddBone(joined, own.bone1)) return LogAddFault(1, own, joined);
            joined.indCount = static_cast<uint16_t>(joined.indCount + 3);
        }
        triChunk[t] = static_cast<uint16_t>(best);
    }
    // Every vertex of a chunk with bones must be skinned by the chunk's bones alone.
    for (unsigned t = 0; t < triCount; ++t)
    {
        const tMeshChunk& chunk = chunks[triChunk[t]];
        // Runs once all triangles are placed, since a chunk may gain its second bone late. Chunks
        // without bones hold triangles of three or more bones and have nothing to match.
        if (BoneCount(chunk) == 0) continue;
        for (unsigned k = 0; k < 3; ++k)
        {
            const tVertLink& link = m_pVertLinks[m_pIndBuffer[3 * t + k]];
            // Weight 0 is what CreateVertLinks leaves in a link that was not filled in.
            if (link.weight == 0.0f)
            {
                cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                        "Invalid vertex link: Bone0 %d Bone1 %d Weight %f!\n", link.bone0,
                                        link.bone1, static_cast<double>(link.weight));
                return 0;
            }
            // For chunk {2, 5}, links 2 alone and 2 with 5 pass here; 5 alone and 5 with 2 pass by
            // the second test.
            const bool first =
                link.bone0 == chunk.bone0 && (link.bone1 == MESH_NO_BONE || link.bone1 == chunk.bone1);
            const bool second = link.bone0 != chunk.bone0 && link.bone0 == chunk.bone1;
            if (!first && !second)
            {
                cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Invalid mesh chunk %d!\n", triChunk[t]);
                return 0;
            }
        }
    }
    std::vector<unsigned> order(triCount);
    for (unsigned t = 0; t < triCount; ++t)
        order[t] = t;
    // The sort must be stable to keep the triangles of a chunk in their first order.
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return triChunk[a] < triChunk[b]; });
    // A separate buffer is needed, as writing in place would overwrite triangles not yet moved.
    std::vector<uint16_t> sorted(3 * triCount);
    for (unsigned t = 0; t < triCount; ++t)
        std::copy_n(m_pIndBuffer + 3 * order[t], 3, sorted.begin() + 3 * t);
    std::copy(sorted.begin(), sorted.end(), m_pIndBuffer);
    unsigned first = 0;
    for (tMeshChunk& chunk : chunks)
    {
        // Starts are a running sum: counts of 6, 3 and 9 give 0, 6 and 9, so chunks touch without
        // overlapping, as LoadLinksAndChunks requires.
        chunk.firstInd = static_cast<uint16_t>(first);
        first += chunk.indCount;
    }
    MeshFree(m_pChunks);
    m_wChunkCount = static_cast<uint16_t>(chunks.size());
    m_pChunks = MeshAllocZeroed<tMeshChunk>(chunks.size());
    std::copy(chunks.begin(), chunks.end(), m_pChunks);
    return 1;
}
