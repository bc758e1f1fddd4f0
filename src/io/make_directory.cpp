// Folder creation for the game. Engine paths use '\' and ignore case: each path is resolved
// against what exists before a folder is made, and nothing changes the current folder.
#include "quorblet/debug_system.h"
#include "quorblet/io_tool.h"

#include "fs/fs.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kLogChannel = LOG_CHANNEL_GENERAL;
constexpr size_t kMaxRecursivePath = 255;

bool IsEnterableFolder(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) && access(path, X_OK) == 0;
}

// There are no drive letters: drive C is the root of the file system, other drives do not exist.
const char* WithoutDrive(const char* path)
{
    if (!path[0] || path[1] != ':') return path;
    return path[0] == 'C' || path[0] == 'c' ? path + 2 : nullptr;
}

// Resolves path and makes the folder unless it is one already; 0 or the errno of the failure.
int MakeFolder(const char* path)
{
    const char* disk = WithoutDrive(path);
    char real[PATH_MAX];
    if (!disk || !platform::fs::ResolvePath("", disk, platform::fs::eResolve::kCreate, real, sizeof real))
        return ENOENT;
    if (IsEnterableFolder(real)) return 0;
    return mkdir(real, 0777) == 0 ? 0 : errno;
}
} // namespace

int IoToolMakeDirectory(const char* path)
{
    if (!path || !path[0]) return 0;
    const int error = MakeFolder(path);
    if (error == 0) return 1;
    if (error == ENOENT)
        cDebugSystem::SendToLog(kLogChannel, "Fail to create dir %s: path not found\n", path);
    else if (error != EEXIST)
        cDebugSystem::SendToLog(kLogChannel, "Fail to create dir %s\n", path);
    return 0;
}

void MakeDirRec(const char* path)
{
    if (!path) return;
    if (std::strlen(path) > kMaxRecursivePath)
    {
        cDebugSystem::SendToLog(kLogChannel, "Fail to create dir %s: path too long\n", path);
        return;
    }
    char part[kMaxRecursivePath + 1];
    for (size_t i = 0; path[i]; ++i)
    {
        if (path[i] != '\\' && path[i] != '/') continue;
        std::memcpy(part, path, i);
        part[i] = '\0';
        // The root and a drive prefix such as "C:" are only passed through.
        if (i == 0 || (i == 2 && part[1] == ':')) continue;
        MakeFolder(part);
    }
}
