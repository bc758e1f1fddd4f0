/*
 * Runs the folder and system information calls against the real file system. FolderTest first
 * moves the process into a temporary folder, so relative paths land there, then checks the disk
 * with exact names, although the calls themselves match existing folders without regard to case
 * and take both kinds of slash.
 */
#include "quorblet/io_tool.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Runs each test inside a fresh folder and checks that nothing changed the current folder.
class FolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        fs::current_path(m_root.Path());
    }
    void TearDown() override
    {
        // This check has to come before the old folder is restored, or it would compare the wrong
        // one.
        EXPECT_EQ(fs::current_path(), fs::path(m_root.Path()));
        fs::current_path(m_previous);
    }
    bool IsFolder(const std::string& relative) const { return fs::is_directory(m_root.File(relative)); }

    test::TempDir m_root;
    fs::path m_previous;
    test::LogCapture m_log;
};

TEST_F(FolderTest, MakeDirectoryCreatesOneLevelAndAcceptsExistingFolders)
{
    EXPECT_EQ(IoToolMakeDirectory("new"), 1);
    EXPECT_TRUE(IsFolder("new"));
    EXPECT_EQ(IoToolMakeDirectory("NEW"), 1) << "an existing folder in another case";
    EXPECT_FALSE(IsFolder("NEW"));
    EXPECT_EQ(IoToolMakeDirectory((m_root.Path() + "/new\\inner").c_str()), 1);
    EXPECT_TRUE(IsFolder("new/inner"));
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(FolderTest, MakeDirectoryReportsAMissingParentAndStaysQuietAboutAFile)
{
    EXPECT_EQ(IoToolMakeDirectory("missing\\child"), 0);
    EXPECT_FALSE(IsFolder("missing"));
    EXPECT_NE(m_log.Text().find("Fail to create dir missing\\child: path not found\n"), std::string::npos);

    // The message about the missing parent must go first, or the empty-log check below would fail.
    m_log.Clear();
    test::WriteWholeFile(m_root.File("file"), "x");
    EXPECT_EQ(IoToolMakeDirectory("file"), 0);
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(FolderTest, MakeDirRecCreatesEveryFolderFollowedByASeparator)
{
    // No separator follows c, so it is taken as a file name and only a and a\b are made.
    MakeDirRec("a\\b\\c");
    EXPECT_TRUE(IsFolder("a/b"));
    EXPECT_FALSE(fs::exists(m_root.File("a/b/c")));

    MakeDirRec("A/B/c/d/");
    EXPECT_TRUE(IsFolder("a/b/c/d")) << "existing folders are matched without case";
    EXPECT_FALSE(IsFolder("A"));

    MakeDirRec((m_root.Path() + "/abs\\x\\").c_str());
    EXPECT_TRUE(IsFolder("abs/x"));

    MakeDirRec(("C:" + m_root.Path() + "\\drive\\").c_str());
    EXPECT_TRUE(IsFolder("drive")) << "drive C is the root of the file system";
    MakeDirRec("D:\\other\\");
    EXPECT_FALSE(fs::exists(m_root.File("D:")));

    // The path has 250 + 8 = 258 characters. It is refused as a whole: not even the first folder
    // is made.
    const std::string tooLong = std::string(250, 'x') + "/yyyyyy/";
    MakeDirRec(tooLong.c_str());
    EXPECT_FALSE(fs::exists(m_root.File(std::string(250, 'x'))));
}

TEST(SystemInfo, ErrorTextsComeFromTheSystemWithALineEnd)
{
    // Copying the text at once keeps it valid even if the later call reuses the returned memory.
    const std::string text = TranslateError(2);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text, std::string(TranslateError(13)));
    EXPECT_STREQ(TranslateError(-77), "") << "no message for an unknown number";
}

TEST(SystemInfo, OnlyDriveCHasARoot)
{
    EXPECT_EQ(GetDriveTypeA('C'), kDriveFixed);
    EXPECT_EQ(GetDriveTypeA('c'), kDriveFixed);
    EXPECT_EQ(GetDriveTypeA('D'), kDriveNoRootDir);
    EXPECT_EQ(GetDriveTypeA('A'), kDriveNoRootDir);
}
} // namespace
