// Text parsing of cFile: words, lines and numbers read byte by byte through the push-back stack.
#include "io/file_constants.h"
#include "io/file_putback.h"
#include "quorblet/file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{
bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
} // namespace

char cFile::Getch()
{
    char c = 0;
    return Read(&c, 1) == 1 ? c : 0;
}

int cFile::Ungetch(char& c)
{
    return m_pPutback->Push(c) ? c : 0;
}

void cFile::SkipBlanks()
{
    for (;;)
    {
        char c = Getch();
        if (c == 0) return;
        if (!IsSpace(c))
        {
            Ungetch(c);
            return;
        }
    }
}

int cFile::ReadString(char* out)
{
    SkipBlanks();
    int stored = 0;
    for (;;)
    {
        const char c = Getch();
        if (c == 0 || IsSpace(c) || stored == io::kTextTokenSize - 1)
            break; // at the limit the byte just read is dropped
        out[stored++] = c;
    }
    out[stored] = '\0';
    return stored > 0 ? 1 : 0;
}

int64_t cFile::ReadStr(char* out, int64_t max)
{
    if (max < 1) return 0;
    int64_t stored = 0;
    for (;;)
    {
        const char c = Getch();
        if (c == 0 || c == '\n' || stored == max - 1) break; // at the limit the byte just read is dropped
        out[stored++] = c;
    }
    out[stored] = '\0';
    if (stored == 0) return 0;
    out[std::strcspn(out, "\r\n")] = '\0';
    return static_cast<int64_t>(std::strlen(out));
}

// Collects a number token into text: a sign or digit, then digits (and '.' when accepted). A
// token broken by any other byte is pushed back whole; 0 then and when there is no token.
int cFile::ReadNumber(bool acceptPoint, char (&text)[1024])
{
    SkipBlanks();
    char c = Getch();
    if (c == 0) return 0;
    if (c != '+' && c != '-' && !IsDigit(c))
    {
        Ungetch(c);
        return 0;
    }
    int stored = 0;
    text[stored++] = c;
    for (;;)
    {
        c = Getch();
        if (c == 0 || stored == io::kTextTokenSize - 1) break;
        if (IsDigit(c) || (acceptPoint && c == '.'))
        {
            text[stored++] = c;
            continue;
        }
        Ungetch(c);
        if (IsSpace(c)) break;
        while (stored > 0)
            Ungetch(text[--stored]);
        return 0;
    }
    text[stored] = '\0';
    return 1;
}

int cFile::ReadInt(int* out)
{
    char text[io::kTextTokenSize];
    if (!ReadNumber(false, text)) return 0;
    *out = std::atoi(text);
    return *out != 0 ? 1 : 0;
}

int cFile::ReadFloat(float* out)
{
    char text[io::kTextTokenSize];
    if (!ReadNumber(true, text)) return 0;
    *out = static_cast<float>(std::atof(text));
    return *out != 0.0f ? 1 : 0;
}
