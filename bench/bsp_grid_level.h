// The benchmarks' level: a square grid of rooms made by the map builder.
#pragma once

#include "../tools/map_builder/level_builder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace bench
{
// The whole file through plain buffered reads: the floor the level loads are compared with.
inline std::vector<char> ReadFileBytes(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<char> bytes;
    char buffer[65536];
    size_t got;
    while (file && (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    if (file) std::fclose(file);
    return bytes;
}

// A grid of rooms, each with two pillars, joined by door gaps.
inline std::string GridOfRooms(int side)
{
    std::string text;
    const auto box = [&text](const char* kind, float x0, float z0, float x1, float z1)
    {
        text += std::string(kind) + " " + std::to_string(x0) + " 0 " + std::to_string(z0) + " " +
                std::to_string(x1) + " 4 " + std::to_string(z1) + "\n";
    };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
        {
            const float x = static_cast<float>(i) * 10.0f, z = static_cast<float>(j) * 10.0f;
            box("open", x, z, x + 9, z + 9);
            if (i + 1 < side) box("open", x + 9, z + 4, x + 10, z + 5);
            if (j + 1 < side) box("open", x + 4, z + 9, x + 5, z + 10);
            box("solid", x + 2, z + 2, x + 3, z + 3);
            box("solid", x + 6, z + 6, x + 7, z + 7);
        }
    return text;
}

// Builds the grid with fast visibility and writes it to path.
inline int WriteGridLevel(const std::string& path, int side)
{
    mapbuilder::tDescription description;
    std::string error;
    mapbuilder::Parse(GridOfRooms(side), description, error);
    return mapbuilder::WriteLevel(description, path.c_str(), true);
}
} // namespace bench
