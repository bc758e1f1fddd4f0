/*
 * Mount walks the folder through the index, and AddFile turns each reported path into a table
 * entry with an engine-style name. Open and Exists try that table first and fall back to the index
 * for names it lacks. DiskPath and ResolveOnDisk join the root with the path below it, so both
 * depend on the root that Mount has trimmed.
 */
#include "io/folder_source.h"

#include "io/file_constants.h"
#include "io/name_storage.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"

#include "fs/fs.h"

#include <cstdio>
#include <cstring>
#include <string>

int cFolderSource::Mount(const char* root)
{
    if (!cFileSource::Mount(root) || !SetRoot(root)) return 0;
    m_nRootLength = static_cast<int>(std::strlen(m_szRoot));
    // Trailing separators go because the joins add their own: "Data//" becomes "Data". Stopping at
    // length 1 keeps a root of "/" intact.
    while (m_nRootLength > 1 && (m_szRoot[m_nRootLength - 1] == '/' || m_szRoot[m_nRootLength - 1] == '\\'))
        m_szRoot[--m_nRootLength] = '\0';
    if (!m_index.Build(m_szRoot, [this](const std::string& relative) { AddFile(relative); })) return 0;
    Sort();
    return 1;
}

void cFolderSource::AddFile(const std::string& path)
{
    if (path.size() > io::kMaxNameLength) return; // no engine name can reach it
    std::string engineName = path;
    for (char& c : engineName)
        if (c == '/') c = '\\';
    // The search runs after '/' has become '\', so "CVS/Entries" is matched and left out of the
    // table.
    if (engineName.find("CVS\\") != std::string::npos) return;
    tFileEntry* entry = AddEntry(engineName.c_str(), 0, 0);
    // The disk name keeps its '/' and real case. If the copy fails it stays null, and DiskPath
    // resolves the entry through the index instead.
    if (entry) entry->diskName = io::TableCopy(path.c_str(), path.size());
}

bool cFolderSource::DiskPath(const tFileEntry* entry, char* out, size_t size) const
{
    if (!entry->diskName)
    {
        char name[io::kMaxNameLength + 1];
        std::snprintf(name, sizeof name, "%s%s", entry->folder, entry->base);
        return ResolveOnDisk(name, out, size);
    }
    const int written = std::snprintf(out, size, "%s%s%s", m_szRoot, m_szRoot[0] ? "/" : "", entry->diskName);
    // snprintf returns the full length wanted, so an 8-character path in an 8-byte buffer gives 8
    // and is refused as cut short.
    return written >= 0 && static_cast<size_t>(written) < size;
}

bool cFolderSource::ResolveOnDisk(const char* name, char* out, size_t size) const
{
    std::string real;
    if (!cFile::GetBaseName(name) || !m_index.Resolve(name, real)) return false;
    const int written = std::snprintf(out, size, "%s%s%s", m_szRoot, m_szRoot[0] ? "/" : "", real.c_str());
    return written >= 0 && static_cast<size_t>(written) < size;
}

cFile* cFolderSource::OpenDiskFile(const char* path, unsigned short mode) const
{
    cDiskFile* file = cDiskFile::Create();
    file->SetOpenMode(mode);
    if (file->Open(const_cast<char*>(path), 0)) return file;
    file->Destroy();
    return nullptr;
}

cFile* cFolderSource::Open(const char* name, unsigned short mode)
{
    if (!name) return nullptr;
    char path[io::kPathBufferSize];
    const tFileEntry* entry = Find(name);
    const bool found = entry ? DiskPath(entry, path, sizeof path) : ResolveOnDisk(name, path, sizeof path);
    return found ? OpenDiskFile(path, mode) : nullptr;
}

// A table hit answers without touching the disk; otherwise the resolved file must actually open
// for reading.
int cFolderSource::Exists(const char* name)
{
    if (Find(name)) return 1;
    char path[io::kPathBufferSize];
    if (!name || !ResolveOnDisk(name, path, sizeof path)) return 0;
    const int handle = platform::fs::OpenRead(path);
    if (handle < 0) return 0;
    platform::fs::Close(handle);
    return 1;
}
