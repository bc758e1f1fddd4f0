// cFolderSource: a folder on disk and everything below it.
#pragma once

#include "io/file_source.h"
#include "io/folder_index.h"

#include <cstddef>
#include <string>

// Lists the folder tree once at Mount, keeping each file's real on-disk path and a case-folded
// index of every folder. Names not in the table (files added later) are resolved through the
// index, which lists a folder again only when it has changed; a name never leaves the root.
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
    void AddFile(const std::string& relative);
    bool ResolveOnDisk(const char* name, char* out, size_t size) const;
    cFile* OpenDiskFile(const char* path, unsigned short mode) const;

    [[maybe_unused]] int m_nValue; // kept for the game; nothing reads it
    int m_nRootLength = 0;
    mutable cFolderIndex m_index; // a cache of the disk, refreshed by the look-ups that miss it
};
