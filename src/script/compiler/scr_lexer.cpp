// The scanner: rules in priority order, longest match first.
#include "script/compiler/scr_lexer.h"

#include "quorblet/str_table.h"
#include "script/compiler/scr_tokens.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// ScanWord compares a complete word with text, case included, so "If" is an identifier while "if"
// is a keyword. The texts are all different, so the order of the rows does not affect the result.
struct tKeyword
{
    const char* text;
    int code;
};

// Every keyword with its token code; true and false are the boolean literal.
constexpr tKeyword kKeywords[] = {
    {"extends", TOK_EXTENDS},
    {"bool", TOK_BOOL_TYPE},
    {"break", TOK_BREAK},
    {"case", TOK_CASE},
    {"class", TOK_CLASS},
    {"const", TOK_CONST},
    {"continue", TOK_CONTINUE},
    {"atoi", TOK_ATOI},
    {"atof", TOK_ATOF},
    {"alloc", TOK_ALLOC},
    {"default", TOK_DEFAULT},
    {"do", TOK_DO},
    {"else", TOK_ELSE},
    {"for", TOK_FOR},
    {"float", TOK_FLOAT_TYPE},
    {"final", TOK_FINAL},
    {"private", TOK_PRIVATE},
    {"public", TOK_PUBLIC},
    {"editor", TOK_EDITOR},
    {"function", TOK_FUNCTION},
    {"if", TOK_IF},
    {"int", TOK_INT_TYPE},
    {"or", TOK_OR},
    {"object", TOK_OBJECT},
    {"return", TOK_RETURN},
    {"managed", TOK_MANAGED},
    {"latent", TOK_LATENT},
    {"setstate", TOK_SETSTATE},
    {"instance", TOK_INSTANCE},
    {"state", TOK_STATE},
    {"string", TOK_STRING_TYPE},
    {"switch", TOK_SWITCH},
    {"trace", TOK_TRACE},
    {"getidx", TOK_GETIDX},
    {"setidx", TOK_SETIDX},
    {"settarget", TOK_SETTARGET},
    {"tVect2", TOK_VECT2_TYPE},
    {"tVect3", TOK_VECT3_TYPE},
    {"while", TOK_WHILE},
    {"isvalid", TOK_ISVALID},
    {"include", TOK_INCLUDE},
    {"invalidate", TOK_INVALIDATE},
    {"super", TOK_SUPER},
    {"new", TOK_NEW},
    {"abs", TOK_ABS},
    {"atan", TOK_ATAN},
    {"caps", TOK_CAPS},
    {"clamp", TOK_CLAMP},
    {"cos", TOK_COS},
    {"exp", TOK_EXP},
    {"log", TOK_LOG},
    {"len", TOK_LEN},
    {"left", TOK_LEFT},
    {"min", TOK_MIN},
    {"mid", TOK_MID},
    {"max", TOK_MAX},
    {"rand", TOK_RAND},
    {"right", TOK_RIGHT},
    {"sin", TOK_SIN},
    {"sqrt", TOK_SQRT},
    {"strin", TOK_STRIN},
    {"tan", TOK_TAN},
    {"void", TOK_VOID},
    {"sscanf", TOK_SSCANF},
    {"sprintf", TOK_SPRINTF},
    {"breakpoint", TOK_BREAKPOINT},
    {"itoa", TOK_ITOA},
    {"ftoa", TOK_FTOA},
};

// One operator of two or three characters. ScanOperator takes the first row whose text matches, so
// a longer operator must stand before any row that is its prefix: with "<<" ahead of "<<=", the
// source "a <<= 1" would be cut into "<<" and "=".
struct tOperator
{
    const char* text;
    int code;
};

// Longest operators first, so that the first match is the longest.
constexpr tOperator kOperators[] = {
    {"<<=", TOK_SHL_ASSIGN}, {">>=", TOK_SHR_ASSIGN}, {"==", TOK_EQ},         {"~=", TOK_SIMILAR},
    {"!=", TOK_NE},          {">=", TOK_GE},          {"<=", TOK_LE},         {"&&", TOK_AND},
    {"||", TOK_OR_OR},       {"::", TOK_SCOPE},       {"--", TOK_DEC},        {"++", TOK_INC},
    {"<<", TOK_SHL},         {">>", TOK_SHR},         {"+=", TOK_ADD_ASSIGN}, {"-=", TOK_SUB_ASSIGN},
    {"*=", TOK_MUL_ASSIGN},  {"/=", TOK_DIV_ASSIGN},  {"%=", TOK_MOD_ASSIGN}, {"&=", TOK_AND_ASSIGN},
    {"^=", TOK_XOR_ASSIGN},  {"|=", TOK_OR_ASSIGN},
};

// A character listed here becomes a token whose code is the character itself, which is why the
// parser can compare token codes with '{' or '+' directly.
constexpr const char* kSingleChars = "?[]()+-*/%<>.!:;{},&|^~=";

// Control bytes of \c0 .. \c9: the text colours, skipping tab, newline and carriage return.
constexpr char kColourBytes[] = {2, 3, 4, 5, 6, 7, 8, 11, 12, 14};

bool IsLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}
bool IsHexDigit(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked the digit with IsHexDigit. OR-ing 0x20 folds upper case to lower:
// 'F' (0x46) becomes 'f' (0x66), giving 5 + 10 = 15.
int HexValue(int c)
{
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

tScrToken Token(int code, uint32_t value)
{
    return tScrToken{code, value};
}

// The byte of one escape at body[i] (a backslash), and the characters it used; 0 used when the
// escape is malformed and processing must stop.
size_t Escape(const char* body, size_t i, size_t length, char* out)
{
    const size_t left = length - i;
    if (left < 2) return 0;
    const char c = body[i + 1];
    switch (c)
    {
    case 'n':
        *out = '\n';
        return 2;
    case 'r':
        *out = '\r';
        return 2;
    case 't':
        *out = '\t';
        return 2;
    case 'x':
        // Both hex digits are required, so the whole escape is four characters: \x41 gives 4 * 16
        // + 1 = 65, while \x4 followed by a quote or a space is malformed.
        if (left < 4 || !IsHexDigit(body[i + 2]) || !IsHexDigit(body[i + 3])) return 0;
        *out = static_cast<char>(HexValue(body[i + 2]) * 16 + HexValue(body[i + 3]));
        return 4;
    case 'c':
        // The selector after \c is a digit or one of r, p and o. A digit indexes kColourBytes, so
        // \c7 yields byte 11, because 9 and 10 are left out of that table.
        if (left < 3) return 0;
        if (IsDigit(body[i + 2]))
            *out = kColourBytes[body[i + 2] - '0'];
        else if (body[i + 2] == 'r')
            *out = 15;
        else if (body[i + 2] == 'p')
            *out = 16;
        else if (body[i + 2] == 'o')
            *out = 17;
        else
            return 0;
        return 3;
    default:
        *out = c;
        return 2;
    }
}
} // namespace

// The output buffer needs room for length bytes and no more, since an escape reads at least two
// characters and writes one. No terminator is written; the caller takes the size from outLength.
void ScrUnescape(const char* body, size_t length, char* out, size_t* outLength)
{
    size_t n = 0;
    size_t i = 0;
    while (i < length)
    {
        if (body[i] != '\\')
        {
            out[n++] = body[i++];
            continue;
        }
        const size_t used = Escape(body, i, length, out + n);
        if (used == 0)
        {
            // A malformed escape ends processing: the rest stays as written.
            std::memcpy(out + n, body + i, length - i);
            n += length - i;
            break;
        }
        ++n;
        i += used;
    }
    *outLength = n;
}

cScrLexer::cScrLexer(const char* text, size_t length, cStrTable& identifiers, cStrTable& strings,
                     int firstString)
    : m_text(text), m_length(length), m_identifiers(identifiers), m_strings(strings),
      m_firstString(firstString)
{
}

// Returns the byte as an unsigned value, so that byte 0xFF reads as 255 and cannot be confused
// with -1, the mark for the end of the text. It consumes nothing.
int cScrLexer::Peek(size_t ahead) const
{
    const size_t at = m_pos + ahead;
    return at < m_length ? static_cast<unsigned char>(m_text[at]) : -1;
}

// The search starts at m_firstString, so an equal text added by an earlier file is not reused and
// the current file gets its own entry.
int cScrLexer::InternString(const char* text)
{
    const int found = m_strings.FindFrom(text, m_firstString);
    return found >= 0 ? found : m_strings.Add(text);
}

// Called with m_pos on the opening slash. Comments do not nest, and an unterminated one runs to
// the end of the text, after which Next returns TOK_END.
void cScrLexer::SkipBlockComment()
{
    m_pos += 2;
    while (m_pos < m_length)
    {
        const char c = m_text[m_pos++];
        if (c == '\n')
            ++m_line;
        else if (c == '*' && Peek() == '/')
        {
            ++m_pos;
            return;
        }
    }
}

// Stops on the newline without consuming it, so that Next counts the line.
void cScrLexer::SkipLineComment()
{
    while (m_pos < m_length && m_text[m_pos] != '\n')
        ++m_pos;
}

tScrToken cScrLexer::ScanString()
{
    // A literal ends at the next unescaped quote on the same line; otherwise the quote is stray.
    size_t end = m_pos + 1;
    while (end < m_length && m_text[end] != '"' && m_text[end] != '\n')
    {
        if (m_text[end] == '\\')
        {
            // A backslash at the end of the text or line cannot escape anything. Leaving the loop
            // here keeps end on the backslash, so the test below treats the opening quote as
            // stray.
            if (end + 1 >= m_length || m_text[end + 1] == '\n') break;
            ++end;
        }
        ++end;
    }
    if (end >= m_length || m_text[end] != '"')
    {
        // The stray quote alone is consumed. The text after it is scanned again as ordinary
        // tokens, and the parser meets TOK_OTHER.
        ++m_pos;
        return Token(TOK_OTHER, '"');
    }
    const char* body = m_text + m_pos + 1;
    const size_t length = end - m_pos - 1;
    std::string text(length, '\0');
    size_t produced = 0;
    ScrUnescape(body, length, text.data(), &produced);
    text.resize(produced);
    m_pos = end + 1;
    return Token(TOK_STRING, static_cast<uint32_t>(InternString(text.c_str())));
}

// Called on a digit. A sign is never part of the number; the parser handles a leading minus
// itself.
tScrToken cScrLexer::ScanNumber()
{
    const size_t start = m_pos;
    // A hex digit must follow the x. Without one, "0xg" falls through to the decimal path and
    // becomes the integer 0 followed by the identifier "xg". Long hex numbers wrap to their low 32
    // bits: 0x123456789 gives 0x23456789.
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X') && IsHexDigit(Peek(2)))
    {
        uint32_t value = 0;
        m_pos += 2;
        while (IsHexDigit(Peek()))
            value = value * 16 + static_cast<uint32_t>(HexValue(m_text[m_pos++]));
        return Token(TOK_INTEGER, value);
    }
    size_t end = m_pos;
    while (end < m_length && IsDigit(m_text[end]))
        ++end;
    const size_t digitsEnd = end;
    bool isFloat = false;
    // The dot belongs to the number when a digit follows it. "1.5" is one float, while "1.x" is
    // the integer 1, a dot and an identifier.
    if (end + 1 < m_length && m_text[end] == '.' && IsDigit(m_text[end + 1]))
    {
        isFloat = true;
        end += 1;
        while (end < m_length && IsDigit(m_text[end]))
            ++end;
    }
    // An exponent counts only when at least one digit follows it.
    if (end < m_length && (m_text[end] == 'e' || m_text[end] == 'E'))
    {
        // Looks ahead with a separate position, so that end stays put if the exponent turns out to
        // be incomplete: "1e5" is a float, but "1e+" leaves the integer 1 and then "e" and "+".
        size_t at = end + 1;
        if (at < m_length && (m_text[at] == '+' || m_text[at] == '-')) ++at;
        if (at < m_length && IsDigit(m_text[at]))
        {
            while (at < m_length && IsDigit(m_text[at]))
                ++at;
            end = at;
            isFloat = true;
        }
    }
    const std::string text(m_text + start, (isFloat ? end : digitsEnd) - start);
    m_pos = isFloat ? end : digitsEnd;
    if (isFloat)
    {
        const float value = std::strtof(text.c_str(), nullptr);
        uint32_t bits = 0;
        // The token has a single integer value word, so the float travels as its bit pattern.
        // ParseLiteral copies the same bits back.
        std::memcpy(&bits, &value, sizeof bits);
        return Token(TOK_FLOAT, bits);
    }
    // Overflow keeps the low 32 bits of the conversion.
    return Token(TOK_INTEGER, static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 10)));
}

// Takes the longest run of letters, digits and underscores before looking anything up, so "format"
// is not split after "for".
tScrToken cScrLexer::ScanWord()
{
    size_t end = m_pos;
    while (end < m_length && (IsLetter(m_text[end]) || IsDigit(m_text[end])))
        ++end;
    const std::string word(m_text + m_pos, end - m_pos);
    m_pos = end;
    // The '$' must follow directly. "switch$" is one token, while "switch $" is TOK_SWITCH and
    // then TOK_OTHER.
    if (word == "switch" && Peek() == '$')
    {
        ++m_pos;
        return Token(TOK_SWITCH_STR, static_cast<uint32_t>(m_line));
    }
    if (word == "true" || word == "false") return Token(TOK_BOOLEAN, word == "true" ? 1 : 0);
    for (const tKeyword& keyword : kKeywords)
    {
        if (word == keyword.text)
            return Token(keyword.code, keyword.code == TOK_FINAL ? 0 : static_cast<uint32_t>(m_line));
    }
    // Looks the name up before adding it, so all uses of one name share an index and the parser
    // can pass names around as integers.
    int index = m_identifiers.Find(word.c_str());
    if (index < 0) index = m_identifiers.Add(word.c_str());
    return Token(TOK_IDENTIFIER, static_cast<uint32_t>(index));
}

tScrToken cScrLexer::ScanOperator()
{
    for (const tOperator& op : kOperators)
    {
        const size_t length = std::strlen(op.text);
        // The length test comes first so that memcmp does not read past the buffer when fewer
        // characters remain than the operator has.
        if (m_pos + length <= m_length && std::memcmp(m_text + m_pos, op.text, length) == 0)
        {
            m_pos += length;
            return Token(op.code, static_cast<uint32_t>(op.code));
        }
    }
    const int c = Peek();
    ++m_pos;
    // The zero test is needed because strchr also finds the terminator of its string, which would
    // make a zero byte in the source look like a known character.
    if (c != 0 && std::strchr(kSingleChars, c)) return Token(c, static_cast<uint32_t>(m_line));
    return Token(TOK_OTHER, static_cast<uint32_t>(c));
}

// Every branch consumes at least one character, so the loop ends. Comments are tested before
// ScanOperator because a slash is an operator too. At the end nothing moves, so further calls
// return TOK_END again.
tScrToken cScrLexer::Next()
{
    while (m_pos < m_length)
    {
        const int c = Peek();
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r')
            ++m_pos;
        else if (c == '\n')
        {
            ++m_pos;
            ++m_line;
        }
        else if (c == '/' && Peek(1) == '*')
            SkipBlockComment();
        else if (c == '/' && Peek(1) == '/')
            SkipLineComment();
        else if (c == '"')
            return ScanString();
        else if (c == '\'' && Peek(1) != -1 && Peek(1) != '\n' && Peek(2) == '\'')
        {
            // Takes the byte between the quotes as it stands, without escapes: '\' is a backslash,
            // and '\n' does not match this three-character form.
            const uint32_t value = static_cast<unsigned char>(m_text[m_pos + 1]);
            m_pos += 3;
            return Token(TOK_CHARACTER, value);
        }
        else if (IsLetter(c))
            return ScanWord();
        else if (IsDigit(c))
            return ScanNumber();
        else
            return ScanOperator();
    }
    return Token(TOK_END, 0);
}
