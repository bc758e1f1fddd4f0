// The folder index: misses list a folder again only when its stamp changed, linked folders are
// walked once each, and names that differ only in case resolve by one fixed rule.
#include "io/folder_index.h"

#include "support/test_support.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class FolderIndexTest : public ::testing::Test
{
protected:
    std::vector<std::string> Build(const std::string& root)
    {
        std::vector<std::string> visited;
        EXPECT_TRUE(index.Build(root.c_str(), [&](const std::string& name) { visited.push_back(name); }));
        return visited;
    }
    std::string Resolved(const char* name)
    {
        std::string real;
        return index.Resolve(name, real) ? real : "<none>";
    }

    test::TempDir dir;
    test::LogCapture log;
    cFolderIndex index;
};

TEST_F(FolderIndexTest, MissesListAFolderAgainOnlyWhenItsStampChanged)
{
    test::WriteTree(dir.Path(), {{"data/a.txt", "a"}});
    const std::string folder = dir.Path() + "/data";
    const struct
    {
        const char* what;
        fs::file_time_type folderTime;
    } cases[] = {
        {"a folder changed just now", fs::file_time_type::clock::now()},
        {"a folder stamped an hour ahead of the clock",
         fs::file_time_type::clock::now() + std::chrono::hours(1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(folder + "/new.txt") << "new";
        fs::last_write_time(folder, c.folderTime);
        Build(dir.Path());
        const int atMount = index.Listings();
        for (int miss = 0; miss < 10; ++miss)
            EXPECT_EQ(Resolved("data/missing.txt"), "<none>");
        EXPECT_EQ(index.Listings(), atMount) << "an unchanged folder is not listed again";
        std::ofstream(folder + "/later.txt") << "later";
        EXPECT_EQ(Resolved("DATA/LATER.TXT"), "data/later.txt") << "a changed one is";
        EXPECT_EQ(index.Listings(), atMount + 1);
        fs::remove(folder + "/new.txt");
        fs::remove(folder + "/later.txt");
    }
}

TEST_F(FolderIndexTest, EachRealFolderIsWalkedOnceHoweverManyLinksLeadToIt)
{
    // level0 .. level15, each linking twice to the next: 2^16 paths to the deepest file.
    const int depth = 16;
    for (int level = 0; level < depth; ++level)
        test::WriteTree(dir.Path() + "/level" + std::to_string(level), {{"file.txt", "x"}});
    for (int level = 0; level + 1 < depth; ++level)
        for (const char* link : {"/left", "/right"})
            fs::create_directory_symlink(dir.Path() + "/level" + std::to_string(level + 1),
                                         dir.Path() + "/level" + std::to_string(level) + link);
    const std::vector<std::string> visited = Build(dir.Path() + "/level0");
    EXPECT_EQ(visited.size(), static_cast<size_t>(depth));
    EXPECT_EQ(index.Listings(), depth);
    // A path through the other link still resolves: it is a path on disk like any other.
    EXPECT_EQ(Resolved("right/right/file.txt"), "right/right/file.txt");
}

TEST_F(FolderIndexTest, OfNamesThatDifferOnlyInCaseTheFirstInByteOrderStandsForAll)
{
    test::WriteTree(dir.Path(), {{"same.txt", "lower"}, {"Same.txt", "capital"}, {"SAME.txt", "upper"}});
    EXPECT_EQ(Build(dir.Path()), std::vector<std::string>{"SAME.txt"});
    for (const char* name : {"same.txt", "Same.txt", "SAME.TXT"})
        EXPECT_EQ(Resolved(name), "SAME.txt") << name;
    // The same after the folder is listed again, and for a name added later.
    test::WriteTree(dir.Path(), {{"later.txt", "b"}, {"Later.txt", "a"}});
    for (const char* name : {"later.txt", "LATER.TXT"})
        EXPECT_EQ(Resolved(name), "Later.txt") << name;
    EXPECT_EQ(Resolved("same.txt"), "SAME.txt");
}
} // namespace
