// The extended mesh record: round trips in both byte orders, damaged records and every cut
// refused with the mesh unchanged, the compiled form through an installed compiler, and the fatal
// stop of Load.
#include "mesh_ext_fixtures.h"

#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"
#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using namespace test;

// Puts extended meshes through their saved record, with the test parameter as the byte order: 0
// for little endian, 1 for big endian. The usual path turns a plain character mesh into an
// extended one, saves it to a byte string, reads that back and compares through ExpectSameExtMesh.
// Records that no mesh would write come from tExtRecord, a description that a test alters before
// ExtRecordBytes turns it into bytes. The compiler tests share g_compiled, which RecordingCompiler
// fills during a save, so they clear it before saving.
class MeshExtRecordTest : public ::testing::TestWithParam<int>
{
protected:
    SkeletonPtr m_skeleton = BuildTestCharacterSkeleton();
};

// Compares exactly, with no tolerance, since a record has to keep every bit. The counts are
// asserted first because the loops and memcmp calls below use the counts of a to walk the buffers
// of b. A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectSameExtMesh(cMeshRigidExt& a, cMeshRigidExt& b)
{
    EXPECT_STREQ(a.GetClassType(), b.GetClassType());
    ASSERT_EQ(a.GetVertCount(), b.GetVertCount());
    ASSERT_EQ(a.GetIndCount(), b.GetIndCount());
    ASSERT_EQ(a.GetPrimGroupCount(), b.GetPrimGroupCount());
    ASSERT_EQ(a.GetBoneCount(), b.GetBoneCount());
    ASSERT_EQ(a.HasColours(), b.HasColours());
    EXPECT_EQ(a.GetFlags(), b.GetFlags());
    for (uint16_t v = 0; v < a.GetVertCount(); ++v)
    {
        EXPECT_EQ(a.GetVertPos(v), b.GetVertPos(v));
        EXPECT_EQ(a.GetVertNor(v), b.GetVertNor(v));
        EXPECT_EQ(a.GetVertTex(v), b.GetVertTex(v));
        EXPECT_EQ(a.GetVertCol(v), b.GetVertCol(v));
    }
    EXPECT_EQ(std::memcmp(a.GetIndBuffer(), b.GetIndBuffer(), a.GetIndCount() * 2u), 0);
    EXPECT_EQ(std::memcmp(a.GetPrimGroups(), b.GetPrimGroups(), a.GetPrimGroupCount() * 4u), 0);
    // There is one shader byte per triangle, hence a third of the index count: 6 indices give 2
    // bytes.
    EXPECT_EQ(std::memcmp(a.GetTriShaders(), b.GetTriShaders(), a.GetIndCount() / 3), 0);
    for (uint16_t i = 0; i < a.GetBoneCount(); ++i)
    {
        EXPECT_EQ(a.GetBoneBound(i).min, b.GetBoneBound(i).min);
        EXPECT_EQ(a.GetBoneBound(i).max, b.GetBoneBound(i).max);
    }
    auto* blendedA = dynamic_cast<cMeshBlendedExt*>(&a);
    auto* blendedB = dynamic_cast<cMeshBlendedExt*>(&b);
    // Either both meshes are blended or neither is. This has to hold before blendedB is used,
    // because the return below tests only blendedA.
    ASSERT_EQ(blendedA == nullptr, blendedB == nullptr);
    if (!blendedA) return;
    // A vertex has four float weights, 16 bytes, and one 32-bit word that packs its four bone
    // indices, 4 bytes.
    EXPECT_EQ(std::memcmp(blendedA->GetWeightBuffer(), blendedB->GetWeightBuffer(), a.GetVertCount() * 16u),
              0);
    EXPECT_EQ(
        std::memcmp(blendedA->GetBoneIndexBuffer(), blendedB->GetBoneIndexBuffer(), a.GetVertCount() * 4u),
        0);
}

TEST_P(MeshExtRecordTest, EveryKindReadsBackAsWrittenInBothByteOrders)
{
    for (eCharacterMesh which : {HEAD, BODY})
        for (bool withColours : {false, true})
        {
            SCOPED_TRACE(testing::Message() << which << " colours " << withColours);
            MeshPtr plain = MakeCharacterMesh(which, *m_skeleton);
            MeshPtr mesh = MakeExtMeshOf(*plain, *m_skeleton, withColours);
            // 0x8001 has a bit in each of its two bytes, so a swap that went wrong would read back
            // as 0x0180 and a lost byte would show too. The meshes without colours keep their
            // flags unset, which covers the record without the optional parts.
            if (withColours) mesh->SetFlags(0x8001);
            const std::string bytes = MeshRecordBytes(*mesh, GetParam());
            MeshPtr back = ReadExtRecord(bytes);
            ASSERT_TRUE(back);
            // The names are checked against the skeleton: GetBone turns the mesh's own bone number
            // into the skeleton's, and the name found there must be the one that was read back.
            for (uint16_t i = 0; i < back->GetBoneCount(); ++i)
                EXPECT_STREQ(back->GetBoneName(i), m_skeleton->GetBone(mesh->GetBone(i))->GetName());
            ExpectSameExtMesh(*Get<cMeshRigidExt>(mesh), *Get<cMeshRigidExt>(back));
        }
}

TEST_P(MeshExtRecordTest, FlagsAndColoursAreWrittenOnlyWhenTheMeshHasThem)
{
    MeshPtr plain = MakeCharacterMesh(HEAD, *m_skeleton);
    MeshPtr mesh = MakeExtMeshOf(*plain, *m_skeleton, false);
    const std::string bare = MeshRecordBytes(*mesh, GetParam());
    mesh->SetFlags(0x0004);
    const std::string flagged = MeshRecordBytes(*mesh, GetParam());
    // The flags are one 16-bit word, so setting them adds exactly 2 bytes.
    EXPECT_EQ(flagged.size(), bare.size() + 2);
    // The class name takes its 12 characters and 2 bytes more, so the 32-bit content word starts
    // at byte 14. Its lowest byte, where the tested bits lie, is byte 14 in little endian and byte
    // 17 in big endian.
    const size_t bitsAt = 1 + 1 + std::strlen("MeshRigidPS2");
    const size_t lowByte = GetParam() ? bitsAt + 3 : bitsAt;
    EXPECT_EQ(bare[lowByte], 0);
    EXPECT_EQ(flagged[lowByte], char(MESH_EXT_HAS_FLAGS));
    MeshPtr coloured = MakeExtMeshOf(*plain, *m_skeleton, true);
    const std::string withColours = MeshRecordBytes(*coloured, GetParam());
    // Colours add a 32-bit word per vertex. This mesh has no flags, so nothing else may change the
    // size.
    EXPECT_EQ(withColours.size(), bare.size() + 4u * plain->GetVertCount());
    EXPECT_EQ(withColours[lowByte], char(MESH_EXT_HAS_COLOURS));
}

// A blended record written field by field, each field open to damage.
struct tExtRecord
{
    uint32_t content = MESH_EXT_HAS_COLOURS;
    std::vector<std::string> names = {"Bip01_Spine", "Bip01_Spine1"};
    // The counts are kept apart from the vectors below so that a test can make them disagree. As
    // they stand they agree: 2 names, 4 vertices, and 6 indices in one list of two triangles.
    uint16_t boneCount = 2;
    uint16_t vertCount = 4;
    uint16_t indCount = 6;
    std::vector<tMeshPrimGroup> groups = {{RENDER_PRIMITIVE_TRILIST, 6}};
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    // Four weights per vertex. Vertex 0 follows one bone, vertex 1 two, vertex 2 four, and vertex
    // 3 starts with a weight of 0 followed by a stray 0.7.
    std::vector<float> weights = {1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0, 0, 0.7f, 0};
    // The lowest byte belongs to the first weight. 0x01000100 therefore gives vertex 2 the bones
    // 0, 1, 0, 1, and 0xFFFFFF01 gives vertex 3 bone 1 and then three bytes of 255.
    std::vector<uint32_t> boneIndices = {0, 0x0100, 0x01000100, 0xFFFFFF01};
};

// Writes the fields in record order without checking them. Boxes, vertex arrays, triangle shaders
// and colours follow the counts, while names, groups, indices, weights and bone words follow their
// vectors. A changed count therefore shifts all that comes after it unless its vector is changed
// to match.
std::string ExtRecordBytes(const tExtRecord& r, int bigEndian)
{
    return WriteModelBytes(bigEndian,
                           [&](cModelFileSave* f)
                           {
                               f->WriteString("MeshBlendedPS2");
                               f->Write(r.content);
                               f->Write(r.boneCount);
                               for (const std::string& name : r.names)
                                   f->WriteString(name.c_str());
                               for (uint16_t i = 0; i < r.boneCount; ++i)
                                   f->Write(tAABB(nullVect, xAxis));
                               for (uint16_t word : {r.vertCount, r.indCount, uint16_t(r.groups.size())})
                                   f->Write(word);
                               for (int array = 0; array < 2; ++array)
                                   for (uint16_t v = 0; v < r.vertCount; ++v)
                                       f->Write(tVect3{float(v), float(array), 0});
                               for (uint16_t v = 0; v < r.vertCount; ++v)
                                   f->Write(tVect2{0.5f, float(v)});
                               f->WriteMem(r.groups.data(), unsigned(r.groups.size() * 4));
                               for (uint16_t index : r.indices)
                                   f->Write(index);
                               for (uint16_t t = 0; t < r.indCount / 3; ++t)
                                   f->Write(static_cast<unsigned char>(t));
                               // Colours depend on bit 0 of the content word, so damage that only
                               // ORs further bits in leaves them where they were.
                               for (uint16_t v = 0; (r.content & 1) && v < r.vertCount; ++v)
                                   f->Write(0xFF00FF00u + v);
                               for (float w : r.weights)
                                   f->Write(w);
                               for (uint32_t word : r.boneIndices)
                                   f->Write(word);
                           });
}

// One mesh takes all the damaged records in turn and is compared with an identically built twin
// after each, so a field overwritten before a refusal would be noticed. The body is used because
// the damaged records are of the blended kind.
TEST_P(MeshExtRecordTest, DamagedRecordsAreRefusedAndTheMeshKeepsItsData)
{
    MeshPtr plain = MakeCharacterMesh(BODY, *m_skeleton);
    MeshPtr held = MakeExtMeshOf(*plain, *m_skeleton, true);
    MeshPtr reference = MakeExtMeshOf(*plain, *m_skeleton, true);
    auto readInto = [&](const std::string& bytes)
    {
        const cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        char className[MODEL_STRING_MAX + 2];
        // ReadRecord starts after the class name, so the name has to be taken off the stream
        // first.
        EXPECT_TRUE(input.Stream()->ReadStaticString(className));
        return Get<cMeshRigidExt>(held)->ReadRecord(input.Stream());
    };
    // Without this control the refusals below would prove nothing, as a mistake in ExtRecordBytes
    // could cause them all.
    ASSERT_TRUE(ReadExtRecord(ExtRecordBytes(tExtRecord{}, GetParam()))) << "the undamaged record loads";
    // Most entries change a count together with its vector, so that the record still lines up and
    // the refusal comes from the value itself. With 4 vertices the highest valid index is 3, so an
    // index of 4 is just out of range. With 2 bones, a first bone of 2 is out of range, and so is
    // the top byte of 0x02000100, whose weight is 0.25.
    const std::vector<std::pair<const char*, std::function<void(tExtRecord&)>>> damages = {
        {"unknown content bits", [](tExtRecord& r) { r.content |= 0x10; }},
        {"a compiled form", [](tExtRecord& r) { r.content |= MESH_EXT_COMPILED; }},
        {"no bones", [](tExtRecord& r) { r.boneCount = 0, r.names.clear(); }},
        {"65 bones", [](tExtRecord& r) { r.boneCount = 65, r.names.assign(65, "b"); }},
        {"an empty bone name", [](tExtRecord& r) { r.names[1] = ""; }},
        {"an index past the vertices", [](tExtRecord& r) { r.indices[4] = 4; }},
        {"an index count above the groups'", [](tExtRecord& r) { r.indCount = 9, r.indices.resize(9); }},
        {"an index count below the groups'", [](tExtRecord& r) { r.indCount = 3, r.indices.resize(3); }},
        {"a fan group", [](tExtRecord& r) { r.groups[0].type = 6; }},
        {"a list of broken triangles",
         [](tExtRecord& r) {
             // The groups still add up to the 6 indices of the record, but neither 4 nor 2 is a
             // multiple of 3, so a check of the total alone would let them pass.
             r.groups = {{4, 4}, {4, 2}};
         }},
        {"no group", [](tExtRecord& r) { r.groups.clear(); }},
        {"a first bone past the bones", [](tExtRecord& r) { r.boneIndices[0] = 2; }},
        {"an influence past the bones", [](tExtRecord& r) { r.boneIndices[2] = 0x02000100; }},
        {"a vertex count past the end", [](tExtRecord& r) { r.vertCount = 60000; }},
    };
    for (const auto& [what, damage] : damages)
    {
        // A fresh record each time keeps the damages from piling up.
        tExtRecord record;
        damage(record);
        EXPECT_FALSE(readInto(ExtRecordBytes(record, GetParam()))) << what;
        ExpectSameExtMesh(*Get<cMeshRigidExt>(reference), *Get<cMeshRigidExt>(held));
    }
}

TEST_P(MeshExtRecordTest, OnlyTheBonesThatCountAreChecked)
{
    MeshPtr mesh = ReadExtRecord(ExtRecordBytes(tExtRecord{}, GetParam()));
    ASSERT_TRUE(mesh);
    // Bytes 1 to 3 of vertex 3 lie after a weight of 0 and do not count.
    auto* blended = Get<cMeshBlendedExt>(mesh);
    // The word is kept as it was written, including the bytes that do not count.
    EXPECT_EQ(blended->GetBoneIndexBuffer()[3], 0xFFFFFF01u);
    // Counting stops at the first weight of 0, so the 0.7 in third place is not reached.
    EXPECT_EQ(blended->GetInfluenceCount(3), 0);
    EXPECT_EQ(blended->GetInfluenceCount(2), 4);
}

// The mesh has both flags and colours, so the cuts also fall inside the optional parts. The
// longest cut lacks only the last byte, which shows that the reader needs the whole record.
TEST_P(MeshExtRecordTest, EveryCutOfARecordIsRefused)
{
    MeshPtr plain = MakeCharacterMesh(BODY, *m_skeleton);
    MeshPtr mesh = MakeExtMeshOf(*plain, *m_skeleton, true);
    mesh->SetFlags(1);
    const std::string bytes = MeshRecordBytes(*mesh, GetParam());
    for (size_t length = 1; length < bytes.size(); ++length)
        ASSERT_FALSE(ReadExtRecord(bytes.substr(0, length))) << length;
}

// What the installed compiler was handed.
struct tCompiled
{
    int calls = 0;
    int format = 0;
    int triCount = 0, vertCount = 0, boneCount = 0;
    bool weights = false, colours = false;
    std::vector<m4x4> matrices;
    std::vector<int> triShaders;
    // Starts at -1 so that a compiler that never ran differs from one that was handed 0 entries.
    int entryCount = -1;
    uint16_t stripMethod = 0, meshFormat = 0;
};
// The compiler callback has no argument for a caller's own data, so what it saw is left here.
tCompiled g_compiled;
const char kCompiledText[] = "COMPILED";
const int kMakeupEntry = 17;

// Copies what the test needs, as the data belongs to the save in progress, and then writes a known
// text straight to the file.
void RecordingCompiler(int format, const cMeshCompileData& data, const void* const* entries, int entryCount,
                       uint16_t stripMethod, uint16_t meshFormat, FILE* file)
{
    g_compiled.calls++;
    g_compiled.format = format;
    g_compiled.triCount = data.triCount, g_compiled.vertCount = data.vertCount,
    g_compiled.boneCount = data.boneCount;
    g_compiled.weights = data.weights != nullptr, g_compiled.colours = data.colours != nullptr;
    g_compiled.matrices = data.boneInvInitTMs;
    g_compiled.triShaders = data.triShaders;
    g_compiled.entryCount = entryCount;
    // The count is tested first so that entries is not read when there is no makeup.
    EXPECT_TRUE(entryCount == 0 || *static_cast<const int*>(entries[0]) == kMakeupEntry);
    g_compiled.stripMethod = stripMethod, g_compiled.meshFormat = meshFormat;
    // sizeof takes in the closing null, so 9 bytes are written and the end of the file can be
    // compared as a C string.
    std::fwrite(kCompiledText, 1, sizeof kCompiledText, file);
}

int OneMakeupEntry(const cMesh&, const void* const** entries)
{
    // The list is static because the caller reads it after this function has returned.
    static const void* const list[] = {&kMakeupEntry};
    *entries = list;
    return 1;
}

// The head has colours and no weights, the body weights and no colours, so a mix-up of the two
// would fail for either mesh. Only the body is given makeup, which covers both the empty and the
// filled entry list.
TEST_P(MeshExtRecordTest, AnInstalledCompilerWritesTheVertexDataIntoTheFile)
{
    for (eCharacterMesh which : {HEAD, BODY})
    {
        SCOPED_TRACE(which);
        g_compiled = {};
        MeshPtr plain = MakeCharacterMesh(which, *m_skeleton);
        MeshPtr mesh = MakeExtMeshOf(*plain, *m_skeleton, which == HEAD);
        // Taken before the compiler is installed, to serve as the uncompiled record for the
        // comparison of the bone part.
        const std::string plainBytes = MeshRecordBytes(*mesh, GetParam());
        mesh->SetParam("stripmethod", "3");
        mesh->SetParam("meshformat", "2");
        Get<cMeshRigidExt>(mesh)->SetCompiler(RecordingCompiler);
        SetMeshExtMakeupSource(which == BODY ? OneMakeupEntry : nullptr);
        const std::string bytes = MeshRecordBytes(*mesh, GetParam());
        // The source is not tied to a mesh, so it is cleared right after the save, before an
        // ASSERT can leave the test and let it reach later ones.
        SetMeshExtMakeupSource(nullptr);
        ASSERT_EQ(g_compiled.calls, 1);
        EXPECT_EQ(g_compiled.format, which == HEAD ? MESH_EXT_FORMAT_RIGID : MESH_EXT_FORMAT_BLENDED);
        EXPECT_EQ(g_compiled.weights, which == BODY);
        EXPECT_EQ(g_compiled.colours, which == HEAD);
        EXPECT_EQ(g_compiled.triCount, int(mesh->GetIndCount() / 3));
        EXPECT_EQ(g_compiled.vertCount, mesh->GetVertCount());
        ASSERT_EQ(g_compiled.boneCount, mesh->GetBoneCount());
        ASSERT_EQ(g_compiled.matrices.size(), mesh->GetBoneCount());
        // The matrices come in the order of the mesh's bones, not the skeleton's, so each is
        // looked up through GetBone.
        for (uint16_t i = 0; i < mesh->GetBoneCount(); ++i)
            EXPECT_TRUE(Near(g_compiled.matrices[i], m_skeleton->GetBone(mesh->GetBone(i))->GetInvInitTM()));
        ASSERT_EQ(g_compiled.triShaders.size(), size_t(g_compiled.triCount));
        EXPECT_EQ(g_compiled.triShaders[6], 1);
        EXPECT_EQ(g_compiled.entryCount, which == BODY ? 1 : 0);
        EXPECT_EQ(g_compiled.stripMethod, 3);
        EXPECT_EQ(g_compiled.meshFormat, 2);
        // The bone part as before, then the compiler's output in place of the vertex data.
        const size_t bitsAt = 2 + std::strlen(mesh->GetClassType());
        const size_t lowByte = GetParam() ? bitsAt + 3 : bitsAt;
        EXPECT_EQ(bytes[lowByte] & MESH_EXT_COMPILED, int(MESH_EXT_COMPILED));
        // The compiler's 9 bytes end the file, so the bone part stops that far from the end.
        const size_t boneEnd = bytes.size() - sizeof kCompiledText;
        // The comparison starts 4 bytes on, past the content word, because that word now has the
        // compiled bit and differs from the plain record.
        EXPECT_EQ(
            bytes.compare(bitsAt + 4, boneEnd - bitsAt - 4, plainBytes, bitsAt + 4, boneEnd - bitsAt - 4), 0);
        EXPECT_STREQ(bytes.c_str() + boneEnd, kCompiledText);
        EXPECT_FALSE(ReadExtRecord(bytes)) << "the compiled form belongs to the compiler";
    }
}

// The compiler writes to a FILE, and a stream made by Create alone has none to give it. The save
// must then fall back to the plain form and say so in the log, not call the compiler.
TEST_P(MeshExtRecordTest, WithoutAFileBehindTheStreamTheMeshIsSavedUncompiled)
{
    g_compiled = {};
    MeshPtr plain = MakeCharacterMesh(HEAD, *m_skeleton);
    MeshPtr mesh = MakeExtMeshOf(*plain, *m_skeleton, false);
    Get<cMeshRigidExt>(mesh)->SetCompiler(RecordingCompiler);
    LogCapture log;
    cModelFileSave* sink = cModelFileSave::Create();
    mesh->Save(sink);
    sink->Destroy();
    EXPECT_EQ(g_compiled.calls, 0);
    EXPECT_NE(log.Text().find("saved uncompiled"), std::string::npos);
}

// ReadMeshRecord goes through Load, unlike the ReadRecord path of the tests above. The name,
// content word and bone count take 22 bytes here, so the cut at 40 leaves 18 bytes for what
// follows them.
TEST_P(MeshExtRecordTest, LoadStopsTheProgramAfterTheBoneData)
{
    MeshPtr plain = MakeCharacterMesh(BODY, *m_skeleton);
    MeshPtr mesh = MakeExtMeshOf(*plain, *m_skeleton, false);
    const std::string bytes = MeshRecordBytes(*mesh, GetParam());
    // A bone part cut short is an ordinary refusal, not the stop.
    EXPECT_FALSE(ReadMeshRecord(bytes.substr(0, 40)));
    // The block runs in a child process, so the exit does not end the test run. The message is
    // matched against stderr only, which is why stdout is redirected first.
    EXPECT_EXIT(
        {
            StdoutToStderr();
            ReadMeshRecord(bytes);
        },
        ::testing::ExitedWithCode(255), "PS2 models cannot be loaded on PC!");
}

TEST(MeshExtRegistrationTest, RecordsNameTheKindsUnderTheirRegisteredNames)
{
    // The parent is given by its registered name, and it is the kind of the row above for the
    // second and third rows.
    const struct
    {
        const char* name;
        const char* parent;
        cModelReplicator& record;
    } kinds[] = {
        {"MeshRigidPS2", "Mesh", MODEL_REPLICATOR(cMeshRigidExt)},
        {"MeshBlendedPS2", "MeshRigidPS2", MODEL_REPLICATOR(cMeshBlendedExt)},
        {"MeshBlendedExtDecals", "MeshBlendedPS2", MODEL_REPLICATOR(cMeshBlendedExtDecals)},
    };
    for (const auto& kind : kinds)
    {
        // Compares addresses: the lookup by name must find the very object that belongs to the
        // class, not another registered under the same name.
        ASSERT_EQ(cModelReplicator::Find(kind.name), &kind.record) << kind.name;
        EXPECT_STREQ(kind.record.GetParent()->GetName(), kind.parent);
        MeshPtr mesh(CreateModelFromReplicator<cMesh>(&kind.record));
        ASSERT_TRUE(mesh);
        EXPECT_STREQ(mesh->GetClassType(), kind.name);
        EXPECT_EQ(mesh->GetBoneCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, MeshExtRecordTest, ::testing::Values(0, 1));
} // namespace
