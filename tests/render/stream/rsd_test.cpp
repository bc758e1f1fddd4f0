// Render stream data: the registered generic classes, the manager's list and messages, the
// per-class instance counts and default shaders, the device-reset slices, and the stream-data
// block of geometry: round trips in both byte orders, flat bounds, version conflicts, the bone
// list, and hostile blocks as a table.
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/model_file.h"
#include "quorblet/render_shader_link.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/rsd_manager.h"

#include "support/model_file_bytes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A stream-data class of the tests: a default shader by name and four bytes of reset data.
class cTestRSD : public cRSD
{
    QB_RSD_CLASS(cTestRSD, "TestRSD")

public:
    // The name goes to tRenderShaderLink::LoadShader when an instance is first asked for its
    // default shader.
    static const char* GetDefaultShaderName() { return "TestShader"; }
    // The size must match what Precache writes and Restore reads, since the manager adds up these
    // sizes to lay out one block for all instances.
    unsigned GetPrecacheSize() override { return 4; }
    void Precache(unsigned char* block) override { std::memcpy(block, &id, 4); }
    // Minus one marks the data as lost, so a test can tell that Restore brought the id back and
    // that it had not simply survived.
    void DestroyPlatformData() override { id = -1; }
    void Restore(unsigned char* block) override { std::memcpy(&id, block, 4); }

    int id = 0;
};
QB_DEFINE_RSD_CLASS(cTestRSD);
cRenderPipelineReplicator cTestRSD::m_Replicator(cTestRSD::GetClassNameA(), &cTestRSD::InstanceFunction);

// Opens the protected bone operations.
class cTestGeometry : public cRSDGeometry
{
public:
    using cRSDGeometry::Add2BoneList;
    using cRSDGeometry::GetBoneIndex;
    using cRSDGeometry::LoadStringA;
    using cRSDGeometry::SaveString;
    using cRSDGeometry::SetBones;
};

// The public Add lets a test register the same object a second time, which InstanceStreamData
// gives no way to do.
class cOpenManager : public cRSDManager
{
public:
    using cRSDManager::Add;
};

// Reads a block from memory, with the byte order the writers are set to. The block follows a
// byte of something else in the file, as it follows the class name in a model file.
class cBlockReader
{
public:
    // The lead byte makes positions in the file differ from positions in the block by one, so code
    // that assumed a block starts at 0 would fail.
    explicit cBlockReader(const std::vector<uint8_t>& block) : m_bytes(1, 0xEE)
    {
        m_bytes.insert(m_bytes.end(), block.begin(), block.end());
        m_pFile = cMemFile::Create(0);
        // The bytes are complete before their address is handed over and aren't changed
        // afterwards, so the pointer stays valid for as long as the reader lives.
        m_pFile->Open(m_bytes.data(), static_cast<int64_t>(m_bytes.size()));
        m_pFile->Seek(1, 0);
        m_pStream = cModelFileLoadConvert::Create(m_pFile);
    }
    ~cBlockReader()
    {
        // The stream was created on top of the file, so it goes first.
        m_pStream->Destroy();
        m_pFile->Destroy();
    }
    cModelFileLoad* Stream() { return m_pStream; }

private:
    std::vector<uint8_t> m_bytes;
    cMemFile* m_pFile;
    cModelFileLoad* m_pStream;
};

// The block's bytes as Save writes them.
std::vector<uint8_t> SaveBlock(const cRSDGeometry& geometry, unsigned& written)
{
    // Save's own count is handed out beside the bytes, so that a test can compare the two.
    const std::string bytes =
        test::ModelFileBytes([&](cModelFileSave* stream) { written = geometry.Save(stream); });
    return {bytes.begin(), bytes.end()};
}

// A little-endian block built by hand.
struct tBlock
{
    std::vector<uint8_t> bytes;
    // The numbers are copied as they lie in memory, so the block is little-endian only on a
    // little-endian machine.
    tBlock& U16(uint16_t v) { return Raw(&v, 2); }
    tBlock& U32(uint32_t v) { return Raw(&v, 4); }
    tBlock& F32(float v) { return Raw(&v, 4); }
    // A string is one length byte and then its characters, with no terminating zero, so "Bip"
    // takes 4 bytes. The length has to stay at 255 or below to fit its byte.
    tBlock& Str(const std::string& s)
    {
        bytes.push_back(static_cast<uint8_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    tBlock& Raw(const void* data, size_t n)
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return *this;
    }
    // Three floats of the minimum come before three of the maximum, 24 bytes in all, with the same
    // value on each axis.
    tBlock& Bound(float lo, float hi)
    {
        for (int i = 0; i < 3; ++i)
            F32(lo);
        for (int i = 0; i < 3; ++i)
            F32(hi);
        return *this;
    }
    // Bytes are taken off the end to fake a truncated file. The count must not exceed the size,
    // because the unsigned subtraction would wrap.
    tBlock& Cut(size_t n)
    {
        bytes.resize(bytes.size() - n);
        return *this;
    }
};

// A smallest complete block: version 0x0100, flags 6, a count of one, the name and its bounds, or
// 2 + 2 + 4 + 4 + 24 = 36 bytes.
tBlock OneBone()
{
    return tBlock{}.U16(0x0100).U16(6).U32(1).Str("Bip").Bound(-1, 1);
}

class RenderStreamData : public ::testing::Test
{
protected:
    void SetUp() override { rsdManager = &manager; }
    // The shader hooks and the byte order are static and would carry over into the next test, so
    // they are reset here whether or not the test changed them.
    void TearDown() override
    {
        rsdManager = nullptr;
        tRenderShaderLink::LoadShader = nullptr;
        tRenderShaderLink::DeleteShader = nullptr;
        cModelFileSave::SetBigEndian(0);
    }

    cOpenManager manager;
};

TEST_F(RenderStreamData, GenericClassesComeFirstInTheRegistry)
{
    EXPECT_STREQ(manager.GetClass(0)->GetName(), "GenericRSD");
    EXPECT_STREQ(manager.GetClass(1)->GetName(), "RSDGeometry");
    EXPECT_EQ(manager.GetClass("RSDGeometry"), cRSDGeometry::GetClassReplicator());
    EXPECT_EQ(manager.IsClassRegisted("rsdgeometry"), 0); // names match exactly
    // The first index past the end gives null, not the last class.
    EXPECT_EQ(manager.GetClass(manager.GetNumClasses()), nullptr);
}

TEST_F(RenderStreamData, InstancesAreCountedListedAndDeleted)
{
    test::LogCapture log;
    // The lookup takes the name as it is given: the "DX" at the end isn't stripped to fall back on
    // RSDGeometry.
    EXPECT_EQ(manager.InstanceStreamData("RSDGeometryDX"), nullptr);
    EXPECT_NE(log.Text().find("Stream Data class is not register 'RSDGeometryDX'"), std::string::npos);

    const int before = cRSDGeometry::m_nNumInstances;
    cRSD* a = manager.InstanceStreamData("GenericRSD");
    cRSD* b = manager.InstanceStreamData("RSDGeometry");
    cRSD* c = manager.InstanceStreamData("RSDGeometry");
    ASSERT_TRUE(a && b && c);
    EXPECT_STREQ(b->GetName(), "RSDGeometry");
    EXPECT_EQ(b->GetReplicator(), cRSDGeometry::GetClassReplicator());
    // Two, not three, because the GenericRSD instance doesn't count for the geometry class.
    EXPECT_EQ(cRSDGeometry::m_nNumInstances, before + 2);

    // The list a, b, c becomes c, b. Indices of other instances can therefore change with a delete
    // and must not be kept across one.
    manager.DeleteStreamData(a); // the last entry moves into the gap
    EXPECT_EQ(manager.GetInstance(0), c);
    EXPECT_EQ(manager.GetIndex(a), -1);
    manager.DeleteStreamData(b);
    manager.DeleteStreamData(c);
    EXPECT_EQ(manager.GetNumInstances(), 0);
    EXPECT_EQ(cRSDGeometry::m_nNumInstances, before);
}

TEST_F(RenderStreamData, ForeignAndRepeatedInstancesAreReportedAndLeftAlone)
{
    // This object was never created through a manager, so a delete must report it and leave the
    // stack object alone. It gives its name as RSDGeometry because cTestGeometry declares no class
    // name of its own.
    cTestGeometry foreign;
    cRSD* rsd = manager.InstanceStreamData("GenericRSD");
    test::LogCapture log;
    manager.DeleteStreamData(&foreign);
    EXPECT_NE(log.Text().find("(Name 'RSDGeometry') is not managed"), std::string::npos);
    manager.Add(rsd);
    EXPECT_NE(log.Text().find("(Name 'GenericRSD') is allready registed"), std::string::npos);
    // One entry after the second Add shows that the duplicate was refused; two entries would lead
    // to a double delete later.
    EXPECT_EQ(manager.GetNumInstances(), 1);
    manager.DeleteStreamData(rsd);
}

TEST_F(RenderStreamData, LoadFailureDeletesTheNewObject)
{
    cMemFile* file = cMemFile::Create(0);
    char byte = 0;
    file->Open(&byte, 1);
    const int before = cRSD::m_nNumInstances;
    EXPECT_EQ(manager.InstanceStreamDataAndLoad("GenericRSD", file), nullptr);
    EXPECT_EQ(manager.GetNumInstances(), 0);
    // The list alone would not show an object that was taken off but never deleted; the count of
    // the class does.
    EXPECT_EQ(cRSD::m_nNumInstances, before);
    file->Destroy();
}

TEST_F(RenderStreamData, DefaultShaderLivesFromFirstUseToTheLastInstance)
{
    // The hooks are plain function pointers, so their lambdas can't capture and can reach only
    // static variables. The list keeps its content between runs of the test and is cleared first.
    static std::vector<std::string> calls;
    calls.clear();
    tRenderShaderLink::LoadShader = [](const char* name)
    {
        calls.push_back(std::string("load ") + name);
        return 12;
    };
    tRenderShaderLink::DeleteShader = [](int index) { calls.push_back("delete " + std::to_string(index)); };

    cRSD* first = manager.InstanceStreamData("TestRSD");
    cRSD* second = manager.InstanceStreamData("TestRSD");
    // The shader index is held per class: the second instance gets 12 as well, without another
    // load.
    EXPECT_EQ(first->GetDefaultShader(), 12);
    EXPECT_EQ(second->GetDefaultShader(), 12);
    manager.DeleteStreamData(first);
    // One instance is still alive, so the shader must not have been released yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"load TestShader"}));
    manager.DeleteStreamData(second);
    EXPECT_EQ(calls, (std::vector<std::string>{"load TestShader", "delete 12"}));
    // With the index back at unknown, the next instance of the class loads the shader again
    // instead of using the released 12.
    EXPECT_EQ(cTestRSD::m_nDefaultShader, cRSD::DEFAULT_SHADER_UNKNOWN);

    cRSD* geometry = manager.InstanceStreamData("RSDGeometry"); // a class without one
    // A class without a default shader answers -1 and touches neither hook, so the list of calls
    // still has two entries at the end.
    EXPECT_EQ(geometry->GetDefaultShader(), -1);
    manager.DeleteStreamData(geometry);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RenderStreamData, ResetRestoresEachInstanceFromItsOwnSlice)
{
    std::vector<cTestRSD*> rsds;
    // An instance that needs no bytes stands in front of the others, so the manager must skip it
    // in the same way when it saves and when it restores.
    manager.InstanceStreamData("RSDGeometry"); // keeps nothing
    for (int id : {7, 8, 9})
    {
        rsds.push_back(static_cast<cTestRSD*>(manager.InstanceStreamData("TestRSD")));
        rsds.back()->id = id;
    }
    // Three instances with 4 bytes each make 12; the geometry adds nothing.
    ASSERT_EQ(manager.GetPrecacheSize(), 12u);
    std::vector<unsigned char> block(12);
    manager.Precache(block.data());
    // The block has to be filled before this step, because the ids are gone after it.
    manager.DestroyPlatformData();
    EXPECT_EQ(rsds[1]->id, -1);
    manager.Restore(block.data());
    // The ids all differ, so swapped or shared slices would show up here.
    EXPECT_EQ(rsds[0]->id, 7);
    EXPECT_EQ(rsds[1]->id, 8);
    EXPECT_EQ(rsds[2]->id, 9);
    test::LogCapture log; // the manager's end deletes what is left, with a message
}

// What is left goes as a delete through the manager would: the class's count drops back and its
// default shader is released, so a later instance loads it afresh.
TEST_F(RenderStreamData, ManagerEndDeletesWhatIsLeft)
{
    static std::vector<std::string> calls;
    calls.clear();
    tRenderShaderLink::LoadShader = [](const char*) { return 12; };
    tRenderShaderLink::DeleteShader = [](int index) { calls.push_back("delete " + std::to_string(index)); };
    const int geometries = cRSDGeometry::m_nNumInstances, tests = cTestRSD::m_nNumInstances;
    test::LogCapture log;
    {
        // The inner scope ends the manager while the log capture is still alive, so its closing
        // message can be checked.
        cRSDManager local;
        local.InstanceStreamData("RSDGeometry");
        // Asking for the shader is what loads it; without this call there would be nothing to
        // release at the end.
        EXPECT_EQ(local.InstanceStreamData("TestRSD")->GetDefaultShader(), 12);
    }
    EXPECT_NE(log.Text().find("Stream Data List was not empty"), std::string::npos);
    EXPECT_EQ(cRSDGeometry::m_nNumInstances, geometries);
    EXPECT_EQ(cTestRSD::m_nNumInstances, tests);
    EXPECT_EQ(calls, std::vector<std::string>{"delete 12"});
    EXPECT_EQ(cTestRSD::m_nDefaultShader, cRSD::DEFAULT_SHADER_UNKNOWN);
}

// --- the stream-data block ---

TEST_F(RenderStreamData, BlockRoundTripsInBothByteOrders)
{
    // The empty name in the middle shows that a name of length zero still takes its length byte
    // and doesn't shift the names after it.
    const char* names[] = {"Bip", "", "Bip Spine"};
    const tAABB bounds[] = {
        {{-1, -2, -3}, {1, 2, 3}}, {{0, 0, 0}, {4, 5, 6}}, {{-0.5f, 8, 1e-3f}, {9, 8.5f, 2}}};
    cTestGeometry geometry;
    geometry.SetGeometryFlags(RSD_GEOMETRY_INDEXED | RSD_GEOMETRY_POSITION | RSD_GEOMETRY_WEIGHTS);
    geometry.SetBones(3, names, bounds);

    for (int bigEndian : {0, 1})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // The setting is static and governs both the writer and the reader here, so it has to stay
        // the same until the block has been loaded.
        cModelFileSave::SetBigEndian(bigEndian);
        unsigned written = 0;
        const std::vector<uint8_t> bytes = SaveBlock(geometry, written);
        EXPECT_EQ(written, bytes.size());
        // Eight bytes of version, flags and count, then the names with a length byte each (1 + 3,
        // 1 + 0, 1 + 9), then three bounds of 24 bytes: 95 in all.
        ASSERT_EQ(bytes.size(), 8u + 4 + 1 + 10 + 3 * 24);
        const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 8);
        // The same three values in both orders: version 0x0100 in two bytes, flags 35 in two, bone
        // count 3 in four.
        const std::vector<uint8_t> big = {1, 0, 0, 35, 0, 0, 0, 3};
        const std::vector<uint8_t> little = {0, 1, 35, 0, 3, 0, 0, 0};
        EXPECT_EQ(head, bigEndian ? big : little);

        cBlockReader reader(bytes);
        cTestGeometry loaded;
        ASSERT_EQ(loaded.Load(reader.Stream()), 1);
        EXPECT_EQ(loaded.GetGeometryFlags(), geometry.GetGeometryFlags());
        ASSERT_EQ(loaded.GetNumBones(), 3);
        EXPECT_STREQ(loaded.GetBoneName(0), "Bip");
        EXPECT_EQ(loaded.GetBoneName(1), nullptr); // an empty name reads back as none
        EXPECT_STREQ(loaded.GetBoneName(2), "Bip Spine");
        // Comparing memory demands the exact bits. That works because these boxes have extent on
        // every axis, so loading doesn't widen them.
        EXPECT_EQ(std::memcmp(loaded.GetBoneBound(0), &bounds[0], sizeof(tAABB)), 0);
        EXPECT_EQ(std::memcmp(loaded.GetBoneBound(2), &bounds[2], sizeof(tAABB)), 0);
        EXPECT_EQ(loaded.GetBoneBound(3), nullptr);
    }
}

TEST_F(RenderStreamData, FlatBoundsGetThickness)
{
    tBlock block;
    block.U16(0x0100).U16(0).U32(1).Str("Root");
    block.F32(0).F32(5).F32(-1).F32(1).F32(5).F32(2); // flat on y only
    cBlockReader reader(block.bytes);
    cTestGeometry geometry;
    ASSERT_EQ(geometry.Load(reader.Stream()), 1);
    const tAABB* bound = geometry.GetBoneBound(0);
    // Minimum and maximum are both 5 on y, so each moves outward by 0.001. The x and z axes have
    // extent and keep their exact values.
    EXPECT_FLOAT_EQ(bound->min.y, 4.999f);
    EXPECT_FLOAT_EQ(bound->max.y, 5.001f);
    EXPECT_EQ(bound->min.x, 0.0f);
    EXPECT_EQ(bound->max.z, 2.0f);
}

TEST_F(RenderStreamData, OtherVersionsAreRefusedAfterTheVersion)
{
    tBlock block = OneBone();
    // The low byte comes first and holds the minor number, so this turns 1.0 into 1.1.
    block.bytes[0] = 0x01; // 0x0101
    cBlockReader reader(block.bytes);
    cTestGeometry geometry;
    test::LogCapture log;
    EXPECT_EQ(geometry.Load(reader.Stream()), 0);
    EXPECT_NE(log.Text().find("Stream Class: 'RSDGeometry' Version conflict: Current 1.0 File 1.1"),
              std::string::npos);
    // The position counts from the start of the file: one lead byte plus the two bytes of the
    // version. Nothing after the version may be read once it doesn't match.
    EXPECT_EQ(reader.Stream()->GetPos(), 1u + 2u);
}

TEST_F(RenderStreamData, HostileBlocksFailWithAMessageAndChangeNothing)
{
    struct tCase
    {
        const char* name;
        tBlock block;
        const char* message;
    };
    // A bone needs at least 25 bytes, a length byte and 24 of bounds, so a count of 2 with 26
    // bytes left is refused at once. The truncated names are sized to pass that check: 2 + 49 - 1
    // = 50 bytes is just enough for two bones, yet the second name announces 48 characters and has
    // 47. With 30 characters cut by 5, one bone has 26 bytes left and fails inside its name.
    const tCase cases[] = {
        {"empty", tBlock{}, "ends before its version"},
        {"no flags", tBlock{}.U16(0x0100).Raw("", 1), "ends before its flags"},
        {"no count", tBlock{}.U16(0x0100).U16(0).U16(1), "ends before its bone count"},
        {"count beyond the block", tBlock{}.U16(0x0100).U16(0).U32(2).Str("a").Bound(0, 1),
         "bone count 2 does not fit in the 26 bytes left"},
        {"huge count", tBlock{}.U16(0x0100).U16(0).U32(0xFFFFFFFF).Str("a"),
         "bone count 4294967295 does not fit"},
        {"count over 16 bits", tBlock{}.U16(0x0100).U16(0).U32(0x10000), "bone count 65536 does not fit"},
        {"second name past the end",
         tBlock{}.U16(0x0100).U16(0).U32(2).Str("a").Str(std::string(48, 'y')).Cut(1),
         "ends inside bone name 1"},
        {"name length past the end", tBlock{}.U16(0x0100).U16(0).U32(1).Str(std::string(30, 'x')).Cut(5),
         "ends inside bone name 0"},
        {"bounds short by a byte", OneBone().Cut(1), "ends inside the bone bounds"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestGeometry geometry;
        const char* keep[] = {"Kept"};
        const tAABB keepBound = {{1, 1, 1}, {2, 2, 2}};
        // The object starts with a bone and flags of its own, so a load that stored values before
        // it had read the whole block would be noticed below.
        geometry.SetBones(1, keep, &keepBound);
        geometry.SetGeometryFlags(9);
        cBlockReader reader(c.block.bytes);
        test::LogCapture log;
        EXPECT_EQ(geometry.Load(reader.Stream()), 0);
        EXPECT_NE(log.Text().find("Stream Class: 'RSDGeometry' "), std::string::npos);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        EXPECT_EQ(geometry.GetGeometryFlags(), 9);
        ASSERT_EQ(geometry.GetNumBones(), 1);
        EXPECT_STREQ(geometry.GetBoneName(0), "Kept");
    }
}

TEST_F(RenderStreamData, BoneListKeepsNamesOnceWithBipFirst)
{
    cTestGeometry geometry;
    struct tCase
    {
        std::vector<const char*> start;
        const char* add;
        std::vector<std::string> expected;
    };
    // Only the exact name "Bip" goes to the front, and the entry it displaces moves to the end:
    // Spine, Head becomes Bip, Head, Spine. "Bip01" is appended like other names, a name already
    // present isn't added twice, and "head" and "Head" count as different.
    const tCase cases[] = {
        {{"Spine", "Head"}, "Bip", {"Bip", "Head", "Spine"}},
        {{}, "Bip", {"Bip"}},
        {{"Spine", "Head"}, "Bip01", {"Spine", "Head", "Bip01"}},
        {{"Spine", "Head"}, "Head", {"Spine", "Head"}},
        {{"Spine", "head"}, "Head", {"Spine", "head", "Head"}},
        {{"Bip", "Head"}, "Bip", {"Bip", "Head"}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.add);
        cList<const char*> list(1, 1); // room for one: the "Bip" move grows the list
        for (const char* name : c.start)
            list.Add(name);
        geometry.Add2BoneList(c.add, list);
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i)
            names.emplace_back(list[i]);
        EXPECT_EQ(names, c.expected);
        // The expected index is worked out by a separate search of the copied names, so it also
        // covers names that were moved.
        EXPECT_EQ(geometry.GetBoneIndex(c.add, list),
                  static_cast<int>(std::find(names.begin(), names.end(), c.add) - names.begin()));
    }
    // A name that isn't in the list gives -1, which an empty list must do as well.
    cList<const char*> empty(1, 1);
    EXPECT_EQ(geometry.GetBoneIndex("Bip", empty), -1);
}

// The older stand-alone string form: a length byte that counts the terminating zero.
TEST_F(RenderStreamData, StandAloneStringsRoundTripAndRefuseTruncation)
{
    cTestGeometry geometry;
    FILE* file = std::tmpfile();
    // One length byte, five characters and the zero make 7; the length byte itself holds 6.
    EXPECT_EQ(geometry.SaveString(file, "Bip01"), 7u);
    // A null pointer is saved as an empty string: length 1 and the zero.
    EXPECT_EQ(geometry.SaveString(file, nullptr), 2u);
    test::LogCapture log;
    // The length byte can count up to 255 including the zero, so 254 of the 300 characters remain,
    // and 1 + 254 + 1 = 256 bytes are written.
    EXPECT_EQ(geometry.SaveString(file, std::string(300, 'x').c_str()), 256u);
    EXPECT_NE(log.Text().find("cut to 254"), std::string::npos);
    // The file position after the three writes is the size, 7 + 2 + 256 = 265, and must be taken
    // before the rewind.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7),
              (std::vector<uint8_t>{6, 'B', 'i', 'p', '0', '1', 0}));

    // The last counted byte is always the place of the zero: with length 3 and "abc" the result is
    // "ab", so a string without its zero still loads. The first row holds all three saved strings,
    // and only the first of them may be read.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        const char* text;
    } cases[] = {
        {"what was saved", bytes, 1, "Bip01"},
        {"no terminating zero", {3, 'a', 'b', 'c'}, 1, "ab"},
        {"zero length", {0}, 1, ""},
        {"empty file", {}, 0, nullptr},
        {"ends inside", {9, 'a', 'b'}, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cMemFile* in = cMemFile::Create(0);
        in->Open(const_cast<uint8_t*>(c.bytes.data()), static_cast<int64_t>(c.bytes.size()));
        // The text starts out non-null to show that a load replaces it in either case: with the
        // new string, or with null when it fails.
        char* text = cDebugSystem::sstrdup_dbg("previous");
        log.Clear();
        EXPECT_EQ(geometry.LoadStringA(in, text), c.result);
        if (c.text)
            EXPECT_STREQ(text, c.text);
        else
            EXPECT_EQ(text, nullptr);
        // A failed load must leave a message and a successful one none, the string without its
        // zero included.
        EXPECT_EQ(log.Text().empty(), c.result == 1) << log.Text();
        if (text) cDebugSystem::SafeFree(text);
        in->Destroy();
    }
}
} // namespace
