/*
 * Checks the log of opened files and the stdio-like stream functions. For the log, the switch set
 * by PakEnableLog must be on before PakBeginLog; opens through the file manager are then recorded
 * until PakEndLog writes the list to a path or, failing that, to a numbered default file. The
 * stream case needs no mounted folder: it passes full paths to PakFopen and checks how they
 * resolve against names on disk.
 */
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"

#include "support/test_support.h"
#include "support/vfs_fixture.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
class PakLogTest : public test::VfsTest
{
protected:
    // The files must be on disk before the folder is mounted, and the base set-up comes before
    // both.
    void SetUp() override
    {
        VfsTest::SetUp();
        test::WriteTree(dir.Path(), {{"a.txt", "a"}, {"b.txt", "b"}});
        Mount(dir.Path());
    }
    void TearDown() override
    {
        // The switch is set through a free function and would outlast the fixture. Left on, it
        // would upset the case that expects nothing to be recorded.
        PakEnableLog(0);
        VfsTest::TearDown();
    }

    // A failed ASSERT leaves just this helper, not the test that called it.
    static void OpenAndClose(const char* name, unsigned short mode = FILE_MODE_READ)
    {
        cFile* file = fileManager->Open(name, mode);
        ASSERT_NE(file, nullptr);
        fileManager->Close(file);
    }
};

TEST_F(PakLogTest, RecordsEveryOpenInOrderExceptStreamingOnes)
{
    PakEnableLog(1);
    PakBeginLog();
    OpenAndClose("a.txt");
    OpenAndClose("B.TXT");
    // Of the five opens this one is missing from the list. The others appear in upper case,
    // repeats included.
    OpenAndClose("a.txt", FILE_MODE_ASYNC);
    OpenAndClose("A.TXT");
    OpenAndClose("a.txt");
    const std::string path = dir.File("Opened.log");
    PakEndLog(path.c_str());
    EXPECT_EQ(test::ReadWholeFile(path),
              "; log file generater for '" + path + "'\nA.TXT\nB.TXT\nA.TXT\nA.TXT\n");

    PakEndLog(path.c_str()); // not recording any more: nothing is written
    EXPECT_EQ(test::ReadWholeFile(path),
              "; log file generater for '" + path + "'\nA.TXT\nB.TXT\nA.TXT\nA.TXT\n");
}

TEST_F(PakLogTest, WithTheSwitchOffNothingIsRecordedOrWritten)
{
    PakBeginLog();
    OpenAndClose("a.txt");
    const std::string path = dir.File("never.log");
    PakEndLog(path.c_str());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The numbers of the "default_%d.log" files in the working folder.
std::set<int> DefaultLogNumbers()
{
    std::set<int> numbers;
    for (const auto& entry : std::filesystem::directory_iterator("."))
    {
        int number = 0;
        // The result is 1 once a number has been converted, so "default_3.log" adds 3. The set
        // keeps the numbers ascending, which the caller relies on to tell the first new log from
        // the second.
        if (std::sscanf(entry.path().filename().c_str(), "default_%d.log", &number) == 1)
            numbers.insert(number);
    }
    return numbers;
}

TEST_F(PakLogTest, MissingOrUnwritablePathsGoToNumberedDefaultLogs)
{
    // Logs already in the working folder are noted first, so they are neither counted as new nor
    // removed at the end.
    const std::set<int> before = DefaultLogNumbers();
    PakEnableLog(1);
    PakBeginLog();
    OpenAndClose("b.txt");
    PakEndLog(nullptr);
    PakBeginLog();
    OpenAndClose("a.txt");
    PakEndLog(dir.File("no/such/folder/x.log").c_str());

    std::vector<int> added;
    for (int number : DefaultLogNumbers())
        if (!before.count(number)) added.push_back(number);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1], added[0] + 1);
    const std::string first = "default_" + std::to_string(added[0]) + ".log";
    const std::string second = "default_" + std::to_string(added[1]) + ".log";
    // With a null path the heading names the default file itself; with an unwritable path it keeps
    // the path that was asked for, although the text lands in the default file.
    EXPECT_EQ(test::ReadWholeFile(first), "; log file generater for '" + first + "'\nB.TXT\n");
    EXPECT_EQ(test::ReadWholeFile(second),
              "; log file generater for '" + dir.File("no/such/folder/x.log") + "'\nA.TXT\n");
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

TEST(PakStreams, PathsResolveCaseInsensitivelyAndNewFilesGoUnderExistingFolders)
{
    test::TempDir dir;
    test::WriteTree(dir.Path(), {{"Cfg/Console.cfg", "bind x 12 3.5\n"}});
    FILE* in = PakFopen((dir.Path() + "\\CFG\\console.CFG").c_str(), "rt");
    ASSERT_NE(in, nullptr);
    char word[16];
    int number = 0;
    float value = 0;
    // "%15s" leaves room for the terminator in word[16], and "%*s" skips "x" without counting it,
    // so "bind x 12 3.5" makes 3 conversions.
    EXPECT_EQ(PakFscanf(in, "%15s %*s %d %f", word, &number, &value), 3);
    EXPECT_STREQ(word, "bind");
    EXPECT_EQ(number, 12);
    EXPECT_FLOAT_EQ(value, 3.5f);
    EXPECT_EQ(PakFscanf(in, "%d", &number), EOF);
    EXPECT_NE(PakFeof(in), 0);
    PakFclose(in);

    FILE* out = PakFopen((dir.Path() + "\\cfg\\New.Cfg").c_str(), "wt");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(PakFprintf(out, "%s=%d\n", "x", 5), 4);
    EXPECT_EQ(PakFputs("y\n", out), 1);
    // "x=5\n" is 4 bytes and "y\n" is 2, so the position is 6.
    EXPECT_EQ(PakFtell(out), 6);
    PakFclose(out);
    EXPECT_EQ(test::ReadWholeFile(dir.File("Cfg/New.Cfg")), "x=5\ny\n");

    // Opening for writing must find the existing Console.cfg in spite of the different case; a
    // second file beside it would leave the old text in place.
    FILE* again = PakFopen((dir.Path() + "/CFG/CONSOLE.CFG").c_str(), "w");
    ASSERT_NE(again, nullptr);
    PakFclose(again);
    EXPECT_EQ(test::ReadWholeFile(dir.File("Cfg/Console.cfg")), "") << "the existing file was rewritten";
    EXPECT_EQ(PakFopen((dir.Path() + "/nofolder/x.cfg").c_str(), "w"), nullptr);
    EXPECT_EQ(PakFopen((dir.Path() + "/cfg/missing.cfg").c_str(), "r"), nullptr);
}
} // namespace
