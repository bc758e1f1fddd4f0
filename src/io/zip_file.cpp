/*
 * Reads one zip member as a file of its own, whether it is stored or deflated. Open checks the
 * member's local header and leaves the pack handle at the first data byte; LowRead then copies or
 * inflates from there and moves m_nPos on. The handle's place, the inflate stream and m_nPos must
 * agree, so Reset rewinds all three together.
 */
#include "io/zip_file.h"

#include "io/file_cache.h"
#include "io/file_constants.h"
#include "io/zlib_inflate.h"
#include "quorblet/debug_system.h"

#include <algorithm>

namespace
{

void ReportNoInput()
{
    cDebugSystem::SendToLog(io::kPakChannel, "zip error! m_zips.avail_in = %d\n", 0);
}

void ReportInflateFailure(int code, const char* message)
{
    cDebugSystem::SendToLog(io::kPakChannel, "zip Uncompress failed with code: %d, '%s'\n", code, message);
}

// The value goes in twice because the formats print it in decimal and in hex: method 12 gives "12
// (0xC)".
void ReportField(const char* format, int value)
{
    cDebugSystem::SendToLog(io::kPakChannel, format, value, value);
}
} // namespace

QB_DEFINE_CLASS_POOL(cZipFile, 4, 64);

cZipFile* cZipFile::Create()
{
    return new cZipFile;
}

cZipFile::cZipFile()
    : m_inflater(io::kRawDeflateWindowBits, io::TrackedAlloc, io::TrackedFree,
                 {ReportNoInput, ReportInflateFailure}),
      m_pFile(cDiskFile::Create())
{
    // The file manager keeps the file pools' blocks; zip members give theirs back.
    m_allocator.SetFlags(cMemFreeListAllocator::FLAG_RELEASE_EMPTY_BLOCKS);
    SetType(FILE_TYPE_ZIP);
    m_pCache = new cFileCache(this);
    m_bReadAhead = 1;
    // The member reads ahead itself; the pack's bytes go straight to it, never past the member.
    m_pFile->SetReadAhead(0);
}

cZipFile::~cZipFile()
{
    // Close still uses m_pFile, so it has to run before the handle is destroyed.
    Close();
    m_pFile->Destroy();
}

void cZipFile::InitZlib(int how)
{
    // 2 is in both masks and so ends, then starts; 1 passes only the second test and 4 only the
    // first.
    if (how & 6) m_inflater.End();
    if (how & 3) m_inflater.Start(this);
}

int64_t cZipFile::DataStart() const
{
    // Built from the local header's own name and extra lengths, so it holds only after
    // ReadLocalHeader: an offset of 100, an 8-byte name and 4 extra bytes give 100 + 30 + 8 + 4 =
    // 142.
    return m_nLocalHeaderOffset + io::zip::kLocalHeaderSize + m_header.nameLength + m_header.extraLength;
}

// Reads the local header; the member's data must lie inside the pack.
bool cZipFile::ReadLocalHeader()
{
    using namespace io::zip;
    unsigned char bytes[kLocalHeaderSize];
    if (m_pFile->Seek(m_nLocalHeaderOffset, 0) != m_nLocalHeaderOffset ||
        m_pFile->Read(bytes, kLocalHeaderSize) != kLocalHeaderSize)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "zip local header cut short: '%s'\n", m_szPack);
        return false;
    }
    m_header = ParseLocalHeader(bytes);
    if (m_header.flags & kFlagDataDescriptor)
    {
        m_header.compressedSize = m_central.compressedSize;
        m_header.size = m_central.size;
    }
    m_nStoredSize = m_header.compressedSize;
    // LowRead takes stored bytes straight from the pack, so a stored member with size above
    // compressedSize would let reads run on past its data.
    if (DataStart() + m_nStoredSize > m_pFile->GetSize() ||
        (m_header.method == kMethodStored && m_header.size > m_header.compressedSize))
    {
        cDebugSystem::SendToLog(io::kPakChannel, "zip member data lies outside the pack: '%s'\n", m_szPack);
        return false;
    }
    return true;
}

bool cZipFile::MethodSupported() const
{
    using namespace io::zip;
    if ((m_header.method == kMethodStored || m_header.method == kMethodDeflated) &&
        !(m_header.flags & kFlagEncrypted))
        return true;
    cDebugSystem::SendToLog(io::kPakChannel, "'%s', file: '%s'\n", m_szPack, m_pName ? m_pName : "");
    ReportField("unsupported compression method : %d (0x%X)\n", m_header.method);
    ReportField("version needed to extract : %d (0x%X)\n", m_header.version);
    ReportField("bit-flag : %d (0x%X)\n", m_header.flags);
    return false;
}

int cZipFile::Open(void* source, int64_t size)
{
    if (!source) return 0;
    m_szPack = static_cast<const char*>(source);
    m_nLocalHeaderOffset = size;
    InitZlib(2);
    if (!m_pFile->Open(source, 0))
    {
        cDebugSystem::SendToLog(io::kPakChannel, "zip failed to open: '%s'\n", m_szPack);
        return 0;
    }
    // The order matters, as DataStart needs the header just read. On failure the pack handle stays
    // open until Close, which the destructor also calls.
    if (!ReadLocalHeader() || !MethodSupported() || m_pFile->Seek(DataStart(), 0) != DataStart()) return 0;
    if (m_header.method == io::zip::kMethodDeflated) m_inflater.TakeInputBuffer();
    m_nSize = m_header.size;
    m_nPos = 0;
    EmptyPutback();
    SetUpCache();
    m_bOpen = 1;
    return 1;
}

int64_t cZipFile::LowRead(void* buffer, int64_t size)
{
    if (size <= 0) return 0;
    const int64_t got =
        m_header.method == io::zip::kMethodDeflated
            ? m_inflater.Read(*m_pFile, m_nStoredSize, static_cast<unsigned char*>(buffer), size, m_nPos)
            : m_pFile->Read(buffer, size);
    if (got > 0) m_nPos += got;
    return got;
}

int64_t cZipFile::LowSeek(int64_t delta)
{
    // A deflated stream cannot be entered at an arbitrary byte, so the bytes in between have to be
    // inflated; stored data allows a plain seek in the pack.
    return m_header.method == io::zip::kMethodDeflated ? SeekByInflating(delta) : SeekWithin(*m_pFile, delta);
}

void cZipFile::Reset()
{
    InitZlib(2);
    EmptyPutback();
    EmptyCache();
    m_nPos = 0;
    m_pFile->Seek(DataStart(), 0);
}

void cZipFile::Close()
{
    m_bOpen = 0;
    m_nPos = 0;
    EmptyPutback();
    EmptyCache();
    InitZlib(4);
    m_pFile->Close();
    FreeName();
    m_inflater.GiveInputBufferBack();
}
