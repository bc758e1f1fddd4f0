// Project lists: names in order, nested lists in place, cycles refused.
#include "script/compiler/project_list.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_types.h"
#include "script/compiler/diagnostics.h"

#include <algorithm>
#include <cctype>

namespace
{
// The text-line reader's limit.
constexpr size_t kMaxLine = 260;

// The parameter is unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char above 127 may give.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsProjectList(const std::string& name)
{
    // Only the text from the last dot counts, in any case: "Main.SPL" is a list, "a.spl.txt" is
    // not.
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && Lower(name.substr(dot)) == ".spl";
}

// Names compare as the file system does: without regard to case, either separator.
std::string Key(const std::string& name)
{
    std::string key = Lower(name);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

// The open vector holds the lists now being expanded, outermost first. A list named twice in a row
// is therefore expanded twice, and only one that is still open counts as a cycle. On failure,
// names already appended stay in files.
bool Expand(const std::string& name, const tScrListReader& read, cScrDiagnostics& diagnostics,
            std::vector<std::string>& open, std::vector<std::string>* files)
{
    if (std::find(open.begin(), open.end(), Key(name)) != open.end())
    {
        diagnostics.Report(-1, DIAG_PROJECT_LOOP, 0, name.c_str());
        return false;
    }
    std::string text;
    if (!read(name, &text))
    {
        cDebugSystem::SendToLog(kScriptChannel, "ERROR: File not found while compiling: %s\n", name.c_str());
        diagnostics.CountError();
        return false;
    }
    open.push_back(Key(name));
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The rest of an overlong line is dropped, not read as a further name, because start moves
        // past the newline.
        std::string line = text.substr(start, std::min(end - start, kMaxLine));
        start = end + 1;
        // Only trailing blanks go; leading ones remain part of the name.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty()) continue;
        if (!IsProjectList(line))
        {
            files->push_back(line);
            continue;
        }
        if (!Expand(line, read, diagnostics, open, files)) return false;
    }
    open.pop_back();
    return true;
}
} // namespace

bool ScrExpandProjectList(const std::string& name, const tScrListReader& read, cScrDiagnostics& diagnostics,
                          std::vector<std::string>* files)
{
    std::vector<std::string> open;
    return Expand(name, read, diagnostics, open, files);
}
