/*
 * Checks how the file manager finds files, lists them and builds paths, using small trees written
 * into a test folder and mounted as sources. A typical test writes a tree, mounts it, then looks
 * names up through the fixture's Content and Listing helpers. Listings come from a table made at
 * the mount, while opens also reach what is on disk now, so several tests change the tree after
 * mounting and expect the two to differ. The last test does without the fixture because it creates
 * the manager and shuts it down itself.
 */
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"

#include "support/test_support.h"
#include "support/vfs_fixture.h"
#include "support/vfs_tree.h"
#include "support/vfs_zip_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
using FileManagerTest = test::VfsTest;

TEST_F(FileManagerTest, NamesIgnoreCaseAndSeparatorsAndResolveToTheRealNames)
{
    test::WriteTree(dir.Path() + "/game", {{"Textures/wall.DDS", "wall"}, {"cfg/Console.cfg", "cfg"}});
    // The folder is really called game, so the root's own name is matched without regard to case
    // too, while the log line repeats the path as it was given.
    Mount(dir.Path() + "/GAME", 0);
    EXPECT_NE(log.Text().find("Home Path = '" + dir.Path() + "/GAME'\n"), std::string::npos);
    for (const char* name : {"textures/Wall.dds", "\\TEXTURES\\WALL.DDS", "/textures//./wall.dds",
                             "Cfg\\..\\Textures\\WALL.dds"})
        EXPECT_EQ(Content(name), "wall") << name;
    EXPECT_EQ(Content("Cfg\\console.cfg"), "cfg");
    EXPECT_EQ(fileManager->FileExists("CFG/CONSOLE.CFG"), 1);
    EXPECT_EQ(fileManager->FileExists("cfg/other.cfg"), 0);
}

TEST_F(FileManagerTest, NamesNeverLeaveTheMountedFolder)
{
    test::WriteTree(dir.Path(), {{"secret.txt", "secret"}, {"game/inside.txt", "inside"}});
    Mount(dir.Path() + "/game", 0);
    // The second name goes one step down and two up, so it ends one level above the mounted
    // folder. The last one names a file that does exist, and the trailing separator alone makes it
    // fail.
    const std::string outside[] = {"..\\secret.txt", "sub\\..\\..\\secret.txt", "C:\\secret.txt",
                                   dir.Path() + "/../" + dir.Path() + "/secret.txt", "inside.txt\\"};
    for (const std::string& name : outside)
    {
        log.Clear();
        EXPECT_EQ(Content(name), "<none>") << name;
        EXPECT_EQ(fileManager->FileExists(name.c_str()), 0) << name;
        EXPECT_NE(log.Text().find("] file '" + name + "' not found\n"), std::string::npos) << name;
    }
    EXPECT_EQ(Content("\\inside.txt"), "inside") << "a leading separator is the mounted root";
}

TEST_F(FileManagerTest, SourcesAreSearchedInMountOrder)
{
    test::WriteTree(dir.Path(), {{"a/both.txt", "from a"}, {"b/both.txt", "from b"}, {"b/only_b.txt", "b"}});
    Mount(dir.Path() + "/a", 0);
    Mount(dir.Path() + "/b", 0);
    EXPECT_EQ(Content("both.txt"), "from a");
    EXPECT_EQ(Content("only_b.txt"), "b");
    // A source mounted with 1 goes to the front of the search order, one mounted with 0 to the
    // back. Folder b now wins although a was mounted before it.
    Mount(dir.Path() + "/b", 1);
    EXPECT_EQ(Content("both.txt"), "from b");
}

TEST_F(FileManagerTest, FilesAddedAfterTheMountOpenButAreNotListed)
{
    test::WriteTree(dir.Path(), {{"Maps/One.dds", "1"}, {"Maps/Two.DDS", "2"}, {"readme.txt", "r"}});
    Mount(dir.Path(), 0);
    test::WriteTree(dir.Path(), {{"Maps/Late.dds", "late"}});
    EXPECT_EQ(Content("MAPS\\LATE.DDS"), "late");
    EXPECT_EQ(fileManager->FileExists("maps/late.dds"), 1);
    EXPECT_EQ(Listing(".DDS"), (std::vector<std::string>{"MAPS\\ONE.DDS", "MAPS\\TWO.DDS"}));
    // The filter is matched against the normalised name, upper case with backslashes, so maps/t
    // finds the start of MAPS\TWO.DDS just as .DDS finds its ending.
    EXPECT_EQ(Listing("maps/t"), (std::vector<std::string>{"MAPS\\TWO.DDS"}));
    EXPECT_EQ(Listing(".wav"), std::vector<std::string>{});
}

TEST_F(FileManagerTest, FoldersChangedAfterTheMountAreReadAgainOnAMiss)
{
    test::WriteTree(dir.Path(), {{"Maps/One.dds", "1"}, {"Maps/Gone.dds", "g"}});
    Mount(dir.Path(), 0);
    test::WriteTree(dir.Path(), {{"Late/Deeper/New.TXT", "new"}});
    std::filesystem::remove(dir.Path() + "/Maps/Gone.dds");
    EXPECT_EQ(Content("late\\deeper\\new.txt"), "new");
    EXPECT_EQ(fileManager->FileExists("LATE/DEEPER/NEW.TXT"), 1);
    EXPECT_EQ(fileManager->FileExists("late/deeper/old.txt"), 0);
    EXPECT_EQ(Content("maps/gone.dds"), "<none>");
    EXPECT_EQ(Content("late\\deeper"), "<none>") << "a folder never opens as a file";
}

TEST_F(FileManagerTest, ColonsBelongToNamesExceptInDriveForms)
{
    // c:x and d:/y exist on disk under exactly these names, so the refusals below come from the
    // form of the name, a single letter and a colon at the start or after a leading separator, and
    // not from a missing file. The colon in maps/e1:m1.bsp stands further along and is ordinary.
    test::WriteTree(dir.Path(), {{"maps/e1:m1.bsp", "e1m1"}, {"c:x", "drive-like"}, {"d:/y", "drive-like"}});
    Mount(dir.Path(), 0);
    EXPECT_EQ(Content("maps\\e1:m1.bsp"), "e1m1");
    EXPECT_EQ(Content("MAPS/E1:M1.BSP"), "e1m1");
    EXPECT_EQ(fileManager->FileExists("maps\\E1:M1.bsp"), 1);
    for (const char* drive : {"c:x", "C:X", "\\c:x", "d:\\y", "D:/Y"})
    {
        EXPECT_EQ(Content(drive), "<none>") << drive;
        EXPECT_EQ(fileManager->FileExists(drive), 0) << drive;
    }
}

// A folder reached through a symbolic link is scanned as a folder (packs inside it mount), but a
// link that leads back into a folder being scanned is not followed.
TEST_F(FileManagerTest, LinkedFoldersAreScannedWithoutLoops)
{
    test::WriteTree(dir.Path(), {{"shared/Sounds/Boom.wav", "boom"},
                                 {"shared/extra.zip", test::WriteZip({{"zipped.txt", "from the zip", 8}})},
                                 {"game/main.txt", "main"},
                                 {"game/sub/x.txt", "x"}});
    namespace fs = std::filesystem;
    fs::create_directory_symlink(dir.Path() + "/shared", dir.Path() + "/game/Linked");
    fs::create_directory_symlink(dir.Path() + "/game", dir.Path() + "/game/sub/Back");
    // A relative link is resolved from the folder that holds it, so Up leads to the parent, which
    // contains both game and shared. Following Linked and then Up comes back to two folders that
    // are still being scanned.
    fs::create_directory_symlink("..", dir.Path() + "/shared/Up");
    fs::create_directory_symlink(dir.Path() + "/nowhere", dir.Path() + "/game/dangling");
    Mount(dir.Path() + "/game", 0);
    EXPECT_EQ(Listing(".WAV"), std::vector<std::string>{"LINKED\\SOUNDS\\BOOM.WAV"});
    EXPECT_EQ(Content("linked/sounds/boom.wav"), "boom");
    EXPECT_EQ(Content("zipped.txt"), "from the zip");
    EXPECT_EQ(Listing("BACK"), std::vector<std::string>{});
    EXPECT_EQ(Listing("X.TXT"), std::vector<std::string>{"SUB\\X.TXT"});
    // Not listed, but a name through the link still opens: it is a path on disk like any other.
    EXPECT_EQ(Content("sub/back/main.txt"), "main");
}

TEST_F(FileManagerTest, OfNamesThatDifferOnlyInCaseTheFirstInByteOrderOpens)
{
    // Capitals have lower byte values than small letters, A being 65 and a 97, so the order is
    // SAME.txt, Same.txt, same.txt. The three can exist side by side only where the file system
    // tells case apart.
    test::WriteTree(dir.Path(), {{"same.txt", "lower"}, {"Same.txt", "capital"}, {"SAME.txt", "upper"}});
    Mount(dir.Path(), 0);
    for (const char* name : {"same.txt", "Same.txt", "SAME.TXT"})
        EXPECT_EQ(Content(name), "upper") << name;
    EXPECT_EQ(Listing("SAME"), std::vector<std::string>{"SAME.TXT"});
    // A pair added after the mount resolves by the same rule.
    test::WriteTree(dir.Path(), {{"later.txt", "lower"}, {"LATER.txt", "upper"}});
    EXPECT_EQ(Content("later.txt"), "upper");
}

TEST_F(FileManagerTest, ListingsRunOverEverySourceInOrder)
{
    test::WriteTree(dir.Path(), {{"a/x.dds", ""}, {"a/sub/y.dds", ""}, {"b/z.dds", ""}, {"b/z.txt", ""}});
    Mount(dir.Path() + "/a", 0);
    Mount(dir.Path() + "/b", 0);
    EXPECT_EQ(Listing("dds"), (std::vector<std::string>{"SUB\\Y.DDS", "X.DDS", "Z.DDS"}));
}

TEST_F(FileManagerTest, CvsFoldersStayOutOfTheTableButStillOpen)
{
    test::WriteTree(dir.Path(), {{"CVS/Entries", "e"}, {"src/CVS/Root", "r"}, {"src/main.txt", "m"}});
    Mount(dir.Path(), 0);
    EXPECT_EQ(Listing(""), (std::vector<std::string>{"SRC\\MAIN.TXT"}));
    EXPECT_EQ(Content("cvs\\entries"), "e");
}

TEST_F(FileManagerTest, FolderThatCannotBeListedIsNotMounted)
{
    Mount(dir.Path() + "/missing", 0);
    EXPECT_NE(log.Text().find("RecSubdirSearch FAILED!\n"), std::string::npos);
    EXPECT_EQ(Listing(""), std::vector<std::string>{});
}

TEST_F(FileManagerTest, OpensAreReportedToTheCallbackWithTheirNormalisedNames)
{
    // Static, because the callback captures nothing and could not reach an ordinary local; cleared
    // in case the test runs more than once in a process.
    static std::vector<std::string> reported;
    reported.clear();
    test::WriteTree(dir.Path(), {{"a.txt", "a"}});
    Mount(dir.Path(), 0);
    fileManager->SetOpenCallBack([](const char* name) { reported.emplace_back(name); });
    fileManager->SetMultiFile(1);
    cFile* file = fileManager->Open("a.txt", FILE_MODE_ASYNC);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetOpenMode(), FILE_MODE_ASYNC);
    fileManager->Close(file);
    EXPECT_EQ(reported, std::vector<std::string>{"A.TXT"});
    EXPECT_NE(log.Text().find("PERFORMANCE WARNING : 'A.TXT' is read from disk while loading a MTP\n"),
              std::string::npos);
}

TEST_F(FileManagerTest, PathsUnderTheInstallFolder)
{
    test::WriteTree(
        dir.Path(),
        {{"shots/shot1.TGA", ""}, {"shots/shot7.tga", ""}, {"shots/shot9.bmp", ""}, {"empty/x.txt", ""}});
    Mount(dir.Path(), 0);
    Mount(dir.Path() + "/shots", 0);
    // The shots folder was mounted last, yet paths still start from the folder mounted first.
    // GetFullPath turns the name into upper case with backslashes and drops a leading separator,
    // while GetInstallPath just puts the folder in front.
    EXPECT_EQ(std::string(fileManager->GetFullPath("sub/x.txt")), dir.Path() + "\\SUB\\X.TXT");
    EXPECT_EQ(std::string(fileManager->GetFullPath("\\sub/x.txt")), dir.Path() + "\\SUB\\X.TXT");
    EXPECT_EQ(std::string(fileManager->GetInstallPath("sub/x.txt")), dir.Path() + "\\sub/x.txt");
    // The next number is one above the highest in use, here 7 + 1, and gaps such as 2 are not
    // filled. Case is ignored, and shot9.bmp does not count because its extension differs.
    EXPECT_EQ(std::string(fileManager->CreateFileName((dir.Path() + "/SHOTS").c_str(), "shot", "tga")),
              "shot8.tga");
    EXPECT_EQ(std::string(fileManager->CreateFileName((dir.Path() + "/empty").c_str(), "shot", "tga")),
              "shot1.tga");

    // The full path names the real file whatever the case the engine gives it.
    cDiskFile* file = cDiskFile::Create();
    EXPECT_EQ(file->Open(fileManager->GetFullPath("shots/SHOT7.TGA"), 0), 1);
    file->Destroy();
}

TEST(FileManagerStartUp, InitRegistersItsShutdownAndDoneDeletesTheManager)
{
    test::LogCapture log;
    InitPakFileManager(nullptr, 2);
    ASSERT_NE(fileManager, nullptr);
    EXPECT_EQ(cFile::GetFileManager(), fileManager);
    // The test never calls the shutdown function by name: it has to run from here, and both
    // pointers to the manager have to be cleared with it.
    cDebugSystem::CallShutdownFunctions();
    EXPECT_EQ(fileManager, nullptr);
    EXPECT_EQ(cFile::GetFileManager(), nullptr);
    EXPECT_NE(log.Text().find("call 'DonePakFileManager'\n"), std::string::npos);
}
} // namespace
