// cFolderSource: a folder on disk and everything below it.
#pragma once

#include "io/file_source.h"

#include <cstddef>

// Lists the folder tree once at Mount, keeping each file's real on-disk path. Names not in the
// table (files added later) are still opened, resolved against the disk case-insensitively,
// part by part; a name never leaves the root.
class cFolderSource : public cFileSource
{
public:
    explicit cFolderSource(int value) : cFileSource(SOURCE_FOLDER), m_nValue(value) {}

    int Mount(const char* root) override;
    int Exists(const char* name) override;
    cFile* Open(const char* name, unsigned short mode) override;

    // The real path of an entry of this source (root joined with its path below the root).
    bool DiskPath(const tFileEntry* entry, char* out, size_t size) const;

private:
    bool Scan(const char* folder, const char* relative);
    bool ResolveOnDisk(const char* name, char* out, size_t size) const;
    cFile* OpenDiskFile(const char* path, unsigned short mode) const;

    int m_nValue; // kept for the game; nothing reads it
    int m_nRootLength = 0;
};
