/*
 * Keeps a source's names in an array of pointers to entries, each split into folder part and base
 * name. AddEntry fills it in whatever order names arrive; Sort must run before Find, which
 * searches by halves. Both go through Compare, so they rely on the same order. Listings walk the
 * array with a pattern and an index kept in the source, while the joined text goes to one buffer
 * that the next listing step of another source overwrites too.
 */
#include "io/file_source.h"

#include "io/engine_name.h"
#include "io/name_storage.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kFirstTableRoom = 64;

// The listing buffer shared by every source.
char g_szFound[io::kMaxNameLength + 1];

// Reads a folder part and a base name as one text.
struct tJoinedText
{
    const char* part;
    const char* rest;

    unsigned char Next()
    {
        // Moves to the base name once the folder part is used up, so "DATA\" and "X" read as
        // "DATA\X" without being copied. An empty folder part goes straight on.
        while (!*part && rest)
        {
            part = rest;
            rest = nullptr;
        }
        return *part ? static_cast<unsigned char>(*part++) : 0;
    }
};

// C-string order of folder + base name against another, byte by byte as unsigned characters.
int Compare(tJoinedText a, tJoinedText b)
{
    for (;;)
    {
        const unsigned char x = a.Next();
        const unsigned char y = b.Next();
        if (x != y || x == 0) return x < y ? -1 : (x > y ? 1 : 0);
    }
}

int Compare(const tFileEntry* entry, const char* name)
{
    return Compare({entry->folder, entry->base}, {name, nullptr});
}
} // namespace

cFileSource::~cFileSource()
{
    // Frees only the array; the entries live in table storage.
    if (m_pTable) cDebugSystem::SafeFree(m_pTable);
}

void cFileSource::Clear()
{
    // The array and its capacity stay for the next mount.
    m_nEntries = 0;
    m_nFindIndex = 0;
}

int cFileSource::Mount(const char* root)
{
    m_cDrive = cFile::GetDrive(root); // kept for callers; nothing on this platform changes drive
    Clear();
    return 1;
}

bool cFileSource::SetRoot(const char* root)
{
    if (!root || std::strlen(root) > io::kMaxRootLength)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "root '%s' is too long to mount\n", root ? root : "");
        return false;
    }
    std::snprintf(m_szRoot, sizeof m_szRoot, "%s", root);
    return true;
}

tFileEntry* cFileSource::AddEntry(const char* name, int64_t size, int64_t value)
{
    char normalised[io::kMaxNameLength + 1];
    if (!io::NormaliseName(name, normalised, sizeof normalised)) return nullptr;
    const char* base = cFile::GetBaseName(normalised);
    // A name ending in a separator has no base name, so folders never enter the table.
    if (!base) return nullptr;
    auto* entry = static_cast<tFileEntry*>(io::TableAlloc(sizeof(tFileEntry), alignof(tFileEntry)));
    if (!entry) return nullptr;
    const size_t folderLength = static_cast<size_t>(cFile::GetDirName(normalised));
    entry->folder = io::InternFolder(normalised, folderLength);
    entry->base = io::TableCopy(base, std::strlen(base));
    entry->value = value;
    entry->size = size;
    entry->diskName = nullptr;
    if (!entry->base) return nullptr;

    if (m_nEntries == m_nCapacity)
    {
        // Room grows 64, 128, 256, so adding stays cheap on average.
        const int room = m_nCapacity ? m_nCapacity * 2 : kFirstTableRoom;
        m_pTable = static_cast<tFileEntry**>(
            cDebugSystem::SafeRealloc(static_cast<int>(room * sizeof(tFileEntry*)), m_pTable));
        m_nCapacity = room;
    }
    m_pTable[m_nEntries++] = entry;
    return entry;
}

void cFileSource::Sort()
{
    // Stable, so equal names keep the order they were added in, and Find returns the first of
    // them.
    std::stable_sort(m_pTable, m_pTable + m_nEntries,
                     [](const tFileEntry* a, const tFileEntry* b) {
                         return Compare({a->folder, a->base}, {b->folder, b->base}) < 0;
                     });
}

const tFileEntry* cFileSource::Find(const char* name) const
{
    if (!name || m_nEntries == 0) return nullptr;
    tFileEntry** end = m_pTable + m_nEntries;
    tFileEntry** found = std::lower_bound(m_pTable, end, name,
                                          [](const tFileEntry* entry, const char* wanted)
                                          { return Compare(entry, wanted) < 0; });
    // lower_bound gives the first entry not below name, which may be a different name or the end.
    return found != end && Compare(*found, name) == 0 ? *found : nullptr;
}

int cFileSource::Exists(const char* name)
{
    return Find(name) ? 1 : 0;
}

cFile* cFileSource::Open(const char*, unsigned short)
{
    return nullptr;
}

const tFileEntry* cFileSource::FindFirstEntry(const char* pattern)
{
    if (!pattern || m_nEntries == 0) return nullptr;
    std::snprintf(m_szPattern, sizeof m_szPattern, "%s", pattern);
    m_nFindIndex = 0;
    return FindNextEntry();
}

const tFileEntry* cFileSource::FindNextEntry()
{
    while (m_nFindIndex < m_nEntries)
    {
        // The index moves on before the test, so the next call resumes behind a match.
        const tFileEntry* entry = m_pTable[m_nFindIndex++];
        std::snprintf(g_szFound, sizeof g_szFound, "%s%s", entry->folder, entry->base);
        // A match anywhere counts: ".ARC" also finds "A.ARC.TXT".
        if (std::strstr(g_szFound, m_szPattern)) return entry;
    }
    return nullptr;
}

char* cFileSource::FindFirst(const char* pattern)
{
    return FindFirstEntry(pattern) ? g_szFound : nullptr;
}

char* cFileSource::FindNext()
{
    return FindNextEntry() ? g_szFound : nullptr;
}
