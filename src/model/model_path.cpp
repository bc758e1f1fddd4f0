// Model path normalisation and resolution, and the parts of a model name.
#include "quorblet/model_path.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{
const char DEFAULT_MAKEUP[] = "Default";

// Lower-cases, turns backslashes round and gives a plain path a fixed start. "Orc\Red.skin"
// becomes "/orc/red.skin", "Red.skin" becomes "./red.skin" and "orc" becomes "/orc". Paths that
// start with '/', '.' or a drive letter keep their start, so a second pass changes nothing.
std::string Normalized(std::string path)
{
    for (char& c : path)
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool drive = path.size() > 1 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (path.empty() || path[0] == '/' || path[0] == '.' || drive) return path;
    const bool bareFileName = path.find('/') == std::string::npos && path.find('.') != std::string::npos;
    return (bareFileName ? "./" : "/") + path;
}

// Removes "/./", "//" and "/../" with the component before it, rescanning from each change.
std::string Collapsed(std::string path)
{
    size_t i = 0;
    while (i < path.size())
    {
        if (path.compare(i, 3, "/./") == 0)
            path.erase(i, 2);
        else if (path.compare(i, 2, "//") == 0)
            path.erase(i, 1);
        else if (i > 0 && path.compare(i, 4, "/../") == 0)
        {
            // For "/a/b/../c" the match is at 4 and the previous slash at 2, so "/b/.." is cut and
            // "/a/c" is left. Scanning goes on from 2, because the cut can form a new pattern
            // there. A "/../" at the very start has nothing before it and stays.
            const size_t previous = path.rfind('/', i - 1);
            const size_t from = previous == std::string::npos ? 0 : previous;
            path.erase(from, i + 3 - from);
            i = from;
        }
        else
            ++i;
    }
    return path;
}

// Copies all or nothing: text that does not fit with its terminator gives an empty string and 0,
// since a cut path could name another file.
int CopyOut(const std::string& text, char* out, size_t size)
{
    if (!out || size == 0) return 0;
    if (text.size() >= size)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "Model path too long (%zu characters, room for %zu): %.64s...\n", text.size(),
                                size - 1, text.c_str());
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}
} // namespace

int NormalizeModelPath(char* path, size_t size)
{
    // Source and target may be the same buffer because the result is built in a separate string
    // first.
    return CopyOut(Normalized(path), path, size);
}

// Only a path starting with '.' is joined to the folder of base. Base "/models/orc/orc.skin" with
// "../anim/run.ap" gives "/models/anim/run.ap".
int GetAbsoluteModelPath(char* out, size_t size, const char* base, const char* path)
{
    const std::string relative = Normalized(path);
    if (relative.empty() || relative[0] != '.') return CopyOut(relative, out, size);
    std::string folder = base ? base : "";
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
    {
        const size_t separator = folder.find_last_of("/\\");
        folder = separator == std::string::npos ? "/" : folder.substr(0, separator + 1);
    }
    return CopyOut(Collapsed(Normalized(folder + relative)), out, size);
}

int SplitModelName(const char* name, char* skinPath, size_t skinSize, char* makeup, size_t makeupSize)
{
    // An empty name succeeds with both results empty, so callers that need a name test for it
    // first.
    if (!name || !*name) return CopyOut("", skinPath, skinSize) & CopyOut("", makeup, makeupSize);
    const std::string text(name, std::strcspn(name, ","));
    const size_t dollar = text.find('$');
    const std::string skin = Normalized(text.substr(0, dollar));
    const std::string makeupName = dollar == std::string::npos ? "" : text.substr(dollar + 1);
    // The single & makes both copies run, so neither buffer is left unset when the other is too
    // small. The makeup keeps its case, while the skin path is lower-cased.
    return CopyOut(skin, skinPath, skinSize) &
           CopyOut(makeupName.empty() ? DEFAULT_MAKEUP : makeupName, makeup, makeupSize);
}

int SplitModelAnimPak(const char* name, int index, char* pak, size_t size)
{
    CopyOut("", pak, size);
    if (!name || index < 0) return 0;
    // Index 0 is the text after the first comma. In "x.skin,run.ap,jump.ap" index 1 skips two
    // commas and gives "./jump.ap".
    for (int commas = 0; commas <= index; ++commas)
    {
        name = std::strchr(name, ',');
        if (!name) return 0;
        ++name;
    }
    return CopyOut(Normalized(std::string(name, std::strcspn(name, ",$"))), pak, size);
}

uint32_t FindModelFileType(const char* path)
{
    // The extension may stand anywhere in the path, and ".model" is tested before ".skin".
    const std::string normalized = Normalized(path ? path : "");
    if (normalized.find(".model") != std::string::npos) return MODEL_DEF_SIGNATURE;
    if (normalized.find(".skin") != std::string::npos) return MODEL_SKIN_SIGNATURE;
    return 0;
}

// The same lookup for callers that need a known type: an unknown one is reported as fatal.
uint32_t GetModelFileType(const char* path)
{
    const uint32_t type = FindModelFileType(path);
    if (!type)
        QB_FATAL(MESHMAN_CHANNEL, "Unknown file extension: %s\n", Normalized(path ? path : "").c_str());
    return type;
}
