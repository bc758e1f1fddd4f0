// Demangling and trimming of symbol names for call stacks.
#include "dbghelp/symbol_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <string_view>

namespace
{
constexpr std::string_view kCloneSuffix = " [clone ";
// Each entry starts with a space, so a function whose own name ends in "const" keeps it.
constexpr std::string_view kTrailingQualifiers[] = {" const", " volatile", " &&", " &", " noexcept"};

bool RemoveSuffix(std::string_view& name, std::string_view suffix)
{
    if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return false;
    name.remove_suffix(suffix.size());
    return true;
}

void RemoveCloneSuffixes(std::string_view& name)
{
    for (size_t clone = name.find(kCloneSuffix); clone != std::string_view::npos;
         clone = name.find(kCloneSuffix))
        name = name.substr(0, clone);
}

void RemoveTrailingQualifiers(std::string_view& name)
{
    // A pass takes off one qualifier at most, so passes repeat until none fits: "f() const &"
    // loses " &" in the first, " const" in the second, and the third ends the loop.
    for (bool removed = true; removed;)
    {
        removed = false;
        for (std::string_view qualifier : kTrailingQualifiers)
            removed = removed || RemoveSuffix(name, qualifier);
    }
}

// Cuts the parameter list: the parenthesised group that closes the name.
void RemoveParameters(std::string_view& name)
{
    if (name.empty() || name.back() != ')') return;
    int depth = 0;
    // Counting back from the end finds the matching parenthesis even with nested ones: "f(void
    // (*)(int))" becomes "f", and "operator()(int)" keeps its name as "operator()". An unbalanced
    // name stays whole.
    for (size_t i = name.size(); i-- > 0;)
    {
        if (name[i] == ')')
            ++depth;
        else if (name[i] == '(' && --depth == 0)
        {
            name = name.substr(0, i);
            return;
        }
    }
}
} // namespace

void PrintableSymbolName(const char* symbol, char* destination, int size)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    std::string_view name = status == 0 && demangled ? demangled : symbol;
    name = name.substr(0, name.find('@')); // symbol version, as in "memcpy@@GLIBC_2.14"
    RemoveCloneSuffixes(name);
    // Must run before RemoveParameters, which acts only on a name ending in ')'.
    RemoveTrailingQualifiers(name);
    RemoveParameters(name);
    if (size > 0)
    {
        const size_t length = std::min(name.size(), static_cast<size_t>(size - 1));
        std::memcpy(destination, name.data(), length);
        destination[length] = '\0';
    }
    // name may still view this memory, so it is freed only after the copy; free accepts the null
    // of a failed demangling.
    std::free(demangled);
}
