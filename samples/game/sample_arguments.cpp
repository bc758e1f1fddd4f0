/*
 * Turns command words into numbers, switches and names, treating a null word as a bad one.
 * ParseInt and ParseFloat answer only by their result; ReadNumbers and ReadSwitch build on them
 * and name the refused word on the console, if there is one.
 */
#include "sample_arguments.h"

#include "quorblet/console.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace sample_arguments
{
bool ParseInt(const char* text, int low, int high, int& value)
{
    if (!text) return false;
    const char* end = text + std::strlen(text);
    int read = 0;
    const auto [stop, problem] = std::from_chars(text, end, read);
    // A number followed by other text, such as "12x", stops before the end and is refused; value
    // is then left unchanged.
    if (problem != std::errc() || stop != end || read < low || read > high) return false;
    value = read;
    return true;
}

bool ParseFloat(const char* text, float& value)
{
    if (!text) return false;
    const char* end = text + std::strlen(text);
    float read = 0.0f;
    const auto [stop, problem] = std::from_chars(text, end, read);
    // from_chars accepts "inf" and "nan", hence the separate test.
    if (problem != std::errc() || stop != end || !std::isfinite(read)) return false;
    value = read;
    return true;
}

bool ReadNumbers(const char* command, std::initializer_list<const char*> words, float* values)
{
    // Words before a bad one are already stored, so values is usable only when the result is true.
    for (const char* word : words)
        if (!ParseFloat(word, *values++))
        {
            if (console) console->Print("%s: \"%s\" is not a number", command, word ? word : "");
            return false;
        }
    return true;
}

bool ReadSwitch(const char* command, const char* word, int& value)
{
    if (ParseInt(word, 0, 1, value)) return true;
    if (console) console->Print("%s: \"%s\" is neither 0 nor 1", command, word ? word : "");
    return false;
}

bool IsName(const char* text)
{
    constexpr size_t kLongest = 63;
    if (!text || !*text || std::strlen(text) > kLongest) return false;
    // The cast is needed because isalnum is undefined for negative char values.
    for (const char* c = text; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '-') return false;
    return true;
}
} // namespace sample_arguments
