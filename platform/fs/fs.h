// Stand-in for the run-time library's low-level file handles and folder listings. Engine names
// use '\' and ignore case; the disk does neither, so every path given here is resolved against
// what exists, one folder level at a time, before it is opened or listed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::fs
{
// What a resolved path must name: an existing entry, or a file that may be created under
// existing folders (the last part keeps the caller's case when nothing matches it).
enum class eResolve
{
    kExisting,
    kCreate,
};

// Turns an engine or disk path into the real on-disk path: '\' and '/' both separate folders,
// each part matches case-insensitively (an exact match wins, then the smallest name). base, when
// not empty, is a real folder that relative is joined to and is taken as it is. Fails when a part
// does not exist (or, for kCreate, a folder on the way does not) or out is too small.
bool ResolvePath(const char* base, const char* relative, eResolve how, char* out, size_t size);

// Low-level read-only handles: -1 on failure, like the run-time functions they stand for.
// OpenRead opens regular files only and gives their size when asked.
int OpenRead(const char* path, int64_t* size = nullptr);
int64_t Read(int handle, void* buffer, uint32_t size);
int64_t Seek(int handle, int64_t offset, int origin);
void Close(int handle);

// One entry of a folder listing. A symbolic link counts as what it leads to (a link to a folder
// is a kFolder); whoever descends into folders guards against links that lead back up, using
// the identity of StampFolder.
enum class eEntryKind
{
    kFile,
    kFolder,
    kOther,
};

// Calls visit (name, kind, context) for every entry of folder except "." and ".."; false when
// the folder cannot be listed.
bool ListFolder(const char* folder, void (*visit)(const char* name, eEntryKind kind, void* context),
                void* context);

// What identifies a folder (links followed) and when its list of entries last changed.
struct tFolderStamp
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0; // last change of the entry list, ns since the epoch
};
bool StampFolder(const char* folder, tFolderStamp& out);
bool SameFolder(const tFolderStamp& a, const tFolderStamp& b);

// The wall clock in ns since the epoch, the clock folder stamps are taken from.
int64_t WallClockNs();
} // namespace platform::fs
