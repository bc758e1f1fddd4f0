/*
 * Mounts a zip pack by turning its directory into a table of entries, then opens members from that
 * table. Mount finds the end record from the back of the pack, loads the central directory it
 * points to as one block, and sorts the entries once all are in. Open looks a name up and hands a
 * new cZipFile the entry's record and local header offset. A broken directory structure fails the
 * mount, while a single unusable member is only left out.
 */
#include "io/zip_source.h"

#include "io/file_constants.h"
#include "io/name_storage.h"
#include "io/zip_file.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// The blocks come from SafeMalloc, so unique_ptr must return them through SafeFree and not delete.
struct tTrackedFree
{
    void operator()(unsigned char* block) const { cDebugSystem::SafeFree(block); }
};

void Report(const char* format, const char* pack)
{
    cDebugSystem::SendToLog(io::kPakChannel, format, pack);
}
} // namespace

cZipSource::~cZipSource()
{
    if (m_pFile) m_pFile->Destroy();
}

// The offset of the end record: the last "PK\5\6" within the final 65535 bytes that leaves room
// for the record's 22 bytes. -1 when there is none, or when it is the first byte (no members).
int64_t cZipSource::FindEndRecord()
{
    using namespace io::zip;
    const int64_t packSize = m_pFile->GetSize();
    const int64_t back = std::min(packSize, kMaxEndSearch);
    // The extra byte keeps the request above zero when the pack is empty.
    std::unique_ptr<unsigned char, tTrackedFree> tail(
        static_cast<unsigned char*>(cDebugSystem::SafeMalloc(static_cast<int>(back) + 1)));
    m_pFile->Seek(packSize - back, 0);
    // A failed read counts as 0 bytes, which starts the search below at -22 and ends it at once.
    const int64_t got = std::max<int64_t>(m_pFile->Read(tail.get(), back), 0);
    if (got != back)
        cDebugSystem::SendToLog(io::kPakChannel, "zip max_back != read(max_back) ret = %d\n",
                                static_cast<int>(got));
    // Goes backwards, so the last signature wins. In a pack of 100000 bytes without a comment,
    // back is 65535, the first at is 65513 and offset comes to 34465 + 65513 = 99978, which is 22
    // bytes before the end.
    for (int64_t at = got - kEndRecordSize; at >= 0; --at)
    {
        if (std::memcmp(tail.get() + at, kEndSignature, sizeof kEndSignature) == 0)
        {
            const int64_t offset = packSize - back + at;
            if (offset == 0) Report("zip '%s' has no members\n", m_szRoot);
            return offset > 0 ? offset : -1;
        }
    }
    cDebugSystem::SendToLog(io::kPakChannel, "zip signature not found!\n");
    return -1;
}

int cZipSource::Mount(const char* packPath)
{
    using namespace io::zip;
    if (!cFileSource::Mount(packPath) || !SetRoot(packPath)) return 0;
    if (m_pFile) m_pFile->Destroy();
    m_pFile = cDiskFile::Create();
    if (!m_pFile->Open(const_cast<char*>(packPath), 0))
    {
        m_pFile->Destroy();
        m_pFile = nullptr;
        return 0;
    }

    const int64_t endOffset = FindEndRecord();
    unsigned char endBytes[kEndRecordSize];
    if (endOffset < 0 || m_pFile->Seek(endOffset, 0) != endOffset ||
        m_pFile->Read(endBytes, kEndRecordSize) != kEndRecordSize)
    {
        m_pFile->Close();
        return 0;
    }
    // The central directory lies between the start of the pack and the end record.
    const tEndRecord end = ParseEndRecord(endBytes);
    // Checked before the size is used for an allocation. The sum is made in 64 bits: 0xFFFFFFF0 +
    // 0x20 would wrap to 0x10 in 32 bits and pass.
    if (end.directorySize > kMaxDirectorySize ||
        static_cast<int64_t>(end.directoryOffset) + end.directorySize > endOffset)
    {
        Report("zip central directory lies outside the pack: '%s'\n", m_szRoot);
        m_pFile->Close();
        return 0;
    }
    std::unique_ptr<unsigned char, tTrackedFree> directory(
        static_cast<unsigned char*>(cDebugSystem::SafeMalloc(static_cast<int>(end.directorySize) + 1)));
    const bool read = m_pFile->Seek(end.directoryOffset, 0) == end.directoryOffset &&
                      m_pFile->Read(directory.get(), end.directorySize) == end.directorySize;
    m_pFile->Close();
    if (!read || !AddEntries(directory.get(), end)) return 0;
    Sort();
    return 1;
}

// Walks the central directory: each header and its name, extra field and comment must lie
// inside it; a wrong signature or an overrun fails the whole pack.
bool cZipSource::AddEntries(const unsigned char* directory, const io::zip::tEndRecord& end)
{
    using namespace io::zip;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < end.entryCount; ++i)
    {
        // Tested before the parse, so that all 46 header bytes are inside the block.
        if (offset + kCentralHeaderSize > end.directorySize)
        {
            Report("zip central directory of '%s' ends early\n", m_szRoot);
            return false;
        }
        const tCentralHeader header = ParseCentralHeader(directory + offset);
        if (header.signature != kCentralSignature)
        {
            cDebugSystem::SendToLog(io::kPakChannel, "Error, zip file header signature incorrect!\n");
            return false;
        }
        const uint64_t next =
            offset + kCentralHeaderSize + header.nameLength + header.extraLength + header.commentLength;
        if (next > end.directorySize)
        {
            Report("zip central directory of '%s' ends early\n", m_szRoot);
            return false;
        }
        char name[io::kMaxNameLength + 1];
        // A name too long for the buffer skips just this member; the walk goes on at next.
        if (header.nameLength <= io::kMaxNameLength)
        {
            std::memcpy(name, directory + offset + kCentralHeaderSize, header.nameLength);
            name[header.nameLength] = '\0';
            AddEntry(header, name, end);
        }
        offset = next;
    }
    return true;
}

void cZipSource::AddEntry(const io::zip::tCentralHeader& header, const char* name,
                          const io::zip::tEndRecord& end)
{
    using namespace io::zip;
    const size_t length = std::strlen(name);
    // The length test comes first, since name[length - 1] would lie outside the buffer for an
    // empty name.
    if (length == 0 || name[length - 1] == '\\' || name[length - 1] == '/' || std::strstr(name, "CVS\\"))
        return; // folder entries and version-control files
    // The local header comes before the central directory.
    if (static_cast<int64_t>(header.localHeaderOffset) + kLocalHeaderSize > end.directoryOffset)
    {
        // With the directory at 1000, a local header at 970 just fits and one at 971 is dropped;
        // the mount itself goes on.
        cDebugSystem::SendToLog(io::kPakChannel, "zip '%s': member '%s' lies outside the pack\n", m_szRoot,
                                name);
        return;
    }
    // Made before the entry, so that no entry is added without a record; Open relies on entry->zip
    // being set.
    auto* record =
        static_cast<tZipMemberRecord*>(io::TableAlloc(sizeof(tZipMemberRecord), alignof(tZipMemberRecord)));
    tFileEntry* entry =
        record ? cFileSource::AddEntry(name, header.nameLength, header.localHeaderOffset) : nullptr;
    if (!entry) return;
    *record = {header.localHeaderOffset, header.compressedSize, header.size};
    entry->zip = record;
}

cFile* cZipSource::Open(const char* name, unsigned short mode)
{
    const tFileEntry* entry = name ? Find(name) : nullptr;
    if (!entry) return nullptr;
    cZipFile* file = cZipFile::Create();
    // Must come before the file's Open, which takes the sizes from this record when the data
    // descriptor flag is set.
    file->SetCentralRecord(*entry->zip);
    if (file->Open(m_szRoot, entry->value)) return file;
    file->Destroy();
    return nullptr;
}
