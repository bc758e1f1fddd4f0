// Small formatting services of the debug system: rotating print buffers, memory views and
// ready-made assertion texts.
#include "quorblet/debug_system.h"

#include "dbghelp/process_maps.h"

#include <cctype>
#include <cstring>

namespace
{
constexpr int kDumpWidth = 48;
constexpr char kNotAccessible[] = " <<< Not accessible >>>";
} // namespace

char* cDebugSystem::sprint(const char* format, ...)
{
    // Four buffers in turn let up to four results be used in one expression; the fourth later call
    // overwrites this one. Text past 1023 characters is cut.
    static char buffers[4][1024];
    static int next = 0;
    char* buffer = buffers[next];
    next = (next + 1) % 4;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffers[0], format, args);
    va_end(args);
    return buffer;
}

char* cDebugSystem::sstrdup_dbg(const char* text)
{
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(SafeMalloc(static_cast<int>(length + 1)));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

namespace
{
// Shared by the message builders below, so each new message replaces the last and a caller that
// keeps one has to copy it.
char g_assertText[1024];
}

char* cDebugSystem::DbgTypeCastMessage(const char* from, const char* to, int line, const char* file)
{
    std::snprintf(g_assertText, sizeof g_assertText, "converting from '%s' to '%s'\nat line %d in file '%s'",
                  from, to, line, file);
    return g_assertText;
}

char* cDebugSystem::DbgArrayOutOfBoundsMessage(int where, int index, int max)
{
    std::snprintf(g_assertText, sizeof g_assertText,
                  "access to vector is out of bounds:\n%d: index = %d, max = %d", where, index, max);
    return g_assertText;
}

// out must hold the larger of length and 48, plus 8 bytes for "Dump [", the closing bracket and
// the terminator.
void cDebugSystem::CreateDump(char* out, const char* data, int length)
{
    std::strcpy(out, "Dump [");
    char* cursor = out + 6;
    int count = length > 0 ? length : 0;
    // Copy first so an unreadable area never faults; then print it.
    std::string bytes(static_cast<size_t>(count), '\0');
    // A partial read counts as not accessible too.
    if (ReadOwnMemory(bytes.data(), reinterpret_cast<uint64_t>(data), bytes.size()) == bytes.size())
    {
        for (unsigned char byte : bytes)
            *cursor++ = std::isprint(byte) ? static_cast<char>(byte) : '.';
    }
    else
    {
        // Copied without its terminator, as padding and the bracket follow; the message's 23
        // characters get 25 spaces.
        std::memcpy(cursor, kNotAccessible, sizeof kNotAccessible - 1);
        cursor += sizeof kNotAccessible - 1;
        count = sizeof kNotAccessible - 1;
    }
    // Short dumps are padded so the closing bracket lines up: 5 bytes get 43 spaces, while 48 or
    // more get none.
    for (; count < kDumpWidth; ++count)
        *cursor++ = ' ';
    *cursor++ = ']';
    *cursor = '\0';
}
