// The object physics benchmarks' level: a builder description written to a temporary map, loaded
// and made the current level (g_bsp) while it lives.
#pragma once

#include "quorblet/bsp_tree.h"

#include "../tools/map_builder/level_builder.h"

#include <filesystem>
#include <string>

namespace bench
{
class cBenchLevel
{
public:
    explicit cBenchLevel(const char* description)
    {
        mapbuilder::tDescription parsed;
        std::string error;
        mapbuilder::Parse(description, parsed, error);
        const std::string path = (std::filesystem::temp_directory_path() / "bench_objphys.bsp").string();
        mapbuilder::WriteLevel(parsed, path.c_str(), true);
        tree.Load(path.c_str(), LOAD_GEOMETRY);
        std::filesystem::remove(path);
        g_bsp = &tree;
    }
    ~cBenchLevel() { g_bsp = nullptr; }
    cBenchLevel(const cBenchLevel&) = delete;
    cBenchLevel& operator=(const cBenchLevel&) = delete;

    cBspTree tree;
};
} // namespace bench
