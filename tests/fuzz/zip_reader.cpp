// Fuzzes the zip pack reader: end record search, central directory, local headers and members.
#include "support/vfs_fuzz_harness.h"
#include "support/vfs_tree.h"
#include "support/vfs_zip_writer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The archives differ in how far the end record lies from the end of the file: with the
    // 1000-character comment its 22 fixed bytes start 1022 bytes before the end, so the search has
    // to go back that far. The last has no members.
    test::FuzzInitialize({
        test::WriteZip(
            {{"data/a.txt", "stored", 0}, {"data/b.bin", test::PatternBytes(5000), 8}, {"data/", "", 0}}),
        test::WriteZip({{"later.bin", test::PatternBytes(3000, 2), 8, true}, {"odd", "x", 12}}, "a comment"),
        test::WriteZip({{"only", "1", 0}}, std::string(1000, 'c')),
        test::WriteZip({}),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::FuzzMountedPack("fuzz.zip", data, size);
    return 0;
}
