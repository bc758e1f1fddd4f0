// Fuzz inputs that stand for a run of datagrams: each one's length in two bytes (low first), then
// its bytes; at most kMaxFuzzDatagrams of them, the last cut to what the input holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test
{
constexpr size_t kMaxFuzzDatagrams = 64;

inline std::string FramedDatagrams(const std::vector<std::vector<uint8_t>>& datagrams)
{
    std::string input;
    for (const std::vector<uint8_t>& d : datagrams)
    {
        input.push_back(static_cast<char>(d.size() & 0xFF));
        input.push_back(static_cast<char>(d.size() >> 8));
        input.append(d.begin(), d.end());
    }
    return input;
}

// Each datagram as a vector of exactly its bytes, so that a read beyond them is caught.
inline std::vector<std::vector<uint8_t>> SplitDatagrams(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> datagrams;
    size_t offset = 0;
    while (datagrams.size() < kMaxFuzzDatagrams && offset + 2 <= size)
    {
        const size_t announced = data[offset] | (data[offset + 1] << 8);
        offset += 2;
        const size_t take = announced < size - offset ? announced : size - offset;
        datagrams.emplace_back(data + offset, data + offset + take);
        offset += take;
    }
    return datagrams;
}
} // namespace test
