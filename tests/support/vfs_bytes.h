// Little-endian output for the pack writers, and where they put each member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test
{
// The stored bytes of one member in a written pack.
struct PackedPlace
{
    size_t offset;
    size_t storedSize;
    size_t size;
};

inline void PutLe16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void PutLe32(std::string& out, uint32_t value)
{
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

inline void PadTo(std::string& out, size_t multiple)
{
    out.append((multiple - out.size() % multiple) % multiple, '\0');
}
} // namespace test
