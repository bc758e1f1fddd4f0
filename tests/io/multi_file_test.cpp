/*
 * Exercises multi-files: blocks that hold several named members, read one after another. Most
 * cases open bytes from test::WriteMtp straight from memory, while one goes through the file
 * manager on a mounted folder to show which kind of file a name gives. LoadNext has to come before
 * a member can be read: it steps to the next member, returns its name, and returns null after the
 * last. The closing cases damage the bytes and expect a logged refusal or reads that stay within
 * the block.
 */
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"

#include "support/test_support.h"
#include "support/vfs_damage.h"
#include "support/vfs_fixture.h"
#include "support/vfs_mtp_writer.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class MultiFileTest : public test::VfsTest
{
protected:
    // Opens bytes as a multi-file straight from memory; null when it does not open.
    static cMultiFile* OpenBlock(std::string& bytes)
    {
        // On failure the object is destroyed here; on success the caller must call Destroy. The
        // string has to stay alive and unresized until then, because the file is opened on its
        // buffer.
        cMultiFile* file = cMultiFile::Create();
        if (file->Open(bytes.data(), static_cast<int64_t>(bytes.size()))) return file;
        file->Destroy();
        return nullptr;
    }
};

TEST_F(MultiFileTest, MembersReadInOrderWhetherReadWholeOrNot)
{
    std::string bytes = test::WriteMtp(
        {{"one", "a"}, {"two", "bc"}, {"three", "def"}, {"four", "ghij"}, {"ten", "0123456789"}});
    cMultiFile* file = OpenBlock(bytes);
    ASSERT_NE(file, nullptr);
    char c;
    EXPECT_EQ(file->Read(&c, 1), 0) << "no member before the first LoadNext";
    // One byte is read from each of these, so three are left part way. After 'b' of "bc", LoadNext
    // has to skip the 'c', or the next read would give 'c' instead of 'd'.
    const char* firstBytes[] = {"a", "b", "d", "g"};
    for (const char* expected : firstBytes)
    {
        ASSERT_NE(file->LoadNext(), nullptr);
        EXPECT_EQ(file->Read(&c, 1), 1);
        EXPECT_EQ(c, expected[0]);
    }
    EXPECT_STREQ(file->LoadNext(), "ten");
    EXPECT_EQ(file->GetSize(), 10);
    char member[100];
    // The request for 100 bytes stops at the member's end, so the position is 10 and the seek of
    // -4 from there lands on 6.
    EXPECT_EQ(file->Read(member, 100), 10);
    EXPECT_EQ(std::string(member, 10), "0123456789");
    EXPECT_EQ(file->Seek(-4, 1), 6);
    EXPECT_EQ(ReadAll(file), "6789");
    EXPECT_EQ(file->LoadNext(), nullptr);
    EXPECT_EQ(file->Read(&c, 1), 0) << "nothing after the last member";
    file->Destroy();
    EXPECT_EQ(bytes.substr(0, 4), "MULA") << "the caller's block is neither freed nor changed";
}

TEST_F(MultiFileTest, AnEmptyMultiFileOpensWithNoMember)
{
    std::string bytes = test::WriteMtp({});
    cMultiFile* file = OpenBlock(bytes);
    // Having no members is not an open failure: the file is non-null and the end shows at the
    // first LoadNext.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->LoadNext(), nullptr);
    file->Destroy();
}

TEST_F(MultiFileTest, TheManagerOpensMtpNamesAsMultiFilesExceptWhenStreaming)
{
    test::WriteTree(dir.Path(), {{"Tex/pack.Mtp", test::WriteMtp({{"A.DDS", "aaaa"}, {"B.DDS", "bb"}})},
                                 {"Tex/fake.mtp", "not a multi-file"}});
    Mount(dir.Path());
    PakEnableLog(1);
    PakBeginLog();

    cFile* multi = fileManager->Open("tex/pack.mtp", FILE_MODE_READ);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->GetType(), FILE_TYPE_MULTI);
    EXPECT_STREQ(static_cast<cMultiFile*>(multi)->LoadNext(), "A.DDS");
    EXPECT_EQ(ReadAll(multi), "aaaa");
    fileManager->Close(multi);

    // The streaming mode gives the raw file under the same name, and this open leaves no line in
    // the list checked below.
    cFile* plain = fileManager->Open("tex/pack.mtp", FILE_MODE_ASYNC);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetType(), FILE_TYPE_DISK);
    fileManager->Close(plain);

    cFile* fallback = fileManager->Open("tex/fake.mtp", FILE_MODE_READ);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetType(), FILE_TYPE_DISK) << "a file that is no multi-file opens plainly";
    EXPECT_NE(log.Text().find("cMultiFile bad archive signature\n"), std::string::npos);
    fileManager->Close(fallback);

    const std::string listPath = dir.File("opened.log");
    PakEndLog(listPath.c_str());
    PakEnableLog(0);
    // Three opens were made without streaming off or on in mind: the streamed one is absent, and
    // the single call for fake.mtp leaves two lines, in keeping with a try as a multi-file
    // followed by a plain open.
    EXPECT_EQ(test::ReadWholeFile(listPath),
              "; log file generater for '" + listPath + "'\nTEX\\PACK.MTP\nTEX\\FAKE.MTP\nTEX\\FAKE.MTP\n");
}

TEST_F(MultiFileTest, TablesThatDoNotFitTheFileAreRefused)
{
    std::string good = test::WriteMtp({{"A", "aaaa"}, {"B", "bbbbbb"}});
    // Offsets into the block: the member count is at 4, then come 8-byte entries of size and name
    // offset from 8, then the size of the names at 8 + 8 * 2 = 24. A count of 0x10000000 makes a
    // table of 0x80000000 bytes, which no longer fits a signed 32-bit value.
    struct
    {
        size_t offset;
        uint32_t value;
        const char* message;
    } damages[] = {
        {4, 0x10000000, "cMultiFile table larger than the file\n"},
        {8 + 8 * 2, 0x7FFFFFF0, "cMultiFile names larger than the file\n"},
        {12, 4, "cMultiFile name outside the names block\n"},
        {8, 1000, "cMultiFile members larger than the file\n"},
    };
    for (const auto& damage : damages)
    {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[damage.offset + i] = static_cast<char>(damage.value >> (8 * i));
        log.Clear();
        EXPECT_EQ(OpenBlock(bytes), nullptr) << damage.message;
        EXPECT_NE(log.Text().find(damage.message), std::string::npos) << log.Text();
    }
}

// Opens a damaged copy and reads every member it admits to; returns how many member bytes it gave.
// The block is an exact allocation, so the sanitizer sees any read past it; without one, a member
// that gives more than its size or members that together give more than the block holds show it.
size_t ReadEverythingOf(const std::string& bytes)
{
    if (bytes.empty()) return 0;
    std::vector<char> block(bytes.begin(), bytes.end());
    cMultiFile* file = cMultiFile::Create();
    size_t given = 0;
    if (file->Open(block.data(), static_cast<int64_t>(block.size())))
    {
        while (const char* name = file->LoadNext())
        {
            EXPECT_LT(std::strlen(name), block.size());
            // One byte more than the stated size is both allocated and requested, so a member that
            // runs over its size shows up in got without overrunning this buffer.
            std::vector<char> member(static_cast<size_t>(file->GetSize()) + 1);
            const int64_t got = file->Read(member.data(), file->GetSize() + 1);
            EXPECT_LE(got, file->GetSize()) << name;
            given += static_cast<size_t>(std::max<int64_t>(got, 0));
        }
    }
    file->Destroy();
    return given;
}

TEST_F(MultiFileTest, TruncatedAndBitFlippedCopiesNeverReadOutOfBounds)
{
    // The last member has an empty name. The walk above ends on a null pointer and not on an empty
    // string, so its one byte still counts.
    const std::string good =
        test::WriteMtp({{"first.txt", "hello"}, {"second", std::string(37, 'x')}, {"", "z"}});
    EXPECT_EQ(ReadEverythingOf(good), 5u + 37u + 1u);
    // A copy cut to length bytes cannot give more than length bytes, whatever its table claims.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_LE(ReadEverythingOf(test::Truncated(good, length)), length) << "cut at " << length;
    for (size_t bit = 0; bit < good.size() * 8; ++bit)
        EXPECT_LE(ReadEverythingOf(test::BitFlipped(good, bit)), good.size()) << "bit " << bit;
}
} // namespace
