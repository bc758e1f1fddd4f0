// cFileSource: the base of every mounted source (folder, ".ARC" archive, zip pack) and its
// sorted table of names.
#pragma once

#include "io/file_constants.h"

#include <cstdint>

class cFile;
struct tArcArchiveFileHeaderInternal;
struct tZipMemberRecord;

// One name of a source: folder part and base name, both normalised, kept in table storage.
struct tFileEntry
{
    const char* folder; // interned, with its trailing '\', "" at the root
    const char* base;
    int64_t value; // -1 for ".ARC" members, 0 for folder files, the local header offset in a zip
    int64_t size;  // ".ARC": the member's size; folder: 0; zip: the stored name's length
    union
    {
        const char* diskName; // folder: the real path below the root, '/'-separated
        const tArcArchiveFileHeaderInternal* arc;
        const tZipMemberRecord* zip;
    };
};

// A mounted source. Mount fills the table, which is sorted once at its end; lookups and listings
// then binary-search and walk it. Names given to Open and Exists are already normalised.
class cFileSource
{
public:
    enum eKind
    {
        SOURCE_BASE = 1,
        SOURCE_FOLDER = 2,
        SOURCE_ZIP = 3,
        SOURCE_ARC = 4,
    };

    explicit cFileSource(int kind = SOURCE_BASE) : m_nKind(kind) {}
    virtual ~cFileSource();
    cFileSource(const cFileSource&) = delete;
    cFileSource& operator=(const cFileSource&) = delete;

    virtual void Clear();
    virtual int Mount(const char* root);
    virtual void SetDriveLetter(char drive) { m_cDrive = drive; }
    virtual char GetDriveLetter() { return m_cDrive; }
    // Names containing the pattern, as folder part plus base name, in table order. The text
    // lives in one buffer shared by all sources, overwritten by the next call.
    virtual char* FindNext();
    virtual char* FindFirst(const char* pattern);
    virtual int Exists(const char* name);
    virtual cFile* Open(const char* name, unsigned short mode);

    // The same walk, handing out the entries themselves.
    const tFileEntry* FindFirstEntry(const char* pattern);
    const tFileEntry* FindNextEntry();

    int GetKind() const { return m_nKind; }

protected:
    // Adds name (any separator or case; refused when it is not a sound engine name); null when
    // refused or storage is exhausted. The entry's last field is the caller's to set.
    tFileEntry* AddEntry(const char* name, int64_t size, int64_t value);
    void Sort();
    const tFileEntry* Find(const char* name) const;
    bool SetRoot(const char* root);

    char m_szRoot[io::kMaxRootLength + 1] = "";

private:
    tFileEntry** m_pTable = nullptr;
    int m_nEntries = 0;
    int m_nCapacity = 0;
    int m_nFindIndex = 0;
    char m_cDrive = 0;
    char m_szPattern[io::kMaxRootLength + 1] = "";
    int m_nKind;
};
