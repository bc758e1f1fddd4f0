// Rigid and skinned Direct3D stream data built from data items: layouts, input errors, and their
// payloads in model files, read back in both byte orders and refused when damaged.
#include "render_dx/rsd_fixture.h"

#include "quorblet/model_file.h"
#include "support/test_support.h"

#include <cstring>

namespace
{
using namespace test;

// Everything Load must give back.
void ExpectSameGeometry(const cRSDMeshDX& a, const cRSDMeshDX& b)
{
    // Values that later steps rely on, such as counts that bound a loop or size a comparison, use
    // ASSERT, while plain values use EXPECT. An ASSERT here leaves just this helper, so the
    // calling test carries on after a failure.
    ASSERT_EQ(a.GetNumVertexFields(), b.GetNumVertexFields());
    EXPECT_EQ(a.GetGeometryFlags(), b.GetGeometryFlags());
    EXPECT_EQ(a.GetVertexFormat(), b.GetVertexFormat());
    EXPECT_EQ(a.GetVertexStride(), b.GetVertexStride());
    ASSERT_EQ(a.GetNumVertexes(), b.GetNumVertexes());
    for (int f = 0; f < a.GetNumVertexFields(); ++f)
    {
        ASSERT_EQ(a.GetVertexFieldStride(f), b.GetVertexFieldStride(f));
        // The length comes from a's stride and vertex count, which the asserts above have shown to
        // equal b's, so neither buffer is read past its end.
        EXPECT_EQ(std::memcmp(a.GetVertexField(f), b.GetVertexField(f),
                              size_t(a.GetVertexFieldStride(f)) * a.GetNumVertexes()),
                  0)
            << "field " << f;
    }
    ASSERT_EQ(a.GetNumIndexes(), b.GetNumIndexes());
    // Indices are 16 bits wide, hence two bytes each.
    EXPECT_EQ(std::memcmp(a.GetIndexes(), b.GetIndexes(), size_t(a.GetNumIndexes()) * 2), 0);
    ASSERT_EQ(a.GetNumMeshes(), b.GetNumMeshes());
    for (int m = 0; m < a.GetNumMeshes(); ++m)
    {
        const tRSDMeshRange &x = *a.GetMesh(m), &y = *b.GetMesh(m);
        EXPECT_EQ(x.firstIndex, y.firstIndex);
        EXPECT_EQ(x.firstVertex, y.firstVertex);
        EXPECT_EQ(x.vertexCount, y.vertexCount);
        EXPECT_EQ(x.indexCount, y.indexCount);
        EXPECT_EQ(x.primitiveCount, y.primitiveCount);
        EXPECT_EQ(x.primitiveType, y.primitiveType);
    }
    ASSERT_EQ(a.GetNumBones(), b.GetNumBones());
    for (int bone = 0; bone < a.GetNumBones(); ++bone)
    {
        EXPECT_STREQ(a.GetBoneName(bone), b.GetBoneName(bone));
        // Bounds are compared bit for bit, without a tolerance: saving and loading must not
        // recompute or round them.
        EXPECT_EQ(std::memcmp(a.GetBoneBound(bone), b.GetBoneBound(bone), sizeof(tAABB)), 0);
    }
}

class RSDPayloadTest : public RSDTest
{
};

// The vertex layout belongs to the whole geometry, not to a mesh. The same plates are built twice,
// and taking the normals from one mesh must drop the field for both.
TEST_F(RSDPayloadTest, RigidLayoutFollowsTheNormalsOfEveryMesh)
{
    cRSDRigidDX* withNormals = BuildRigid(RigidPlates());
    // Position 12, normal 12, colour 4 and texture coordinates 8 bytes make 36.
    EXPECT_EQ(withNormals->GetVertexStride(), 36u);
    // D3DFVF_XYZ (0x002), NORMAL (0x010), DIFFUSE (0x040) and TEX1 (0x100) add up to 0x152;
    // without normals it is 0x142.
    EXPECT_EQ(withNormals->GetVertexFormat(), 0x152u);
    EXPECT_EQ(withNormals->GetGeometryFlags(), 31);
    EXPECT_NE(withNormals->GetVertexBuffer(), nullptr);
    EXPECT_NE(withNormals->GetIndexBuffer(), nullptr);

    std::vector<tMeshSource> plates = RigidPlates();
    // Plate 0 keeps its normals, yet the stride falls by 12 bytes to 24.
    plates[1].normals.clear();
    cRSDRigidDX* without = BuildRigid(plates);
    EXPECT_EQ(without->GetVertexStride(), 24u);
    EXPECT_EQ(without->GetVertexFormat(), 0x142u);
    EXPECT_EQ(without->GetFieldOf(cRSDMeshDX::FIELD_NORMAL), -1);

    // Indices carry each mesh's first vertex; the strip mesh is type 5.
    ASSERT_EQ(withNormals->GetNumMeshes(), 2);
    const tRSDMeshRange& strip = *withNormals->GetMesh(1);
    EXPECT_EQ(strip.primitiveType, 5u);
    // A strip of n indices draws n - 2 triangles, so the four indices of this plate give 2.
    EXPECT_EQ(strip.primitiveCount, 2);
    EXPECT_EQ(strip.firstVertex, 4);
    EXPECT_EQ(strip.firstIndex, 6);
    // Entry 6 is the strip's first index, after the six of the list plate: its own vertex 0 plus
    // firstVertex 4.
    EXPECT_EQ(withNormals->GetIndexes()[6], 4);
    EXPECT_EQ(withNormals->GetMeshBone(1), 1);
    EXPECT_STREQ(withNormals->GetBoneName(1), "Right");
    EXPECT_FLOAT_EQ(withNormals->GetBoneBound(0)->min.x, -0.8f);
    // The plate has no depth at z 0.5, so its bound is widened by the margin along that axis.
    EXPECT_FLOAT_EQ(withNormals->GetBoneBound(0)->max.z, 0.5f + cRSDGeometry::FLAT_BOUND_MARGIN);
}

// Follows one altered vertex and one altered mesh through the build: weights become bytes, bones
// that end up without weight are dropped, and palette slots are mapped to the geometry's bone
// list.
TEST_F(RSDPayloadTest, SkinnedLayoutAlwaysHasNormalsColoursAndBlendBytes)
{
    const auto skeleton = ArmSkeleton();
    std::vector<tMeshSource> arm = SkinnedArm();
    // In bytes, 0.001 * 255 = 0.255 becomes 0 and 0.999 * 255 = 254.7 becomes 255. Vertex 0
    // therefore counts for "Elbow" alone, which puts that bone ahead of "Shoulder" in the
    // geometry's list.
    arm[0].links[0] = {0.001f, 0, 0.999f, 1};                  // rounds to byte 0: slot 0, weight 0
    arm[1].links = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}; // "Wrist" carries no weight
    cRSDBlendedDX* blended = BuildBlended(arm, skeleton.get());
    // The 36 bytes of the rigid layout plus 4 blend bytes. The blend bytes have no bit in the
    // vertex format, which stays 0x152.
    EXPECT_EQ(blended->GetVertexStride(), 40u);
    EXPECT_EQ(blended->GetVertexFormat(), 0x152u);
    EXPECT_EQ(blended->GetGeometryFlags(), 63);
    ASSERT_EQ(blended->GetNumBones(), 2) << "a bone without weight stays out of the list";
    EXPECT_STREQ(blended->GetBoneName(0), "Elbow") << "the first weighted link names it first";
    EXPECT_STREQ(blended->GetBoneName(1), "Shoulder");

    // Each vertex has four blend bytes: slot 1, weight 1, slot 2, weight 2. The slots count within
    // the mesh's palette, not within the geometry's bone list.
    const uint8_t* blend = blended->GetVertexField(blended->GetFieldOf(cRSDMeshDX::FIELD_BLEND));
    EXPECT_EQ(blend[0], 0);
    EXPECT_EQ(blend[1], 0) << "weight 0.001";
    EXPECT_EQ(blend[2], 1) << "the arm's palette follows its bone list: Shoulder, Elbow";
    EXPECT_EQ(blend[3], 255);
    // Slot 0 of the arm is "Shoulder", which is bone 1 of the geometry, so a slot and a bone
    // number may differ.
    EXPECT_EQ(blended->GetPalette(0)->bones[0], 1);
    // The hand's palette lists only "Elbow", geometry bone 0.
    ASSERT_EQ(blended->GetPalette(1)->size, 1);
    EXPECT_EQ(blended->GetPalette(1)->bones[0], 0);

    uint32_t colour = 0;
    std::memcpy(&colour, blended->GetVertexField(blended->GetFieldOf(cRSDMeshDX::FIELD_COLOR)), 4);
    EXPECT_EQ(colour, 0xFFFFFFFFu) << "no colour item: opaque white";
    // Starting from ones gives a sum of 3, so the check cannot pass on the initial values.
    float normal[3] = {1, 1, 1};
    std::memcpy(normal, blended->GetVertexField(blended->GetFieldOf(cRSDMeshDX::FIELD_NORMAL)), 12);
    EXPECT_EQ(normal[0] + normal[1] + normal[2], 0.0f);
    // Bounds are in bone space: the shoulder's vertices shift by its inverse bind transform.
    EXPECT_NEAR(blended->GetBoneBound(1)->min.x, 0.0f, 1e-5f);
}

TEST_F(RSDPayloadTest, ColoursArePackedFromTheChannelsAndKeptInRange)
{
    std::vector<tMeshSource> plates = RigidPlates();
    // Red 1.0 gives FF, green 64/255 gives 40, blue 0.13 * 255 = 33.15 gives 21, and alpha 2.0 is
    // held at FF. With alpha in the top byte, this reads 0xFFFF4021.
    plates[0].colours.assign(4, {1.0f, 64.0f / 255.0f, 0.13f, 2.0f});
    cRSDRigidDX* rigid = BuildRigid(plates);
    uint32_t colour = 0;
    std::memcpy(&colour, rigid->GetVertexField(rigid->GetFieldOf(cRSDMeshDX::FIELD_COLOR)), 4);
    EXPECT_EQ(colour, 0xFFFF4021u);
}

// Runs each faulty input through Instance, which must return 0, log the reason and leave the
// object empty, even if earlier meshes of the same input were good.
TEST_F(RSDPayloadTest, InputErrorsAreLoggedAndLeaveNoGeometry)
{
    const auto skeleton = ArmSkeleton();
    const auto noWrist = MakeSkeleton({{"Shoulder", 0}, {"Elbow", 0}});
    struct tCase
    {
        const char* what;
        const char* className;
        std::vector<tMeshSource> meshes;
        cBoneSkeleton* skeleton;
        const char* message;
    };
    // Each set starts as a good model and gets a single fault below, so the message found can be
    // tied to that fault.
    std::vector<tMeshSource> twoBones = RigidPlates(), noBone = RigidPlates(), noUv = RigidPlates(),
                             badIndex = RigidPlates(), oneBone = SkinnedArm(), noWeights = SkinnedArm(),
                             badLink = SkinnedArm();
    twoBones[0].bones = {"Left", "Right"};
    // The fault sits in the second mesh, so the first has nothing wrong with it when the build is
    // refused.
    noBone[1].bones.clear();
    noUv[0].uvs.clear();
    // The plate has vertices 0 to 3, so 4 is the smallest index that is out of range.
    badIndex[0].triangles[1][2] = 4;
    oneBone[1].bones = {"Elbow"};
    noWeights[0].links.clear();
    // Element 3 of a link is its second bone, given as a position in the mesh's own list of two.
    badLink[0].links[3][3] = 7;
    const tCase cases[] = {
        {"rigid mesh on two bones", "RSDRigidDX", twoBones, nullptr, "Mesh is linked to more than one bone."},
        {"rigid mesh without a bone", "RSDRigidDX", noBone, nullptr, "has no bone"},
        {"no texture coordinates", "RSDRigidDX", noUv, nullptr, "Input format error!"},
        {"index past the mesh", "RSDRigidDX", badIndex, nullptr, "names vertex 4 of 4"},
        {"no mesh", "RSDRigidDX", {}, nullptr, "Mesh information was not available"},
        {"skinned mesh on one bone", "RSDBlendedDX", oneBone, skeleton.get(), "should be compiled as rigid"},
        {"skinned mesh without weights", "RSDBlendedDX", noWeights, skeleton.get(), "has no vertex weights"},
        {"link past the bone list", "RSDBlendedDX", badLink, skeleton.get(), "is linked to bone 7 of 2"},
        {"weighted bone missing in the skeleton", "RSDBlendedDX", SkinnedArm(), noWrist.get(),
         "'Wrist' is not in the skeleton"},
        {"no skeleton", "RSDBlendedDX", SkinnedArm(), nullptr, "no skeleton"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so a message from an earlier case cannot satisfy the search
        // below.
        LogCapture log;
        auto* geometry = dynamic_cast<cRSDMeshDX*>(rsdManager->InstanceStreamData(c.className));
        const cMeshItems items(c.meshes);
        EXPECT_EQ(geometry->Instance(items.Root(), c.skeleton), 0);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        EXPECT_EQ(geometry->GetNumVertexes(), 0);
        EXPECT_EQ(geometry->GetNumBones(), 0);
        EXPECT_EQ(geometry->GetVertexBuffer(), nullptr);
        // A refused geometry still belongs to the manager and has to be given back through it.
        rsdManager->DeleteStreamData(geometry);
    }
}

TEST_F(RSDPayloadTest, AStripMeshWinsOverItsTriangleList)
{
    std::vector<tMeshSource> plates = RigidPlates();
    plates[1].triangles = {{0, 1, 2}};
    cRSDRigidDX* rigid = BuildRigid(plates);
    EXPECT_TRUE(rigid->GetMesh(1)->IsStrip());
    // Six indices of the list plate and four of the strip. Had the triangle list been used, the
    // total would be 9.
    EXPECT_EQ(rigid->GetNumIndexes(), 10);
}

// Saves each geometry, loads the bytes into a fresh object of the same class and compares the two.
// The byte order of the writer and of the reader must match, so one flag sets both.
TEST_F(RSDPayloadTest, PayloadsRoundTripInBothByteOrders)
{
    const auto skeleton = ArmSkeleton();
    std::vector<tMeshSource> plates = RigidPlates();
    plates[0].colours.assign(4, {0.5f, 0.25f, 1.0f, 1.0f});
    cRSDMeshDX* sources[] = {BuildRigid(plates), BuildBlended(SkinnedArm(), skeleton.get())};
    for (cRSDMeshDX* source : sources)
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(source->GetName()) + (bigEndian ? " big-endian" : " little-endian"));
            const std::vector<uint8_t> bytes = SavePayload(*source, bigEndian);
            // The source's name doubles as the class name for the manager, so the loaded object
            // has the same type as the source.
            auto* loaded = dynamic_cast<cRSDMeshDX*>(rsdManager->InstanceStreamData(source->GetName()));
            {
                // The reader owns the bytes and ends with this block, before the comparison, so
                // the loaded geometry must not point into them.
                cPayloadReader reader(bytes, bigEndian);
                ASSERT_EQ(loaded->Load(reader.Stream()), 1);
                // Load has to consume the payload exactly; a byte left over would shift whatever
                // is read next from the same stream.
                EXPECT_EQ(reader.Stream()->GetRemaining(), 0u);
            }
            ExpectSameGeometry(*source, *loaded);
            EXPECT_NE(loaded->GetVertexBuffer(), nullptr);
            EXPECT_NE(loaded->GetIndexBuffer(), nullptr);
            // Palettes exist only in the blended class and mesh bones only in the rigid one, so
            // the common comparison above does not cover them.
            if (auto* blended = dynamic_cast<cRSDBlendedDX*>(loaded))
            {
                for (int m = 0; m < blended->GetNumMeshes(); ++m)
                {
                    EXPECT_EQ(std::memcmp(blended->GetPalette(m),
                                          static_cast<cRSDBlendedDX*>(source)->GetPalette(m),
                                          sizeof(cRSDBlendedDX::tPalette)),
                              0);
                }
            }
            if (auto* rigid = dynamic_cast<cRSDRigidDX*>(loaded))
            {
                EXPECT_EQ(rigid->GetMeshBone(1), 1);
            }
            rsdManager->DeleteStreamData(loaded);
        }
}

// The byte order applies to counts and format words, while vertex fields and rigid mesh records
// are written as they lie in memory. The test looks at fixed offsets in both files to tell the two
// kinds apart.
TEST_F(RSDPayloadTest, BigEndianSwapsTheCountsButNotTheFieldData)
{
    cRSDRigidDX* rigid = BuildRigid(RigidPlates());
    const std::vector<uint8_t> little = SavePayload(*rigid, false), big = SavePayload(*rigid, true);
    // The offsets below are used in both files, which requires equal lengths.
    ASSERT_EQ(little.size(), big.size());
    // The block: version, flags, count, "Left", "Right", two bounds; the payload follows.
    const size_t payload = 2 + 2 + 4 + 5 + 6 + 2 * 24;
    // The vertex format 0x152 opens the payload as a 32-bit word, written here in little-endian
    // and in big-endian order.
    const uint8_t format[4] = {0x52, 0x01, 0, 0}, swapped[4] = {0, 0, 0x01, 0x52};
    EXPECT_EQ(std::memcmp(&little[payload], format, 4), 0);
    EXPECT_EQ(std::memcmp(&big[payload], swapped, 4), 0);
    // The position field follows the four counts and its size byte, as it lies in memory.
    const size_t positions = payload + 16 + 1;
    // Eight vertices of 12 position bytes.
    EXPECT_EQ(std::memcmp(&big[positions], rigid->GetVertexField(0), 12 * 8), 0);
    // The rigid mesh records close the file, as in memory.
    EXPECT_EQ(std::memcmp(&little[little.size() - 40], &big[big.size() - 40], 40), 0);
}

// Damage applied to a saved payload, found by its position from the end or the start.
struct tDamage
{
    const char* what;
    const char* className;
    size_t offset; // from the start of the payload (after the block)
    // Written over the saved bytes in place, so the file keeps its length.
    std::vector<uint8_t> bytes;
    const char* message;
};

// Gives the length of the bone block before the payload, so damage offsets need not depend on bone
// names. Each bone takes its name, a terminator and a bound of 24 bytes; for the plates this is 8
// + (4 + 1 + 24) + (5 + 1 + 24) = 67.
size_t BlockSize(const cRSDGeometry& geometry)
{
    size_t size = 2 + 2 + 4;
    for (int b = 0; b < geometry.GetNumBones(); ++b)
        size += 1 + std::strlen(geometry.GetBoneName(b)) + 24;
    return size;
}

// Overwrites a few bytes of a good payload per case. Load must notice the contradiction, name it
// in the log and drop whatever it had already read.
TEST_F(RSDPayloadTest, DamagedPayloadsAreRefusedWithAMessage)
{
    const auto skeleton = ArmSkeleton();
    cRSDRigidDX* rigid = BuildRigid(RigidPlates());
    cRSDBlendedDX* blended = BuildBlended(SkinnedArm(), skeleton.get());
    // Four 32-bit counts, then four fields, each a size byte followed by the data of 8 vertices:
    // 16 + 4 + 288 = 308, where the index count starts.
    const size_t rigidIndices = 16 + 4 * 1 + 8 * (12 + 12 + 4 + 8); // counts, field sizes, field data
    const size_t blendedFields = 16 + 1 + 21 * 12 + 1;              // the blend field follows the positions
    // Five fields of 21 vertices, 40 bytes per vertex in all: 16 + 5 + 840 = 861.
    const size_t blendedIndices = 16 + 5 * 1 + 21 * 40;
    // Past the index count, ten 16-bit indices and the mesh count: 308 + 4 + 20 + 4 = 336, the
    // first mesh record.
    const size_t rigidMeshes = rigidIndices + 4 + 10 * 2 + 4;
    const size_t blendedMeshes = blendedIndices + 4 + 21 * 2 + 4;
    // Several values are wrong only in context. Index 7 is a vertex of the geometry, but mesh 0
    // owns just 0 to 3. A first index of 9 is within the ten indices, but the strip's four would
    // run to 13. The vertex count bytes 0, 0, 1, 0 read as 65536. Rigid records are 20 bytes long,
    // so + 20 reaches the second; a skinned record starts with a 3-byte palette, so + 3 skips it.
    const tDamage damage[] = {
        {"wrong stride", "RSDRigidDX", 4, {24}, "do not match the flags"},
        {"too many vertices", "RSDRigidDX", 8, {0, 0, 1, 0}, "do not fit"},
        {"field size", "RSDRigidDX", 16, {13}, "field 0 has 13 bytes"},
        {"index count past the file", "RSDRigidDX", rigidIndices, {0xFF, 0xFF}, "indices do not fit"},
        {"index past the mesh", "RSDRigidDX", rigidIndices + 4 + 2, {7}, "outside the mesh"},
        {"mesh count past the file", "RSDRigidDX", rigidMeshes - 4, {9}, "mesh records do not fit"},
        {"bone number", "RSDRigidDX", rigidMeshes, {2}, "names bone 2 of 2"},
        {"primitive type", "RSDRigidDX", rigidMeshes + 16, {6}, "primitive type 6"},
        {"primitive count", "RSDRigidDX", rigidMeshes + 10, {3}, "3 primitives do not match its 6 indices"},
        {"mesh range past the indices", "RSDRigidDX", rigidMeshes + 20 + 2, {9}, "lies outside"},
        {"palette size", "RSDBlendedDX", blendedMeshes, {4}, "palette of 4 bones"},
        {"palette bone", "RSDBlendedDX", blendedMeshes + 1, {3}, "palette slot 0 names bone 3 of 3"},
        {"blend slot", "RSDBlendedDX", blendedFields + 4 * 3, {5}, "uses palette slot 5"},
        {"skinned vertex count", "RSDBlendedDX", blendedMeshes + 3 + 4, {0xFF}, "lies outside"},
    };
    for (const tDamage& d : damage)
    {
        SCOPED_TRACE(d.what);
        const cRSDMeshDX* source =
            std::strcmp(d.className, "RSDRigidDX") == 0 ? static_cast<cRSDMeshDX*>(rigid) : blended;
        // Saved little-endian because the damage is written low byte first: a single byte 24
        // replaces the low byte of the stride 36.
        std::vector<uint8_t> bytes = SavePayload(*source, false);
        const size_t at = BlockSize(*source) + d.offset;
        // Keeps the damage inside the saved bytes; a changed layout fails here instead of writing
        // past the vector.
        ASSERT_LE(at + d.bytes.size(), bytes.size());
        std::memcpy(&bytes[at], d.bytes.data(), d.bytes.size());
        LogCapture log;
        auto* loaded = dynamic_cast<cRSDMeshDX*>(rsdManager->InstanceStreamData(d.className));
        {
            cPayloadReader reader(bytes, false);
            EXPECT_EQ(loaded->Load(reader.Stream()), 0);
        }
        EXPECT_NE(log.Text().find(d.message), std::string::npos) << log.Text();
        // Some faults lie behind the vertex data, so a refusal must also clear fields that were
        // read without complaint.
        EXPECT_EQ(loaded->GetNumVertexes(), 0);
        EXPECT_EQ(loaded->GetVertexBuffer(), nullptr);
        rsdManager->DeleteStreamData(loaded);
    }
}

// Cuts each payload at every length from 0, the empty stream, to one byte short of the whole. Any
// cut must make Load return 0, wherever it falls: inside a name, a count, a field or a record.
TEST_F(RSDPayloadTest, EveryTruncationIsRefused)
{
    const auto skeleton = ArmSkeleton();
    cRSDMeshDX* sources[] = {BuildRigid(RigidPlates()), BuildBlended(SkinnedArm(), skeleton.get())};
    LogCapture log;
    for (cRSDMeshDX* source : sources)
        for (bool bigEndian : {false, true})
        {
            const std::vector<uint8_t> bytes = SavePayload(*source, bigEndian);
            // One object takes all the cuts in turn, so a refused Load must leave it fit for
            // another.
            auto* loaded = dynamic_cast<cRSDMeshDX*>(rsdManager->InstanceStreamData(source->GetName()));
            for (size_t length = 0; length < bytes.size(); ++length)
            {
                cPayloadReader reader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)),
                                      bigEndian);
                // ASSERT stops at the first length accepted, instead of reporting one failure per
                // length.
                ASSERT_EQ(loaded->Load(reader.Stream()), 0) << source->GetName() << " cut to " << length;
            }
            rsdManager->DeleteStreamData(loaded);
        }
}

// Builds meshes that together put weight on 65 different bones, one above the limit, though no
// single mesh names more than two.
TEST_F(RSDPayloadTest, SkinnedGeometryOfMoreThan64BonesIsRefused)
{
    std::vector<std::string> names;
    std::vector<tBindBone> binds;
    for (int b = 0; b < 65; ++b)
        names.push_back("Bone" + std::to_string(b));
    // The binds keep pointers into the strings of names, so names must be complete first: growing
    // the vector later could move the strings and leave the pointers dangling. "Bone64" gets no
    // bind, yet the log must still report the count.
    for (int b = 0; b < 64; ++b)
        binds.push_back({names[size_t(b)].c_str(), 0.0f});
    const auto skeleton = MakeSkeleton(binds);
    tMeshSource mesh = SkinnedArm()[1];
    std::vector<tMeshSource> meshes;
    // Steps through the bones in pairs, (0, 1) to (62, 63), and ends with (64, 64), which makes 33
    // meshes.
    for (int b = 0; b < 65; b += 2)
    {
        // For b = 64 the partner would be 65, past the end of names, so the minimum repeats bone
        // 64.
        mesh.bones = {names[size_t(b)], names[size_t(std::min(b + 1, 64))]};
        // Equal weights keep both bones of each pair in the count, since a bone without weight
        // would be left out. The repeated bone 64 counts once: 64 + 1 = 65.
        mesh.links = {{0.5f, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}};
        meshes.push_back(mesh);
    }
    LogCapture log;
    auto* blended = Make<cRSDBlendedDX>("RSDBlendedDX");
    const cMeshItems items(meshes);
    EXPECT_EQ(blended->Instance(items.Root(), skeleton.get()), 0);
    EXPECT_NE(log.Text().find("65 weighted bones, more than 64"), std::string::npos) << log.Text();
}
} // namespace
