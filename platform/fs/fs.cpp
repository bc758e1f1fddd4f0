/*
 * Turns engine paths into real ones and gives read handles, folder listings and folder stamps on
 * top of POSIX calls. ResolvePath tries the joined path as it stands and, when that names nothing,
 * walks it part by part, using ListFolder to find a name that differs only in case. OpenRead
 * likewise opens first and resolves only after a failure; Read, Seek and Close then work on the
 * descriptor it returned. Nothing is remembered between calls, and a path too long for its buffer
 * makes the call fail instead of being cut.
 */
#include "fs/fs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs
{
namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool Exists(const char* path)
{
    // lstat looks at the link itself, so a dangling symbolic link counts as existing here and
    // fails only when it is opened.
    struct stat info;
    return lstat(path, &info) == 0;
}

// Appends "/part" (or just part at the start of a relative path) to path, within size.
bool AppendPart(char* path, size_t size, const char* part, size_t partLength)
{
    const size_t length = std::strlen(path);
    const bool separator = length > 0 && path[length - 1] != '/';
    // Counts the separator and the closing zero: "data" and "maps" need 4 + 1 + 4 + 1 = 10 bytes.
    // On failure path is unchanged.
    if (length + separator + partLength + 1 > size) return false;
    if (separator) path[length] = '/';
    std::memcpy(path + length + separator, part, partLength);
    path[length + separator + partLength] = '\0';
    return true;
}

struct tCaseMatch
{
    const char* wanted;
    size_t length;
    char found[NAME_MAX + 1];
};

void KeepSmallestMatch(const char* name, eEntryKind, void* context)
{
    auto* match = static_cast<tCaseMatch*>(context);
    // wanted points into the rest of the caller's path and does not end where the part does, so
    // the lengths are compared first and then just that many characters.
    if (std::strlen(name) != match->length || strncasecmp(name, match->wanted, match->length) != 0) return;
    // Listings come in no fixed order. Keeping the smallest name by byte value makes the answer
    // repeatable: of "Maps" and "MAPS", "MAPS" wins.
    if (!match->found[0] || std::strcmp(name, match->found) < 0)
        std::snprintf(match->found, sizeof match->found, "%s", name);
}

// The real name in folder of the entry that matches part case-insensitively; empty when none.
void FindCaseMatch(const char* folder, const char* part, size_t partLength, tCaseMatch& match)
{
    match.wanted = part;
    match.length = partLength;
    match.found[0] = '\0';
    // An empty folder is the start of a relative path, which opendir would refuse, so the current
    // folder is listed. A folder that cannot be listed looks the same as one without a match.
    ListFolder(folder[0] ? folder : ".", KeepSmallestMatch, &match);
}

// Joins base and relative as given, separators turned into '/'.
bool JoinLiteral(const char* base, const char* relative, char* out, size_t size)
{
    const int written =
        std::snprintf(out, size, "%s%s%s", base, base[0] && !IsSeparator(relative[0]) ? "/" : "", relative);
    // snprintf returns the length it wanted to write, so a value of size or more means the text
    // was cut.
    if (written < 0 || static_cast<size_t>(written) >= size) return false;
    for (char* c = out; *c; ++c)
        if (*c == '\\') *c = '/';
    return true;
}
} // namespace

bool ResolvePath(const char* base, const char* relative, eResolve how, char* out, size_t size)
{
    if (!base || !relative || !out || size == 0) return false;
    char path[PATH_MAX];
    if (!JoinLiteral(base, relative, path, sizeof path)) return false;
    if (Exists(path)) return std::snprintf(out, size, "%s", path) < static_cast<int>(size);

    // Walk part by part from the base (or the file-system root for an absolute name).
    char resolved[PATH_MAX];
    // A leading separator means the root only when base is empty. With base "/game", the name
    // "\Data" is still looked up under "/game".
    std::snprintf(resolved, sizeof resolved, "%s", base[0] ? base : (IsSeparator(relative[0]) ? "/" : ""));
    const char* part = relative;
    while (*part)
    {
        while (IsSeparator(*part))
            ++part;
        size_t length = 0;
        while (part[length] && !IsSeparator(part[length]))
            ++length;
        if (length == 0) break;
        const char* next = part + length;
        while (IsSeparator(*next))
            ++next;
        // Separators after the part are already skipped, so in "Save\" the part "Save" still
        // counts as the last one.
        const bool last = *next == '\0';
        // Only "." is dropped. ".." goes on as an ordinary part and is found on disk like any
        // other name.
        if (length == 1 && part[0] == '.')
        {
            part = next;
            continue;
        }
        char candidate[PATH_MAX];
        std::snprintf(candidate, sizeof candidate, "%s", resolved);
        if (!AppendPart(candidate, sizeof candidate, part, length)) return false;
        // Listing a folder is the costly step, so it is done only for a part whose exact name is
        // absent. If no match turns up either, only the last part under kCreate may go on, with
        // the caller's spelling left in candidate.
        if (!Exists(candidate))
        {
            tCaseMatch match;
            FindCaseMatch(resolved, part, length, match);
            if (match.found[0])
            {
                std::snprintf(candidate, sizeof candidate, "%s", resolved);
                if (!AppendPart(candidate, sizeof candidate, match.found, std::strlen(match.found)))
                    return false;
            }
            else if (!(last && how == eResolve::kCreate))
                return false;
        }
        std::memcpy(resolved, candidate, sizeof resolved);
        part = next;
    }
    return std::snprintf(out, size, "%s", resolved) < static_cast<int>(size);
}

int OpenRead(const char* path, int64_t* size)
{
    // The path as given first: engine paths that already name the real file cost one call.
    char real[PATH_MAX];
    int handle = JoinLiteral("", path, real, sizeof real) ? open(real, O_RDONLY | O_CLOEXEC) : -1;
    if (handle < 0 && ResolvePath("", path, eResolve::kExisting, real, sizeof real))
        handle = open(real, O_RDONLY | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat info;
    // A folder can also be opened for reading, so the type is checked on the open handle, which
    // names the very file that will be read.
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(handle);
        return -1;
    }
    if (size) *size = info.st_size;
    return handle;
}

int64_t Read(int handle, void* buffer, uint32_t size)
{
    for (;;)
    {
        // Only a read interrupted by a signal is repeated. The caller may get fewer bytes than
        // asked for, 0 at the end of the file, or -1 on an error.
        const ssize_t got = read(handle, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

int64_t Seek(int handle, int64_t offset, int origin)
{
    return lseek(handle, offset, origin);
}

void Close(int handle)
{
    close(handle);
}

bool ListFolder(const char* folder, void (*visit)(const char* name, eEntryKind kind, void* context),
                void* context)
{
    DIR* listing = opendir(folder);
    if (!listing) return false;
    while (const dirent* entry = readdir(listing))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        eEntryKind kind = eEntryKind::kOther;
        if (entry->d_type == DT_REG)
            kind = eEntryKind::kFile;
        else if (entry->d_type == DT_DIR)
            kind = eEntryKind::kFolder;
        else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            // What the entry leads to; a dangling link stays kOther.
            struct stat info;
            // The flags of 0 make the call follow links. It also settles entries on file systems
            // that report no type.
            if (fstatat(dirfd(listing), name, &info, 0) == 0)
            {
                if (S_ISDIR(info.st_mode))
                    kind = eEntryKind::kFolder;
                else if (S_ISREG(info.st_mode))
                    kind = eEntryKind::kFile;
            }
        }
        // name lies in the listing's own storage and may be overwritten by the next readdir, so a
        // visitor that needs it later copies it, as KeepSmallestMatch does.
        visit(name, kind, context);
    }
    closedir(listing);
    return true;
}

bool StampFolder(const char* folder, tFolderStamp& out)
{
    struct stat info;
    if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    out.device = info.st_dev;
    out.inode = info.st_ino;
    out.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool SameFolder(const tFolderStamp& a, const tFolderStamp& b)
{
    // The time is left out on purpose of identity: a folder whose entries changed is still the
    // same folder.
    return a.device == b.device && a.inode == b.inode;
}

int64_t WallClockNs()
{
    timespec now;
    // This clock can jump when the system time is set, so a later call may return a smaller value.
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace platform::fs
