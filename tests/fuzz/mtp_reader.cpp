// Fuzzes the multi-file reader over an exact copy of the input, so that any read past the
// table or the members is seen.
#include "quorblet/file.h"

#include "support/vfs_fuzz_harness.h"
#include "support/vfs_mtp_writer.h"
#include "support/vfs_tree.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::FuzzInitialize({
        test::WriteMtp({{"a.dds", "aaaa"}, {"b", "bb"}, {"c", test::PatternBytes(999)}}),
        test::WriteMtp({{"", "1"}, {"x", ""}, {"y", "123"}}),
        test::WriteMtp({}),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> block(data, data + size);
    cMultiFile* file = cMultiFile::Create();
    if (file->Open(block.data(), static_cast<int64_t>(block.size())))
    {
        while (const char* name = file->LoadNext())
        {
            if (std::strlen(name) >= size) __builtin_trap(); // a name must lie within the block
            test::ReadEverything(file);
        }
    }
    file->Destroy();
    return 0;
}
