/*
 * Finds engine names in an ordered list of mounted sources and opens them from the first source
 * that has them. Mounting a home directory adds its folder and then the packs found in it, so the
 * order of the list decides which copy of a name wins. A search walks the same list, one source
 * after another, with its state kept in the manager. Joined paths and generated names share one
 * buffer and last until the next such call. The pools and folder names are set up before a source
 * is mounted and released after the sources are gone.
 */
#include "quorblet/file_manager.h"

#include "io/arc_file.h"
#include "io/arc_source.h"
#include "io/engine_name.h"
#include "io/file_cache.h"
#include "io/file_constants.h"
#include "io/file_putback.h"
#include "io/folder_source.h"
#include "io/name_storage.h"
#include "io/zip_file.h"
#include "io/zip_source.h"
#include "quorblet/debug_system.h"
#include "quorblet/list.h"
#include "quorblet/pak.h"

#include "fs/fs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

cFileManager* fileManager = nullptr;

namespace
{
constexpr int kSourceListRoom = 10;

// The pools of every file kind; they keep their blocks while a manager lives.
cMemFreeListAllocator* const kFilePools[] = {
    &cPutback::m_allocator,  &cFileCache::m_allocator, &cFile::m_allocator,
    &cDiskFile::m_allocator, &cMemFile::m_allocator,   &cMultiFile::m_allocator,
    &cArcFile::m_allocator,  &cZipFile::m_allocator,   &cCdFile::m_allocator,
};

// Keeps at most 9 characters and gives an empty text for null. Names in the tables are upper case,
// so ".zip" has to become ".ZIP" to match.
void CopyUpper(char (&out)[10], const char* text)
{
    size_t length = 0;
    for (; text && text[length] && length + 1 < sizeof out; ++length)
        out[length] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[length])));
    out[length] = '\0';
}

bool EndsWithSeparator(const char* text)
{
    const size_t length = std::strlen(text);
    return length > 0 && (text[length - 1] == '\\' || text[length - 1] == '/');
}
} // namespace

cFileManager::cFileManager(const char* zipExtension, int value, const char* secondExtension)
    : m_nFolderValue(value), m_pSources(nullptr)
{
    CopyUpper(m_szZipExtension, zipExtension ? zipExtension : ".zip");
    CopyUpper(m_szSecondExtension, secondExtension);
    InitFreeLists();
    m_pSources = new cList<cFileSource*>(kSourceListRoom, kSourceListRoom);
    cFile::SetFileManager(this);
    io::CreateFolderNames();
}

cFileManager::~cFileManager()
{
    // Sources go first, as their entries refer to the folder names destroyed below.
    Release();
    delete m_pSources;
    m_pSources = nullptr;
    io::DestroyFolderNames();
    PurgeFreeLists();
    if (cFile::GetFileManager() == this) cFile::SetFileManager(nullptr);
}

void cFileManager::InitFreeLists()
{
    for (cMemFreeListAllocator* pool : kFilePools)
        pool->ClearFlags(cMemFreeListAllocator::FLAG_RELEASE_EMPTY_BLOCKS);
    cMemFile::Create(0)->Destroy(); // the memory-file and push-back pools hold a block from now on
}

void cFileManager::PurgeFreeLists()
{
    for (cMemFreeListAllocator* pool : kFilePools)
        pool->Purge();
}

void cFileManager::Release()
{
    if (!m_pSources) return;
    for (int i = 0; i < m_pSources->Count(); ++i)
        delete (*m_pSources)[i];
    while (m_pSources->Count() > 0)
        m_pSources->RemoveFast(m_pSources->GetLast());
}

void cFileManager::AddSource(cFileSource* source, int front, int& insertAt)
{
    // insertAt grows with each front insert, which keeps the mounting order: a folder F with packs
    // P and Q put before A gives F, P, Q, A.
    if (front)
        m_pSources->Insert(insertAt++, source);
    else
        m_pSources->Add(source);
}

template <class tPackSource>
void cFileManager::MountPacks(cFolderSource* folder, const char* pattern, int front, int& insertAt)
{
    char path[io::kPathBufferSize];
    // Walks entries, not listed names, because the text of a listing sits in a buffer shared by
    // all sources. The pattern may match anywhere in a name; Mount has the last word.
    for (const tFileEntry* entry = folder->FindFirstEntry(pattern); entry; entry = folder->FindNextEntry())
    {
        if (!folder->DiskPath(entry, path, sizeof path)) continue;
        auto* pack = new tPackSource;
        if (pack->Mount(path))
            AddSource(pack, front, insertAt);
        else
            delete pack;
    }
}

void cFileManager::AddHomeDirectory(const char* path, int front)
{
    if (!m_pSources || !path) return;
    cDebugSystem::SendToLog(io::kAppChannel, "Home Path = '%s'\n", path);
    // The first path given stays the home for JoinHome, even if its mount fails below.
    if (!m_szHome[0]) std::snprintf(m_szHome, sizeof m_szHome, "%s", path);

    char root[io::kPathBufferSize];
    if (!platform::fs::ResolvePath("", path, platform::fs::eResolve::kExisting, root, sizeof root))
        std::snprintf(root, sizeof root, "%s", path); // the mount reports it
    auto* folder = new cFolderSource(m_nFolderValue);
    if (!folder->Mount(root))
    {
        delete folder;
        return;
    }
    // Each call starts at 0, so a later front mount is searched before earlier ones.
    int insertAt = 0;
    AddSource(folder, front, insertAt);
    MountPacks<cArcSource>(folder, ".ARC", front, insertAt);
    MountPacks<cZipSource>(folder, m_szZipExtension, front, insertAt);
}

// The flag keeps the nested Open from entering here again for the same MTP name. It must be
// cleared on failure too, and null lets Open try the sources for a plain file.
cFile* cFileManager::OpenMultiFile(const char* name)
{
    m_bOpeningMultiFile = true; // the multi-file opens its own file through Open
    cMultiFile* file = cMultiFile::Create();
    const int opened = file->Open(const_cast<char*>(name), 0);
    m_bOpeningMultiFile = false;
    if (opened) return file;
    file->Destroy();
    return nullptr;
}

void cFileManager::ReportOpened(cFile* file, const char* name, unsigned short mode)
{
    file->SetOpenMode(mode);
    if (m_bMultiFile)
        cDebugSystem::SendToLog(io::kPakChannel,
                                "PERFORMANCE WARNING : '%s' is read from disk while loading a MTP\n", name);
    if (!(mode & FILE_MODE_STREAM)) PakLogAddFile(name);
    if (m_pOpenCallBack) m_pOpenCallBack(name);
}

cFile* cFileManager::Open(const char* path, unsigned short mode)
{
    if (!path || !m_pSources) return nullptr;
    char name[io::kMaxNameLength + 1];
    if (io::NormaliseName(path, name, sizeof name))
    {
        const char* extension = cFile::GetExtension(name);
        // The name is upper case by now, so "x.mtp" matches too.
        if (extension && std::strcmp(extension, "MTP") == 0 && !(mode & FILE_MODE_STREAM) &&
            !m_bOpeningMultiFile)
        {
            if (cFile* multiFile = OpenMultiFile(name)) return multiFile;
        }
        for (int i = 0; i < m_pSources->Count(); ++i)
        {
            if (cFile* file = (*m_pSources)[i]->Open(name, mode))
            {
                ReportOpened(file, name, mode);
                return file;
            }
        }
    }
    cDebugSystem::SendToLog(io::kPakChannel, "file '%s' not found\n", path);
    return nullptr;
}

void cFileManager::Close(cFile*& file)
{
    if (file) file->Destroy();
    file = nullptr;
}

int cFileManager::FileExists(const char* name)
{
    char normalised[io::kMaxExistsLength + 1];
    if (!m_pSources || !io::NormaliseName(name, normalised, sizeof normalised)) return 0;
    for (int i = 0; i < m_pSources->Count(); ++i)
        if ((*m_pSources)[i]->Exists(normalised)) return 1;
    return 0;
}

char* cFileManager::FindFirst(const char* pattern)
{
    io::NormalisePattern(pattern, m_szSearchPattern, sizeof m_szSearchPattern);
    m_nSearchIndex = 0;
    m_bRestartSearch = 1;
    return FindNext();
}

char* cFileManager::FindNext()
{
    // m_bRestartSearch tells whether the current source still needs FindFirst. A source that runs
    // out sets it for the next one. A name held by two sources comes back twice, since nothing
    // here compares results.
    while (m_pSources && m_nSearchIndex < m_pSources->Count())
    {
        cFileSource* source = (*m_pSources)[m_nSearchIndex];
        char* found = m_bRestartSearch ? source->FindFirst(m_szSearchPattern) : source->FindNext();
        if (found)
        {
            m_bRestartSearch = 0;
            return found;
        }
        m_bRestartSearch = 1;
        ++m_nSearchIndex;
    }
    return nullptr;
}

char* cFileManager::JoinHome(const char* name)
{
    // Home "game" and "A.TXT" give "game\A.TXT"; a home ending in either separator gets no second
    // one.
    const char* separator = m_szHome[0] && !EndsWithSeparator(m_szHome) ? "\\" : "";
    std::snprintf(m_szResult, sizeof m_szResult, "%s%s%s", m_szHome, separator, name);
    return m_szResult;
}

char* cFileManager::GetFullPath(const char* name)
{
    char normalised[256];
    io::NormalisePattern(name, normalised, sizeof normalised);
    return JoinHome(normalised);
}

char* cFileManager::GetInstallPath(const char* name)
{
    return JoinHome(name ? name : "");
}

namespace
{
struct tNumberedNames
{
    const char* extension;
    size_t prefixLength;
    int highest;
};

// With prefix "shot" and extension "tga", "shot12.TGA" reads 12 at offset 4. The extension ignores
// case; folders and names without a number there are passed over.
void KeepHighestNumber(const char* name, platform::fs::eEntryKind kind, void* context)
{
    auto* search = static_cast<tNumberedNames*>(context);
    const char* dot = std::strrchr(name, '.');
    if (kind != platform::fs::eEntryKind::kFile || !dot || strcasecmp(dot + 1, search->extension) != 0 ||
        std::strlen(name) <= search->prefixLength)
        return;
    int number = 0;
    if (std::sscanf(name + search->prefixLength, "%d", &number) == 1 && number > search->highest)
        search->highest = number;
}
} // namespace

// Returns a name without its folder and creates nothing. With shot1.tga and shot7.tga present the
// result is shot8.tga: gaps are not reused. A folder that can't be resolved or has no match gives
// number 1.
char* cFileManager::CreateFileName(const char* folder, const char* prefix, const char* extension)
{
    prefix = prefix ? prefix : "";
    extension = extension ? extension : "";
    tNumberedNames search{extension, std::strlen(prefix), 0};
    char real[io::kPathBufferSize];
    if (platform::fs::ResolvePath("", folder && folder[0] ? folder : ".", platform::fs::eResolve::kExisting,
                                  real, sizeof real))
        platform::fs::ListFolder(real, KeepHighestNumber, &search);
    std::snprintf(m_szResult, sizeof m_szResult, "%s%d.%s", prefix, search.highest + 1, extension);
    return m_szResult;
}

void DonePakFileManager()
{
    delete fileManager;
    fileManager = nullptr;
}

void InitPakFileManager(const char* zipExtension, int value)
{
    // Static because the shutdown list keeps a pointer to this record and links through its next
    // field.
    static tTermInfo shutdown{DonePakFileManager, "DonePakFileManager", nullptr};
    // The old manager must go first: its destructor destroys the folder names and purges the
    // pools, which would otherwise hit the new one.
    delete fileManager;
    fileManager = new cFileManager(zipExtension ? zipExtension : ".zip", value, ".kzp");
    // The record has a single next field, so it can stand in the list only once.
    for (const tTermInfo* record = cDebugSystem::m_listShutdownFns; record; record = record->next)
        if (record == &shutdown) return; // a second start-up before the shutdown list ran
    cDebugSystem::RegisterShutdownFunction(&shutdown);
}
