// Writer of zip packs for tests, fuzz seeds and benchmarks.
#pragma once

#include "vfs_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
struct ZipMember
{
    std::string name; // stored as given ('/' separators, a trailing '/' for a folder)
    std::string bytes;
    uint16_t method = 8;         // 0 stored, 8 deflated; any other value stores the bytes under it
    bool dataDescriptor = false; // sizes after the data, zeros in the local header
};

// Local headers and data, the central directory, then the end record with comment. places, when
// given, receives where each member's data went.
std::string WriteZip(const std::vector<ZipMember>& members, const std::string& comment = "",
                     std::vector<PackedPlace>* places = nullptr);

// Raw deflate data (no zlib header) of bytes.
std::string RawDeflate(const std::string& bytes);
} // namespace test
