// The export table the script benchmarks compile against: cBaseClass alone, enough for scripts
// that use no engine class.
#pragma once

#include <cstdint>
#include <string>

namespace bench
{
inline std::string MinimalExportTable()
{
    std::string bytes;
    const auto u32 = [&bytes](uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(value >> shift));
    };
    const std::string name = "cBaseClass";
    u32(0); // classes after class 0
    for (uint32_t word : {0u, 0u, static_cast<uint32_t>(name.size()), 64u, 0u, 0xFFFFFFFFu})
        u32(word);
    bytes += name;
    u32(0); // global functions
    u32(0); // global variables
    return bytes;
}
} // namespace bench
