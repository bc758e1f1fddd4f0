/*
 * Converts console texts to and from a double-quoted form with backslash escapes, and finds where
 * a command word ends. The writer emits \x with exactly two hex digits, which is what the reader
 * expects, so a;b becomes "a\x3bb" and reads back unchanged. ConsoleTextWordEnd steps over escapes
 * too, so an escaped quote does not close the quoted part.
 */
#include "console/console_text_form.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr char kQuote = '"';
constexpr char kEscape = '\\';
constexpr char kWordQuote = '\'';

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

int ConsoleTextNeedsEscape(const char* text)
{
    for (const char* p = text; *p; ++p)
    {
        if (*p == ';' || *p == '\'' || *p == kQuote || IsControl(static_cast<unsigned char>(*p))) return 1;
    }
    return 0;
}

void ConsoleTextWriteEscaped(char* out, int size, const char* text)
{
    if (size <= 0) return;
    // Room is kept for the closing quote and the terminator.
    const int limit = size - 2;
    int length = 0;
    if (length < limit) out[length++] = kQuote;
    for (const char* p = text; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The longest unit is a hex escape such as \x3b: four characters and the terminator.
        char unit[5];
        if (c == kEscape || c == kQuote)
            std::snprintf(unit, sizeof unit, "%c%c", kEscape, c);
        else if (c == ';' || IsControl(c))
            std::snprintf(unit, sizeof unit, "%cx%02x", kEscape, c);
        else
            std::snprintf(unit, sizeof unit, "%c", c);
        const int unitLength = static_cast<int>(std::strlen(unit));
        // Units go in whole or not at all, so the output does not end in half an escape.
        if (length + unitLength > limit) break;
        std::memcpy(out + length, unit, static_cast<size_t>(unitLength));
        length += unitLength;
    }
    // Sizes 1 and 2 leave no room for a pair of quotes and yield an empty text; size 3 yields just
    // "".
    if (length > 0 && size - length >= 2) out[length++] = kQuote;
    out[length] = '\0';
}

const char* ConsoleTextWordEnd(const char* word)
{
    const char* p = word;
    if (*p == kQuote)
    {
        // A backslash takes the next character with it: in "a\"b" c the word ends after the last
        // quote, before the space.
        for (++p; *p && *p != kQuote; ++p)
            if (*p == kEscape && p[1]) ++p;
        if (*p) ++p;
    }
    bool quoted = false;
    for (; *p && (quoted || *p != ' '); ++p)
        if (*p == kWordQuote) quoted = !quoted;
    return p;
}

std::string ConsoleTextReadEscaped(const char* quoted)
{
    std::string text;
    const char* p = quoted + (*quoted == kQuote ? 1 : 0);
    for (; *p && *p != kQuote; ++p)
    {
        if (*p != kEscape || !p[1])
        {
            text += *p;
            continue;
        }
        // Checked left to right: HexDigit gives -1 for the terminator, so p[3] is not read past
        // the end.
        if (p[1] == 'x' && HexDigit(p[2]) >= 0 && HexDigit(p[3]) >= 0)
        {
            const char c = static_cast<char>(HexDigit(p[2]) * 16 + HexDigit(p[3]));
            // \x00 is dropped, as a zero byte would end the text early for users of C strings.
            if (c) text += c;
            p += 3;
            continue;
        }
        ++p; // \\, \" and any other escaped character stand for themselves
        text += *p;
    }
    return text;
}
