// Fuzzes the ".ARC" reader: header, compressed table, entries and member data.
#include "support/vfs_arc_writer.h"
#include "support/vfs_fuzz_harness.h"
#include "support/vfs_tree.h"

#include <cstddef>
#include <cstdint>

// Seeds the fuzzer with four small archives, then mounts each input as "fuzz.arc" through the
// shared harness. The seeds range from an archive without members to one holding a 3 * 2048 = 6144
// byte member. Reading and checking are left to the harness.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize({
        test::WriteArc({{"a.txt", "hello", true}, {"dir\\b.bin", test::PatternBytes(5000), false}}),
        test::WriteArc({{"packed", std::string(3 * 2048, 'p'), true}, {"CVS\\x", "x", false}}, {-1, 2048}),
        test::WriteArc({{"one", "1"}, {"two", "2"}, {"three", "3"}}, {1, 30}),
        test::WriteArc({}),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::FuzzMountedPack("fuzz.arc", data, size);
    return 0;
}
