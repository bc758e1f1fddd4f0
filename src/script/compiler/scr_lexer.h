// cScrLexer: cuts the text of one ".scr" source into tokens (longest match, keywords before
// identifiers), interning identifiers and string literals in the compilation's tables.
#pragma once

#include <cstddef>
#include <cstdint>

class cStrTable;

// One token: its code and its value word (identifier or string index, number bits, or the line).
struct tScrToken
{
    int code = 0;
    uint32_t value = 0;
};

// Scans a caller-owned buffer in place; the buffer must outlive the lexer. String literals are
// shared within the current file only: identical texts at or after firstString reuse one entry.
class cScrLexer
{
public:
    cScrLexer(const char* text, size_t length, cStrTable& identifiers, cStrTable& strings, int firstString);

    tScrToken Next();
    // Line of the last character consumed so far (1-based).
    int Line() const { return m_line; }
    // Index of the text in the string table, appended when the current file does not have it yet.
    int InternString(const char* text);

private:
    int Peek(size_t ahead = 0) const;
    void SkipBlockComment();
    void SkipLineComment();
    tScrToken ScanString();
    tScrToken ScanNumber();
    tScrToken ScanWord();
    tScrToken ScanOperator();

    const char* m_text;
    size_t m_length;
    size_t m_pos = 0;
    int m_line = 1;
    cStrTable& m_identifiers;
    cStrTable& m_strings;
    int m_firstString;
};

// Processes the escapes of a string literal's body (without quotes) into its bytes.
void ScrUnescape(const char* body, size_t length, char* out, size_t* outLength);
