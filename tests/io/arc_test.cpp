/*
 * Checks archive reading through the file manager: archives are built in memory, written to a
 * temporary folder, mounted, and their members are read back by name. The tests cover lookup and
 * search order, seeking, several open members, and members that outlive their mount. The later
 * ones damage the table or the header on purpose and expect a log message and no wrong bytes. The
 * file manager is global, so tests that mount several folders in turn call Release between them,
 * and a test that ends the manager has to start it again.
 */
#include "quorblet/file_manager.h"

#include "io/arc_file.h"
#include "io/zip_file.h"
#include "support/vfs_arc_writer.h"
#include "support/vfs_damage.h"
#include "support/vfs_fixture.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ArcTest : public test::VfsTest
{
protected:
    // Writes the archive as game/<name> and mounts game.
    void MountArchive(const std::string& bytes, const std::string& name = "Data.arc")
    {
        // The archive sits in the subfolder game, so a test can put other files beside it without
        // mounting them.
        test::WriteTree(dir.Path(), {{"game/" + name, bytes}});
        Mount(dir.Path() + "/game");
    }

    static std::vector<test::ArcMember> MixedMembers()
    {
        // Tests pick members by index, so the order matters: 0 is compressed, 1 and 2 are stored.
        // The names mix case and both separators, and the sizes include an empty member and exact
        // multiples of 2048 bytes.
        return {
            {"Textures/Wall.dds", test::PatternBytes(300000, 1), true},
            {"textures\\floor.dds", test::PatternBytes(70000, 2), false},
            {"maps/start.bsp", std::string(10 * 2048, 'm'), false},
            {"maps/packed.bsp", std::string(3 * 2048, 'p'), true},
            {"readme.txt", "hello", true},
            {"empty.txt", "", false},
        };
    }
};

TEST_F(ArcTest, StoredAndCompressedMembersReadBackExactly)
{
    const auto members = MixedMembers();
    MountArchive(test::WriteArc(members));
    for (const test::ArcMember& member : members)
        EXPECT_EQ(Content(member.name), member.bytes) << member.name;
    // Neither case nor the kind of slash matters in a lookup, and listings come back in upper case
    // with backslashes.
    EXPECT_EQ(Content("TEXTURES\\WALL.DDS", FILE_MODE_ASYNC), members[0].bytes) << "streaming read";
    EXPECT_EQ(Listing("TEXTURES"), (std::vector<std::string>{"TEXTURES\\FLOOR.DDS", "TEXTURES\\WALL.DDS"}));
    EXPECT_EQ(Content("data.ARC").substr(0, 100), test::WriteArc(members).substr(0, 100))
        << "the archive's own name opens the plain file";
}

// Members still open when their archive goes away (Release, or the manager's end) keep reading
// the right bytes: they take their handles over. Disk files opened afterwards reuse the pool
// cells the handles had, so a member still pointing at them would read another file.
TEST_F(ArcTest, MembersOpenWhenTheSourceGoesAwayKeepReading)
{
    const auto members = MixedMembers();
    MountArchive(test::WriteArc(members));
    // Lies outside the mounted folder and is filled with one letter, so bytes read from it by
    // mistake would stand out in the comparison.
    test::WriteTree(dir.Path(), {{"other/noise.bin", std::string(400000, 'n')}});
    for (const bool endManager : {false, true})
    {
        SCOPED_TRACE(endManager ? "DonePakFileManager" : "Release");
        cFile* compressed = fileManager->Open("textures/wall.dds", FILE_MODE_READ);
        cFile* stored = fileManager->Open("maps/start.bsp", FILE_MODE_READ);
        ASSERT_NE(compressed, nullptr);
        ASSERT_NE(stored, nullptr);
        std::string head(1000, '\0');
        // Leaves the compressed member part way through, so it has to go on inflating after its
        // archive is gone, not merely start afresh.
        ASSERT_EQ(compressed->Read(head.data(), 1000), 1000);
        if (endManager)
        {
            DonePakFileManager();
            // A new manager is needed at once, because the members are closed through fileManager
            // below.
            InitPakFileManager(".zip", 2);
        }
        else
            fileManager->Release();
        std::vector<cDiskFile*> noise;
        for (int i = 0; i < 8; ++i)
        {
            noise.push_back(cDiskFile::Create());
            noise.back()->Open(const_cast<char*>((dir.Path() + "/other/noise.bin").c_str()), 0);
        }
        EXPECT_EQ(head + ReadAll(compressed), members[0].bytes);
        EXPECT_EQ(ReadAll(stored), members[2].bytes);
        // Going back to the start makes the member read its packed bytes from the beginning again,
        // so its handle must still point at the archive.
        compressed->Seek(0, 0);
        EXPECT_EQ(ReadAll(compressed), members[0].bytes) << "a compressed member restarts from its handle";
        for (cDiskFile* file : noise)
            file->Destroy();
        fileManager->Close(compressed);
        fileManager->Close(stored);
        // Both ways of ending drop the mounted folder, so the second pass has to mount it again.
        Mount(dir.Path() + "/game");
    }
}

// The file manager keeps the blocks of all nine file pools while it lives and gives the empty
// ones back when it ends.
TEST_F(ArcTest, TheManagerKeepsAndPurgesEveryFilePool)
{
    // Puts the flag into the opposite state first; otherwise the check after the restart would
    // pass even if the manager never touched it.
    for (cMemFreeListAllocator* pool : {&cArcFile::m_allocator, &cZipFile::m_allocator})
        pool->SetFlags(cMemFreeListAllocator::FLAG_RELEASE_EMPTY_BLOCKS);
    DonePakFileManager();
    InitPakFileManager(".zip", 2);
    for (cMemFreeListAllocator* pool : {&cArcFile::m_allocator, &cZipFile::m_allocator})
        EXPECT_EQ(pool->GetFlags() & cMemFreeListAllocator::FLAG_RELEASE_EMPTY_BLOCKS, 0u);
    // Content opens the member and closes it again, so the heap size measured next belongs to an
    // empty block that was kept.
    MountArchive(test::WriteArc({{"a.txt", "abc"}}));
    EXPECT_EQ(Content("a.txt"), "abc");
    EXPECT_GT(cArcFile::m_allocator.GetHeapSize(), 0u) << "the closed member's block stays";
    DonePakFileManager();
    EXPECT_EQ(cArcFile::m_allocator.GetHeapSize(), 0u);
    // Leaves a running manager behind, as the test found it.
    InitPakFileManager(".zip", 2);
}

TEST_F(ArcTest, TheHeaderIsFoundInTheSectorThatHoldsTheEndOfTheFile)
{
    // The numbers count from the first byte of the header to the end of the file. With 24 the file
    // ends with the header itself, and 2071 is one byte less than a sector of 2048 plus another
    // header of 24.
    for (size_t bytesFromHeader : {size_t{24}, size_t{30}, size_t{2048}, size_t{2071}})
    {
        test::TempDir folder;
        // The -1 leaves the entry signatures alone; a later test passes 2 there to spoil the third
        // one.
        test::WriteTree(folder.Path(),
                        {{"x.arc", test::WriteArc({{"a.txt", "abc"}}, {-1, bytesFromHeader})}});
        Mount(folder.Path());
        EXPECT_EQ(Content("a.txt"), "abc") << bytesFromHeader;
        // The folder is deleted at the end of the pass, and while still mounted it could answer
        // for a.txt in place of the next one.
        fileManager->Release();
    }
}

TEST_F(ArcTest, SeeksInCompressedAndStoredMembersGiveTheRightBytes)
{
    const auto members = MixedMembers();
    MountArchive(test::WriteArc(members));
    for (int index : {0, 1})
    {
        const std::string& bytes = members[index].bytes;
        cFile* file = fileManager->Open(members[index].name.c_str(), FILE_MODE_READ);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetType(), FILE_TYPE_ARC);
        // The columns are offset, origin (0 start, 1 current position, 2 end) and length. In the
        // 300000 byte member, -10 goes from 5000 to 4990, the read of 20 ends at 5010, and the
        // next step lands on 205010. The jump back to 60000 follows, and the last step finds just
        // 7 of the 100 bytes it asks for.
        const struct
        {
            int64_t offset;
            int origin;
            int64_t length;
        } steps[] = {{0, 0, 5000},      {0, 0, 5000},     {-10, 1, 20},
                     {200000, 1, 1000}, {60000, 0, 9000}, {-7, 2, 100}};
        for (const auto& step : steps)
        {
            // The result must never exceed the size, or substr would throw: in the 70000 byte
            // member the step to 205010 has to stop at the end and read nothing.
            const int64_t at = file->Seek(step.offset, step.origin);
            EXPECT_EQ(ReadAll(file, step.length), bytes.substr(static_cast<size_t>(at), step.length))
                << members[index].name << " at " << at;
        }
        fileManager->Close(file);
    }
}

TEST_F(ArcTest, TwoCompressedMembersInflateSideBySide)
{
    const std::string a = test::PatternBytes(200000, 5), b = test::PatternBytes(150000, 6);
    MountArchive(test::WriteArc({{"a", a}, {"b", b}}));
    cFile* first = fileManager->Open("a", FILE_MODE_READ);
    cFile* second = fileManager->Open("b", FILE_MODE_READ);
    ASSERT_TRUE(first && second);
    std::string readA, readB;
    // The uneven pieces make the members end at different times: b is done after 122 reads and a
    // after 258. Each needs its own position and inflate state, and reads past the end must add
    // nothing.
    while (!first->Eof() || !second->Eof())
    {
        readA += ReadAll(first, 777);
        readB += ReadAll(second, 1234);
    }
    EXPECT_EQ(readA, a);
    EXPECT_EQ(readB, b);
    fileManager->Close(first);
    fileManager->Close(second);
}

TEST_F(ArcTest, AtMostTenMembersOfOneArchiveAreOpenAtOnce)
{
    std::vector<test::ArcMember> members;
    // Even numbers are compressed and odd ones stored, so both kinds count toward the limit.
    for (int i = 0; i < 12; ++i)
        members.push_back({"m" + std::to_string(i), "member " + std::to_string(i), i % 2 == 0});
    MountArchive(test::WriteArc(members));
    std::vector<cFile*> open;
    for (int i = 0; i < 10; ++i)
    {
        open.push_back(fileManager->Open(members[i].name.c_str(), FILE_MODE_READ));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    // Handles are added as they are needed, and the log gives the running total against the limit
    // of ten.
    EXPECT_NE(log.Text().find("Allocating one more handler! Total: 5/10 .\n"), std::string::npos);
    EXPECT_NE(log.Text().find("Allocating one more handler! Total: 10/10 .\n"), std::string::npos);
    EXPECT_EQ(fileManager->Open("m10", FILE_MODE_READ), nullptr);
    EXPECT_NE(log.Text().find("Error, reached max simultaneous open files: 10!\n"), std::string::npos);
    // Closing one member frees its handle for m10. The reads below show that m10 gets its own
    // bytes and that the other nine members are not disturbed.
    fileManager->Close(open[3]);
    cFile* eleventh = fileManager->Open("m10", FILE_MODE_READ);
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(ReadAll(eleventh), "member 10");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i == 3 || ReadAll(open[i]) == members[i].bytes, true) << i;
    fileManager->Close(eleventh);
    for (cFile*& file : open)
        fileManager->Close(file);
}

TEST_F(ArcTest, ArchivesAreSearchedRightAfterTheirFolder)
{
    test::WriteTree(dir.Path(),
                    {{"a/x.arc", test::WriteArc({{"name.txt", "from archive"}, {"deep.txt", "d"}})},
                     {"a/sub/y.ARC", test::WriteArc({{"other.txt", "from sub archive"}})},
                     {"a/X.ARCADE.TXT", "not an archive, only a text file"},
                     {"b/name.txt", "from b"},
                     {"b/deep.txt", "b deep"}});
    // With 0 a folder goes behind those already mounted, so b wins; the second half mounts a with
    // 1, which puts it and its archives in front.
    Mount(dir.Path() + "/b", 0);
    Mount(dir.Path() + "/a", 0);
    EXPECT_EQ(Content("name.txt"), "from b");
    EXPECT_EQ(Content("other.txt"), "from sub archive");
    EXPECT_NE(log.Text().find("Error, bad archive signature in arc file : '"), std::string::npos);
    fileManager->Release();

    Mount(dir.Path() + "/b", 0);
    Mount(dir.Path() + "/a", 1);
    EXPECT_EQ(Content("name.txt"), "from archive") << "the front folder's archives come before older folders";
    EXPECT_EQ(Content("x.arcade.txt"), "not an archive, only a text file");
}

TEST_F(ArcTest, CvsEntriesAreLeftOut)
{
    MountArchive(test::WriteArc({{"src\\CVS\\Entries", "e"}, {"src\\main.c", "m"}}));
    // An entry inside a CVS folder is hidden in whatever case it is asked for, while its neighbour
    // in src stays visible.
    EXPECT_EQ(Content("src\\cvs\\entries"), "<none>");
    EXPECT_EQ(Content("src/main.c"), "m");
}

TEST_F(ArcTest, ABadEntrySignatureKeepsTheEntriesBeforeIt)
{
    // The 2 counts from zero and spoils the signature of "three". Reading the table stops there,
    // so "four" is lost as well although its own entry is intact.
    MountArchive(test::WriteArc({{"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", "4"}}, {2}));
    EXPECT_NE(log.Text().find("bad arc '"), std::string::npos);
    EXPECT_EQ(Content("one"), "1");
    EXPECT_EQ(Content("two"), "2");
    EXPECT_EQ(Content("three"), "<none>");
    EXPECT_EQ(Content("four"), "<none>");
}

TEST_F(ArcTest, AMemberBeyondTheArchiveIsLeftOutAndTheRestStays)
{
    // The fourth value, 1 << 20 or 1048576, puts the entry far outside this small archive. Its
    // signature is good, so only this entry is skipped and the one after it survives.
    MountArchive(
        test::WriteArc({{"first", "1"}, {"greedy", "stored", false, 1 << 20}, {"last", "3", false}}));
    EXPECT_NE(log.Text().find("': member 'greedy' lies outside the archive\n"), std::string::npos);
    EXPECT_EQ(Content("greedy"), "<none>");
    EXPECT_EQ(Content("first"), "1");
    EXPECT_EQ(Content("last"), "3");
}

// Overwrites the 32-bit field at offset with value.
std::string WithArcField(std::string bytes, size_t offset, uint32_t value)
{
    // Stores the lowest byte first: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

TEST_F(ArcTest, HeadersThatClaimTheImpossibleAreRefused)
{
    const std::string good = test::WriteArc({{"a", "aaa"}, {"b", std::string(5000, 'b'), false}});
    const size_t header = good.size() - 24;
    // The header is the last 24 bytes, so a file of 20 cannot hold one. The field at 8 is the
    // sector of the table: 0x00FFFFFF times 2048 is nearly 32 GiB, more than 32 bits can express.
    // The field at 16 is the table's size in bytes. The last row shows that a small number is
    // refused too if it does not fit the table.
    const struct
    {
        std::string bytes;
        const char* message;
    } cases[] = {
        {good.substr(0, 20), "Error, can't read archive: '"},
        {WithArcField(good, header, 0x12345678), "Error, bad archive signature in arc file : '"},
        {WithArcField(good, header + 8, 0x00FFFFFF), "Error, damaged table in arc file : '"},
        {WithArcField(good, header + 12, 0xFFFFFFF0), "Error, damaged table in arc file : '"},
        {WithArcField(good, header + 16, 0xFFFFFFF0), "Error, damaged table in arc file : '"},
        {WithArcField(good, header + 20, 0x7FFFFFFF), "Error, damaged table in arc file : '"},
        {WithArcField(good, header + 12, 10), "Error, damaged table in arc file : '"},
    };
    for (const auto& c : cases)
    {
        test::TempDir folder;
        test::WriteTree(folder.Path(), {{"x.arc", c.bytes}});
        // Without this, a message from an earlier row could satisfy the check for the current one.
        log.Clear();
        Mount(folder.Path());
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.message << "\n" << log.Text();
        EXPECT_EQ(Content("a"), "<none>");
        fileManager->Release();
    }
}

// Every damaged copy either reads back as written or is reported, and no read runs past what a
// member or the archive holds.
TEST_F(ArcTest, TruncatedAndBitFlippedArchivesAreReportedAndNeverReadOutOfBounds)
{
    const std::vector<test::ArcMember> members = {
        {"a.txt", test::PatternBytes(3000, 3), true}, {"b\\c.txt", "stored", false}, {"d", "x", true}};
    std::vector<tPackMember> written;
    for (const test::ArcMember& member : members)
        written.push_back({member.name, member.bytes});
    const std::string good = test::WriteArc(members);
    // The table and the header describe the archive; the padding between them does not.
    const size_t header = good.size() - 24;
    // Only the low byte of each field is read. That is enough while the table starts before sector
    // 256 and takes less than 256 bytes, so larger or many more members here would need the full
    // fields.
    const size_t tableStart = 2048 * static_cast<unsigned char>(good[header + 8]);
    const size_t tableEnd = tableStart + static_cast<unsigned char>(good[header + 16]);
    // Changed content is acceptable if it was reported; a fault found while reading is not
    // acceptable in either case.
    auto expectSound = [](const tDamagedRead& read, const std::string& damage)
    {
        EXPECT_EQ(read.fault, "") << damage;
        EXPECT_TRUE(!read.changed || read.refused) << damage << ": changed without a word";
    };
    int changed = 0;
    for (size_t bit : test::BitsToFlip(good.size(), tableStart))
        if (bit / 8 < tableEnd || bit / 8 >= header)
        {
            const tDamagedRead read = MountAndReadEverything("x.arc", test::BitFlipped(good, bit), written);
            expectSound(read, "bit " + std::to_string(bit));
            changed += read.changed;
        }
    // Guards the loop above, which would also pass if no flip had any effect on what is read.
    EXPECT_GT(changed, 0) << "the flips reach the table";
    // Steps of 97 do not divide 2048, so the cuts fall at changing places within a sector. The
    // header stands at the end, so a shortened file must lose content and also be reported, which
    // is stricter than for a flipped bit.
    for (size_t length = 0; length < good.size(); length += 97)
    {
        const tDamagedRead read = MountAndReadEverything("x.arc", test::Truncated(good, length), written);
        expectSound(read, "cut at " + std::to_string(length));
        EXPECT_TRUE(read.changed && read.refused) << "cut at " << length;
    }
}
} // namespace
