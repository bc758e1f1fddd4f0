// The model-file writers: typed values in the byte order being written, strings, the header and
// chunks whose lengths are filled in when they end.
#include "model/model_file_pool.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cstring>
#include <new>

// Turns typed values into bytes and hands them to WriteMem. Vectors, matrices, boxes and planes
// break down into floats, and a float goes out as its 32-bit pattern, so the byte order is settled
// in the two integer overloads by this one flag, shared by all writers. BeginChunk and EndChunk
// must come in pairs: the length is written as 0 first and filled in by seeking back, which needs
// a writer whose GetPos and SetPos work.
int cModelFileSave::m_writeBigEndian = 0;

cModelFileSave* cModelFileSave::Create()
{
    return new (ModelFileStreamMemory(sizeof(cModelFileSave))) cModelFileSave;
}

void cModelFileSave::Destroy()
{
    DeleteModelFileStream(this);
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
    // The bits are swapped as an integer, since swapped bytes held in a float might be altered
    // when copied.
    std::memcpy(&bits, &value, sizeof bits);
    Write(bits);
}

void cModelFileSave::Write(const tVect2& value)
{
    Write(value.x);
    Write(value.y);
}

void cModelFileSave::Write(const tVect3& value)
{
    Write(value.x);
    Write(value.y);
    Write(value.z);
}

void cModelFileSave::Write(const tQuat& value)
{
    Write(value.x);
    Write(value.y);
    Write(value.z);
    Write(value.w);
}

void cModelFileSave::Write(const m3x3& value)
{
    for (int row = 0; row < 3; ++row)
        Write(value.Row(row));
}

void cModelFileSave::Write(const m4x4& value)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            Write(value.m[row][column]);
}

void cModelFileSave::Write(const tAABB& value)
{
    Write(value.min);
    Write(value.max);
}

void cModelFileSave::Write(const _tPlane& value)
{
    Write(value.normal);
    Write(value.d);
}

// Stored as one length byte and then the characters without a terminator; null is stored like an
// empty string, as a lone 0. MODEL_STRING_MAX has to fit in that byte.
void cModelFileSave::WriteString(const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    if (length > MODEL_STRING_MAX)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "String too long to save in a file! (%zu characters, cut to %u)\n", length,
                                MODEL_STRING_MAX);
        length = MODEL_STRING_MAX;
    }
    Write(static_cast<unsigned char>(length));
    if (length) WriteMem(text, static_cast<unsigned>(length));
}

void cModelFileSave::WriteHeader(uint32_t signature, uint16_t version, const char* name, uint32_t crc)
{
    Write(signature);
    Write(version);
    Write(crc);
    WriteString(name);
}

void cModelFileSave::BeginChunk(uint16_t id)
{
    Write(id);
    if (m_nChunks == MODEL_CHUNK_DEPTH)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "Chunk %04x nests deeper than %d chunks: the file is broken\n", id,
                                MODEL_CHUNK_DEPTH);
        m_bFailed = 1;
        // Counts the chunks that got no slot, so that their EndChunk calls do not pop the length
        // field of an outer chunk.
        ++m_nOverflow;
    }
    else
    {
        m_lengthFields[m_nChunks++] = GetPos();
    }
    Write(uint32_t{0});
}

void cModelFileSave::EndChunk()
{
    if (m_nOverflow)
    {
        --m_nOverflow;
        return;
    }
    QB_ASSERT(m_nChunks > 0);
    if (m_nChunks == 0) return;
    const unsigned end = GetPos();
    const unsigned lengthField = m_lengthFields[--m_nChunks];
    SetPos(lengthField);
    // The length leaves out its own 4 bytes: a field at 10 and an end at 30 give 30 - 10 - 4 = 16.
    Write(static_cast<uint32_t>(end - lengthField - 4));
    // Back to the end, or the next write would land on the chunk's contents.
    SetPos(end);
}
