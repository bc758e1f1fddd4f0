// cArcFile: one member of a ".ARC" archive, read through a shared handle of the archive.
#pragma once

#include "io/arc_format.h"
#include "io/member_inflater.h"
#include "quorblet/file.h"

struct tFileHandler;

// A stored member reads straight from the handle; a compressed one inflates through a 128 KB
// input buffer into the read-ahead cache, using the decompression arena while it is free.
// Backward seeks in a compressed member restart it from the beginning. A read interrupted by
// a "not ready" handle continues, when repeated, where the inflate stopped.
class cArcFile : public cFile
{
    QB_POOLED_CLASS()

public:
    // Takes the handler: it stays busy until Close.
    static cArcFile* Create(tFileHandler* handler, const tArcArchiveFileHeaderInternal* record,
                            unsigned sectorStart, unsigned sectorSize);

    int64_t LowRead(void* buffer, int64_t size) override;
    int64_t LowSeek(int64_t delta) override;
    void Reset() override;
    ~cArcFile() override;
    // source: the archive path (kept for messages); size: the member's size.
    int Open(void* source, int64_t size) override;
    void Close() override;

    // Called by a source destroyed while this member is open: the member owns the handle's file
    // from now on, and it can no longer be opened again once closed.
    void AdoptHandle();

protected:
    cArcFile(tFileHandler* handler, const tArcArchiveFileHeaderInternal* record, unsigned sectorStart,
             unsigned sectorSize);

    // 1 initialises the stream, 2 ends and initialises it again, 4 only ends it.
    void InitZlib(int how);

private:
    bool Compressed() const { return m_record.compression != 0; }
    bool SeekToMemberStart();

    cMemberInflater m_inflater;
    tArcArchiveFileHeaderInternal m_record;
    cFile* m_pFile = nullptr;
    const char* m_szArchive = nullptr;
    unsigned m_nSectorStart;
    unsigned m_nSectorSize;
    int m_bOwnsFile = 0;
    tFileHandler* m_pHandler;
};
