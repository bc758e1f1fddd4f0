// cFile and its kinds: read-only streams with 64-bit positions that the file manager opens.
// Loaders read through cFile and hand the object back with cFileManager::Close; they never
// create kinds themselves (the asynchronous reader's memory views aside).
#pragma once

#include "quorblet/mem_pool.h"

#include <cstdint>
#include <vector>

class cFileManager;
class cPutback;
class cFileCache;

// The kind numbers GetType reports.
enum eFileType
{
    FILE_TYPE_BASE = 1,
    FILE_TYPE_MEM = 2,
    FILE_TYPE_DISK = 4,
    FILE_TYPE_ZIP = 8,
    FILE_TYPE_ARC = 16,
    FILE_TYPE_CD = 32,
    FILE_TYPE_MULTI = 64,
};

// Open modes passed to cFileManager::Open. Streaming files are not logged, never open as
// multi-files, and archive members report a read only once all of it is there.
enum eFileOpenMode : unsigned short
{
    FILE_MODE_READ = 0x101,
    FILE_MODE_STREAM = 0x200,
    FILE_MODE_ASYNC = 0x301,
};

// An open read-only stream. Reads and seeks go through a push-back stack (text parsing) and,
// when read-ahead is on, a 128 KB cache; the kind supplies LowRead/LowSeek, which may answer -1
// for "not ready yet" (the caller repeats the same request later). GetPos is the position the
// caller sees: the kind's raw position less what is pushed back or read ahead but not consumed.
class cFile
{
    QB_POOLED_CLASS()

public:
    static cFile* Create();

    // Raw access of the kind, in this order.
    virtual int64_t LowRead(void* buffer, int64_t size);
    virtual int64_t LowSeek(int64_t delta);
    virtual void Reset();
    virtual ~cFile();
    // Destroys the object and gives it back to its kind's pool.
    virtual void Destroy();
    virtual int Open(void* source, int64_t size);
    virtual void Close();

    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    // At most size bytes, never past the end; 0 when closed or at the end, -1 when not ready.
    int64_t Read(void* buffer, int64_t size);
    // Everything from here to the end, into text; false when it cannot be read whole.
    bool ReadRest(std::vector<char>& text);
    // origin 0 from the start, 1 from here, 2 from the end; any other origin stays put.
    int64_t Seek(int64_t offset, int origin);
    int64_t GetPos() const;
    int64_t GetSize() const { return m_nSize; }
    int Eof() const { return GetPos() >= m_nSize ? 1 : 0; }
    int GetType() const { return m_nType; }
    const char* GetName() const { return m_pName; }
    unsigned short GetOpenMode() const { return m_nOpenMode; }
    void SetOpenMode(unsigned short mode) { m_nOpenMode = mode; }
    void SetReadAhead(int on) { m_bReadAhead = on; }

    // Streaming on (0x200 set, cache emptied, read-ahead off) and off again.
    void StrmStart();
    void StrmStop();

    // Text parsing, byte by byte. A failed number leaves the file where the token began.
    int ReadString(char* out);               // one blank-delimited word, room for 1024 bytes
    int64_t ReadStr(char* out, int64_t max); // one line without its end; 0 for an empty line
    int ReadInt(int* out);                   // 1 when a nonzero number was read
    int ReadFloat(float* out);               // 1 when a nonzero number was read

    // Engine path helpers; only '\' separates folders.
    static const char* GetBaseName(const char* path);
    static char* GetBaseName(char* path);
    static int GetDirName(const char* path);
    static const char* GetExtension(const char* path);
    static char* GetExtension(char* path);
    static char GetDrive(const char* path);

    static void SetFileManager(cFileManager* manager) { m_pFileManager = manager; }
    static cFileManager* GetFileManager() { return m_pFileManager; }
    static cFileManager* m_pFileManager;

protected:
    cFile();

    int64_t CachedRead(void* buffer, int64_t size);
    char Getch();
    int Ungetch(char& c);
    void SkipBlanks();
    void SetType(int type) { m_nType = type; }
    void SetPos(int64_t position) { m_nPos = position; }
    void SetSize(int64_t size) { m_nSize = size; }
    void SetName(char* name) { m_pName = name; }
    void FreeName();
    void SetUpCache();
    void EmptyCache();
    void EmptyPutback();
    // Seeks of member kinds. A compressed stream moves forward by inflating and dropping bytes
    // and back by starting over; a stored one moves its source by delta (reading what the source
    // could not skip). Both return the new position, or -1 when the source is not ready.
    int64_t SeekByInflating(int64_t delta);
    int64_t SeekWithin(cFile& source, int64_t delta);

    cPutback* m_pPutback;
    int m_bReadAhead = 0;
    cFileCache* m_pCache = nullptr;
    int m_nType = FILE_TYPE_BASE;
    int64_t m_nPos = 0;  // bytes the kind has delivered or skipped
    int64_t m_nSize = 0; // length of the stream
    char* m_pName = nullptr;
    unsigned short m_nOpenMode = FILE_MODE_READ;
    int m_bOpen = 0;

private:
    int ReadNumber(bool acceptPoint, char (&text)[1024]);
};

// A file on disk through a low-level handle, read ahead through the cache.
class cDiskFile : public cFile
{
    QB_POOLED_CLASS()

public:
    static cDiskFile* Create();

    int64_t LowRead(void* buffer, int64_t size) override;
    int64_t LowSeek(int64_t delta) override;
    void Reset() override;
    ~cDiskFile() override;
    // source: the path (engine separators and case are resolved); size: 0 to measure the file.
    int Open(void* source, int64_t size) override;
    void Close() override;
    void ResetStreamming() {}

protected:
    cDiskFile();

    int m_hFile = -1;
};

// A block of memory seen as a file; the block is not copied and is freed only when owned.
class cMemFile : public cFile
{
    QB_POOLED_CLASS()

public:
    static cMemFile* Create(int owns);

    int64_t LowRead(void* buffer, int64_t size) override;
    int64_t LowSeek(int64_t delta) override;
    void Reset() override;
    ~cMemFile() override;
    // source: the block (a tracked-heap block when owned); size: its length, at least 1.
    int Open(void* source, int64_t size) override;
    void Close() override;
    virtual void* GetPointer() { return m_pBlock; }
    // 0 hands the block to the caller, 1 makes the file free it.
    virtual void ReleasePointer(int owns) { m_bOwns = owns; }

protected:
    explicit cMemFile(int owns);

    void* m_pBlock = nullptr;
    int m_bOwns;
};

// A sector-addressed stream. This platform reads no medium: the kind keeps its positions
// consistent and delivers zero bytes of content.
class cCdFile : public cFile
{
    QB_POOLED_CLASS()

public:
    static cCdFile* Create(int start, int size);

    int64_t LowRead(void* buffer, int64_t size) override;
    int64_t LowSeek(int64_t delta) override;
    void Reset() override;
    ~cCdFile() override;
    int Open(void* source, int64_t size) override;
    void Close() override;
    void ResetStreamming() {}

protected:
    cCdFile();

    int m_nStart = 0;
};

// Many small files in one, read strictly in order: LoadNext selects the next member, which then
// reads as the file itself (size and position are the member's). Nothing reads before the first
// LoadNext or after the last.
class cMultiFile : public cFile
{
    QB_POOLED_CLASS()

public:
    static cMultiFile* Create();

    int64_t LowRead(void* buffer, int64_t size) override;
    int64_t LowSeek(int64_t delta) override;
    void Reset() override {}
    ~cMultiFile() override;
    // size <= 0: source is a name opened through the file manager; size > 0: source is a block
    // of that many bytes (not copied, not freed).
    int Open(void* source, int64_t size) override;
    void Close() override;

    // Selects the next member and returns its name (valid until Close), or null after the last.
    const char* LoadNext();

protected:
    cMultiFile();

    void AlignFilePointer();
    void SeekNextFileAligned();

private:
    struct tEntry
    {
        uint32_t size;
        uint32_t nameOffset;
    };
    bool ReadTable();
    bool TableIsSound(uint32_t namesLength, int64_t membersStart) const;

    cFile* m_pFile = nullptr;
    uint32_t m_nNext = 0;
    tEntry* m_pEntries = nullptr;
    char* m_pNames = nullptr;
    uint32_t m_nCount = 0;
    int m_bOwnsFile = 0;
};
