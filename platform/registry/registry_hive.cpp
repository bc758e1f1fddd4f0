/*
 * Holds one registry file in memory and converts it to and from text. Load feeds the file line by
 * line to ParseLine, which sorts each line into a key's values or, when it is a comment or cannot
 * be read, into lines kept as they stand. Text writes all of these back, so a save does not
 * destroy what the parser did not understand. Save replaces the file by renaming a finished
 * temporary one over it. Locking is left to the caller.
 */
#include "registry/registry_hive.h"

#include "registry/registry.h"

#include "quorblet/debug_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry
{
namespace
{
constexpr char kHexDigits[] = "0123456789abcdef";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// These characters carry meaning in the file or, like a newline, would break a line apart. Bytes
// from 0x80 up pass unchanged, so UTF-8 text stays readable.
bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7f || c == '%' || c == '=' || c == '[' || c == ']';
}

// A leading ';' would make the line a comment.
std::string Escape(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
    {
        // "a=b" becomes "a%3db"; a ';' is escaped only as the first character, where out is still
        // empty.
        if (!NeedsEscape(c) && !(c == ';' && out.empty()))
        {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 15];
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of two hex digits at text[at], or -1.
int HexByte(const std::string& text, size_t at)
{
    if (at + 1 >= text.size()) return -1;
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

bool Unescape(const std::string& text, size_t limit, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Escape never leaves such a character bare, so finding one marks the line as damaged.
        if (NeedsEscape(static_cast<unsigned char>(text[i])) && text[i] != '%') return false;
        if (text[i] != '%')
        {
            out += text[i];
        }
        else
        {
            const int byte = HexByte(text, i + 1);
            if (byte <= 0) return false; // a zero would cut the name short
            out += static_cast<char>(byte);
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        }
        // The limit applies to the decoded length, so "%3d" counts as one character.
        if (out.size() > limit) return false;
    }
    return true;
}

// "<type>:<hex>" of a value line.
bool ParseData(const std::string& text, tValue& value)
{
    const size_t colon = text.find(':');
    // Ten digits are enough for the largest 32-bit type, and ten digits cannot overflow the 64-bit
    // sum; the range is checked after the loop.
    if (colon == std::string::npos || colon == 0 || colon > 10) return false;
    uint64_t type = 0;
    for (size_t i = 0; i < colon; ++i)
    {
        if (text[i] < '0' || text[i] > '9') return false;
        type = type * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (type > UINT32_MAX) return false;
    // In "4:01000000" the colon is at 1 and the length is 10, which leaves 8 digits, so type 4
    // with the bytes 01 00 00 00.
    const size_t digits = text.size() - colon - 1;
    if (digits % 2 != 0 || digits / 2 > kMaxValueSize) return false;
    value.type = static_cast<uint32_t>(type);
    value.bytes.resize(digits / 2);
    for (size_t i = 0; i < value.bytes.size(); ++i)
    {
        const int byte = HexByte(text, colon + 1 + 2 * i);
        if (byte < 0) return false;
        value.bytes[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

} // namespace

bool MakeFolders(const std::string& file)
{
    // Starting at 1 skips the leading slash, and the part after the last slash is never made, as
    // it is the file itself. Folders already there are accepted through EEXIST.
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
    {
        const std::string folder = file.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}
bool cHive::Load(const std::string& file)
{
    *this = cHive();
    struct stat info;
    // A file that does not exist yet is an empty registry, not an error; any other stat failure
    // is.
    if (stat(file.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxFileSize)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_APP, "Registry file %s is not a readable registry file\n",
                                file.c_str());
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    long section = kPrelude;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        // The mark is set aside so that it does not spoil the first line, and Text puts it back.
        if (number == 1 && line.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
        {
            m_byteOrderMark = std::string(kByteOrderMark);
            line.erase(0, kByteOrderMark.size());
        }
        ParseLine(line, file, number, section);
    }
    return true;
}

void cHive::ParseLine(const std::string& raw, const std::string& file, int number, long& section)
{
    // Parsing ignores the '\r' of a CRLF file, but kept lines are stored raw and so retain it.
    const std::string line = !raw.empty() && raw.back() == '\r' ? raw.substr(0, raw.size() - 1) : raw;
    if (line.empty()) return;
    if (line[0] == ';')
    {
        Keep(raw, section);
        return;
    }
    std::string name;
    if (line[0] == '[')
    {
        if (line.size() >= 2 && line.back() == ']' &&
            Unescape(line.substr(1, line.size() - 2), kMaxKeyPath, name))
        {
            // A header that repeats a key, in whatever case, continues that key instead of making
            // a second one.
            const tKey* key = FindKey(name);
            if (!key) key = &AddKey(name);
            // The section is held as an index because a later AddKey may move the keys and leave a
            // pointer dangling.
            section = key - m_keys.data();
            return;
        }
        // The section's lines stay with their header, unread, and are written back as they are.
        m_damagedSections.push_back({});
        section = kDamagedSection;
    }
    else if (const size_t equals = line.find('='); section >= 0 && equals != std::string::npos)
    {
        tValue value;
        if (Unescape(line.substr(0, equals), kMaxValueName, value.name) &&
            ParseData(line.substr(equals + 1), value))
        {
            tKey& key = m_keys[static_cast<size_t>(section)];
            // When a name occurs twice under a key, the last line wins.
            if (tValue* old = FindValue(key, value.name))
                *old = std::move(value);
            else
                key.values.push_back(std::move(value));
            return;
        }
    }
    // Must be read before Keep adds the line. A damaged header has just opened an empty list, so
    // it is logged; the lines after it find the list filled and stay silent, giving one message
    // for the whole section.
    const bool insideDamagedSection = section == kDamagedSection && !m_damagedSections.back().empty();
    Keep(raw, section);
    if (!insideDamagedSection)
        cDebugSystem::SendToLog(LOG_CHANNEL_APP, "Registry file %s: line %d is damaged, kept unread\n",
                                file.c_str(), number);
}

void cHive::Keep(const std::string& line, long section)
{
    if (section >= 0)
        m_keys[static_cast<size_t>(section)].keptLines.push_back(line);
    else if (section == kDamagedSection)
        m_damagedSections.back().push_back(line);
    else
        m_prelude.push_back(line);
}

std::string cHive::Text() const
{
    std::ostringstream text;
    text << m_byteOrderMark;
    // Written only when the prelude is empty. The next load keeps this line as prelude, so it is
    // not added twice.
    if (m_prelude.empty()) text << "; settings registry\n";
    for (const std::string& line : m_prelude)
        text << line << '\n';
    for (const tKey& key : m_keys)
    {
        text << '[' << Escape(key.path) << "]\n";
        for (const tValue& value : key.values)
        {
            text << Escape(value.name) << '=' << value.type << ':';
            for (uint8_t byte : value.bytes)
                text << kHexDigits[byte >> 4] << kHexDigits[byte & 15];
            text << '\n';
        }
        // Kept lines follow the values, so a comment that stood between two values moves below
        // them on the first save.
        for (const std::string& line : key.keptLines)
            text << line << '\n';
    }
    for (const std::vector<std::string>& lines : m_damagedSections)
        for (const std::string& line : lines)
            text << line << '\n';
    return text.str();
}

int cHive::Save(const std::string& file) const
{
    const std::string text = Text();
    // The same limit as in Load, checked before the disk is touched: a larger file would be
    // written once and then refused at every load.
    if (text.size() > kMaxFileSize)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_APP, "Registry file %s would pass %zu bytes: write refused\n",
                                file.c_str(), kMaxFileSize);
        return EFBIG;
    }
    if (!MakeFolders(file)) return EIO;
    // The temporary file sits beside the real one because rename only replaces a file within one
    // file system. Until then the old file stays whole.
    std::string temporary = file + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return EIO;
    bool written = true;
    for (size_t done = 0; written && done < text.size();)
    {
        // write may take only part of the text, so done advances by what was accepted; an
        // interrupted call is repeated.
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        written = wrote > 0 || (wrote < 0 && errno == EINTR);
        if (wrote > 0) done += static_cast<size_t>(wrote);
    }
    written = fchmod(fd, 0600) == 0 && close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), file.c_str()) == 0) return 0;
    unlink(temporary.c_str());
    return EIO;
}

tKey* cHive::FindKey(const std::string& path)
{
    for (tKey& key : m_keys)
        if (strcasecmp(key.path.c_str(), path.c_str()) == 0) return &key;
    return nullptr;
}

// Does not look for duplicates, so call FindKey first. The reference holds only until the next
// AddKey, which may move every key.
tKey& cHive::AddKey(const std::string& path)
{
    m_keys.push_back(tKey{path, {}, {}});
    return m_keys.back();
}

// The pointer leads into key.values and holds only until that vector changes.
tValue* cHive::FindValue(tKey& key, const std::string& name)
{
    for (tValue& value : key.values)
        if (strcasecmp(value.name.c_str(), name.c_str()) == 0) return &value;
    return nullptr;
}
} // namespace platform::registry
