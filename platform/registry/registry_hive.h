// The keys and values of one root key, and their text form:
//   [Key\Path]            a key (every key above it has its own section)
//   Name=<type>:<hex>     a value of the key above: type in decimal, bytes in hex
// Names and paths escape '%', '=', '[', ']', control characters and a leading ';' as %XX. A line
// that does not parse (a comment too) is logged and kept byte for byte, and so is a section whose
// header does not parse, with all its lines; a leading UTF-8 byte-order mark is kept as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::registry
{
// Creates every folder above the file; false when one cannot be made.
bool MakeFolders(const std::string& file);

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
    std::vector<std::string> keptLines; // lines of the section that do not parse
};

class cHive
{
public:
    // False when the file exists but cannot be read or is too large.
    bool Load(const std::string& file);
    // Writes a new file of this process beside the old one and renames it over, creating the
    // folders: 0, EFBIG when the file would pass its size limit (nothing written), or EIO.
    int Save(const std::string& file) const;

    tKey* FindKey(const std::string& path);
    tKey& AddKey(const std::string& path);
    static tValue* FindValue(tKey& key, const std::string& name);

private:
    // The section the line belongs to: an index of m_keys, kPrelude or kDamagedSection.
    static constexpr long kPrelude = -1;
    static constexpr long kDamagedSection = -2;
    void ParseLine(const std::string& line, const std::string& file, int number, long& section);
    void Keep(const std::string& line, long section);
    std::string Text() const;

    std::string m_byteOrderMark;
    std::vector<std::string> m_prelude; // lines before the first section
    std::vector<tKey> m_keys;
    std::vector<std::vector<std::string>> m_damagedSections; // header line first
};
} // namespace platform::registry
