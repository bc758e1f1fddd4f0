// cConsoleWnd: the text console window that "-console", "-dedicated" and "-console98" open, where
// standard output (and so the log channels that write there) appears. On this platform it is the
// process's own terminal: Init makes standard output unbuffered, colours are ANSI sequences when
// standard output is a terminal, and the window's size and placement are the terminal's own.
#pragma once

#include <cstdio>

class cConsoleWnd
{
public:
    cConsoleWnd() = default;
    virtual ~cConsoleWnd();
    cConsoleWnd(const cConsoleWnd&) = delete;
    cConsoleWnd& operator=(const cConsoleWnd&) = delete;

    // 0 when standard output is not usable; the other operations then do nothing.
    int Init();
    // Prints to standard output; 0 unless opened.
    int Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Column x, row y from 0 (terminals only).
    void GotoXY(int x, int y);
    // The terminal does not report its cursor: x and y are left as they are.
    void GetPosition(int& x, int& y);
    // Colours 0-15 as a text console numbers them (1 blue, 2 green, 4 red, 8 bright).
    void SetColors(int foreground, int background);
    void SetDimensions(unsigned long rows);
    void* GetConsoleHandle() { return m_hOutput; }

private:
    bool ToTerminal() const { return m_bOpened && m_bTerminal; }

    void* m_hOutput = nullptr;
    FILE* m_pStream = nullptr;
    int m_bOpened = 0;
    int m_bTerminal = 0;
};
