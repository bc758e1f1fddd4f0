// The scanner: token codes and values of the tricky inputs, escapes, lines and string sharing.
#include "quorblet/str_table.h"
#include "script/compiler/scr_lexer.h"
#include "script/compiler/scr_tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Tokens of a text, with identifiers and strings rendered as their text.
struct tScan
{
    // The three vectors run in parallel, one entry per token, so a single index gives the code,
    // text and value of the same token. The end token is not stored.
    std::vector<int> codes;
    std::vector<std::string> texts;
    std::vector<uint32_t> values;
    // Read after the end token has been reached, so line breaks behind the last token count as
    // well.
    int lines = 0;
};

// Passing a table in `strings` lets two scans share string indices. Identifiers get a new table on
// each call, so their values must not be compared between scans.
tScan Scan(const std::string& text, cStrTable* strings = nullptr, int firstString = 0)
{
    cStrTable identifiers;
    cStrTable ownStrings;
    cStrTable& stringTable = strings ? *strings : ownStrings;
    cScrLexer lexer(text.data(), text.size(), identifiers, stringTable, firstString);
    tScan scan;
    for (tScrToken token = lexer.Next(); token.code != TOK_END; token = lexer.Next())
    {
        scan.codes.push_back(token.code);
        scan.values.push_back(token.value);
        // For names and strings the value is an index into a table. The text is copied out here
        // because the local tables end with this call.
        if (token.code == TOK_IDENTIFIER)
            scan.texts.push_back(identifiers.Get(static_cast<int>(token.value)));
        else if (token.code == TOK_STRING)
            scan.texts.push_back(stringTable.Get(static_cast<int>(token.value)));
        else
            scan.texts.push_back("");
    }
    scan.lines = lexer.Line();
    return scan;
}

// A float token carries its bit pattern in the integer value. Copying the bytes reads it back
// without breaking the aliasing rules, where a cast would convert the number.
float AsFloat(uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(ScrLexer, LongestMatchAndKeywordPriority)
{
    // When a longer match fails, the scanner falls back to the longest valid piece: "0x" becomes
    // the integer 0 and the name x, and "1e" becomes 1 and e.
    struct
    {
        const char* text;
        std::vector<int> codes;
    } cases[] = {
        {"switch$(x)", {TOK_SWITCH_STR, '(', TOK_IDENTIFIER, ')'}},
        {"switch $", {TOK_SWITCH, TOK_OTHER}},
        {"tVect3x Class CLASS class", {TOK_IDENTIFIER, TOK_IDENTIFIER, TOK_IDENTIFIER, TOK_CLASS}},
        {"0x1G", {TOK_INTEGER, TOK_IDENTIFIER}},
        {"0x", {TOK_INTEGER, TOK_IDENTIFIER}},
        {"12e3x", {TOK_FLOAT, TOK_IDENTIFIER}},
        {"1e", {TOK_INTEGER, TOK_IDENTIFIER}},
        {"1. .5", {TOK_INTEGER, '.', '.', TOK_INTEGER}},
        {"1.5f", {TOK_FLOAT, TOK_IDENTIFIER}},
        {"<<= << =", {TOK_SHL_ASSIGN, TOK_SHL, '='}},
        {"a::b ~= c", {TOK_IDENTIFIER, TOK_SCOPE, TOK_IDENTIFIER, TOK_SIMILAR, TOK_IDENTIFIER}},
        {"orbit or left strin string", {TOK_IDENTIFIER, TOK_OR, TOK_LEFT, TOK_STRIN, TOK_STRING_TYPE}},
        {"''' '\\' ''", {TOK_CHARACTER, TOK_CHARACTER, TOK_OTHER, TOK_OTHER}},
        {"# @ $ `", {TOK_OTHER, TOK_OTHER, TOK_OTHER, TOK_OTHER}},
        {"\"a\nb", {TOK_OTHER, TOK_IDENTIFIER, TOK_IDENTIFIER}},
        {"/* /* */ */", {'*', '/'}},
        {"true false function", {TOK_BOOLEAN, TOK_BOOLEAN, TOK_FUNCTION}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scan(c.text).codes, c.codes) << c.text;
}

TEST(ScrLexer, LiteralValues)
{
    const tScan scan = Scan("0x1fF 0xFFFFFFFF1 007 12e3 2.5E-1 'A' true false");
    ASSERT_EQ(scan.values.size(), 8u);
    EXPECT_EQ(scan.values[0], 0x1FFu);
    EXPECT_EQ(scan.values[1], 0xFFFFFFF1u); // hexadecimal keeps the low 32 bits
    EXPECT_EQ(scan.values[2], 7u);
    EXPECT_FLOAT_EQ(AsFloat(scan.values[3]), 12000.0f);
    EXPECT_FLOAT_EQ(AsFloat(scan.values[4]), 0.25f);
    EXPECT_EQ(scan.values[5], static_cast<uint32_t>('A'));
    EXPECT_EQ(scan.values[6], 1u);
    EXPECT_EQ(scan.values[7], 0u);
}

TEST(ScrLexer, StringEscapes)
{
    // The bodies are C++ literals, so each doubled backslash is one in the scanned text. Colour
    // digits are no plain offset: \c0 gives 2 and \c3 gives 5, but \c9 gives 14.
    struct
    {
        const char* body;
        std::string bytes;
    } cases[] = {
        {"a\\\"b", "a\"b"},
        {"\\c3Hello", "\x05Hello"},
        {"\\c0\\c9\\cr\\cp\\co", std::string("\x02\x0E\x0F\x10\x11")},
        {"\\x41\\n\\t\\r", "A\n\t\r"},
        {"\\q\\\\", "q\\"},
        {"x\\czy\\n", "x\\czy\\n"}, // a bad escape stops processing; the rest stays as written
        {"\\x4", "\\x4"},
    };
    for (const auto& c : cases)
    {
        const tScan scan = Scan(std::string("\"") + c.body + "\"");
        // Must stop the test on failure, since texts[0] is read next and would not exist for an
        // empty scan.
        ASSERT_EQ(scan.codes, std::vector<int>{TOK_STRING}) << c.body;
        EXPECT_EQ(scan.texts[0], c.bytes) << c.body;
    }
}

TEST(ScrLexer, LinesCountNewlinesInCommentsButNotCarriageReturns)
{
    EXPECT_EQ(Scan("a /* 1\n2\n3\n */ b").lines, 4);
    EXPECT_EQ(Scan("a // comment\r\nb\r\n").lines, 3);
    // An unclosed comment swallows the rest of the text and yields no token.
    EXPECT_EQ(Scan("/* never closed\n\n").codes.size(), 0u);
}

TEST(ScrLexer, SingleCharactersCarryTheLine)
{
    const tScan scan = Scan("\n\n(");
    ASSERT_EQ(scan.codes, std::vector<int>{'('});
    EXPECT_EQ(scan.values[0], 3u);
}

TEST(ScrLexer, StringsAreSharedWithinAFileOnly)
{
    cStrTable strings;
    const tScan first = Scan("\"x\" \"y\" \"x\"", &strings, 0);
    EXPECT_EQ(first.values[0], first.values[2]);
    EXPECT_NE(first.values[0], first.values[1]);
    // The table's size becomes the first index of the next file. "x" already exists below it, so
    // the second scan must add a new entry at exactly this index.
    const int nextFile = strings.Count();
    const tScan second = Scan("\"x\"", &strings, nextFile);
    EXPECT_EQ(second.values[0], static_cast<uint32_t>(nextFile));
}

TEST(ScrLexer, EmbeddedNulAndHighBytesAreStrayCharacters)
{
    // The explicit length keeps all four bytes; without it the string would end at the NUL.
    const std::string text("a\0b\xC3", 4);
    EXPECT_EQ(Scan(text).codes, (std::vector<int>{TOK_IDENTIFIER, TOK_OTHER, TOK_IDENTIFIER, TOK_OTHER}));
}
} // namespace
