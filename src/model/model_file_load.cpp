// The model-file readers: typed values, strings, the header and bounded chunks over any source.
#include "model/model_file_pool.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"

#include "quorblet/model_log.h"
#include <new>

#include <cstdarg>

// Creates a model-file reader in memory from the stream pool; the methods after it read typed data
// on top of ReadMem, GetPos, SetPos and GetSize. CheckHeader comes first in a file, then
// BeginChunk and EndChunk bracket the nested chunks. The stack m_chunkEnds holds the end positions
// of open chunks, and GetRemaining measures against the innermost one. A call to Fail sets
// m_bFailed, after which BeginChunk opens nothing more.
cModelFileLoad* cModelFileLoad::Create()
{
    return new (ModelFileStreamMemory(sizeof(cModelFileLoad))) cModelFileLoad;
}

// The object was built with placement new in pool memory, so it must go back through
// DeleteModelFileStream and not a plain delete.
void cModelFileLoad::Destroy()
{
    DeleteModelFileStream(this);
}

int cModelFileLoad::Read(char* values, int count)
{
    return count > 0 ? static_cast<int>(ReadMem(values, static_cast<unsigned>(count))) : 0;
}

int cModelFileLoad::Read(unsigned char* values, int count)
{
    return Read(reinterpret_cast<char*>(values), count);
}

int cModelFileLoad::Read(_tPlane* planes, int count)
{
    // Counts whole planes only: a plane cut off after its normal is not included in the result.
    for (int i = 0; i < count; ++i)
        if (Read(&planes[i].normal, 1) != 1 || Read(&planes[i].d, 1) != 1) return i;
    return count > 0 ? count : 0;
}

unsigned cModelFileLoad::GetLimit()
{
    return m_nChunks ? m_chunkEnds[m_nChunks - 1] : GetSize();
}

unsigned cModelFileLoad::GetRemaining()
{
    const unsigned position = GetPos();
    const unsigned limit = GetLimit();
    // Yields 0 when the position is past the limit, where the unsigned subtraction would wrap to a
    // huge number.
    return position < limit ? limit - position : 0;
}

int cModelFileLoad::ReadString(char*& text)
{
    // The old string is freed before reading, so text must be null or an owned string on entry. It
    // is null after a failure and also after a successful read of an empty string.
    if (text) cDebugSystem::SafeFree(text);
    text = nullptr;
    char buffer[MODEL_STRING_MAX + 2];
    if (!ReadStaticString(buffer)) return 0;
    if (buffer[0]) text = cDebugSystem::sstrdup_dbg(buffer);
    return 1;
}

// Reads a length byte and then that many characters, adding the terminator itself. The length can
// be 255, which takes 256 bytes of buffer. A string reaching past the open chunk is refused before
// its characters are read.
int cModelFileLoad::ReadStaticString(char* buffer)
{
    buffer[0] = '\0';
    unsigned char length = 0;
    if (Read(&length, 1) != 1) return 0;
    if (length > GetRemaining()) return 0;
    if (length && ReadMem(buffer, length) != length) return 0;
    buffer[length] = '\0';
    return 1;
}

eModelHeader cModelFileLoad::CheckHeader(uint32_t signature, uint16_t version, const char* path,
                                         const char* typeName, uint32_t& crc)
{
    uint32_t fileSignature = 0;
    if (Read(&fileSignature, 1) != 1)
    {
        Fail("%s file %s ends before its signature\n", typeName, path);
        return MODEL_HEADER_WRONG_SIGNATURE;
    }
    if (fileSignature != signature)
    {
        Fail("Invalid %s file signature %x (expected %x) in file %s\n", typeName, fileSignature, signature,
             path);
        return MODEL_HEADER_WRONG_SIGNATURE;
    }
    uint16_t fileVersion = 0;
    if (Read(&fileVersion, 1) != 1)
        return Fail("%s file %s ends before its version\n", typeName, path), MODEL_HEADER_BAD;
    if (fileVersion != version)
    {
        Fail("Invalid %s file version %x (expected %x) in file %s\n", typeName, fileVersion, version, path);
        return MODEL_HEADER_BAD;
    }
    char name[MODEL_STRING_MAX + 2];
    // The name is read only to move past it, and the checksum is handed to the caller uncompared.
    if (Read(&crc, 1) != 1 || !ReadStaticString(name))
    {
        Fail("%s file %s ends inside its header\n", typeName, path);
        return MODEL_HEADER_BAD;
    }
    return MODEL_HEADER_OK;
}

uint16_t cModelFileLoad::BeginChunk(unsigned* length)
{
    if (m_bFailed) return MCT_INVALID;
    if (m_nChunks == MODEL_CHUNK_DEPTH)
        return Fail("Model file: more than %d nested chunks\n", MODEL_CHUNK_DEPTH);
    uint16_t id = 0;
    uint32_t bodyLength = 0;
    // A chunk header is six bytes, a 16-bit id and a 32-bit body length. Fail returns 0, which
    // callers receive as the invalid id.
    if (GetRemaining() < 6 || Read(&id, 1) != 1 || Read(&bodyLength, 1) != 1)
        return Fail("Model file: ends inside a chunk header at %u\n", GetPos());
    const unsigned left = GetRemaining();
    if (bodyLength > left)
        return Fail("Model file: chunk %04x at %u is %u bytes long, but only %u are left of %s\n", id,
                    GetPos() - 6, bodyLength, left, m_nChunks ? "its parent" : "the file");
    if (id == MCT_INVALID) return Fail("Model file: chunk id 0 at %u\n", GetPos() - 6);
    // The end counts from after the header: a chunk at 100 with a 20-byte body ends at 126. Since
    // the body had to fit what was left, a child never ends beyond its parent.
    m_chunkEnds[m_nChunks++] = GetPos() + bodyLength;
    if (length) *length = bodyLength;
    return id;
}

void cModelFileLoad::EndChunk()
{
    if (m_nChunks == 0)
    {
        // After a failure the caller's EndChunk meets no open chunk; otherwise it is a caller's bug.
        QB_ASSERT(m_bFailed);
        return;
    }
    const unsigned end = m_chunkEnds[--m_nChunks];
    // Moves to the recorded end whatever was consumed, so a caller can skip a chunk it does not
    // know or read only part of it.
    if (GetPos() != end) SetPos(end);
}

int cModelFileLoad::Fail(const char* format, ...)
{
    // Only the first failure is logged, as later ones usually follow from it.
    if (!m_bFailed)
    {
        va_list args;
        va_start(args, format);
        cDebugSystem::SendToLogv(MESHMAN_CHANNEL, format, args);
        va_end(args);
    }
    m_bFailed = 1;
    return 0;
}
