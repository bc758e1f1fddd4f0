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

    // A member as written into a pack: the name it opens under and its bytes.
    struct tPackMember
    {
        std::string name;
        std::string bytes;
    };
    // What reading a damaged pack showed.
    struct tDamagedRead
    {
        std::string fault;    // the first read that broke a rule every reader keeps; empty when none did
        bool changed = false; // a member did not open, or read back other bytes than were written
        bool refused = false; // the log tells of the damage (beyond the mount and the names not found)
    };
    // Writes bytes as the file fileName of a folder of its own, mounts it, opens each member and reads it
    // whole, from the start again, and from its middle; then unmounts everything. The rules: a read gives
    // no more than the member's size, and, unless it gives the bytes written, no more than the whole pack
    // holds; reading from the start again gives the same bytes, and from the middle their second half.
    tDamagedRead MountAndReadEverything(const std::string& fileName, const std::string& bytes,
                                        const std::vector<tPackMember>& members);

    TempDir dir;
    LogCapture log;
};

// How many times text occurs in haystack.
size_t Occurrences(const std::string& haystack, const std::string& text);
} // namespace test
