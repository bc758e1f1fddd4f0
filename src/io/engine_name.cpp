/*
 * Brings file names into one form: upper case, single backslashes, no leading separator.
 * NormaliseName also resolves "." and ".." and refuses what it cannot express, while
 * NormalisePattern only converts characters and cuts what does not fit.
 */
#include "io/engine_name.h"

#include "io/file_constants.h"

#include <cctype>
#include <cstring>

namespace io
{
namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "C:\x" and "c:x": a name that starts with a drive. A ':' anywhere else is part of a name.
bool NamesDrive(const char* name)
{
    // Leading separators are skipped here because NormaliseName drops them too; otherwise "/c:x"
    // would pass and come out as "C:X".
    while (IsSeparator(*name))
        ++name;
    return std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}
} // namespace

// Builds the name part by part: "data//./maps/../Foo.txt" becomes "DATA\FOO.TXT". When it returns
// false, out may hold an unfinished text without a terminator.
bool NormaliseName(const char* name, char* out, size_t size)
{
    if (!name || !out || size == 0 || NamesDrive(name)) return false;
    const size_t limit = size - 1 < kMaxNameLength ? size - 1 : kMaxNameLength;
    size_t length = 0;
    const char* part = name;
    bool trailingSeparator = false;
    for (;;)
    {
        while (IsSeparator(*part))
        {
            trailingSeparator = true;
            ++part;
        }
        if (!*part) break;
        trailingSeparator = false;
        size_t partLength = 0;
        while (part[partLength] && !IsSeparator(part[partLength]))
            ++partLength;
        if (partLength == 2 && part[0] == '.' && part[1] == '.')
        {
            if (length == 0) return false; // would leave the root
            size_t start = length;         // of the last part
            while (start > 0 && out[start - 1] != '\\')
                --start;
            // Removes the last part with its separator: for "DATA\MAPS" start is 5 and the length
            // falls to 4. A lone part leaves length 0.
            length = start > 0 ? start - 1 : 0;
        }
        else if (!(partLength == 1 && part[0] == '.'))
        {
            const bool separator = length > 0;
            if (length + separator + partLength > limit) return false;
            if (separator) out[length++] = '\\';
            for (size_t i = 0; i < partLength; ++i)
                out[length++] = Upper(part[i]);
        }
        part += partLength;
    }
    if (trailingSeparator && length > 0)
    {
        if (length + 1 > limit) return false;
        out[length++] = '\\';
    }
    out[length] = '\0';
    return length > 0;
}

void NormalisePattern(const char* pattern, char* out, size_t size)
{
    // A null pattern gives an empty string, and one that is too long is cut without notice.
    if (size == 0) return;
    while (pattern && IsSeparator(*pattern))
        ++pattern;
    size_t length = 0;
    for (; pattern && *pattern && length + 1 < size; ++pattern)
        out[length++] = *pattern == '/' ? '\\' : Upper(*pattern);
    out[length] = '\0';
}
} // namespace io
