// Damaged copies of generated packs: cut short, or with one bit flipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace test
{
inline std::string Truncated(const std::string& bytes, size_t length)
{
    return bytes.substr(0, length);
}

// Bit numbers to flip in a pack: two bits (the top one and one that moves along) of every byte
// in [described, size), where the pack describes itself, and a sparse sample of the rest.
inline std::vector<size_t> BitsToFlip(size_t size, size_t describedStart, size_t sampleStep = 211)
{
    std::vector<size_t> bits;
    for (size_t byte = 0; byte < size; ++byte)
    {
        if (byte >= describedStart)
        {
            bits.push_back(byte * 8 + 7);
            bits.push_back(byte * 8 + byte % 7);
        }
        else if (byte % sampleStep == 0)
            bits.push_back(byte * 8 + byte % 8);
    }
    return bits;
}

inline std::string BitFlipped(const std::string& bytes, size_t bit)
{
    std::string flipped = bytes;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    return flipped;
}
} // namespace test
