// The collision model record: round trips of both mesh kinds in both byte orders, and damaged or
// hostile records refused with no model.
#include "mesh_coll_fixtures.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace test;

// The parameter is the bigEndian flag handed to the record writers: 0 for little endian, 1 for big
// endian.
class ModelCollRecordTest : public ::testing::TestWithParam<int>
{
};

TEST_P(ModelCollRecordTest, BothKindsReadBackAndAnswerAsBefore)
{
    SkeletonPtr skeleton = CollSkeleton();
    // The fixed seed repeats the same boxes and segments on each run. The generator runs on
    // between the two kinds, so the second kind is tested with other segments than the first.
    std::mt19937 random(123);
    cCollItems items;
    items.AddMesh(RandomBoxes(random, 6, 3), {"arm"});
    items.AddMesh(RandomBoxes(random, 10, 4), {"hand"});
    for (const char* kind : {"MeshCollBrush", "MeshCollBsp"})
    {
        SCOPED_TRACE(kind);
        auto model = NewColl<cModelColl>();
        ASSERT_EQ(model->Create(items.Root(), *skeleton, kind), 1);
        ASSERT_EQ(model->Bind(*skeleton), 1);
        auto back = ReadCollRecord<cModelColl>(CollRecordBytes(*model, GetParam()));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetNumMeshes(), 2);
        // The model read back is bound on its own before it is queried; the Bind call on the
        // source model does nothing for it.
        ASSERT_EQ(back->Bind(*skeleton), 1);
        for (int m = 0; m < 2; ++m)
        {
            EXPECT_STREQ(back->GetMesh(m)->GetClassType(), kind);
            EXPECT_EQ(back->GetMesh(m)->GetBoneIndex(), model->GetMesh(m)->GetBoneIndex());
            // Bounds are compared exactly, without a tolerance, so the floats must survive the
            // byte order conversion bit for bit.
            EXPECT_EQ(back->GetMesh(m)->GetBound().min, model->GetMesh(m)->GetBound().min);
            EXPECT_EQ(back->GetMesh(m)->GetBound().max, model->GetMesh(m)->GetBound().max);
        }
        for (int i = 0; i < 200; ++i)
        {
            const tVect3 start = RandomPoint(random, 8), end = RandomPoint(random, 8);
            // Both hit points and both mesh indices start out equal, so the comparisons below also
            // hold on a miss that leaves them untouched.
            tVect3 a{0, 0, 0}, b{0, 0, 0}, na, nb;
            int ma = -1, mb = -1;
            const int result = model->RayHit(start, end, a, na, ma, skeleton->GetBoneArray());
            // The result code is asserted first, because comparing hit points makes sense only
            // when both models agree on whether there was a hit.
            ASSERT_EQ(back->RayHit(start, end, b, nb, mb, skeleton->GetBoneArray()), result);
            EXPECT_EQ(a, b);
            EXPECT_EQ(ma, mb);
        }
    }
}

// A collision model record of one tree mesh written field by field, each field open to damage:
// two triangles over four vertices under a root with two leaf children.
struct tTreeRecord
{
    uint32_t meshCount = 1;
    std::string meshClass = "MeshCollBsp";
    uint32_t bone = 0;
    tAABB bound{0, 0, 0, 1, 1, 1};
    // One step is 1/65535, so the stored 65535 decodes to 1. The four vertices are (0, 0, 0), (1,
    // 0, 0), (0, 1, 0) and (0, 0, 1).
    tVect3 scale{1 / 65535.0f, 1 / 65535.0f, 1 / 65535.0f};
    uint16_t vertCount = 4;
    std::vector<uint16_t> verts = {0, 0, 0, 65535, 0, 0, 0, 65535, 0, 0, 0, 65535};
    uint16_t nodeCount = 3;
    // Node 0 is the root with nodes 1 and 2 as children. A node whose childA is LEAF keeps its
    // leaf number in childB, so the last two nodes name leaves 0 and 1.
    std::vector<tCollBspNode> nodes = {{{0, 0, 0, 255, 255, 255}, 1, 2},
                                       {{0, 0, 0, 255, 255, 255}, tCollBspNode::LEAF, 0},
                                       {{0, 0, 0, 255, 255, 255}, tCollBspNode::LEAF, 1}};
    uint16_t leafCount = 2;
    // Leaf 0 holds the slanted triangle x + y + z = 1, and leaf 1 the triangle in the plane z = 0,
    // wound to face down.
    std::vector<std::vector<uint16_t>> leaves = {{1, 2, 3}, {0, 2, 1}};
    size_t cutBytes = 0; // taken off the end

    // The mesh, vertex, node and leaf counts come from their own fields, not from the vectors'
    // sizes, so a damage can make a count disagree with the data that follows. Only the index
    // count of a leaf is taken from its vector.
    std::string Bytes(int bigEndian) const
    {
        std::string bytes = WriteModelBytes(bigEndian,
                                            [&](cModelFileSave* file)
                                            {
                                                file->WriteString("ModelColl");
                                                file->Write(meshCount);
                                                file->WriteString(meshClass.c_str());
                                                file->Write(bone);
                                                file->Write(bound);
                                                file->Write(scale);
                                                file->Write(vertCount);
                                                for (const uint16_t v : verts)
                                                    file->Write(v);
                                                file->Write(nodeCount);
                                                for (const tCollBspNode& node : nodes)
                                                {
                                                    for (const uint8_t b : node.box)
                                                        file->Write(static_cast<unsigned char>(b));
                                                    file->Write(node.childA);
                                                    file->Write(node.childB);
                                                }
                                                file->Write(leafCount);
                                                for (const auto& leaf : leaves)
                                                {
                                                    file->Write(uint16_t(leaf.size()));
                                                    for (const uint16_t index : leaf)
                                                        file->Write(index);
                                                }
                                            });
        // The cut comes after everything is written, so the counts still promise the bytes that
        // are gone.
        bytes.resize(bytes.size() - cutBytes);
        return bytes;
    }
};

TEST_P(ModelCollRecordTest, TheHandWrittenTreeRecordLoads)
{
    // The undamaged record must load, or the refusals in the damage test would prove nothing about
    // the damage.
    auto model = ReadCollRecord<cModelColl>(tTreeRecord{}.Bytes(GetParam()));
    ASSERT_TRUE(model);
    SkeletonPtr skeleton = CollSkeleton();
    ASSERT_EQ(model->Bind(*skeleton), 1);
    tVect3 hit, normal;
    int mesh = -1;
    // The segment runs down z at x = y = 0.1 and meets the slanted triangle first, at z = 1 - 0.1
    // - 0.1 = 0.8, before it could reach the one at z = 0.
    EXPECT_EQ(model->RayHit({0.1f, 0.1f, 5}, {0.1f, 0.1f, -5}, hit, normal, mesh, skeleton->GetBoneArray()),
              1);
    EXPECT_TRUE(Near(hit, {0.1f, 0.1f, 0.8f}, 1e-4f));
}

TEST_P(ModelCollRecordTest, DamagedTreeRecordsGiveNoModel)
{
    struct tDamage
    {
        const char* name;
        std::function<void(tTreeRecord&)> apply;
    };
    // Each entry breaks one rule of the record and leaves the rest valid, so a refusal points at
    // that rule. A node count of 4, for example, leaves only leaf bytes where the fourth node
    // should be.
    const tDamage damages[] = {
        {"more meshes than 64", [](tTreeRecord& r) { r.meshCount = 65; }},
        {"a mesh class the registry lacks", [](tTreeRecord& r) { r.meshClass = "MeshCollCone"; }},
        {"a class of another kind", [](tTreeRecord& r) { r.meshClass = "BoneStatic"; }},
        {"a bone index past any skeleton", [](tTreeRecord& r) { r.bone = 64; }},
        {"a bound that is not a number",
         [](tTreeRecord& r) { r.bound.max.y = std::numeric_limits<float>::quiet_NaN(); }},
        {"a vertex count past the record", [](tTreeRecord& r) { r.vertCount = 5000; }},
        {"no nodes", [](tTreeRecord& r) { r.nodeCount = 0; }},
        {"a node count past the record", [](tTreeRecord& r) { r.nodeCount = 4; }},
        {"a child at its own node", [](tTreeRecord& r) { r.nodes[0].childA = 0; }},
        {"a child before its node",
         [](tTreeRecord& r)
         {
             // Overwriting childA removes the LEAF mark, so node 2 becomes an inner node that
             // points back to node 1. Children must have higher numbers than their node, which
             // makes loops impossible.
             r.nodes[2].childA = 1;
             r.nodes[2].childB = 1;
         }},
        {"a child past the nodes", [](tTreeRecord& r) { r.nodes[0].childB = 3; }},
        {"one child under two parents", [](tTreeRecord& r) { r.nodes[0].childB = 1; }},
        {"a leaf past the leaves", [](tTreeRecord& r) { r.nodes[2].childB = 2; }},
        {"an index count not a multiple of three",
         [](tTreeRecord& r) {
             // Both indices are valid vertices; only the count of two is wrong, as it does not
             // make up whole triangles.
             r.leaves[1] = {0, 3};
         }},
        {"a vertex index past the vertices",
         [](tTreeRecord& r) {
             // The count of three is right here, but with four vertices the highest valid index is
             // 3, so 4 is the first one out of range.
             r.leaves[1] = {0, 3, 4};
         }},
        {"a leaf count past the record", [](tTreeRecord& r) { r.leafCount = 3; }},
        {"cut inside the last leaf", [](tTreeRecord& r) { r.cutBytes = 3; }},
        {"cut inside the vertices",
         [](tTreeRecord& r) { r.cutBytes = 2 + 2 * 3 + 2 + 8 + 2 + 8 + 3 * 10 + 2 + 7 * 2; }},
    };
    for (const tDamage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        // A fresh record for each case keeps one damage from carrying over into the next.
        tTreeRecord record;
        damage.apply(record);
        EXPECT_FALSE(ReadCollRecord<cModelColl>(record.Bytes(GetParam())));
    }
}

// A brush mesh record: brush count, then per brush its plane count and planes.
std::string BrushRecordBytes(int bigEndian, uint32_t brushCount, uint32_t planeCount, float normalX)
{
    return WriteModelBytes(bigEndian,
                           [&](cModelFileSave* file)
                           {
                               file->WriteString("MeshCollBrush");
                               // Bone index 0, followed by the bound: the same order after the
                               // class name as in the tree record.
                               file->Write(uint32_t(0));
                               file->Write(tAABB(-1, -1, -1, 1, 1, 1));
                               file->Write(brushCount);
                               // At most two brushes are written whatever the count claims. A
                               // count of 1000000 therefore gives a short record whose data ends
                               // after the second brush.
                               for (uint32_t b = 0; b < std::min(brushCount, 2u); ++b)
                               {
                                   file->Write(planeCount);
                                   // Only the first plane takes normalX; the rest have the normal
                                   // (0, 1, 0). With normalX 0 all planes are alike and enclose
                                   // nothing, yet the record loads, so reading does not require a
                                   // closed solid.
                                   for (uint32_t p = 0; p < planeCount; ++p)
                                       file->Write(_tPlane{{p == 0 ? normalX : 0, 1, 0}, -1, 0, 0});
                               }
                           });
}

TEST_P(ModelCollRecordTest, BrushRecordsCheckTheirCounts)
{
    // Two brushes of six planes are the valid baseline. The cases below change one value each,
    // with 3 and 129 planes lying just outside the accepted range of 4 to 128.
    EXPECT_TRUE(ReadCollRecord<cMeshColl>(BrushRecordBytes(GetParam(), 2, 6, 0)));
    struct
    {
        const char* name;
        uint32_t brushes, planes;
        float normalX;
    } cases[] = {
        {"a brush count past the record", 1000000, 6, 0},
        {"fewer than four planes", 2, 3, 0},
        {"more than 128 planes", 2, 129, 0},
        {"a normal that is not a number", 2, 6, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadCollRecord<cMeshColl>(BrushRecordBytes(GetParam(), c.brushes, c.planes, c.normalX)));
    }
}

TEST(ModelColl, BindRefusesAMeshBoneBeyondTheSkeleton)
{
    tTreeRecord record;
    // Bone 3 passes the reader, which has no skeleton to compare with and refuses only indices
    // such as 64. The three-bone skeleton ends at index 2, so the mismatch shows up in Bind.
    record.bone = 3;
    auto model = ReadCollRecord<cModelColl>(record.Bytes(0));
    ASSERT_TRUE(model);
    SkeletonPtr skeleton = CollSkeleton();
    EXPECT_EQ(model->Bind(*skeleton), 0);
    tVect3 hit, normal;
    int mesh = -1;
    // This same segment hits at z = 0.8 when the mesh is on bone 0. After a failed Bind the model
    // must answer a miss and not look up a bone that does not exist.
    EXPECT_EQ(model->RayHit({0.1f, 0.1f, 5}, {0.1f, 0.1f, -5}, hit, normal, mesh, skeleton->GetBoneArray()),
              0);
    EXPECT_EQ(model->PointInSolid({0.1f, 0.1f, 0.1f}, skeleton->GetBoneArray()), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ModelCollRecordTest, ::testing::Values(0, 1));
} // namespace
