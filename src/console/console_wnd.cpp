/*
 * Drives a text console through stdout with ANSI escape sequences. Init has to run first: it sets
 * the stream and the opened flag, without which Write returns 0 and prints nothing. Cursor moves
 * and colours depend on ToTerminal, and the destructor resets the colours if stdout was a
 * terminal.
 */
#include "quorblet/console_wnd.h"

#include <cstdarg>
#include <unistd.h>

namespace
{
constexpr char kResetColours[] = "\033[0m";

// A text console's colour (1 blue, 2 green, 4 red, 8 bright) as an ANSI colour offset.
int AnsiColour(int colour)
{
    // Red and blue trade places, since ANSI counts red as 1 and blue as 4: colour 1 gives 4, and 9
    // (bright blue) as a foreground becomes 90 + 4 = 94.
    return ((colour & 4) ? 1 : 0) | ((colour & 2) ? 2 : 0) | ((colour & 1) ? 4 : 0);
}

int AnsiCode(int colour, int normalBase, int brightBase)
{
    return ((colour & 8) ? brightBase : normalBase) + AnsiColour(colour);
}
} // namespace

cConsoleWnd::~cConsoleWnd()
{
    if (!m_bOpened) return;
    if (m_bTerminal) std::fputs(kResetColours, stdout);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    m_bOpened = 0;
}

int cConsoleWnd::Init()
{
    const int output = fileno(stdout);
    if (output < 0) return 0;
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    m_pStream = stdout;
    m_hOutput = stdout;
    m_bTerminal = isatty(output);
    m_bOpened = 1;
    return 1;
}

int cConsoleWnd::Write(const char* format, ...)
{
    if (!m_bOpened) return 0;
    va_list args;
    va_start(args, format);
    std::vfprintf(m_pStream, format, args);
    va_end(args);
    return 1;
}

void cConsoleWnd::GotoXY(int x, int y)
{
    // Callers count from 0, the escape sequence from 1 with the row first.
    if (ToTerminal()) std::fprintf(m_pStream, "\033[%d;%dH", y + 1, x + 1);
}

void cConsoleWnd::GetPosition(int&, int&) {}

void cConsoleWnd::SetColors(int foreground, int background)
{
    if (ToTerminal())
        std::fprintf(m_pStream, "\033[%d;%dm", AnsiCode(foreground, 30, 90), AnsiCode(background, 40, 100));
}

void cConsoleWnd::SetDimensions(unsigned long) {}
