// Cut-at-the-end appends into fixed report buffers.
#include "dbghelp/bounded_text.h"

#include <cstdio>
#include <cstring>

namespace
{
// Length of the text already in the buffer, never past its end.
int UsedLength(const char* destination, int size)
{
    const void* end = std::memchr(destination, '\0', static_cast<size_t>(size));
    // With no terminator in the buffer the length counts as size - 1, so an append has room only
    // for the terminator: 8 unterminated bytes give 7, and the last byte becomes zero.
    return end ? static_cast<int>(static_cast<const char*>(end) - destination) : size - 1;
}
} // namespace

void AppendText(char* destination, int size, const char* text)
{
    if (!destination || size < 1) return;
    const int used = UsedLength(destination, size);
    std::snprintf(destination + used, static_cast<size_t>(size - used), "%s", text);
}

void AppendFormat(char* destination, int size, const char* format, ...)
{
    if (!destination || size < 1) return;
    // The new text is formatted straight into the bytes left over, so an argument must not point
    // into destination.
    const int used = UsedLength(destination, size);
    va_list args;
    va_start(args, format);
    std::vsnprintf(destination + used, static_cast<size_t>(size - used), format, args);
    va_end(args);
}

void CopyText(char* destination, int size, const char* text)
{
    if (!destination || size < 1) return;
    // Emptying the buffer first makes the append start at offset 0.
    destination[0] = '\0';
    AppendText(destination, size, text);
}
