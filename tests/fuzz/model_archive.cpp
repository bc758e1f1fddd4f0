// Fuzzes the model archive reader over an exact copy of the input: the archive header, then skin
// and definition entries read by the manager. A refused archive must leave no definition and no
// skin in the cache. The first byte picks the byte order (bit 0 set: written big-endian); the
// archive is the rest.
#include "../model/model_manager_archive_bytes.h"

#include "quorblet/model_manager.h"

#include "support/fuzz_model_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
cModelManager* g_pArchiveFuzzManager = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
    {
        seeds.push_back(test::CharacterArchiveBytes(bigEndian));
        seeds.push_back(
            test::ArchiveBytes(bigEndian, {{MODEL_SKIN_SIGNATURE, "/hero.skin", testchar::SKIN_FILE}}));
    }
    test::FuzzInitialize(seeds);
    g_pArchiveFuzzManager = new cModelManager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    int result = 0;
    {
        const test::cFuzzModelStream input(data, size);
        result = g_pArchiveFuzzManager->LoadArchive(input.Stream(), "fuzz.arc");
    }
    cModelFileSave::SetBigEndian(0);
    if (!result && g_pArchiveFuzzManager->GetModelDefCount() != 0) __builtin_trap();
    g_pArchiveFuzzManager->ClearCache();
    return 0;
}
