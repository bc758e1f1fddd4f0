#include "io/folder_source.h"

#include "io/file_constants.h"
#include "io/name_storage.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"

#include "fs/fs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct tFolderListing
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

void CollectEntry(const char* name, platform::fs::eEntryKind kind, void* context)
{
    auto* listing = static_cast<tFolderListing*>(context);
    if (kind == platform::fs::eEntryKind::kFile)
        listing->files.emplace_back(name);
    else if (kind == platform::fs::eEntryKind::kFolder)
        listing->folders.emplace_back(name);
}

// relative + '/' + name, or name at the root.
std::string Below(const char* relative, const std::string& name)
{
    return relative[0] ? std::string(relative) + "/" + name : name;
}
} // namespace

int cFolderSource::Mount(const char* root)
{
    if (!cFileSource::Mount(root) || !SetRoot(root)) return 0;
    m_nRootLength = static_cast<int>(std::strlen(m_szRoot));
    while (m_nRootLength > 1 && (m_szRoot[m_nRootLength - 1] == '/' || m_szRoot[m_nRootLength - 1] == '\\'))
        m_szRoot[--m_nRootLength] = '\0';
    if (!Scan(m_szRoot[0] ? m_szRoot : ".", "")) return 0;
    Sort();
    return 1;
}

// Lists folder (whose path below the root is relative) and adds its files, then its subfolders.
// A subfolder that cannot be listed is left out; the root failing fails the mount.
bool cFolderSource::Scan(const char* folder, const char* relative)
{
    tFolderListing listing;
    if (!platform::fs::ListFolder(folder, CollectEntry, &listing))
    {
        cDebugSystem::SendToLog(io::kPakChannel, "RecSubdirSearch FAILED!\n");
        return false;
    }
    for (const std::string& file : listing.files)
    {
        const std::string path = Below(relative, file);
        if (path.size() > io::kMaxNameLength) continue; // no engine name can reach it
        std::string engineName = path;
        for (char& c : engineName)
            if (c == '/') c = '\\';
        if (engineName.find("CVS\\") != std::string::npos) continue;
        tFileEntry* entry = AddEntry(engineName.c_str(), 0, 0);
        if (entry) entry->diskName = io::TableCopy(path.c_str(), path.size());
    }
    for (const std::string& sub : listing.folders)
    {
        const std::string path = Below(relative, sub);
        Scan((std::string(folder) + "/" + sub).c_str(), path.c_str());
    }
    return true;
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
    return written >= 0 && static_cast<size_t>(written) < size;
}

bool cFolderSource::ResolveOnDisk(const char* name, char* out, size_t size) const
{
    if (!cFile::GetBaseName(name)) return false; // a folder name never opens as a file
    return platform::fs::ResolvePath(m_szRoot, name, platform::fs::eResolve::kExisting, out, size);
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
