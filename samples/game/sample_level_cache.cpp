/*
 * Lets a level's files be copied from a prebuilt folder instead of being built again, provided the
 * description they came from is unchanged. WriteKey stores a hash of the description beside a
 * built level, and CopyPrebuilt hashes the current description and compares the two before it
 * copies. Both sides go through KeyOf and KeyPath, so a change to either makes the stored keys
 * stale.
 */
#include "sample_level_cache.h"

#include "quorblet/debug_system.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
constexpr int kAppChannel = 4;

std::filesystem::path KeyPath(const std::filesystem::path& levelPath)
{
    return std::filesystem::path(levelPath).replace_extension(".key");
}

std::string ReadText(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, which never equals a 16-digit key.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

namespace sample_level_cache
{
std::string KeyOf(const std::string& description)
{
    uint64_t hash = 14695981039346656037ull;
    // Bytes are taken as unsigned, so a character above 127 does not sign-extend into the hash's
    // upper bits and the key stays the same across compilers.
    for (const unsigned char c : description)
        hash = (hash ^ c) * 1099511628211ull;
    // 16 zero-padded digits and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool CopyPrebuilt(const std::string& contentFolder, const std::string& name, const std::string& description,
                  const std::string& levelPath)
{
    if (contentFolder.empty()) return false;
    const std::filesystem::path prebuilt = std::filesystem::path(contentFolder) / "Levels" / name;
    const std::filesystem::path target = std::filesystem::path(levelPath).parent_path();
    const std::filesystem::path key = prebuilt / KeyPath(levelPath).filename();
    std::error_code error;
    // The comparison is exact: even a trailing newline in the key file counts as stale.
    if (!std::filesystem::exists(key, error) || ReadText(key) != KeyOf(description)) return false;
    for (const auto& entry : std::filesystem::directory_iterator(prebuilt, error))
    {
        if (!entry.is_regular_file(error)) continue;
        std::filesystem::copy_file(entry.path(), target / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
        {
            cDebugSystem::SendToLog(kAppChannel, "Prebuilt level %s not copied: %s\n", name.c_str(),
                                    error.message().c_str());
            return false;
        }
    }
    // A folder that could not be listed gives a loop of no rounds and is caught here.
    if (error) return false;
    cDebugSystem::SendToLog(kAppChannel, "Level %s copied as prebuilt\n", name.c_str());
    return true;
}

bool WriteKey(const std::string& description, const std::string& levelPath)
{
    std::ofstream out(KeyPath(levelPath), std::ios::binary | std::ios::trunc);
    out << KeyOf(description);
    return static_cast<bool>(out);
}
} // namespace sample_level_cache
