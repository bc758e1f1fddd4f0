// The model-file readers: raw little-endian values from a cFile, and the converting reader for
// files written big-endian.
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/model_file.h"

#include <new>

cModelFileLoad* cModelFileLoad::Create()
{
    return new (std::nothrow) cModelFileLoad;
}

int cModelFileLoad::ReadString(char*& text)
{
    if (text) cDebugSystem::SafeFree(text);
    text = nullptr;
    unsigned char length = 0;
    if (ReadMem(&length, 1) != 1) return 0;
    if (length == 0) return 1;
    char buffer[256];
    if (ReadMem(buffer, length) != length) return 0;
    buffer[length] = '\0';
    text = cDebugSystem::sstrdup_dbg(buffer);
    return 1;
}

cModelFileLoadPak* cModelFileLoadPak::Create(cFile* file)
{
    return new (std::nothrow) cModelFileLoadPak(file);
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
    return m_pFile ? m_pFile->Eof() : 1;
}

unsigned cModelFileLoadPak::ReadMem(void* buffer, unsigned bytes)
{
    if (!m_pFile || bytes == 0) return 0;
    const int64_t read = m_pFile->Read(buffer, bytes);
    return read > 0 ? static_cast<unsigned>(read) : 0;
}

int cModelFileLoadPak::Read(unsigned int* values, int count)
{
    if (count <= 0) return 0;
    return static_cast<int>(ReadMem(values, static_cast<unsigned>(count) * 4u) / 4u);
}

int cModelFileLoadPak::Read(unsigned short* values, int count)
{
    if (count <= 0) return 0;
    return static_cast<int>(ReadMem(values, static_cast<unsigned>(count) * 2u) / 2u);
}

cModelFileLoadConvert* cModelFileLoadConvert::Create(cFile* file)
{
    return new (std::nothrow) cModelFileLoadConvert(file);
}

int cModelFileLoadConvert::Read(unsigned int* values, int count)
{
    const int read = cModelFileLoadPak::Read(values, count);
    if (cModelFileSave::m_writeBigEndian)
        for (int i = 0; i < read; ++i)
            values[i] = ModelSwap32(values[i]);
    return read;
}

int cModelFileLoadConvert::Read(unsigned short* values, int count)
{
    const int read = cModelFileLoadPak::Read(values, count);
    if (cModelFileSave::m_writeBigEndian)
        for (int i = 0; i < read; ++i)
            values[i] = ModelSwap16(values[i]);
    return read;
}
