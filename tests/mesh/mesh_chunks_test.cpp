// Chunks of blended meshes, the records the chunked renderer duplicates, and the choice of
// renderer by device and mesh shape.
#include "mesh_fixtures.h"

#include "quorblet/mesh_renderer.h"

#include <gtest/gtest.h>

namespace
{
using namespace test;

// Links and chunks name bones by their position in this list, not by skeleton index: 0 is
// Bip01_Spine and 3 is Bip01_Head.
const std::vector<const char*> kFourBones = {"Bip01_Spine", "Bip01_Spine1", "Bip01_Neck", "Bip01_Head"};

// A blended mesh of one list with a vertex per corner, each corner's link given.
MeshPtr MeshOfLinks(cBoneSkeleton& skeleton, const std::vector<tVertLink>& links)
{
    std::vector<tVect3> positions;
    std::vector<uint16_t> indices;
    // Vertex v is also index v, so three links in a row make one triangle, and an index value
    // still tells which triangle it came from after sorting.
    for (uint16_t v = 0; v < links.size(); ++v)
    {
        positions.push_back({float(v), float(v % 3), 0});
        indices.push_back(v);
    }
    MeshPtr mesh = MakeMesh(MODEL_REPLICATOR(cMeshBlended), skeleton, kFourBones, positions,
                            RENDER_PRIMITIVE_TRILIST, indices);
    // The links must be in place before chunks are generated, since chunks are formed from them.
    // There is one position per link, so the buffer has room for them all.
    std::copy(links.begin(), links.end(), Get<cMeshBlended>(mesh)->GetVertLinkBuffer());
    return mesh;
}

// The whole weight is on the first bone, and the second slot is marked as unused.
tVertLink Only(uint16_t bone)
{
    return {1.0f, bone, MESH_NO_BONE};
}
// The stored weight belongs to the first bone and the remainder to the second, so both get one
// half.
tVertLink Blend(uint16_t a, uint16_t b)
{
    return {0.5f, a, b};
}

struct tChunkCase
{
    const char* name;
    std::vector<tVertLink> links; // three per triangle
    std::vector<tMeshChunk> chunks;
    std::vector<uint16_t> firstIndices; // the first index of each triangle after sorting
};

TEST(MeshChunks, TrianglesJoinTheSmallestCompatibleChunkAndAreSortedByChunk)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    // Chunks are written as first index, index count and two bones. In the first case the
    // triangles use no bones but 1 and 2, so all 9 indices share a chunk. In the second, triangles
    // 0 and 2 need bones 1, 2 and 3, which is too many for a pair, so they gather in a chunk
    // without bones and triangle 1 moves behind them: 0, 6, 3. In the third, the pair (1, 0)
    // counts as (0, 1), so the last triangle joins the first.
    const std::vector<tChunkCase> cases = {
        {"one bone, another, both",
         {Only(1), Only(1), Only(1), Only(2), Only(2), Only(2), Blend(1, 2), Blend(1, 2), Only(2)},
         {{0, 9, 1, 2}},
         {0, 3, 6}},
        {"three bones make a chunk without bones",
         {Only(1), Only(2), Only(3), Only(0), Only(0), Only(0), Blend(1, 2), Only(3), Only(3)},
         {{0, 6, MESH_NO_BONE, MESH_NO_BONE}, {6, 3, 0, MESH_NO_BONE}},
         {0, 6, 3}},
        {"different pairs open chunks and gather their triangles",
         {Blend(0, 1), Only(0), Only(1), Blend(2, 3), Only(2), Only(3), Blend(1, 0), Only(1), Only(0)},
         {{0, 6, 0, 1}, {6, 3, 2, 3}},
         {0, 6, 3}},
    };
    for (const tChunkCase& c : cases)
    {
        MeshPtr mesh = MeshOfLinks(*skeleton, c.links);
        auto* blended = Get<cMeshBlended>(mesh);
        ASSERT_EQ(blended->GenerateMeshChunks(), 1) << c.name;
        // Stops here on a mismatch, since the loop below reads as many chunks as are expected.
        ASSERT_EQ(blended->GetChunkCount(), c.chunks.size()) << c.name;
        for (size_t i = 0; i < c.chunks.size(); ++i)
        {
            const tMeshChunk& chunk = blended->GetChunkBuffer()[i];
            EXPECT_EQ(chunk.firstInd, c.chunks[i].firstInd) << c.name << i;
            EXPECT_EQ(chunk.indCount, c.chunks[i].indCount) << c.name << i;
            EXPECT_EQ(chunk.bone0, c.chunks[i].bone0) << c.name << i;
            EXPECT_EQ(chunk.bone1, c.chunks[i].bone1) << c.name << i;
        }
        // Each triangle takes three indices, so triangle t begins at 3 * t. A first index of 6
        // means that the third triangle of the input now stands there.
        for (size_t t = 0; t < c.firstIndices.size(); ++t)
            EXPECT_EQ(mesh->GetIndBuffer()[3 * t], c.firstIndices[t]) << c.name << t;
    }
}

TEST(MeshChunks, AZeroWeightOrAStripIsRefused)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    // The second vertex gives its first bone no weight and leaves everything to the second.
    // Generation is refused as a whole, and no chunk remains.
    MeshPtr mesh = MeshOfLinks(*skeleton, {Only(0), {0.0f, 0, 1}, Only(1)});
    EXPECT_EQ(Get<cMeshBlended>(mesh)->GenerateMeshChunks(), 0);
    EXPECT_EQ(Get<cMeshBlended>(mesh)->GetChunkCount(), 0);
    // Neighbouring triangles of a strip share corners, so they cannot be sorted by chunk one at a
    // time as those of a list can.
    MeshPtr strip = MakeMesh(MODEL_REPLICATOR(cMeshBlended), *skeleton, kFourBones,
                             {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, RENDER_PRIMITIVE_TRISTRIP, {0, 1, 2});
    EXPECT_EQ(Get<cMeshBlended>(strip)->GenerateMeshChunks(), 0);
}

TEST(MeshChunks, AVertexUsedWithAnotherFirstBoneGetsOneSharedDuplicate)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    // Vertex 0 moves with bone 1 alone; chunks (0, 1), (1, 2) and (1, 3) use it.
    MeshPtr mesh = MeshOfLinks(*skeleton, {Only(1), Blend(0, 1), Only(0), Only(1), Blend(1, 2), Only(2),
                                           Only(1), Blend(1, 3), Only(3)});
    // All three triangles now start at vertex 0. Vertices 3 and 6 are no longer used but still
    // count, so the mesh keeps 9 vertices.
    const uint16_t indices[] = {0, 1, 2, 0, 4, 5, 0, 7, 8};
    std::copy(std::begin(indices), std::end(indices), mesh->GetIndBuffer());
    ASSERT_EQ(Get<cMeshBlended>(mesh)->GenerateMeshChunks(), 1);
    ASSERT_EQ(Get<cMeshBlended>(mesh)->GetChunkCount(), 3);
    // A record stores the weight of its chunk's first bone. Vertex 0 follows bone 1 alone, so it
    // needs weight 0 in chunk (0, 1) but weight 1 in (1, 2) and (1, 3). One record cannot hold
    // both, so a tenth is added at index 9, and the two later chunks share it.
    auto* renderer = static_cast<cMRHW2_Blended*>(cMRHW2_Blended::CreateModel());
    ASSERT_EQ(renderer->Create(mesh.get()), 1);
    EXPECT_EQ(renderer->GetRecordWeight(0), 0.0f) << "bone 0 weighs nothing in chunk (0, 1)";
    ASSERT_EQ(renderer->GetRecordCount(), mesh->GetVertCount() + 1);
    EXPECT_EQ(renderer->GetRecordWeight(mesh->GetVertCount()), 1.0f);
    EXPECT_EQ(renderer->GetIndices()[3], mesh->GetVertCount()) << "chunk (1, 2) is re-pointed";
    EXPECT_EQ(renderer->GetIndices()[6], mesh->GetVertCount()) << "chunk (1, 3) reuses the duplicate";
    EXPECT_EQ(renderer->GetSoftVertCount(), 0);
    // The renderer is destroyed while the mesh it was created from still exists.
    renderer->Destroy();
}

struct tChoiceCase
{
    bool tnl;
    uint16_t groupType;
    int bones;
    // Whether chunks are generated before the choice. The strip cases leave this off, because
    // generation refuses strips.
    bool chunks;
    const char* renderer;
};

TEST(MeshRendererChoice, TheDeviceAndTheMeshShapePickTheRenderer)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    // Without tnl the software renderer is chosen for lists and strips alike. With it, a list
    // needs chunks but may have four bones, while a strip may have at most two; the remaining
    // cases fall back to software.
    const std::vector<tChoiceCase> cases = {
        {false, RENDER_PRIMITIVE_TRILIST, 2, true, "MRSW_Blended"},
        {false, RENDER_PRIMITIVE_TRISTRIP, 2, false, "MRSW_Blended"},
        {true, RENDER_PRIMITIVE_TRILIST, 2, true, "MRHW2_Blended"},
        {true, RENDER_PRIMITIVE_TRILIST, 4, true, "MRHW2_Blended"},
        {true, RENDER_PRIMITIVE_TRILIST, 2, false, "MRSW_Blended"},
        {true, RENDER_PRIMITIVE_TRISTRIP, 2, false, "MRHW2_BlendedStripped"},
        {true, RENDER_PRIMITIVE_TRISTRIP, 1, false, "MRHW2_BlendedStripped"},
        {true, RENDER_PRIMITIVE_TRISTRIP, 3, false, "MRSW_Blended"},
    };
    for (const tChoiceCase& c : cases)
    {
        // Takes the first names of the list, so that the number of bones varies while the triangle
        // stays the same.
        const std::vector<const char*> bones(kFourBones.begin(), kFourBones.begin() + c.bones);
        MeshPtr mesh = MakeMesh(MODEL_REPLICATOR(cMeshBlended), *skeleton, bones,
                                {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, c.groupType, {0, 1, 2});
        if (c.chunks)
        {
            ASSERT_EQ(Get<cMeshBlended>(mesh)->GenerateMeshChunks(), 1);
        }
        EXPECT_STREQ(Get<cMeshBlended>(mesh)->ChooseRenderer(c.tnl).GetName(), c.renderer)
            << c.tnl << " " << c.groupType << " " << c.bones;
    }
}
} // namespace
