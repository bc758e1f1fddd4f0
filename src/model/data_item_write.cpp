// Writing data-item text: formatted pieces indented by the block they stand in.
#include "quorblet/data_item_file.h"

#include <cstdarg>

// Sends its output through Write, which counts lines and indents them by m_nIndent tabs. After a
// final newline the tabs wait, marked by m_bLineStart, so EndBlock can lower the indent before its
// brace is written. A block must be closed with the multiLine value it was opened with, or the
// indent drifts.
void cDataItemFile::Printf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Write(text, 1);
}

void cDataItemFile::PrintString(const char* text)
{
    Write("\"", 1);
    // With 0 no tabs follow line breaks inside the text, where they would become part of the
    // string.
    Write(text, 0);
    Write("\"", 1);
}

void cDataItemFile::Write(const char* text, int indentLines)
{
    if (!m_pWrite || !text[0]) return;
    const auto tabs = [this]
    {
        for (int i = 0; i < m_nIndent; ++i)
            std::fputc('\t', m_pWrite);
    };
    if (m_bLineStart && text[0] != '\n')
    {
        tabs();
        m_bLineStart = 0;
    }
    for (const char* c = text; *c; ++c)
    {
        std::fputc(*c, m_pWrite);
        if (*c != '\n') continue;
        ++m_nLine;
        if (!indentLines) continue;
        if (!c[1])
            m_bLineStart = 1;
        else if (c[1] != '\n')
            tabs();
    }
}

void cDataItemFile::BeginBlock(int multiLine)
{
    if (!multiLine) return Printf("\t{\t");
    Printf("\n{\n");
    ++m_nIndent;
}

void cDataItemFile::EndBlock(int multiLine)
{
    if (multiLine) --m_nIndent;
    Printf("}\n");
}

void cDataItemFile::NextLine()
{
    Printf("\n");
}
