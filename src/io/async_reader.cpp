/*
 * Reads a file or a range of it into one fixed buffer, spread over several calls. StartRead opens
 * the file and makes the first read, Update continues while the state is READ_ASYNC_READING, and
 * the read ends as done or failed. GetMemFile and GetMultiFile then open views on the buffer.
 */
#include "io/file_constants.h"
#include "quorblet/async_data_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"

#include <cstdint>

int cAsyncReader::bReading = 0;

namespace
{
// Room beyond the capacity, as the reader has always allocated.
constexpr unsigned kAllocationSlack = 2048;
} // namespace

cAsyncReader::cAsyncReader(unsigned capacity)
    : m_nCapacity(capacity), m_pBuffer(static_cast<unsigned char*>(
                                 cDebugSystem::SafeMalloc(static_cast<int>(capacity + kAllocationSlack))))
{
}

cAsyncReader::~cAsyncReader()
{
    Stop();
    cDebugSystem::SafeFree(m_pBuffer);
}

// State changes go through here so that bReading equals the number of readers in the reading
// state; going from reading to reading leaves it unchanged.
void cAsyncReader::SetState(eReadAsyncState state)
{
    if (m_eState == READ_ASYNC_READING) --bReading;
    if (state == READ_ASYNC_READING) ++bReading;
    m_eState = state;
}

void cAsyncReader::CloseFile(cFile*& file)
{
    if (file) file->Destroy();
    file = nullptr;
}

// A finished read keeps its state, so its data can still be fetched after the file is closed.
void cAsyncReader::Stop()
{
    CloseFile(m_pFile);
    if (m_eState != READ_ASYNC_DONE) SetState(READ_ASYNC_IDLE);
}

cFile* cAsyncReader::OpenFile(const char* path)
{
    return fileManager && path ? fileManager->Open(path, FILE_MODE_ASYNC) : nullptr;
}

void cAsyncReader::StartRead(const char* path)
{
    Begin(path, true, 0, 0);
}

void cAsyncReader::StartRead(const char* path, unsigned offset, unsigned size)
{
    Begin(path, false, offset, size);
}

void cAsyncReader::Begin(const char* path, bool whole, unsigned offset, unsigned size)
{
    CloseFile(m_pFile);
    SetState(READ_ASYNC_IDLE);
    m_nSize = 0;
    m_nDone = 0;
    m_pFile = OpenFile(path);
    if (!m_pFile)
    {
        SetState(READ_ASYNC_FAILED);
        return;
    }
    m_pFile->SetReadAhead(0);
    const int64_t fileSize = m_pFile->GetSize();
    // Held in 64 bits so that a very large file is refused by the capacity test instead of being
    // cut to a small size. A range at 1000 of 500 bytes needs a file of at least 1500.
    const int64_t wanted = whole ? fileSize : size;
    // Everything asked for must be in the file and fit in the buffer.
    if (wanted > m_nCapacity || (!whole && static_cast<int64_t>(offset) + size > fileSize) ||
        (offset && m_pFile->Seek(offset, 0) != offset))
    {
        CloseFile(m_pFile);
        SetState(READ_ASYNC_FAILED);
        return;
    }
    m_nSize = static_cast<unsigned>(wanted);
    Continue();
}

// Reads what is still missing into the rest of the buffer.
void cAsyncReader::Continue()
{
    // With 600 of 1000 bytes done, this asks for 400 more at position 600. A size of zero skips
    // the read and is done at once.
    const int64_t got = m_nDone < m_nSize ? m_pFile->Read(m_pBuffer + m_nDone, m_nSize - m_nDone) : 0;
    if (got > 0) m_nDone += static_cast<unsigned>(got);
    if (m_nDone == m_nSize)
        SetState(READ_ASYNC_DONE);
    else if (got == 0 || (got > 0 && m_pFile->Eof()))
    {
        cDebugSystem::SendToLog(io::kPakChannel, "async read ended after %u of %u bytes\n", m_nDone, m_nSize);
        CloseFile(m_pFile);
        SetState(READ_ASYNC_FAILED);
    }
    else
        SetState(READ_ASYNC_READING); // not ready (-1) or short: the next Update goes on
}

void cAsyncReader::Update()
{
    if (m_eState == READ_ASYNC_READING) Continue();
}

cMemFile* cAsyncReader::GetMemFile()
{
    // Null also follows a successful read of zero bytes, so it does not by itself mean failure.
    // The caller destroys the view.
    if (m_eState != READ_ASYNC_DONE || m_nSize == 0) return nullptr;
    cMemFile* view = cMemFile::Create(0);
    view->Open(m_pBuffer, m_nSize);
    return view;
}

cMultiFile* cAsyncReader::GetMultiFile()
{
    if (m_eState != READ_ASYNC_DONE || m_nSize == 0) return nullptr;
    cMultiFile* view = cMultiFile::Create();
    if (view->Open(m_pBuffer, m_nSize)) return view;
    view->Destroy();
    return nullptr;
}
