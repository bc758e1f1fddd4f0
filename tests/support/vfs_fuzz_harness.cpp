/*
 * Drives the pack readers with arbitrary bytes. FuzzInitialize prepares the global file manager
 * and the scratch folder once; each FuzzMountedPack call then writes, mounts, reads and releases
 * one pack. It must come first, since the folder pointer is null until then. The bytes read are
 * not checked: the reading itself is the exercise.
 */
#include "support/vfs_fuzz_harness.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"

#include "support/fuzz_seeds.h"
#include "support/test_support.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace test
{
namespace
{
std::unique_ptr<TempDir> g_scratch;

void ReadToEnd(cFile* file)
{
    char piece[65536];
    // Ends on zero or a negative count, so a failed read cannot keep it looping.
    while (file->Read(piece, sizeof piece) > 0)
    {
    }
}
} // namespace

void FuzzInitialize(const std::vector<std::string>& seeds)
{
    WriteFuzzSeeds(seeds);
    for (int channel : {0, 4, 32})
    {
        cDebugSystem::AddChannel(channel, "FUZZ");
        cDebugSystem::OpenChannel(channel, 0);
    }
    InitPakFileManager(".zip", 2);
    g_scratch = std::make_unique<TempDir>();
    std::atexit([] { g_scratch.reset(); });
}

void ReadEverything(cFile* file)
{
    ReadToEnd(file);
    file->Seek(0, 0);
    ReadToEnd(file);
    file->Seek(file->GetSize() / 2, 0);
    ReadToEnd(file);
}

void FuzzMountedPack(const char* fileName, const uint8_t* data, size_t size)
{
    WriteWholeFile(g_scratch->File(fileName), std::string(reinterpret_cast<const char*>(data), size));
    fileManager->AddHomeDirectory(g_scratch->Path().c_str(), 0);
    // The names are copied and the listing finished before the first Open, so the two do not
    // interleave on the shared manager.
    std::vector<std::string> names;
    for (char* name = fileManager->FindFirst(""); name; name = fileManager->FindNext())
        names.emplace_back(name);
    for (const std::string& name : names)
    {
        cFile* file = fileManager->Open(name.c_str(), FILE_MODE_READ);
        if (!file) continue;
        ReadEverything(file);
        fileManager->Close(file);
    }
    fileManager->Release();
}
} // namespace test
