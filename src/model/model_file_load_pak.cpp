// The model-file readers over a cFile: raw little-endian values, and the converting reader for
// files written big-endian.
#include "model/model_file_pool.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/model_file.h"

#include <new>

namespace
{
// Reads model files through a cFile that is either opened here by path or handed in by the caller.
// m_bOwnsFile tells the two apart, so that a borrowed file is not closed when it is replaced or
// the reader is destroyed. The counted reads go through ReadMem, which turns a missing file or a
// failed read into 0 bytes. The converting reader reads the same way and then swaps the values in
// place when the writers' static byte-order flag is set.
constexpr unsigned short DEFAULT_OPEN_MODE = 0x101;
}

cModelFileLoadPak* cModelFileLoadPak::Create()
{
    return new (ModelFileStreamMemory(sizeof(cModelFileLoadPak))) cModelFileLoadPak;
}

// The stream comes back even when the file does not open, so ask IsOk() before reading; null means
// there was no memory for it.
cModelFileLoadPak* cModelFileLoadPak::Create(const char* path)
{
    cModelFileLoadPak* stream = Create();
    if (stream) stream->Open(path);
    return stream;
}

cModelFileLoadPak* cModelFileLoadPak::Create(cFile* file)
{
    cModelFileLoadPak* stream = Create();
    if (stream) stream->SetHandle(file);
    return stream;
}

cModelFileLoadPak::~cModelFileLoadPak()
{
    CloseOwnedFile();
}

void cModelFileLoadPak::CloseOwnedFile()
{
    if (m_bOwnsFile && m_pFile) fileManager->Close(m_pFile);
    m_pFile = nullptr;
    m_bOwnsFile = false;
}

void cModelFileLoadPak::SetHandle(void* file)
{
    // Also clears m_bOwnsFile, so the new file stays the caller's to close.
    CloseOwnedFile();
    m_pFile = static_cast<cFile*>(file);
}

int cModelFileLoadPak::Open(const char* path)
{
    QB_ASSERT(m_pFile == nullptr);
    CloseOwnedFile();
    m_pFile = fileManager ? fileManager->Open(path, DEFAULT_OPEN_MODE) : nullptr;
    m_bOwnsFile = m_pFile != nullptr;
    return IsOk();
}

void cModelFileLoadPak::SetPos(unsigned position)
{
    if (m_pFile) m_pFile->Seek(position, 0);
}

unsigned cModelFileLoadPak::GetPos()
{
    return m_pFile ? static_cast<unsigned>(m_pFile->GetPos()) : 0;
}

unsigned cModelFileLoadPak::GetSize()
{
    return m_pFile ? static_cast<unsigned>(m_pFile->GetSize()) : 0;
}

int cModelFileLoadPak::Eof()
{
    // Without a file both values are 0, so this reports the end.
    return GetPos() >= GetSize();
}

unsigned cModelFileLoadPak::ReadMem(void* buffer, unsigned bytes)
{
    if (!m_pFile || bytes == 0) return 0;
    const int64_t read = m_pFile->Read(buffer, bytes);
    // A negative result would become a huge unsigned count, so errors count as 0 bytes.
    return read > 0 ? static_cast<unsigned>(read) : 0;
}

int cModelFileLoadPak::Read(unsigned int* values, int count)
{
    if (count <= 0) return 0;
    // Whole values are counted: 10 bytes read for 3 values give 10 / 4 = 2, though the 2 odd bytes
    // have been consumed as well.
    return static_cast<int>(ReadMem(values, static_cast<unsigned>(count) * 4u) / 4u);
}

int cModelFileLoadPak::Read(unsigned short* values, int count)
{
    if (count <= 0) return 0;
    return static_cast<int>(ReadMem(values, static_cast<unsigned>(count) * 2u) / 2u);
}

cModelFileLoadConvert* cModelFileLoadConvert::Create(const char* path)
{
    cModelFileLoadConvert* stream =
        new (ModelFileStreamMemory(sizeof(cModelFileLoadConvert))) cModelFileLoadConvert;
    if (stream) stream->Open(path);
    return stream;
}

cModelFileLoadConvert* cModelFileLoadConvert::Create(cFile* file)
{
    cModelFileLoadConvert* stream =
        new (ModelFileStreamMemory(sizeof(cModelFileLoadConvert))) cModelFileLoadConvert;
    if (stream) stream->SetHandle(file);
    return stream;
}

int cModelFileLoadConvert::Read(unsigned int* values, int count)
{
    const int read = cModelFileLoadPak::Read(values, count);
    // The swap stops at the values that arrived; anything after them in the buffer is not
    // converted.
    if (cModelFileSave::m_writeBigEndian) ModelSwap32(values, read);
    return read;
}

int cModelFileLoadConvert::Read(unsigned short* values, int count)
{
    const int read = cModelFileLoadPak::Read(values, count);
    if (cModelFileSave::m_writeBigEndian) ModelSwap16(values, read);
    return read;
}
