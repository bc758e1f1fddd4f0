// The store of string-variable texts: two fixed pools of cells with in-use marks (512 texts
// shorter than 32 characters, 32 shorter than 128), then the tracked heap.
#include "quorblet/console_var.h"

#include "quorblet/debug_system.h"

#include <climits>
#include <cstring>

namespace
{
template <int kCellSize, int kCellCount> struct tTextPool
{
    char cells[kCellCount][kCellSize];
    bool used[kCellCount];

    bool Holds(const char* text) const { return text >= &cells[0][0] && text < &cells[0][0] + sizeof cells; }

    char* Take(const char* text, size_t length)
    {
        if (length >= static_cast<size_t>(kCellSize)) return nullptr;
        for (int i = 0; i < kCellCount; ++i)
        {
            if (used[i]) continue;
            used[i] = true;
            std::memcpy(cells[i], text, length);
            cells[i][length] = '\0';
            return cells[i];
        }
        return nullptr;
    }

    void Give(char* text)
    {
        const int i = static_cast<int>((text - &cells[0][0]) / kCellSize);
        used[i] = false;
        cells[i][0] = '\0';
    }
};

// Zero-initialised before any code runs, so texts may be stored during static start-up.
tTextPool<32, 512> g_smallTexts;
tTextPool<128, 32> g_mediumTexts;
} // namespace

char* ConsoleStrAlloc(const char* text)
{
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(INT_MAX))
        length = 0; // no text of the console comes near; keep the copy's size in range
    if (char* cell = g_smallTexts.Take(text, length)) return cell;
    if (char* cell = g_mediumTexts.Take(text, length)) return cell;
    auto* copy = static_cast<char*>(cDebugSystem::SafeMalloc(static_cast<int>(length) + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void ConsoleStrFree(char** text)
{
    if (!text || !*text) return;
    if (g_smallTexts.Holds(*text))
        g_smallTexts.Give(*text);
    else if (g_mediumTexts.Holds(*text))
        g_mediumTexts.Give(*text);
    else
        cDebugSystem::SafeFree(*text);
    *text = nullptr;
}
