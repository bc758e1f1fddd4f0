// Damaged copies of generated packs: cut short, or with one bit flipped.
#pragma once

#include <cstddef>
#include <string>

namespace test
{
inline std::string Truncated(const std::string& bytes, size_t length)
{
    return bytes.substr(0, length);
}

inline std::string BitFlipped(const std::string& bytes, size_t bit)
{
    std::string flipped = bytes;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    return flipped;
}
} // namespace test
