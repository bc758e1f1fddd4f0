// cArcSource: a mounted ".ARC" archive.
#pragma once

#include "io/arc_format.h"
#include "io/file_source.h"

class cDiskFile;

class cArcFile;

// One shared disk handle on the archive; a member file holds it from Create to Close.
struct tFileHandler
{
    cDiskFile* file = nullptr;
    int free = 0;
    cArcFile* user = nullptr; // the member holding it; it takes the handle over if the source goes first
};

// Reads the header and the table once at Mount, checking every count, offset and length against
// the archive's real size before use; a damaged entry is left out, the rest stays. Member files
// read through at most ten handles (four opened at mount), so at most ten members of one
// archive are open at once.
class cArcSource : public cFileSource
{
public:
    cArcSource() : cFileSource(SOURCE_ARC) {}
    ~cArcSource() override;

    int Mount(const char* archivePath) override;
    cFile* Open(const char* name, unsigned short mode) override;

private:
    bool ReadTable(cDiskFile& archive, const io::arc::tHeader& header);
    void AddEntries(const unsigned char* table, const io::arc::tHeader& header, int64_t archiveSize);
    bool MemberFits(const io::arc::tEntryRecord& record, int64_t archiveSize) const;
    tFileHandler* TakeHandler();
    bool OpenHandler(tFileHandler& handler);
    void Report(const char* format) const;

    unsigned m_nSectorStart = 0; // sector values handed to member files (no sector stream here)
    unsigned m_nSectorSize = 0;
    int m_nHandlers = 0;
    tFileHandler m_handlers[io::arc::kMaxHandlers];
};
