// The mesh record: round trips of every kind in both byte orders, and damaged or hostile records
// refused with a log line and no mesh.
#include "mesh_fixtures.h"

#include "quorblet/model_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using namespace test;

// The parameter is the byte order handed to the writers: 0 for little endian, 1 for big endian.
class MeshRecordTest : public ::testing::TestWithParam<int>
{
protected:
    SkeletonPtr m_skeleton = BuildTestCharacterSkeleton();
};

// The counts are asserted first because the lengths of the memory comparisons come from mesh a;
// with fewer vertices or indices in b they would read past its buffers.
void ExpectSameGeometry(const cMesh& a, const cMesh& b)
{
    ASSERT_EQ(a.GetVertCount(), b.GetVertCount());
    ASSERT_EQ(a.GetPrimGroupCount(), b.GetPrimGroupCount());
    ASSERT_EQ(a.GetIndCount(), b.GetIndCount());
    ASSERT_EQ(a.GetBoneCount(), b.GetBoneCount());
    EXPECT_EQ(std::memcmp(a.GetVertBuffer(), b.GetVertBuffer(), size_t(a.GetVertCount()) * a.GetVertSize()),
              0);
    EXPECT_EQ(std::memcmp(a.GetIndBuffer(), b.GetIndBuffer(), a.GetIndCount() * 2u), 0);
    for (uint16_t i = 0; i < a.GetBoneCount(); ++i)
    {
        // Bounds are compared exactly, since a record has to bring back the same floats and not
        // merely close ones.
        EXPECT_EQ(a.GetBoneBound(i).min, b.GetBoneBound(i).min);
        EXPECT_EQ(a.GetBoneBound(i).max, b.GetBoneBound(i).max);
    }
    EXPECT_EQ(a.GetShaderIndex(), b.GetShaderIndex());
    EXPECT_EQ(a.GetFlags(), b.GetFlags());
}

TEST_P(MeshRecordTest, EveryKindReadsBackAsWrittenInBothByteOrders)
{
    for (eCharacterMesh which : {HEAD, BODY, PROP})
    {
        MeshPtr mesh = MakeCharacterMesh(which, *m_skeleton);
        mesh->SetShaderIndex(3);
        // The bits sit in both bytes, so a value left in the wrong byte order shows: 0x8001
        // swapped would be 0x0180, and the shader index 3 would be 0x0300.
        mesh->SetFlags(0x8001);
        if (which == BODY)
        {
            // The chunks are generated before the record is written, so that it has some to carry
            // and the comparison at the end is not between two empty lists.
            ASSERT_EQ(Get<cMeshBlended>(mesh)->GenerateMeshChunks(), 1);
        }
        MeshPtr back = ReadMeshRecord(MeshRecordBytes(*mesh, GetParam()));
        ASSERT_TRUE(back) << which;
        EXPECT_STREQ(back->GetClassType(), mesh->GetClassType());
        ExpectSameGeometry(*mesh, *back);
        // The source mesh knows its bones as skeleton indices and the record carries names, so the
        // expected name is reached through the skeleton.
        for (uint16_t i = 0; i < back->GetBoneCount(); ++i)
            EXPECT_STREQ(back->GetBoneName(i), m_skeleton->GetBone(mesh->GetBone(i))->GetName());
        // Vertex links and chunks belong to the blended class; the casts below hold for the body
        // alone.
        if (which != BODY) continue;
        const auto* a = Get<cMeshBlended>(mesh);
        const auto* b = Get<cMeshBlended>(back);
        ASSERT_EQ(a->GetChunkCount(), b->GetChunkCount());
        EXPECT_EQ(std::memcmp(a->GetVertLinkBuffer(), b->GetVertLinkBuffer(), a->GetVertCount() * 8u), 0);
        EXPECT_EQ(std::memcmp(a->GetChunkBuffer(), b->GetChunkBuffer(), a->GetChunkCount() * 8u), 0);
    }
}

// A blended record written field by field, each field open to damage.
struct tRecord
{
    // The counts of bones, vertices, indices and chunks stand apart from their lists, so that a
    // damage can make a count disagree with its data. The group count is taken from the list
    // itself.
    uint16_t boneCount = 2;
    std::vector<std::string> names = {"Bip01_Spine", "Bip01_Spine1"};
    uint16_t vertCount = 4;
    std::vector<tMeshPrimGroup> groups = {{RENDER_PRIMITIVE_TRILIST, 6}};
    uint16_t indCount = 6;
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    // Weight, first bone, second bone. A weight of 1 goes with no second bone; below 1 the rest
    // goes to the second, so {0.25, 1, 0} gives 0.25 to bone 1 and 0.75 to bone 0.
    std::vector<tVertLink> links = {{1, 0, MESH_NO_BONE}, {0.5f, 0, 1}, {1, 1, MESH_NO_BONE}, {0.25f, 1, 0}};
    // One chunk starting at index 0 and covering all 6 indices, with bones 0 and 1.
    std::vector<tMeshChunk> chunks = {{0, 6, 0, 1}};
    uint16_t chunkCount = 1;
};

// The order of the writes is the record's layout and must follow what the blended mesh loads:
// names, counts, vertices, groups, indices, bounds, links, chunks.
std::string RecordBytes(const tRecord& r, int bigEndian)
{
    return WriteModelBytes(bigEndian,
                           [&](cModelFileSave* f)
                           {
                               f->WriteString("MeshBlended");
                               for (uint16_t word : {uint16_t(0), uint16_t(0), uint16_t(0), r.boneCount})
                                   f->Write(word);
                               for (const std::string& name : r.names)
                                   f->WriteString(name.c_str());
                               for (uint16_t word : {r.vertCount, uint16_t(r.groups.size()), r.indCount})
                                   f->Write(word);
                               // The vertex data follows vertCount, 32 zero bytes each, while the
                               // links keep their own length. A count of 60000 thus brings its
                               // vertices along but leaves 4 links where 60000 are due, and the
                               // record ends too early.
                               const std::vector<uint8_t> vertices(size_t(r.vertCount) * 32, 0);
                               f->WriteMem(vertices.data(), unsigned(vertices.size()));
                               f->WriteMem(r.groups.data(), unsigned(r.groups.size() * 4));
                               for (uint16_t index : r.indices)
                                   f->Write(index);
                               // One box for each counted bone, so a record with 65 bones is still
                               // complete and is refused for its count.
                               for (uint16_t i = 0; i < r.boneCount; ++i)
                                   f->Write(tAABB(nullVect, nullVect));
                               f->WriteMem(r.links.data(), unsigned(r.links.size() * 8));
                               f->Write(r.chunkCount);
                               f->WriteMem(r.chunks.data(), unsigned(r.chunks.size() * 8));
                           });
}

TEST_P(MeshRecordTest, DamagedRecordsAreRefused)
{
    // Shows that the refusals below come from the damage; a loader refusing everything would
    // otherwise pass.
    ASSERT_TRUE(ReadMeshRecord(RecordBytes(tRecord{}, GetParam()))) << "the undamaged record loads";
    // Where a count is damaged its list is mostly changed with it, so that the following fields
    // stay where the loader expects them and the broken rule itself is met instead of a shifted
    // read.
    const std::vector<std::pair<const char*, std::function<void(tRecord&)>>> damages = {
        {"no bones", [](tRecord& r) { r.boneCount = 0, r.names.clear(); }},
        {"65 bones", [](tRecord& r) { r.boneCount = 65, r.names.assign(65, "b"); }},
        {"an empty bone name", [](tRecord& r) { r.names[1] = ""; }},
        {"an index past the vertices", [](tRecord& r) { r.indices[4] = 4; }},
        {"an index count above the groups'", [](tRecord& r) { r.indCount = 7, r.indices.push_back(0); }},
        {"an index count below the groups'", [](tRecord& r) { r.indCount = 3, r.indices.resize(3); }},
        {"a fan group", [](tRecord& r) { r.groups[0].type = 6; }},
        {"a list of broken triangles",
         [](tRecord& r) {
             // The groups still add up to the 6 indices, but 4 and 2 are no multiples of three.
             r.groups = {{4, 4}, {4, 2}};
         }},
        {"a strip of two indices",
         [](tRecord& r) {
             // Again 3 + 2 + 1 = 6: a whole list triangle, then strips of two and one indices, too
             // short for a triangle.
             r.groups = {{4, 3}, {5, 2}, {5, 1}};
         }},
        {"no group", [](tRecord& r) { r.groups.clear(), r.indCount = 0, r.indices.clear(); }},
        {"a link to bone 2 of 2", [](tRecord& r) { r.links[2].bone0 = 2; }},
        {"a second bone of none under weight 1", [](tRecord& r) { r.links[1].bone1 = MESH_NO_BONE; }},
        {"a weight of 0", [](tRecord& r) { r.links[0].weight = 0; }},
        {"a weight above 1", [](tRecord& r) { r.links[0].weight = 1.5f; }},
        {"a chunk past the indices", [](tRecord& r) { r.chunks[0].indCount = 9; }},
        {"a chunk starting inside a triangle",
         [](tRecord& r) {
             // Indices 1 to 3 are within the buffer, but they take the last two of the first
             // triangle and the first of the second.
             r.chunks[0] = {1, 3, 0, 1};
         }},
        {"a chunk bone past the bones", [](tRecord& r) { r.chunks[0].bone1 = 5; }},
        {"overlapping chunks",
         [](tRecord& r) {
             // The second chunk covers indices 3 to 5, which the first already holds.
             r.chunkCount = 2, r.chunks = {{0, 6, 0, 1}, {3, 3, 0, 1}};
         }},
        {"129 chunks",
         [](tRecord& r) {
             r.chunkCount = 129, r.chunks.assign(129, {0, 3, 0, 1});
         }},
        {"a vertex count past the end", [](tRecord& r) { r.vertCount = 60000; }},
    };
    for (const auto& [what, damage] : damages)
    {
        // A fresh record for each damage, so that they do not add up.
        tRecord record;
        damage(record);
        EXPECT_FALSE(ReadMeshRecord(RecordBytes(record, GetParam()))) << what;
    }
}

TEST_P(MeshRecordTest, EveryCutOfARecordIsRefused)
{
    MeshPtr mesh = MakeCharacterMesh(BODY, *m_skeleton);
    // With chunks in the record, the last cuts fall into the chunk list, the final part of a
    // blended record.
    ASSERT_EQ(Get<cMeshBlended>(mesh)->GenerateMeshChunks(), 1);
    const std::string bytes = MeshRecordBytes(*mesh, GetParam());
    // Tries each proper prefix, from one byte to all but the last, so a read of any field that
    // goes unchecked at the end of the data shows up. The first accepted cut stops the test and
    // prints its length.
    for (size_t length = 1; length < bytes.size(); ++length)
        ASSERT_FALSE(ReadMeshRecord(bytes.substr(0, length))) << length;
}

// Runs each test of the suite once per byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrder, MeshRecordTest, ::testing::Values(0, 1));
} // namespace
