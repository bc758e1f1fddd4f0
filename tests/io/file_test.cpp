/*
 * Checks the file classes directly, without a file manager: reading, seeking, pushing bytes back
 * and parsing text over memory files, then the disk file with its read-ahead cache, block
 * ownership, and a disc file that moves by sectors. Many expectations depend on the position left
 * by the step before, so steps can't be reordered on their own. Small helpers open files and turn
 * reads into strings to compare, and the cache tests read exact amounts to decide where the cache
 * begins.
 */
#include "quorblet/debug_system.h"
#include "quorblet/file.h"

#include "support/test_support.h"
#include "support/vfs_fixture.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A memory file over text, destroyed with the test.
struct MemText
{
    // The file reads straight from the bytes member, so a MemText must stay where it was built: a
    // copy would share the file pointer and destroy it twice.
    explicit MemText(std::string text) : bytes(std::move(text)), file(cMemFile::Create(0))
    {
        file->Open(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    ~MemText() { file->Destroy(); }
    std::string Rest()
    {
        std::string rest(static_cast<size_t>(file->GetSize()), '\0');
        rest.resize(static_cast<size_t>(file->Read(rest.data(), static_cast<int64_t>(rest.size()))));
        return rest;
    }
    std::string bytes;
    cMemFile* file;
};

cDiskFile* OpenDisk(const std::string& path)
{
    cDiskFile* file = cDiskFile::Create();
    // EXPECT is used because ASSERT can't appear in a function that returns a value. The caller
    // destroys the file.
    EXPECT_EQ(file->Open(const_cast<char*>(path.c_str()), 0), 1);
    return file;
}

std::string ReadBytes(cFile* file, int64_t n)
{
    std::string bytes(static_cast<size_t>(n), '\0');
    // A negative result would become a huge size in the cast, so it is raised to 0 and gives an
    // empty string.
    bytes.resize(static_cast<size_t>(std::max<int64_t>(file->Read(bytes.data(), n), 0)));
    return bytes;
}

TEST(File, ReadsStopAtTheEndAndClosedFilesReadNothing)
{
    MemText text("0123456789");
    char buffer[32];
    EXPECT_EQ(text.file->Read(buffer, 4), 4);
    EXPECT_EQ(text.file->Read(buffer, 100), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(text.file->Read(buffer, 1), 0);
    EXPECT_EQ(text.file->Eof(), 1);
    EXPECT_EQ(text.file->Read(nullptr, 1), 0);

    text.file->Close();
    EXPECT_EQ(text.file->Read(buffer, 1), 0);
    EXPECT_EQ(text.file->Seek(3, 0), 0);

    cMemFile* empty = cMemFile::Create(0);
    EXPECT_EQ(empty->Open(buffer, 0), 0);
    empty->Destroy();
}

TEST(File, SeeksClampToTheFileAndUnknownOriginsStayPut)
{
    MemText text("0123456789");
    // Origins are 0 for the start, 1 for the current position and 2 for the end. From 3, an offset
    // of -5 with origin 1 gives -2, which becomes 0; -3 with origin 2 gives 10 - 3 = 7; origin 7
    // is unknown and leaves the position at 4.
    const struct
    {
        int64_t from, offset;
        int origin;
        int64_t expected;
    } cases[] = {
        {3, -5, 1, 0}, {3, 100, 0, 10}, {4, 0, 7, 4}, {0, -3, 2, 7}, {0, 5, 2, 10}, {9, -100, 0, 0},
    };
    for (const auto& c : cases)
    {
        text.file->Seek(c.from, 0);
        EXPECT_EQ(text.file->Seek(c.offset, c.origin), c.expected)
            << c.from << " " << c.offset << " " << c.origin;
        EXPECT_EQ(text.file->GetPos(), c.expected);
    }
}

// Exposes the push-back primitives that text parsing uses.
class PushbackFile : public cMemFile
{
public:
    PushbackFile() : cMemFile(0) {}
    using cFile::Ungetch;
};

TEST(File, PushedBackBytesComeBackLastFirstAndABackwardSeekDropsThem)
{
    std::string bytes = "abcdef";
    PushbackFile file;
    ASSERT_EQ(file.Open(bytes.data(), 6), 1);
    ASSERT_EQ(ReadBytes(&file, 3), "abc");
    char a = 'a', b = 'b';
    // The bytes pushed back need not be those that were read: a and b stand in for b and c of the
    // file and move the position from 3 to 1. The next read gives b, a and then d from the file,
    // hence "bad".
    EXPECT_EQ(file.Ungetch(a), 'a');
    EXPECT_EQ(file.Ungetch(b), 'b');
    EXPECT_EQ(file.GetPos(), 1);
    EXPECT_EQ(ReadBytes(&file, 3), "bad");

    char x = 'x';
    file.Ungetch(x);
    // Pushing x moved the position from 4 to 3, so this seek goes backwards, and x must not turn
    // up in the bytes that follow.
    EXPECT_EQ(file.Seek(1, 0), 1);
    EXPECT_EQ(ReadBytes(&file, 10), "bcdef");

    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(file.Ungetch(x), 'x');
    EXPECT_EQ(file.Ungetch(x), 0) << "a full stack drops the byte";
}

TEST(File, TextParsing)
{
    // The value starts at 7 to tell a stored 0 from an untouched variable: a lone minus is
    // consumed and stores 0, while 12ab leaves both the value and the text as they were.
    const struct
    {
        const char* text;
        int result;
        int value;
        const char* rest;
    } ints[] = {
        {"  42 x", 1, 42, " x"}, {"12ab", 0, 7, "12ab"}, {"0", 0, 0, ""}, {"- ", 0, 0, " "},
        {"-17\n", 1, -17, "\n"}, {"x1", 0, 7, "x1"},     {"", 0, 7, ""},
    };
    for (const auto& c : ints)
    {
        MemText text(c.text);
        int value = 7;
        EXPECT_EQ(text.file->ReadInt(&value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(text.Rest(), c.rest) << c.text;
    }

    MemText floats("3.5 .5");
    float value = 0;
    EXPECT_EQ(floats.file->ReadFloat(&value), 1);
    EXPECT_FLOAT_EQ(value, 3.5f);
    EXPECT_EQ(floats.file->ReadFloat(&value), 0);
    EXPECT_EQ(floats.Rest(), ".5");

    MemText lines("abc\r\nxyz\n\nlast");
    char line[64];
    EXPECT_EQ(lines.file->ReadStr(line, sizeof line), 3);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(lines.file->ReadStr(line, sizeof line), 3);
    EXPECT_STREQ(line, "xyz");
    // An empty line and the end of the file both return 0, and Eof tells them apart.
    EXPECT_EQ(lines.file->ReadStr(line, sizeof line), 0);
    EXPECT_EQ(lines.file->Eof(), 0);
    EXPECT_EQ(lines.file->ReadStr(line, 3), 2); // "la" stored, 's' dropped
    EXPECT_STREQ(line, "la");
    EXPECT_EQ(lines.file->ReadStr(line, sizeof line), 1);
    EXPECT_EQ(lines.file->ReadStr(line, sizeof line), 0);
    EXPECT_EQ(lines.file->Eof(), 1);

    MemText words(" \t first  " + std::string(1500, 'w') + "Z");
    std::vector<char> word(1024);
    EXPECT_EQ(words.file->ReadString(word.data()), 1);
    EXPECT_STREQ(word.data(), "first");
    EXPECT_EQ(words.file->ReadString(word.data()), 1);
    // ReadString takes no size, so the buffer has to hold 1024 bytes: 1023 characters and the
    // terminator. An overlong word is cut there and one more byte is consumed, which leaves 1500 -
    // 1024 = 476 of the w's.
    EXPECT_EQ(std::strlen(word.data()), 1023u);
    EXPECT_EQ(words.Rest(), std::string(1500 - 1024, 'w') + "Z");
    EXPECT_EQ(words.file->ReadString(word.data()), 0);
}

TEST(File, PathHelpers)
{
    char path[] = "A\\B\\C.TXT";
    EXPECT_STREQ(cFile::GetBaseName(path), "C.TXT");
    EXPECT_EQ(cFile::GetDirName(path), 4);
    EXPECT_STREQ(cFile::GetExtension(path), "TXT");
    EXPECT_STREQ(cFile::GetBaseName("NAME"), "NAME");
    EXPECT_EQ(cFile::GetBaseName("A\\"), nullptr);
    EXPECT_EQ(cFile::GetBaseName(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(cFile::GetDirName("A\\"), 0);
    EXPECT_EQ(cFile::GetDirName("NAME"), 0);
    EXPECT_STREQ(cFile::GetExtension("DIR.X\\NAME"), "X\\NAME");
    EXPECT_EQ(cFile::GetExtension("NAME."), nullptr);
    EXPECT_EQ(cFile::GetExtension("NAME"), nullptr);
    EXPECT_EQ(cFile::GetDrive("c:\\x"), 'c');
    EXPECT_EQ(cFile::GetDrive("x"), 0);
}

class DiskFileTest : public ::testing::Test
{
protected:
    test::TempDir dir;
};

TEST_F(DiskFileTest, OpensWhateverTheCaseAndSeparatorsAndMeasuresItself)
{
    test::WriteTree(dir.Path(), {{"Data/Sub/File.Bin", "payload"}});
    cDiskFile* file = OpenDisk(dir.Path() + "\\DATA\\sub\\file.BIN");
    EXPECT_EQ(file->GetSize(), 7);
    EXPECT_EQ(file->GetType(), FILE_TYPE_DISK);
    EXPECT_EQ(ReadBytes(file, 100), "payload");
    file->Destroy();

    cDiskFile* missing = cDiskFile::Create();
    EXPECT_EQ(missing->Open(const_cast<char*>((dir.Path() + "/nothing").c_str()), 0), 0);
    EXPECT_EQ(missing->Open(const_cast<char*>(dir.Path().c_str()), 0), 0) << "a folder is not a file";
    missing->Destroy();
}

TEST_F(DiskFileTest, ABackwardSeekWithinTheCacheStaysInTheCacheAndOneBeyondItRereadsTheDisk)
{
    const std::string path = dir.File("f.bin");
    const std::string original = test::PatternBytes(300000);
    test::WriteWholeFile(path, original);
    cDiskFile* file = OpenDisk(path);
    ASSERT_EQ(ReadBytes(file, 131072), original.substr(0, 131072)); // straight past the cache
    ASSERT_EQ(ReadBytes(file, 100), original.substr(131072, 100));  // fills the cache from here

    std::string changed = original;
    // Inverting every byte makes the two versions differ everywhere, so any read shows whether it
    // came from the cache or from the disk.
    for (char& c : changed)
        c = static_cast<char>(~c);
    test::WriteWholeFile(path, changed); // same file: later disk reads see the new bytes

    // The position was 131072 + 100 = 131172 and the cache starts at 131072, so ten back is inside
    // it. After those ten are read, 200 back gives 130972, which is 100 bytes before its start.
    EXPECT_EQ(file->Seek(-10, 1), 131162);
    EXPECT_EQ(ReadBytes(file, 10), original.substr(131162, 10)) << "served from the read-ahead cache";
    EXPECT_EQ(file->Seek(-200, 1), 130972);
    EXPECT_EQ(ReadBytes(file, 10), changed.substr(130972, 10)) << "read again from the disk";
    file->Destroy();
}

TEST_F(DiskFileTest, SeeksBeyondTheCacheNeverHandOutStaleBytes)
{
    const std::string path = dir.File("big.bin");
    const std::string bytes = test::PatternBytes(3 * 131072 + 555);
    test::WriteWholeFile(path, bytes);
    cDiskFile* file = OpenDisk(path);
    // The steps move within, before and across what was read last. -300000 from 262154 falls below
    // zero and clamps to 0, 200 bytes from 131000 cross 131072, and the last step reads 393770
    // bytes from offset 1, exactly to the end of the 393771.
    const struct
    {
        int64_t offset;
        int origin;
        int64_t length;
    } steps[] = {
        {0, 0, 100},     {200000, 0, 50}, {-20, 1, 40},     {-150000, 1, 70}, {10, 0, 131072 * 2},
        {-300000, 1, 9}, {-100, 2, 100},  {131000, 0, 200}, {-1, 1, 1},       {1, 0, 131072 * 3 + 554},
    };
    for (const auto& step : steps)
    {
        const int64_t at = file->Seek(step.offset, step.origin);
        EXPECT_EQ(ReadBytes(file, step.length),
                  bytes.substr(static_cast<size_t>(at), static_cast<size_t>(step.length)))
            << "at " << at;
        EXPECT_EQ(file->GetPos(), at + step.length);
    }
    file->Destroy();
}

TEST_F(DiskFileTest, AFifthFileReadsFromTheHeapAfterOneWarning)
{
    test::LogCapture log;
    std::vector<cDiskFile*> files;
    for (int i = 0; i < 6; ++i)
    {
        const std::string path = dir.File("f" + std::to_string(i));
        test::WriteWholeFile(path, test::PatternBytes(5000, i + 1));
        files.push_back(OpenDisk(path));
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadBytes(files[i], 5000), test::PatternBytes(5000, i + 1));
    EXPECT_EQ(test::Occurrences(log.Text(), "not enough cache buffers\n"), 2u); // the fifth and the sixth
    for (cDiskFile* file : files)
        file->Destroy();
}

TEST(MemFile, AnOwnedBlockIsFreedAndAReleasedOneIsNot)
{
    cMemFile* keepPoolsBusy = cMemFile::Create(0); // no pool block comes or goes while counting
    const int freesBefore = cDebugSystem::m_nFreeCount;
    cDebugSystem::m_bInited = 1;
    void* owned = cDebugSystem::SafeMalloc(16);
    cMemFile* file = cMemFile::Create(1);
    ASSERT_EQ(file->Open(owned, 16), 1);
    EXPECT_EQ(file->GetPointer(), owned);
    file->Close();
    EXPECT_EQ(cDebugSystem::m_nFreeCount, freesBefore + 1);

    void* kept = cDebugSystem::SafeMalloc(16);
    file->ReleasePointer(1);
    ASSERT_EQ(file->Open(kept, 16), 1);
    // Called with 0 after Open, this leaves the block to the test, so Destroy adds nothing to the
    // count and the test frees the block itself once the count is checked.
    file->ReleasePointer(0);
    file->Destroy();
    EXPECT_EQ(cDebugSystem::m_nFreeCount, freesBefore + 1);
    cDebugSystem::m_bInited = 0;
    cDebugSystem::SafeFree(kept);
    keepPoolsBusy->Destroy();
}

TEST(CdFile, KeepsSectorPositionsAndDeliversZeros)
{
    cCdFile* file = cCdFile::Create(7, 300000);
    char source[] = "disc";
    ASSERT_EQ(file->Open(source, 0), 1);
    std::string bytes(100, 'x');
    EXPECT_EQ(file->Read(bytes.data(), 100), 100);
    EXPECT_EQ(bytes, std::string(100, '\0'));
    EXPECT_EQ(file->Seek(5000, 0), 5000) << "within what was read ahead";
    // 200000 / 2048 is about 97.66, rounded down to sector 97, which starts at 198656.
    EXPECT_EQ(file->Seek(200000, 0), 97 * 2048) << "the stream itself moves by whole sectors";
    file->Destroy();
}
} // namespace
