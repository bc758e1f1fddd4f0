// Script texts handed to fuzz targets: loops and concatenation are left out, since content that
// never ends (or doubles a string until memory runs out) is a hang, not a fault of the reader.
#pragma once

#include <string>

namespace test
{
inline bool ScriptMayNotEnd(const std::string& text)
{
    for (const char* word : {"while", "repeat", "for", ".."})
        if (text.find(word) != std::string::npos) return true;
    return false;
}
} // namespace test
