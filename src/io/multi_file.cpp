// cMultiFile: the "MTP" format, many small files read in order from one stream.
//
// Layout (little-endian, 32-bit):
//   0            signature "MULA"
//   4            count of members
//   8            count entries of 8 bytes: member size, offset of its name in the names block
//   8 + 8*count  length of the names block, then the block of zero-terminated names
// then, from the next multiple of 4, the members in table order, each padded to a multiple of 4.
#include "io/file_constants.h"
#include "io/le_bytes.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"

namespace
{
constexpr uint32_t kMultiFileSignature = 0x414c554d; // "MULA"
constexpr int kHeaderSize = 8;
constexpr int kEntrySize = 8;
constexpr int kNamesLengthSize = 4;
// Allocation sizes taken from the table stay well within an int.
constexpr uint32_t kMaxNamesLength = 1u << 28;
constexpr uint32_t kMaxMembers = 1u << 24;

int64_t PaddedTo4(int64_t size)
{
    return (size + 3) & ~int64_t{3};
}
} // namespace

QB_DEFINE_CLASS_POOL(cMultiFile, 4, 64);

cMultiFile* cMultiFile::Create()
{
    return new cMultiFile;
}

cMultiFile::cMultiFile()
{
    SetType(FILE_TYPE_MULTI);
}

cMultiFile::~cMultiFile()
{
    Close();
}

int cMultiFile::Open(void* source, int64_t size)
{
    if (!source || !fileManager) return 0;
    Close();
    if (size <= 0)
    {
        m_pFile = fileManager->Open(static_cast<const char*>(source), FILE_MODE_READ);
        m_bOwnsFile = 0;
    }
    else
    {
        cMemFile* view = cMemFile::Create(0);
        view->Open(source, size);
        m_pFile = view;
        m_bOwnsFile = 1;
    }
    if (!m_pFile || !ReadTable())
    {
        Close();
        return 0;
    }
    AlignFilePointer();
    return 1;
}

bool cMultiFile::ReadTable()
{
    unsigned char header[kHeaderSize];
    if (m_pFile->Read(header, kHeaderSize) != kHeaderSize) return false;
    if (io::ReadLe32(header) != kMultiFileSignature)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "cMultiFile bad archive signature\n");
        return false;
    }
    const uint32_t count = io::ReadLe32(header + 4);
    // The entries and the names length must lie within the file before anything is allocated.
    if (count > kMaxMembers ||
        static_cast<int64_t>(count) * kEntrySize + kNamesLengthSize > m_pFile->GetSize() - m_pFile->GetPos())
    {
        cDebugSystem::SendToLog(io::kPakChannel, "cMultiFile table larger than the file\n");
        return false;
    }
    m_pEntries = static_cast<tEntry*>(cDebugSystem::SafeMalloc(static_cast<int>(count * sizeof(tEntry)) + 1));
    for (uint32_t i = 0; i < count; ++i)
    {
        unsigned char entry[kEntrySize];
        if (m_pFile->Read(entry, kEntrySize) != kEntrySize) return false;
        m_pEntries[i] = {io::ReadLe32(entry), io::ReadLe32(entry + 4)};
    }
    m_nCount = count;

    unsigned char lengthField[kNamesLengthSize];
    if (m_pFile->Read(lengthField, kNamesLengthSize) != kNamesLengthSize) return false;
    const uint32_t namesLength = io::ReadLe32(lengthField);
    if (namesLength > kMaxNamesLength || namesLength > m_pFile->GetSize() - m_pFile->GetPos())
    {
        cDebugSystem::SendToLog(io::kPakChannel, "cMultiFile names larger than the file\n");
        return false;
    }
    m_pNames = static_cast<char*>(cDebugSystem::SafeMalloc(static_cast<int>(namesLength) + 1));
    if (m_pFile->Read(m_pNames, namesLength) != namesLength) return false;
    m_pNames[namesLength] = '\0'; // every name offset inside the block now ends in a terminator
    return TableIsSound(namesLength, PaddedTo4(m_pFile->GetPos()));
}

// Every name offset inside the names block, every member inside the file.
bool cMultiFile::TableIsSound(uint32_t namesLength, int64_t membersStart) const
{
    int64_t end = membersStart;
    for (uint32_t i = 0; i < m_nCount; ++i)
    {
        if (m_pEntries[i].nameOffset >= namesLength)
        {
            cDebugSystem::SendToLog(io::kPakChannel, "cMultiFile name outside the names block\n");
            return false;
        }
        end = PaddedTo4(end) + m_pEntries[i].size;
    }
    if (m_nCount > 0 && end > m_pFile->GetSize())
    {
        cDebugSystem::SendToLog(io::kPakChannel, "cMultiFile members larger than the file\n");
        return false;
    }
    return true;
}

const char* cMultiFile::LoadNext()
{
    if (m_nNext > 0 && m_nNext < m_nCount) SeekNextFileAligned();
    if (m_nNext >= m_nCount)
    {
        m_bOpen = 0; // nothing reads after the last member
        m_nSize = m_nPos = 0;
        return nullptr;
    }
    AlignFilePointer();
    const tEntry& entry = m_pEntries[m_nNext++];
    m_nSize = entry.size;
    m_nPos = 0;
    EmptyPutback();
    m_bOpen = 1;
    return m_pNames + entry.nameOffset;
}

int64_t cMultiFile::LowRead(void* buffer, int64_t size)
{
    const int64_t got = m_pFile ? m_pFile->Read(buffer, size) : 0;
    if (got > 0) m_nPos += got;
    return got;
}

int64_t cMultiFile::LowSeek(int64_t delta)
{
    return m_pFile ? SeekWithin(*m_pFile, delta) : 0;
}

void cMultiFile::AlignFilePointer()
{
    const int64_t position = m_pFile->GetPos();
    if (position & 3) m_pFile->Seek(PaddedTo4(position), 0);
}

void cMultiFile::SeekNextFileAligned()
{
    const int64_t padded = PaddedTo4(m_nSize);
    if (m_nPos < padded) m_pFile->Seek(padded - m_nPos, 1);
}

void cMultiFile::Close()
{
    if (m_pEntries) cDebugSystem::SafeFree(m_pEntries);
    if (m_pNames) cDebugSystem::SafeFree(m_pNames);
    m_pEntries = nullptr;
    m_pNames = nullptr;
    if (m_pFile && (m_bOwnsFile || !fileManager))
        m_pFile->Destroy();
    else if (m_pFile)
        fileManager->Close(m_pFile);
    m_pFile = nullptr;
    m_bOwnsFile = 0;
    m_nCount = m_nNext = 0;
    m_bOpen = 0;
    m_nSize = m_nPos = 0;
    EmptyPutback();
}
