// cZipSource: a mounted zip pack.
#pragma once

#include "io/file_source.h"
#include "io/zip_format.h"

class cDiskFile;

// Reads the central directory once at Mount, checking every count, offset and length against
// the pack's real size before use. Folder entries are left out. Each member file opens a disk
// handle of its own, so any number of members can be open at once.
class cZipSource : public cFileSource
{
public:
    cZipSource() : cFileSource(SOURCE_ZIP) {}
    ~cZipSource() override;

    int Mount(const char* packPath) override;
    cFile* Open(const char* name, unsigned short mode) override;

private:
    int64_t FindEndRecord();
    bool AddEntries(const unsigned char* directory, const io::zip::tEndRecord& end);
    void AddEntry(const io::zip::tCentralHeader& header, const char* name, const io::zip::tEndRecord& end);

    cDiskFile* m_pFile = nullptr; // the pack, closed after mounting
};
