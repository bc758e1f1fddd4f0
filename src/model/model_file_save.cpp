// The model-file writers: typed values in the byte order being written, strings, and the writer
// over a standard-library file.
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"

#include <cstring>
#include <new>

int cModelFileSave::m_writeBigEndian = 0;

namespace
{
constexpr unsigned MAX_STRING_LENGTH = 254;
}

cModelFileSave* cModelFileSave::Create()
{
    return new (std::nothrow) cModelFileSave;
}

void cModelFileSave::Write(uint16_t value)
{
    if (m_writeBigEndian) value = ModelSwap16(value);
    WriteMem(&value, sizeof value);
}

void cModelFileSave::Write(uint32_t value)
{
    if (m_writeBigEndian) value = ModelSwap32(value);
    WriteMem(&value, sizeof value);
}

void cModelFileSave::Write(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Write(bits);
}

void cModelFileSave::Write(const tVect3& value)
{
    Write(value.x);
    Write(value.y);
    Write(value.z);
}

void cModelFileSave::WriteString(const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    if (length > MAX_STRING_LENGTH)
    {
        cDebugSystem::SendToLog(0, "String too long to save in a file! (%zu characters, cut to %u)\n", length,
                                MAX_STRING_LENGTH);
        length = MAX_STRING_LENGTH;
    }
    const auto byte = static_cast<unsigned char>(length);
    WriteMem(&byte, 1);
    if (length) WriteMem(text, static_cast<unsigned>(length));
}

cModelFileSaveStd* cModelFileSaveStd::Create(const char* path)
{
    auto* stream = new (std::nothrow) cModelFileSaveStd;
    if (!stream || !path) return stream;
    stream->m_pFile = std::fopen(path, "wb");
    if (!stream->m_pFile)
    {
        cDebugSystem::SendToLog(0, "Couldn't open '%s' for writing\n", path);
        delete stream;
        return nullptr;
    }
    stream->m_bOwnsFile = true;
    return stream;
}

cModelFileSaveStd::~cModelFileSaveStd()
{
    if (m_bOwnsFile && m_pFile) std::fclose(m_pFile);
}

void cModelFileSaveStd::SetPos(unsigned position)
{
    if (m_pFile) std::fseek(m_pFile, static_cast<long>(position), SEEK_SET);
}

unsigned cModelFileSaveStd::GetPos()
{
    return m_pFile ? static_cast<unsigned>(std::ftell(m_pFile)) : 0;
}

void cModelFileSaveStd::WriteMem(const void* data, unsigned bytes)
{
    if (m_pFile && bytes) std::fwrite(data, 1, bytes, m_pFile);
}
