// The scanner of data-item text held in memory: characters without comments, tokens, strings and
// numbers, and the checks that what is written reads back the same.
#include "quorblet/data_item_file.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Turns data-item text in memory into tokens, strings and numbers. The scanners read through
// ScanChar, which drops comments and counts lines, and they hand back one character with
// PutBackChar when they have read one too far. Their text goes into the shared m_szToken, so a
// returned pointer holds only until the next scan. ScanToken, ScanString, ScanInt and ScanFloat do
// nothing once m_bFailed is set, so a caller can run several scans and ask about failure once at
// the end.
enum eTokenClass
{
    TOKEN_WORD,
    TOKEN_NUMBER,
    TOKEN_PUNCT,
};

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsAlnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

eTokenClass TokenClass(char first)
{
    if (std::isalpha(static_cast<unsigned char>(first)) || first == '_') return TOKEN_WORD;
    if (IsDigit(first) || first == '.' || first == '-' || first == '+') return TOKEN_NUMBER;
    return TOKEN_PUNCT;
}

// Decides whether c extends a token whose first character chose kind: a-b.c(1) is one word, while
// 12ab splits into 12 and ab. The character must not be 0, because strchr would match it against
// the terminator; both callers stop before that.
bool Continues(eTokenClass kind, char c)
{
    switch (kind)
    {
    case TOKEN_WORD:
        return IsAlnum(c) || std::strchr("_-.()", c);
    case TOKEN_NUMBER:
        return IsDigit(c) || c == '.';
    default:
        return !IsSpace(c) && !IsAlnum(c) && c != '_' && c != '.' && c != '"';
    }
}

bool IsDigitOf(char c, int base)
{
    if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    return c >= '0' && c < '0' + base;
}

int BaseOfPrefix(char c)
{
    // Only lower-case prefixes count; 0 means that the character is no prefix.
    return c == 'b' ? 2 : c == 'o' ? 8 : c == 'x' ? 16 : 0;
}
} // namespace

char cDataItemFile::GetChar()
{
    return Eof() ? 0 : m_pText[m_nReadPos++];
}

char cDataItemFile::ScanChar(int inString)
{
    for (;;)
    {
        if (Eof()) return 0;
        const char c = m_pText[m_nReadPos++];
        if (c == '\n') ++m_nLine;
        if (c != '/' || Eof()) return c;
        const char next = m_pText[m_nReadPos];
        if (next == '*')
        {
            // The opening star counts: "/*/" is a whole comment.
            char previous = m_pText[m_nReadPos++];
            for (;;)
            {
                if (Eof()) return 0;
                const char skipped = m_pText[m_nReadPos++];
                if (skipped == '\n') ++m_nLine;
                if (previous == '*' && skipped == '/') break;
                previous = skipped;
            }
            continue;
        }
        // In a string two slashes are plain text, so a//b survives, but a block comment is removed
        // even there.
        if (next != '/' || inString) return c;
        for (;;)
        {
            if (Eof()) return 0;
            if (m_pText[m_nReadPos++] != '\n') continue;
            ++m_nLine;
            break;
        }
    }
}

// Undoes exactly one read. The character passed must be the one just read, since the line count is
// corrected by it. The scanners never put back a 0, because the end of the text moved no position.
void cDataItemFile::PutBackChar(char c)
{
    if (m_nReadPos == 0) return;
    --m_nReadPos;
    if (c == '\n') --m_nLine;
}

void cDataItemFile::SkipWhiteSpaces()
{
    for (;;)
    {
        const char c = ScanChar(0);
        if (!c) return;
        if (!IsSpace(c)) return PutBackChar(c);
    }
}

// Position and line go back together to the start of the last token from ScanToken, so only one
// token can be taken back.
void cDataItemFile::PutBackToken()
{
    m_nReadPos = m_nTokenPos;
    m_nLine = m_nTokenLine;
}

// Null means either an error or the plain end of the text; callers tell them apart with Failed().
const char* cDataItemFile::ScanToken()
{
    if (m_bFailed) return nullptr;
    SkipWhiteSpaces();
    m_nTokenPos = m_nReadPos;
    m_nTokenLine = m_nLine;
    char c = ScanChar(0);
    if (!c) return nullptr;
    const eTokenClass kind = TokenClass(c);
    int length = 0;
    m_szToken[length++] = c;
    while ((c = ScanChar(0)) != 0)
    {
        if (!Continues(kind, c))
        {
            PutBackChar(c);
            break;
        }
        // Checked before the store, so at most TOKEN_MAX characters are kept and the terminator
        // follows them.
        if (length >= TOKEN_MAX) return Trace(TRACE_ERROR, "token too long"), nullptr;
        m_szToken[length++] = c;
    }
    m_szToken[length] = 0;
    return m_szToken;
}

// There are no escapes: the next quote ends the string. The end of the text before the opening
// quote gives null without an error, after it an error.
const char* cDataItemFile::ScanString()
{
    if (m_bFailed) return nullptr;
    SkipWhiteSpaces();
    char c = ScanChar(1);
    if (!c) return nullptr;
    if (c != '"') return Trace(TRACE_ERROR, "expected '\"' but found '%c'", c), nullptr;
    int length = 0;
    for (;;)
    {
        c = ScanChar(1);
        if (!c) return Trace(TRACE_ERROR, "eof found in string"), nullptr;
        if (c == '"') break;
        if (length >= STRING_MAX) return Trace(TRACE_ERROR, "string too long"), nullptr;
        m_szToken[length++] = c;
    }
    m_szToken[length] = 0;
    return m_szToken;
}

int cDataItemFile::ScanNumberText(const char* digits, int allowPoint, int length)
{
    int point = 0;
    for (char c = ScanChar(0); c; c = ScanChar(0))
    {
        const bool isPoint = allowPoint && c == '.' && !point;
        if (length >= STRING_MAX || !(std::strchr(digits, c) || isPoint))
        {
            PutBackChar(c);
            break;
        }
        point |= isPoint;
        m_szToken[length++] = c;
    }
    m_szToken[length] = 0;
    return length;
}

// Returns 0 on failure as well as for a real zero, so callers must ask Failed(). If base is given,
// it receives the radix of a number that was accepted as text.
int cDataItemFile::ScanInt(int* base)
{
    if (m_bFailed) return 0;
    SkipWhiteSpaces();
    if (Eof()) return Trace(TRACE_ERROR, "premature EOF while reading a number"), 0;
    int radix = 10;
    int length = 0;
    const char first = ScanChar(0);
    m_szToken[length++] = first;
    if (first == '0')
    {
        const char next = ScanChar(0);
        radix = BaseOfPrefix(next);
        if (radix)
            m_szToken[length++] = next;
        else if (next)
            PutBackChar(next);
        // A zero with neither prefix nor digit after it is complete: in 0/12 the slash is put back
        // and 0 returned. With a digit after it, as in 007, the number is decimal, not octal, and
        // gives 7.
        if (!radix && !IsDigit(next))
        {
            if (base) *base = 10;
            return 0;
        }
        radix = radix ? radix : 10;
    }
    static const char* const digitsOf[] = {"01", "01234567", "0123456789", "0123456789abcdefABCDEF"};
    const char* digits = digitsOf[radix == 2 ? 0 : radix == 8 ? 1 : radix == 10 ? 2 : 3];
    // Counts the leading characters that are not digits of the value. If the length still equals
    // it after scanning, as with a bare - or 0x, there was no digit at all.
    const int prefix = radix == 10 ? (std::strchr("-+", first) ? 1 : 0) : 2;
    if (radix == 10 && !prefix && !IsDigitOf(first, 10))
        return Trace(TRACE_ERROR, "invalid number at '%c'", first), 0;
    length = ScanNumberText(digits, 0, length);
    if (length == prefix) return Trace(TRACE_ERROR, "invalid number '%s'", m_szToken), 0;
    if (base) *base = radix;
    errno = 0;
    if (radix == 10)
    {
        const long long value = std::strtoll(m_szToken, nullptr, 10);
        if (errno || value < INT_MIN || value > INT_MAX)
            return Trace(TRACE_ERROR, "integer out of range '%s'", m_szToken), 0;
        return static_cast<int>(value);
    }
    // Prefixed numbers are taken as 32-bit patterns: 0xFFFFFFFF is accepted and returns -1, while
    // the decimal 4294967295 is out of range.
    const unsigned long long value = std::strtoull(m_szToken + 2, nullptr, radix);
    if (errno || value > UINT_MAX) return Trace(TRACE_ERROR, "integer out of range '%s'", m_szToken), 0;
    return static_cast<int>(static_cast<unsigned>(value));
}

float cDataItemFile::ScanFloat()
{
    if (m_bFailed) return 0;
    SkipWhiteSpaces();
    if (Eof()) return Trace(TRACE_ERROR, "premature EOF while reading a number"), 0.0f;
    int length = 0;
    const char first = ScanChar(0);
    if (first == '-' || first == '+')
        m_szToken[length++] = first;
    else if (first)
        PutBackChar(first);
    length = ScanNumberText("0123456789", 1, length);
    // A sign or point alone has length but no digit. With nothing stored, the offending character
    // is read only to show it in the message.
    if (!std::strpbrk(m_szToken, "0123456789"))
    {
        if (length) return Trace(TRACE_ERROR, "invalid number '%s'", m_szToken), 0.0f;
        const char found = GetChar();
        return Trace(TRACE_ERROR, "invalid number at '%c'", found), 0.0f;
    }
    const double mantissa = std::atof(m_szToken);
    if (!(std::fabs(mantissa) <= FLT_MAX)) return Trace(TRACE_ERROR, "float out of range"), 0.0f;
    double value = static_cast<float>(mantissa);
    const char next = ScanChar(0);
    // The exponent goes through ScanInt, so it may carry a sign: 1.5e3 becomes 1.5 times 1000. Its
    // failure is picked up by the m_bFailed test below.
    if (next == 'e' || next == 'E')
        value *= std::pow(10.0, ScanInt());
    else if (next)
        PutBackChar(next);
    if (m_bFailed) return 0.0f;
    // The negated comparison also catches NaN: 0e999 multiplies zero by infinity, and NaN is not
    // <= FLT_MAX.
    if (!(std::fabs(value) <= FLT_MAX)) return Trace(TRACE_ERROR, "float out of range"), 0.0f;
    return static_cast<float>(value);
}

// The whole token must match, and it is consumed even when it does not. An error already raised by
// ScanToken is not reported a second time.
int cDataItemFile::CheckToken(const char* expected)
{
    const char* token = ScanToken();
    if (token && std::strcmp(token, expected) == 0) return 1;
    if (!m_bFailed) Trace(TRACE_ERROR, "expected '%s' but found '%s'", expected, token ? token : "EOF");
    return 0;
}

// Refuses what ScanString could not return unchanged: a quote would end the string early, a block
// comment opening would be skipped, and a longer text would be rejected.
int cDataItemFile::CheckString(const char* text)
{
    if (std::strchr(text, '"') || std::strstr(text, "/*") || std::strlen(text) > STRING_MAX)
        return Trace(TRACE_ERROR, "invalid string '%s'", text), 0;
    return 1;
}

int cDataItemFile::CheckLiteral(const char* text)
{
    // Null and empty text fail here, before the loop below looks at text[0].
    bool whole = text && *text && !IsDigit(*text) && std::strcmp(text, "}") != 0 &&
                 !std::strstr(text, "//") && !std::strstr(text, "/*") && std::strlen(text) <= TOKEN_MAX;
    // The same rule by which ScanToken grows a token, so "a b" is refused at the space.
    for (int i = 1; whole && text[i]; ++i)
        whole = Continues(TokenClass(text[0]), text[i]);
    if (!whole) Trace(TRACE_ERROR, "invalid literal '%s'", text ? text : "");
    return whole;
}
