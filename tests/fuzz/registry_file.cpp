// Fuzzes the registry's file reader: any root file loads, and every value it admits to reads
// back within the buffer given.
#include "quorblet/io_tool.h"
#include "registry/registry.h"

#include "support/test_support.h"
#include "support/vfs_fuzz_harness.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Created once and kept for the whole run, because every input rewrites the same s_file inside it.
test::TempDir* s_config = nullptr;
std::string s_file;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The name odd%3d is the escaped form of "odd=", which the lookups below ask for; a bare
    // equals sign would end the name early.
    test::FuzzInitialize({"[K]\nV=1:6100\n[K\\Sub]\nodd%3d=3:00ff\n=4:78563412\n"});
    s_config = new test::TempDir;
    // Points the registry at the temporary directory before any lookup, so the user's own settings
    // stay out of the test.
    setenv("XDG_CONFIG_HOME", s_config->Path().c_str(), 1);
    std::filesystem::create_directories(s_config->Path() + "/quorblet7/registry");
    s_file = s_config->Path() + "/quorblet7/registry/current_user.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::WriteWholeFile(s_file, std::string(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"K", "K\\Sub", ""})
        for (const char* name : {"V", "odd=", ""})
        {
            unsigned char buffer[8];
            // Passed by pointer as the buffer's capacity, so it is set again for each lookup.
            // Eight bytes are few enough for longer values to meet the limit.
            uint32_t room = sizeof buffer;
            uint32_t type = 0;
            GetRegVal(kRegistryCurrentUser, key, name, &type, buffer, &room);
        }
    return 0;
}
