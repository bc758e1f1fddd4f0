// Writer of "MTP" multi-files for tests, fuzz seeds and benchmarks.
#pragma once

#include <string>
#include <vector>

namespace test
{
struct MtpMember
{
    std::string name;
    std::string bytes;
};

// "MULA", the count, (size, name offset) per member, the names block with its length, then the
// members from the next multiple of 4, each padded to a multiple of 4.
std::string WriteMtp(const std::vector<MtpMember>& members);
} // namespace test
