// Writer of ".ARC" archives for tests, fuzz seeds and benchmarks.
#pragma once

#include "vfs_bytes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace test
{
struct ArcMember
{
    std::string name;
    std::string bytes;
    bool compressed = true;     // one zlib stream; false stores the bytes as they are
    long long claimedSize = -1; // the size the table gives, when not the real one
};

struct ArcOptions
{
    int badSignatureAt = -1;     // index of an entry written with a wrong record signature
    size_t bytesFromHeader = 24; // the file ends this many bytes after the header's start (24..2071)
};

// Members from sector 0, each on a sector of its own, then the zlib-compressed table, then the
// header at the start of the last sector. places, when given, receives where each member went.
std::string WriteArc(const std::vector<ArcMember>& members, const ArcOptions& options = {},
                     std::vector<PackedPlace>* places = nullptr);

// One zlib stream (with its header) of bytes.
std::string ZlibCompress(const std::string& bytes);
} // namespace test
