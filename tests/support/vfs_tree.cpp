/*
 * Fills folders with files for tests and makes repeatable contents for them, the same length and
 * seed giving the same bytes.
 */
#include "support/vfs_tree.h"

#include "support/test_support.h"

#include <filesystem>

namespace test
{
void WriteTree(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files)
{
    for (const auto& [path, bytes] : files)
    {
        const std::filesystem::path full = std::filesystem::path(root) / path;
        std::filesystem::create_directories(full.parent_path());
        WriteWholeFile(full.string(), bytes);
    }
}

std::string PatternBytes(size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i)
    {
        state = state * 1103515245u + 12345u;
        // Uses higher bits of the state because the lowest ones of such a generator repeat
        // quickly; bit 0 merely alternates.
        bytes[i] = static_cast<char>((state >> 16) ^ (i >> 8));
    }
    return bytes;
}
} // namespace test
