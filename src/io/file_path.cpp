// Path helpers of cFile over engine names, where only '\' separates folders.
#include "quorblet/file.h"

#include <cstring>

// A folder name has no base name: "DATA\X.TXT" gives "X.TXT", but "DATA\" gives null, which lets
// callers refuse it.
const char* cFile::GetBaseName(const char* path)
{
    if (!path) return nullptr;
    const char* separator = std::strrchr(path, '\\');
    if (!separator) return path;
    return separator[1] ? separator + 1 : nullptr;
}

char* cFile::GetBaseName(char* path)
{
    return const_cast<char*>(GetBaseName(static_cast<const char*>(path)));
}

// The length includes the separator: 5 for "DATA\X.TXT". A name without a folder, a folder name
// and null give 0.
int cFile::GetDirName(const char* path)
{
    const char* base = GetBaseName(path);
    return base && base != path ? static_cast<int>(base - path) : 0;
}

const char* cFile::GetExtension(const char* path)
{
    if (!path) return nullptr;
    // "A.B.TXT" gives "TXT"; a trailing dot gives null.
    const char* dot = std::strrchr(path, '.');
    return dot && dot[1] ? dot + 1 : nullptr;
}

char* cFile::GetExtension(char* path)
{
    return const_cast<char*>(GetExtension(static_cast<const char*>(path)));
}

char cFile::GetDrive(const char* path)
{
    return path && path[0] && path[1] == ':' ? path[0] : 0;
}
