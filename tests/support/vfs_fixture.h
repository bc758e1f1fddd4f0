// A file manager over a fresh temporary folder, for file-system tests.
#pragma once

#include "quorblet/file_manager.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test
{
class VfsTest : public ::testing::Test
{
protected:
    // The file system's channels write to the log file only: damaged packs make many lines.
    void SetUp() override;
    void TearDown() override;

    static void Mount(const std::string& folder, int front = 0)
    {
        fileManager->AddHomeDirectory(folder.c_str(), front);
    }

    // Everything left in file (at most limit bytes); empty when a read fails.
    static std::string ReadAll(cFile* file, int64_t limit = 64 << 20);
    // The whole content of a name opened through the manager, or "<none>".
    static std::string Content(const std::string& name, unsigned short mode = FILE_MODE_READ);
    // Every name the manager lists for pattern, in order.
    static std::vector<std::string> Listing(const char* pattern);

    // Writes bytes as the file fileName of a folder of its own, mounts it, opens each of names and reads it
    // whole, from the start again, and from its middle; then unmounts everything.
    void MountAndReadEverything(const std::string& fileName, const std::string& bytes,
                                const std::vector<std::string>& names);

    TempDir dir;
    LogCapture log;
};

// How many times text occurs in haystack.
size_t Occurrences(const std::string& haystack, const std::string& text);
} // namespace test
