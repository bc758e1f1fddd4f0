// The common part of the pack-reader fuzz targets: seeds, a mounted folder, and a full read of
// everything a damaged pack admits to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cFile;

namespace test
{
// With the environment variable FUZZ_WRITE_SEEDS set, writes each seed into that folder. Then
// starts a file manager whose log channels stay quiet and a scratch folder for the packs.
void FuzzInitialize(const std::vector<std::string>& seeds);

// Writes data as the folder's only file, named fileName, mounts the folder, opens every name it
// lists and reads each whole, again from the start and from the middle; then unmounts.
void FuzzMountedPack(const char* fileName, const uint8_t* data, size_t size);

// Reads file to its end in pieces, then from the start and from the middle again.
void ReadEverything(cFile* file);
} // namespace test
