/*
 * Mounts an archive as a file source and opens its members. Mount reads the header, has ReadTable
 * inflate the table and AddEntries turn its records into file entries, then opens the first disk
 * handles and sorts. Open pairs an entry with a handle borrowed from m_handlers and gives both to
 * a cArcFile, which returns the handle when it closes. A slot in m_handlers is empty while its
 * file is null, and idle while its free flag is set.
 */
#include "io/arc_source.h"

#include "io/arc_file.h"
#include "io/file_constants.h"
#include "io/inflate_arena.h"
#include "io/name_storage.h"
#include "io/static_buffers.h"
#include "io/zlib_inflate.h"
#include "quorblet/debug_system.h"

#include <cstring>
#include <memory>

namespace
{
// Pairs SafeFree with the SafeMalloc in TakeBlock, so each early return in ReadTable releases both
// table buffers.
struct tTrackedFree
{
    void operator()(unsigned char* block) const { cDebugSystem::SafeFree(block); }
};
using tTrackedBlock = std::unique_ptr<unsigned char, tTrackedFree>;

// The cast to int loses nothing for the table buffers: ReadTable first limits both sizes to
// kMaxTableSize, so the largest request is 67108864 + 1 bytes.
tTrackedBlock TakeBlock(uint32_t size)
{
    return tTrackedBlock(static_cast<unsigned char*>(cDebugSystem::SafeMalloc(static_cast<int>(size))));
}

struct tDestroyFile
{
    void operator()(cFile* file) const { file->Destroy(); }
};
} // namespace

cArcSource::~cArcSource()
{
    // A member still open keeps reading: it takes its handle over and destroys it when it closes.
    for (tFileHandler& handler : m_handlers)
    {
        if (handler.user)
            handler.user->AdoptHandle();
        else if (handler.file)
            handler.file->Destroy();
    }
}

// The format must hold exactly one %s, which receives m_szRoot; messages with further arguments go
// to SendToLog directly.
void cArcSource::Report(const char* format) const
{
    cDebugSystem::SendToLog(io::kPakChannel, format, m_szRoot);
}

// Returns 1 when mounted and 0 on failure. The temporary disk file is destroyed on each return
// path after its creation.
int cArcSource::Mount(const char* archivePath)
{
    using namespace io::arc;
    if (!cFileSource::Mount(archivePath) || !SetRoot(archivePath)) return 0;
    std::unique_ptr<cDiskFile, tDestroyFile> archive(cDiskFile::Create());
    if (!archive->Open(const_cast<char*>(archivePath), 0))
    {
        Report("Error, can't open arc file : '%s'!\n");
        return 0;
    }

    // The header: 24 bytes in the sector that holds the end of the file.
    const int64_t archiveSize = archive->GetSize();
    unsigned char headerBytes[kHeaderSize];
    // The size test must come first, because the offset makes sense only for a file of at least 24
    // bytes. For 5000 bytes the header is at (5000 - 24) / 2048 * 2048 = 4096.
    if (archiveSize < kHeaderSize ||
        archive->Seek(HeaderOffset(archiveSize), 0) != HeaderOffset(archiveSize) ||
        archive->Read(headerBytes, kHeaderSize) != kHeaderSize)
    {
        Report("Error, can't read archive: '%s' header!\n");
        return 0;
    }
    const tHeader header = ParseHeader(headerBytes);
    if (header.signature != kHeaderSignature)
    {
        Report("Error, bad archive signature in arc file : '%s'!\n");
        return 0;
    }
    if (!ReadTable(*archive, header))
    {
        Report("Error, damaged table in arc file : '%s'!\n");
        return 0;
    }
    // The table has been read into entries, so the temporary handle is closed before the
    // long-lived ones open.
    archive.reset();

    // Long-lived handles take heap caches: the static buffers stay free for member files.
    cStaticBuffers::SetStaticAllowed(false);
    // A handle that fails to open here does not fail the mount: its slot stays empty and
    // TakeHandler tries it again when it is needed.
    for (int i = 0; i < kHandlersAtMount; ++i)
        OpenHandler(m_handlers[i]);
    cStaticBuffers::SetStaticAllowed(true);
    Sort();
    return 1;
}

// Inflates the table and adds its entries. The table must lie inside the archive, and its
// claimed sizes must be possible for the number of entries and the stored bytes.
bool cArcSource::ReadTable(cDiskFile& archive, const io::arc::tHeader& header)
{
    using namespace io::arc;
    const int64_t archiveSize = archive.GetSize();
    const int64_t tableOffset = static_cast<int64_t>(header.tableSector) * kSector;
    // All sizes are tested before anything is allocated, in 64 bits where a sum or product could
    // wrap. An entry takes at least 29 bytes, the record and a name of just its terminator, so 100
    // entries need a table of 2900 bytes or more. A stored size of 1000 allows at most 1032000
    // inflated bytes.
    if (header.tableStoredSize == 0 || header.tableStoredSize > kMaxTableSize ||
        tableOffset + header.tableStoredSize > archiveSize || header.tableSize > kMaxTableSize ||
        header.tableSize > header.tableStoredSize * kMaxInflateRatio ||
        static_cast<uint64_t>(header.entryCount) * (kEntrySize + 1) > header.tableSize)
        return false;

    tTrackedBlock stored = TakeBlock(header.tableStoredSize);
    // The extra byte is not offered to zlib, whose avail_out is tableSize; it keeps the request
    // above zero for an empty table.
    tTrackedBlock table = TakeBlock(header.tableSize + 1);
    if (archive.Seek(tableOffset, 0) != tableOffset ||
        archive.Read(stored.get(), header.tableStoredSize) != header.tableStoredSize)
        return false;

    z_stream stream;
    if (!io::InflateInit(stream, io::kZlibWindowBits, io::ArenaAlloc, io::ArenaFree, this)) return false;
    stream.next_in = stored.get();
    stream.avail_in = header.tableStoredSize;
    stream.next_out = table.get();
    stream.avail_out = header.tableSize;
    // Input and output are both whole, so a single Z_FINISH call has to end the stream. A stream
    // that needs more room than tableSize does not reach Z_STREAM_END, and one that yields less
    // fails the test of produced.
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced != header.tableSize) return false;
    AddEntries(table.get(), header, archiveSize);
    return true;
}

// A member's stored bytes lie inside the archive; a stored member has all the bytes it claims.
bool cArcSource::MemberFits(const io::arc::tEntryRecord& record, int64_t archiveSize) const
{
    const int64_t start = static_cast<int64_t>(record.startSector) * io::arc::kSector;
    if (start + record.storedSize > archiveSize) return false;
    // Only an uncompressed member can be checked by size: one claiming 5000 bytes with 4096 stored
    // is refused, while for a compressed one these numbers are normal.
    return record.compression != 0 || record.size <= record.storedSize;
}

// Walks the records back to back. A bad signature or name length ends the walk, since the next
// record can be found only through this one's length; the entries added so far stay and ReadTable
// still succeeds. A member that does not fit in the archive is merely skipped.
void cArcSource::AddEntries(const unsigned char* table, const io::arc::tHeader& header, int64_t archiveSize)
{
    using namespace io::arc;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < header.entryCount; ++i)
    {
        if (header.tableSize - offset < kEntrySize)
        {
            Report("bad arc '%s'!\n");
            return;
        }
        const tEntryRecord record = ParseEntry(table + offset);
        // The remaining bytes are compared with nameLength rather than adding it to offset, so a
        // huge length cannot wrap. The subtraction cannot go below zero, as at least kEntrySize
        // bytes are known to be left.
        if (record.signature != kEntrySignature || record.nameLength == 0 ||
            record.nameLength > kMaxNameBytes || record.nameLength > header.tableSize - offset - kEntrySize)
        {
            Report("bad arc '%s'!\n");
            return;
        }
        char name[kMaxNameBytes + 1];
        std::memcpy(name, table + offset + kEntrySize, record.nameLength);
        // The stored length counts a terminator, but the table need not really have a zero there.
        // With the longest name of 260 bytes this writes the last element of the array.
        name[record.nameLength] = '\0';
        // Moves on before the checks below, so that a skipped member still leads to the next
        // record; a name length of 10 advances by 38.
        offset += kEntrySize + record.nameLength;

        if (!MemberFits(record, archiveSize))
        {
            cDebugSystem::SendToLog(io::kPakChannel, "arc '%s': member '%s' lies outside the archive\n",
                                    m_szRoot, name);
            continue;
        }
        if (std::strstr(name, "CVS\\")) continue;
        auto* member = static_cast<tArcArchiveFileHeaderInternal*>(
            io::TableAlloc(sizeof(tArcArchiveFileHeaderInternal), alignof(tArcArchiveFileHeaderInternal)));
        tFileEntry* entry = member ? AddEntry(name, record.size, -1) : nullptr;
        if (!entry) continue;
        *member = {record.startSector, record.storedSize, record.compression};
        entry->arc = member;
    }
}

// The slot and the count change only after a successful open, so a failed attempt leaves the slot
// empty for another try.
bool cArcSource::OpenHandler(tFileHandler& handler)
{
    cDiskFile* file = cDiskFile::Create();
    if (!file->Open(m_szRoot, 0))
    {
        file->Destroy();
        return false;
    }
    handler = {file, 1};
    ++m_nHandlers;
    return true;
}

// Prefers an idle handle and opens a new one only when there is none. The slot comes back still
// marked free, so the caller must pass it to a cArcFile before asking for another.
tFileHandler* cArcSource::TakeHandler()
{
    using namespace io::arc;
    for (tFileHandler& handler : m_handlers)
        if (handler.file && handler.free) return &handler;
    if (m_nHandlers >= kMaxHandlers)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "Error, reached max simultaneous open files: %d!\n",
                                kMaxHandlers);
        return nullptr;
    }
    for (tFileHandler& handler : m_handlers)
    {
        if (handler.file) continue;
        if (!OpenHandler(handler))
        {
            cDebugSystem::SendToLog(
                io::kPakChannel,
                "When trying to alocate one more handler, error can't open arc file : '%s'! "
                "Total: %d/%d handlers.\n",
                m_szRoot, m_nHandlers, kMaxHandlers);
            return nullptr;
        }
        cDebugSystem::SendToLog(io::kPakChannel, "Allocating one more handler! Total: %d/%d .\n", m_nHandlers,
                                kMaxHandlers);
        return &handler;
    }
    return nullptr;
}

cFile* cArcSource::Open(const char* name, unsigned short mode)
{
    const tFileEntry* entry = name ? Find(name) : nullptr;
    if (!entry) return nullptr;
    tFileHandler* handler = TakeHandler();
    if (!handler) return nullptr;
    // A reused handle may still have the streaming setting of its previous member, so both cases
    // set it explicitly.
    if (mode & FILE_MODE_STREAM)
        handler->file->StrmStart();
    else
        handler->file->StrmStop();
    cArcFile* file = cArcFile::Create(handler, entry->arc, m_nSectorStart, m_nSectorSize);
    if (file->Open(m_szRoot, entry->size)) return file;
    file->Destroy(); // gives the handler back
    return nullptr;
}
