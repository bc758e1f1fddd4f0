// cZipFile: one member of a zip pack, read through a disk handle of its own.
#pragma once

#include "io/member_inflater.h"
#include "io/zip_format.h"
#include "quorblet/file.h"

// Stored members (method 0) read straight from the pack; deflated ones (method 8) inflate as a
// raw deflate stream. Sizes come from the local header, or from the central directory for a
// member written with a data descriptor. Backward seeks in a deflated member restart it.
class cZipFile : public cFile
{
    QB_POOLED_CLASS()

public:
    static cZipFile* Create();

    int64_t LowRead(void* buffer, int64_t size) override;
    int64_t LowSeek(int64_t delta) override;
    void Reset() override;
    ~cZipFile() override;
    // source: the pack path; size: the offset of the member's local header.
    int Open(void* source, int64_t size) override;
    void Close() override;

    // The member's entry in the central directory; given before Open.
    void SetCentralRecord(const tZipMemberRecord& record) { m_central = record; }

protected:
    cZipFile();

    // 1 initialises the raw stream, 2 ends and initialises it, 4 only ends it.
    void InitZlib(int how);

private:
    bool ReadLocalHeader();
    bool MethodSupported() const;
    int64_t DataStart() const;

    cMemberInflater m_inflater;
    io::zip::tLocalHeader m_header{};
    const char* m_szPack = nullptr;
    cDiskFile* m_pFile;
    int64_t m_nLocalHeaderOffset = 0;
    int64_t m_nStoredSize = 0;
    tZipMemberRecord m_central{};
};
