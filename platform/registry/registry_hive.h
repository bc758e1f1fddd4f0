// The keys and values of one root key, and their text form:
//   [Key\Path]            a key (every key above it has its own section)
//   Name=<type>:<hex>     a value of the key above: type in decimal, bytes in hex
// Names and paths escape '%', '=', '[', ']' and control characters as %XX. A line that does not
// parse is dropped with a log line; the rest of the file still loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::registry
{
struct tValue
{
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

struct tKey
{
    std::string path;
    std::vector<tValue> values;
};

class cHive
{
public:
    // False when the file exists but cannot be read or is too large.
    bool Load(const std::string& file);
    // Writes a new file beside the old one and renames it over, creating the folders.
    bool Save(const std::string& file) const;

    tKey* FindKey(const std::string& path);
    tKey& AddKey(const std::string& path);
    static tValue* FindValue(tKey& key, const std::string& name);

private:
    void ParseLine(const std::string& line, const std::string& file, int number, tKey*& current);

    std::vector<tKey> m_keys;
};
} // namespace platform::registry
