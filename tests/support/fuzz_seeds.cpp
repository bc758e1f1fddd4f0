/*
 * Writes each seed to its own numbered file, creating the folder if needed, and does nothing
 * unless FUZZ_WRITE_SEEDS is set.
 */
#include "support/fuzz_seeds.h"

#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>

namespace test
{
void WriteFuzzSeeds(const std::vector<std::string>& seeds)
{
    const char* folder = std::getenv("FUZZ_WRITE_SEEDS");
    if (!folder) return;
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < seeds.size(); ++i)
        WriteWholeFile(std::string(folder) + "/seed_" + std::to_string(i), seeds[i]);
}
} // namespace test
