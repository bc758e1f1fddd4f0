// The text console window is the process's standard output: what it writes arrives at once
// (unbuffered), and colour and cursor sequences reach a terminal but never a file or a pipe.
// Standard output is moved onto a file or a pseudo-terminal while a window writes; expectations
// are checked once it is back, so that a failure is reported where it can be read.
#include "quorblet/console_wnd.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace
{
// Standard output on another descriptor for the lifetime of the object; the stream's buffering
// goes back to the default for what it then writes to.
class StdoutMoved
{
public:
    explicit StdoutMoved(int target) : m_saved(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        dup2(target, STDOUT_FILENO);
    }
    ~StdoutMoved()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        std::setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    }
    StdoutMoved(const StdoutMoved&) = delete;
    StdoutMoved& operator=(const StdoutMoved&) = delete;

private:
    int m_saved;
};

// A pseudo-terminal in raw mode: the window writes to its terminal side, the test reads the other.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        m_terminal = open(ptsname(m_master), O_RDWR | O_NOCTTY);
        termios mode{};
        if (m_terminal < 0 || tcgetattr(m_terminal, &mode) != 0) return;
        cfmakeraw(&mode);
        tcsetattr(m_terminal, TCSANOW, &mode);
    }
    ~PseudoTerminal()
    {
        if (m_terminal >= 0) close(m_terminal);
        if (m_master >= 0) close(m_master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Opened() const { return m_terminal >= 0; }
    int Terminal() const { return m_terminal; }

    // Everything written so far (waits at most 200 ms for the first byte).
    std::string Take()
    {
        std::string text;
        pollfd ready{m_master, POLLIN, 0};
        for (int wait = 200; poll(&ready, 1, wait) > 0; wait = 0)
        {
            char piece[256];
            const ssize_t got = read(m_master, piece, sizeof piece);
            if (got <= 0) break;
            text.append(piece, size_t(got));
        }
        return text;
    }

private:
    int m_master = -1;
    int m_terminal = -1;
};

TEST(ConsoleWnd, AWindowNotOpenedWritesNothing)
{
    test::TempDir dir;
    const std::string path = dir.File("out.txt");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    int written = -1;
    {
        StdoutMoved moved(file);
        cConsoleWnd window;
        written = window.Write("lost %d", 1);
        window.GotoXY(1, 1);
        window.SetColors(4, 0);
    }
    close(file);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(test::ReadWholeFile(path), "");
}

TEST(ConsoleWnd, OutputToAFileArrivesAtOnceWithoutSequences)
{
    test::TempDir dir;
    const std::string path = dir.File("out.txt");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    int opened = 0, written = 0;
    std::string atOnce;
    void* handle = nullptr;
    {
        StdoutMoved moved(file);
        cConsoleWnd window;
        opened = window.Init();
        handle = window.GetConsoleHandle();
        window.SetColors(12, 1);
        written = window.Write("player %s joined\n", "one");
        window.GotoXY(3, 4);
        atOnce = test::ReadWholeFile(path); // before any flush
    }
    close(file);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(handle, static_cast<void*>(stdout));
    EXPECT_EQ(written, 1);
    EXPECT_EQ(atOnce, "player one joined\n");
    EXPECT_EQ(test::ReadWholeFile(path), "player one joined\n") << "no colour reset either";
}

TEST(ConsoleWnd, ATerminalGetsColourAndCursorSequences)
{
    PseudoTerminal terminal;
    if (!terminal.Opened()) GTEST_SKIP() << "no pseudo-terminal";
    struct
    {
        int foreground, background;
        const char* sequence;
    } colours[] = {
        {7, 0, "\033[37;40m"},   // grey on black
        {12, 1, "\033[91;44m"},  // bright red on blue
        {2, 14, "\033[32;103m"}, // green on bright yellow
        {15, 8, "\033[97;100m"}, // white on dark grey
    };
    std::string seen[std::size(colours)], text, cursor, closing;
    int opened = 0;
    {
        StdoutMoved moved(terminal.Terminal());
        {
            cConsoleWnd window;
            opened = window.Init();
            for (size_t i = 0; i < std::size(colours); ++i)
            {
                window.SetColors(colours[i].foreground, colours[i].background);
                seen[i] = terminal.Take();
            }
            window.Write("ready");
            text = terminal.Take();
            window.GotoXY(2, 5);
            cursor = terminal.Take();
        }
        closing = terminal.Take();
    }
    EXPECT_EQ(opened, 1);
    for (size_t i = 0; i < std::size(colours); ++i)
        EXPECT_EQ(seen[i], colours[i].sequence) << colours[i].foreground << " on " << colours[i].background;
    EXPECT_EQ(text, "ready");
    EXPECT_EQ(cursor, "\033[6;3H") << "column 2, row 5 from 0";
    EXPECT_EQ(closing, "\033[0m") << "the colours are reset when the window goes";
}
} // namespace
