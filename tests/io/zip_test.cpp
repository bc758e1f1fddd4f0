#include "quorblet/file_manager.h"

#include "support/vfs_damage.h"
#include "support/vfs_fixture.h"
#include "support/vfs_tree.h"
#include "support/vfs_zip_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
class ZipTest : public test::VfsTest
{
protected:
    // The pack goes into a "game" subfolder and that subfolder alone is mounted, so other files a
    // test puts in its folder cannot answer for a member.
    void MountPack(const std::string& bytes, const std::string& name = "pack.zip")
    {
        test::WriteTree(dir.Path(), {{"game/" + name, bytes}});
        Mount(dir.Path() + "/game");
    }

    // Each entry gives a name, its bytes and the zip method, 0 for stored and 8 for deflated. A
    // final true puts the sizes in a descriptor after the data. Both kinds of slash appear, and
    // the two names that end in one are folder entries.
    static std::vector<test::ZipMember> MixedMembers()
    {
        return {
            {"data/a.txt", "stored text", 0},
            {"Data/Big.bin", test::PatternBytes(400000, 7), 8},
            {"data/", "", 0},
            {"data\\sub\\", "", 0},
            {"later/written.bin", test::PatternBytes(5000, 8), 8, true},
            {"later/stored.bin", "described afterwards", 0, true},
            {"empty", "", 8},
        };
    }
};

TEST_F(ZipTest, StoredDeflatedAndDescribedMembersReadBackExactly)
{
    const auto members = MixedMembers();
    MountPack(test::WriteZip(members));
    for (const test::ZipMember& member : members)
    {
        // A name that ends in a slash is a folder entry and must not open as a file, unlike
        // "empty", which opens and gives no bytes.
        const bool folder = member.name.back() == '/' || member.name.back() == '\\';
        EXPECT_EQ(Content(member.name), folder ? "<none>" : member.bytes) << member.name;
    }
    EXPECT_EQ(Content("DATA\\A.TXT"), "stored text");
    EXPECT_EQ(Content("data/big.bin", FILE_MODE_ASYNC), members[1].bytes) << "streaming read";
    EXPECT_EQ(Listing("DATA"), (std::vector<std::string>{"DATA\\A.TXT", "DATA\\BIG.BIN"}))
        << "folder entries are not names of files";
}

TEST_F(ZipTest, SeeksInDeflatedAndStoredMembersGiveTheRightBytes)
{
    const std::string big = test::PatternBytes(400000, 9);
    const std::string stored = test::PatternBytes(200000, 10);
    MountPack(test::WriteZip({{"big", big, 8}, {"stored", stored, 0}}));
    for (const auto& [name, bytes] : {std::pair{"big", &big}, std::pair{"stored", &stored}})
    {
        cFile* file = fileManager->Open(name, FILE_MODE_READ);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetType(), FILE_TYPE_ZIP);
        // The origins are 0 for the start, 1 for the current position and 2 for the end. After 100
        // bytes, -10 goes back to 90. From 150000 the stored member has just 50000 of the 70000
        // bytes asked for, so the next -10 lands on 199990 there and on 219990 in the big one.
        // Deflated data unpacks forward, which makes the steps back the harder ones.
        const struct
        {
            int64_t offset;
            int origin;
            int64_t length;
        } steps[] = {{0, 0, 100}, {-10, 1, 10}, {150000, 0, 70000}, {-10, 1, 10}, {5, 0, 5}, {-3, 2, 100}};
        for (const auto& step : steps)
        {
            const int64_t at = file->Seek(step.offset, step.origin);
            // substr stops at the end of the string just as the read stops at the end of the
            // member, so the last step expects 3 bytes and not 100.
            EXPECT_EQ(ReadAll(file, step.length), bytes->substr(static_cast<size_t>(at), step.length))
                << name << " at " << at;
        }
        fileManager->Close(file);
    }
}

TEST_F(ZipTest, ManyMembersOfOnePackOpenAtOnce)
{
    std::vector<test::ZipMember> members;
    // Even numbers are deflated and odd ones stored, so both kinds are open side by side.
    for (int i = 0; i < 20; ++i)
        members.push_back(
            {"m" + std::to_string(i), test::PatternBytes(3000, i), static_cast<uint16_t>(i % 2 ? 0 : 8)});
    MountPack(test::WriteZip(members));
    // The whole set is opened before the first read, so each file has to keep its own position and
    // unpacking state.
    std::vector<cFile*> open;
    for (const test::ZipMember& member : members)
        open.push_back(fileManager->Open(member.name.c_str(), FILE_MODE_READ));
    for (size_t i = 0; i < members.size(); ++i)
    {
        ASSERT_NE(open[i], nullptr);
        EXPECT_EQ(ReadAll(open[i]), members[i].bytes);
        fileManager->Close(open[i]);
    }
}

TEST_F(ZipTest, TheEndRecordIsFoundBehindALongCommentButNotFurther)
{
    // The end record is 22 bytes and the comment follows it, so it starts 60022 bytes before the
    // end of the file here. The pack below uses 65535, the longest comment the format can state,
    // which puts the record 65557 bytes back, beyond the reader's search.
    MountPack(test::WriteZip({{"a.txt", "a"}}, std::string(60000, 'c')), "long.zip");
    EXPECT_EQ(Content("a.txt"), "a");
    // The first pack is released before the second folder is mounted, so the later checks concern
    // far.zip alone.
    fileManager->Release();

    test::TempDir far;
    test::WriteTree(far.Path(), {{"far.zip", test::WriteZip({{"b.txt", "b"}}, std::string(65535, 'c'))}});
    log.Clear();
    Mount(far.Path());
    EXPECT_NE(log.Text().find("zip signature not found!\n"), std::string::npos);
    EXPECT_EQ(Content("b.txt"), "<none>");
}

TEST_F(ZipTest, AnUnsupportedMethodIsReportedAndTheMemberDoesNotOpen)
{
    // Method 12 is refused for one member while its neighbour in the same pack still opens.
    MountPack(test::WriteZip({{"odd.bin", "whatever", 12}, {"fine.txt", "fine", 8}}));
    EXPECT_EQ(Content("odd.bin"), "<none>");
    for (const char* line : {"unsupported compression method : 12 (0xC)\n",
                             "version needed to extract : 20 (0x14)\n", "bit-flag : 0 (0x0)\n"})
        EXPECT_NE(log.Text().find(line), std::string::npos) << line;
    EXPECT_EQ(Content("fine.txt"), "fine");
}

TEST_F(ZipTest, APackWithoutMembersIsNotMounted)
{
    MountPack(test::WriteZip({}));
    EXPECT_NE(log.Text().find("has no members\n"), std::string::npos);
    // Since the pack is not mounted, its file is listed like any other.
    EXPECT_EQ(Listing(""), (std::vector<std::string>{"PACK.ZIP"}));
}

TEST_F(ZipTest, PacksAreTheFilesThatCarryTheConfiguredExtension)
{
    // The manager the fixture started is shut down before another is started with its own pack
    // extension. The extension is compared without regard to case, as one.PK3 matches ".pk3".
    DonePakFileManager();
    InitPakFileManager(".pk3", 2);
    test::WriteTree(dir.Path(), {{"one.PK3", test::WriteZip({{"from_pk3", "3"}})},
                                 {"two.zip", test::WriteZip({{"from_zip", "z"}})}});
    Mount(dir.Path());
    EXPECT_EQ(Content("from_pk3"), "3");
    EXPECT_EQ(Content("from_zip"), "<none>");
}

TEST_F(ZipTest, PacksMadeByTheZipToolRead)
{
    const std::string source = dir.File("source");
    test::WriteTree(source, {{"Data/Text.txt", std::string(3000, 't')},
                             {"Data/Sub/Pattern.bin", test::PatternBytes(100000, 3)},
                             {"notes.raw", "kept as they are"}});
    // "-n .raw" makes the tool store that suffix uncompressed, so the pack holds stored as well as
    // deflated members. "-r" walks the Data folder.
    const std::string command =
        "cd '" + source + "' && zip -q -r -n .raw '" + dir.File("game/made.zip") + "' Data notes.raw";
    // The tool writes made.zip into this folder, so it has to exist first. The source files lie
    // outside it, so what reads back below comes from the pack.
    std::filesystem::create_directories(dir.File("game"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    Mount(dir.File("game"));
    EXPECT_EQ(Content("data\\text.txt"), std::string(3000, 't'));
    EXPECT_EQ(Content("DATA/SUB/PATTERN.BIN"), test::PatternBytes(100000, 3));
    EXPECT_EQ(Content("Notes.raw"), "kept as they are");
    EXPECT_EQ(Listing("DATA"), (std::vector<std::string>{"DATA\\SUB\\PATTERN.BIN", "DATA\\TEXT.TXT"}));
}

// Overwrites the little-endian field of width bytes at offset with value.
std::string WithField(std::string bytes, size_t offset, uint32_t value, int width = 4)
{
    // The lowest byte goes first: value 3 with width 2 writes 03 00. The string was taken by
    // value, so the caller's good copy stays as it was for the next case.
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

TEST_F(ZipTest, DirectoriesAndHeadersThatClaimTheImpossibleAreRefused)
{
    const std::string good = test::WriteZip({{"a.txt", "aaaa", 0}, {"b.txt", std::string(500, 'b'), 8}});
    // Without a comment the 22-byte end record closes the pack. Before it lie two directory
    // entries of 46 fixed bytes and a 5-letter name each, 102 bytes together.
    const size_t end = good.size() - 22;
    const size_t directory = end - (46 + 5) * 2;
    // In the end record, offset 10 is the entry count, 12 the directory's size and 16 its start.
    // In a directory entry, 0 is the signature, 28 the name length and 42 the start of the
    // member's header. Offsets 18 and 22 of the pack are the packed and unpacked sizes in the
    // first member's header; 5 there contradicts the 4 stored bytes.
    const struct
    {
        std::string bytes;
        const char* message;
        const char* unreadable;
    } cases[] = {
        {WithField(good, end + 16, static_cast<uint32_t>(end)), "zip central directory lies outside the pack",
         "a.txt"},
        {WithField(good, end + 12, 0x7FFFFFFF), "zip central directory lies outside the pack", "a.txt"},
        {WithField(good, end + 10, 3, 2), "ends early\n", "a.txt"},
        {WithField(good, directory, 0x02014b51), "Error, zip file header signature incorrect!\n", "a.txt"},
        {WithField(good, directory + 28, 200, 2), "ends early\n", "a.txt"},
        {WithField(good, directory + 42, static_cast<uint32_t>(directory)), "': member 'a.txt' lies outside",
         "a.txt"},
        {WithField(good, 18, 0x7FFFFFFF), "zip member data lies outside the pack: '", "a.txt"},
        {WithField(good, 22, 5), "zip member data lies outside the pack: '", "a.txt"},
    };
    for (const auto& c : cases)
    {
        test::TempDir folder;
        test::WriteTree(folder.Path(), {{"x.zip", c.bytes}});
        log.Clear();
        Mount(folder.Path());
        EXPECT_EQ(Content(c.unreadable), "<none>") << c.message;
        // The log is searched after the attempt to read, so the message counts whether mounting or
        // opening the member gives it.
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.message << "\n" << log.Text();
        // The pack is released while its folder still exists, and before the next case mounts
        // another x.zip.
        fileManager->Release();
    }
}

// No read of a damaged pack runs past what a member or the pack holds. Member data carries no check
// the reader makes, so a flipped bit there, a flipped name or a pack cut before its directory (then
// no pack at all) changes what reads back without a word; a damaged directory is reported.
TEST_F(ZipTest, TruncatedAndBitFlippedPacksNeverReadOutOfBounds)
{
    const std::vector<test::ZipMember> members = {{"a.txt", test::PatternBytes(3000, 3), 8},
                                                  {"b/c.txt", "stored", 0},
                                                  {"d", test::PatternBytes(700, 4), 8, true}};
    // The names are given here with backslashes, the separator the manager uses in its listings,
    // so "b/c.txt" becomes "b\\c.txt".
    const std::vector<tPackMember> written = {
        {"a.txt", members[0].bytes}, {"b\\c.txt", members[1].bytes}, {"d", members[2].bytes}};
    const std::string good = test::WriteZip(members);
    // The three entries take 46 fixed bytes each plus names of 5, 7 and 1, so the directory starts
    // 22 + 151 = 173 bytes before the end.
    const size_t directoryStart = good.size() - 22 - (46 * 3 + 5 + 7 + 1);
    int refused = 0;
    for (size_t bit : test::BitsToFlip(good.size(), directoryStart))
    {
        const tDamagedRead read = MountAndReadEverything("x.zip", test::BitFlipped(good, bit), written);
        EXPECT_EQ(read.fault, "") << "bit " << bit;
        refused += read.refused;
    }
    // Without this count the loop would also pass if damage to the directory were never reported.
    EXPECT_GT(refused, 0) << "damaged directories are reported";
    // Cuts fall at 0, 97, 194 and so on, always short of the full size. The end record is
    // therefore incomplete each time, and the members cannot read back as written.
    for (size_t length = 0; length < good.size(); length += 97)
    {
        const tDamagedRead read = MountAndReadEverything("x.zip", test::Truncated(good, length), written);
        EXPECT_EQ(read.fault, "") << "cut at " << length;
        EXPECT_TRUE(read.changed) << "cut at " << length;
    }
}
} // namespace
