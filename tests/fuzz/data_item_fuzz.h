// The common part of the data-item fuzz targets: quiet start-up with seeds, and the check that a
// tree read from outside text is written and read back to the same text.
#pragma once

#include "quorblet/data_item_file.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_log.h"

#include "support/fuzz_seeds.h"
#include "support/test_support.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace test
{
inline TempDir* g_dataItemScratch = nullptr;

inline void DataItemFuzzInitialize(const std::vector<std::string>& seeds)
{
    WriteFuzzSeeds(seeds);
    cDebugSystem::AddChannel(MESHMAN_CHANNEL, "MESHMAN");
    cDebugSystem::OpenChannel(MESHMAN_CHANNEL, 0);
    g_dataItemScratch = new TempDir;
    std::atexit(
        []
        {
            delete g_dataItemScratch;
            g_dataItemScratch = nullptr;
        });
}

// Saves the file's tree, reads the text back into the second file (declared alike) and saves
// that: both texts must be the same.
inline void ExpectSameTextAfterReadingBack(cDataItemFile& first, cDataItemFile& second)
{
    const std::string path = g_dataItemScratch->File("tree.txt");
    if (!first.Save(path.c_str())) __builtin_trap();
    const std::string text = ReadWholeFile(path);
    if (!second.LoadText("tree.txt", text.data(), static_cast<unsigned>(text.size()))) __builtin_trap();
    if (!second.Save(path.c_str()) || ReadWholeFile(path) != text) __builtin_trap();
}
} // namespace test
