// cModelFileLoad and cModelFileSave: the streams of the chunked binary model files. A file is a
// header (signature, version, CRC, name) and nested chunks, each a 16-bit id, a 32-bit length of
// its body and the body. Files are little-endian; while cModelFileSave::m_writeBigEndian is set
// the writers swap every value and cModelFileLoadConvert swaps it back. Streams come from the
// small pool "TempModelFilePool" through Create and go back with Destroy.
//
// Reading is bounded: a chunk longer than what is left of its parent or the file, a fifth nested
// chunk, or a header cut short is logged once and fails the stream; BeginChunk then returns
// MCT_INVALID and EndChunk never seeks outside the enclosing chunk.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/plane.h"
#include "quorblet/quaternion.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <cstdio>

class cFile;

enum eModelChunk : uint16_t
{
    MCT_INVALID = 0, // what BeginChunk returns once the file is found broken
    MCT_END = 0xEFE0,
    MCT_SKELETON = 0xEFE1,
    MCT_DYNA_SKELETON = 0xEFE2,
    MCT_LODS = 0xEFE3,
    MCT_PARTS = 0xEFE4,
    MCT_MESH_CLASS = 0xEFE6,
    MCT_CLIPS = 0xEFE8,
    MCT_PHYS_COLL = 0xEFE9,
    MCT_MESH_COLL = 0xEFEA,
    MCT_BILLBOARD = 0xEFEB,
    MCT_CUSTOM_PROPS = 0xEFF0,
    MCT_BYTES = 0xEFF1,
    MCT_MATRIX = 0xEFF2,
    MCT_BONE = 0xEFF3,
    MCT_PART = 0xEFF4,
    MCT_EMBEDDED_DEF = 0xEFF5,
};

// Signatures and versions of the model files.
constexpr uint32_t MODEL_DEF_SIGNATURE = 0x464D4246; // "FBMF"
constexpr uint16_t MODEL_DEF_VERSION = 0x411;
constexpr uint32_t MODEL_SKIN_SIGNATURE = 0x46534246; // "FBSF"
constexpr uint16_t MODEL_SKIN_VERSION = 0x410;
constexpr uint32_t MODEL_ANIM_PAK_SIGNATURE = 0x46414246; // "FBAF"
constexpr uint16_t MODEL_ANIM_PAK_VERSION = 0x411;
constexpr uint32_t MODEL_ARCHIVE_SIGNATURE = 0x414D4246; // "FBMA"
constexpr uint16_t MODEL_ARCHIVE_VERSION = 0x110;

// Open chunks on one stream, and the longest string a file holds.
constexpr int MODEL_CHUNK_DEPTH = 4;
constexpr unsigned MODEL_STRING_MAX = 254;

// What CheckHeader found. A wrong signature is the load entry point's fatal error to raise.
enum eModelHeader
{
    MODEL_HEADER_WRONG_SIGNATURE = -1,
    MODEL_HEADER_BAD = 0, // wrong version, or the file ends inside the header
    MODEL_HEADER_OK = 1,
};

class cModelFileLoad
{
public:
    // Reads nothing.
    static cModelFileLoad* Create();

    virtual ~cModelFileLoad() = default;
    // Runs the destructor and gives the memory back to the stream pool.
    virtual void Destroy();
    // The file read (a cFile*), or null.
    virtual void* GetHandle() { return nullptr; }
    virtual void SetHandle(void*) {}
    virtual int Open(const char*) { return 0; }
    virtual int IsOk() { return 0; }
    virtual void SetPos(unsigned) {}
    virtual unsigned GetPos() { return 0; }
    virtual unsigned GetSize() { return 0; }
    virtual int Eof() { return 1; }
    // Each returns what it read: bytes, or whole values; a short read means the file ended.
    virtual unsigned ReadMem(void*, unsigned) { return 0; }
    virtual int Read(unsigned int*, int) { return 0; }
    virtual int Read(unsigned short*, int) { return 0; }

    cModelFileLoad(const cModelFileLoad&) = delete;
    cModelFileLoad& operator=(const cModelFileLoad&) = delete;

    // Typed reads of count values; each returns the number of whole values read.
    int Read(char* values, int count);
    int Read(unsigned char* values, int count);
    int Read(short* values, int count) { return Read(reinterpret_cast<unsigned short*>(values), count); }
    int Read(int* values, int count) { return Read(reinterpret_cast<unsigned int*>(values), count); }
    int Read(float* values, int count) { return Read(reinterpret_cast<unsigned int*>(values), count); }
    int Read(tVect2* values, int count) { return ReadWords(values, count); }
    int Read(tVect3* values, int count) { return ReadWords(values, count); }
    int Read(tQuat* values, int count) { return ReadWords(values, count); }
    int Read(m3x3* values, int count) { return ReadWords(values, count); }
    int Read(m4x4* values, int count) { return ReadWords(values, count); }
    int Read(tAABB* values, int count) { return ReadWords(values, count); }
    // Normal and d; the octant and axis are not stored.
    int Read(_tPlane* planes, int count);

    // Bytes between the position and the end of the innermost open chunk (or of the file): what
    // a count read from the file is checked against.
    unsigned GetRemaining();
    // One byte n, then n characters. Frees the previous string and stores a heap copy (null for
    // n = 0). 0 when the string runs past the chunk or the file; the previous string is then freed
    // too.
    int ReadString(char*& text);
    // The same into the caller's buffer of at least 256 bytes, always terminated.
    int ReadStaticString(char* buffer);

    // Reads and checks the header; the CRC goes to crc, the name is skipped. Logs what is wrong
    // on "MESHMAN".
    eModelHeader CheckHeader(uint32_t signature, uint16_t version, const char* path, const char* typeName,
                             uint32_t& crc);

    // The id of the next chunk, its body length in length when asked; MCT_INVALID (logged once)
    // when the file is broken, after which every call returns MCT_INVALID.
    uint16_t BeginChunk(unsigned* length = nullptr);
    // Goes to the end of the innermost open chunk, skipping what was not read of it.
    void EndChunk();
    int GetChunkDepth() const { return m_nChunks; }
    int HasFailed() const { return m_bFailed; }

protected:
    cModelFileLoad() = default;

    // Where reading must stop: the end of the innermost open chunk, or of the file.
    unsigned GetLimit();
    // Logs the first fault found on "MESHMAN" and marks the stream failed; returns 0.
    int Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    template <class T> int ReadWords(T* values, int count)
    {
        constexpr int WORDS = sizeof(T) / 4;
        static_assert(sizeof(T) == WORDS * 4, "values of 32-bit words only");
        if (count <= 0) return 0;
        return Read(reinterpret_cast<unsigned int*>(values), count * WORDS) / WORDS;
    }

    unsigned m_chunkEnds[MODEL_CHUNK_DEPTH] = {};
    int m_nChunks = 0;
    int m_bFailed = 0;
};

// Reads a cFile: one it opens from a path (closed by Destroy), or one handed in (left open).
class cModelFileLoadPak : public cModelFileLoad
{
public:
    static cModelFileLoadPak* Create();
    static cModelFileLoadPak* Create(const char* path);
    static cModelFileLoadPak* Create(cFile* file);

    ~cModelFileLoadPak() override;
    void* GetHandle() override { return m_pFile; }
    void SetHandle(void* file) override;
    int Open(const char* path) override;
    int IsOk() override { return m_pFile != nullptr; }
    void SetPos(unsigned position) override;
    unsigned GetPos() override;
    unsigned GetSize() override;
    int Eof() override;
    unsigned ReadMem(void* buffer, unsigned bytes) override;
    int Read(unsigned int* values, int count) override;
    int Read(unsigned short* values, int count) override;
    using cModelFileLoad::Read;

protected:
    cModelFileLoadPak() = default;
    void CloseOwnedFile();

    cFile* m_pFile = nullptr;
    bool m_bOwnsFile = false;
};

// As cModelFileLoadPak, swapping each 16- and 32-bit value while big-endian writing is on.
class cModelFileLoadConvert : public cModelFileLoadPak
{
public:
    static cModelFileLoadConvert* Create(const char* path);
    static cModelFileLoadConvert* Create(cFile* file);

    int Read(unsigned int* values, int count) override;
    int Read(unsigned short* values, int count) override;
    using cModelFileLoad::Read;

protected:
    cModelFileLoadConvert() = default;
};

class cModelFileSave
{
public:
    // Writes nothing.
    static cModelFileSave* Create();

    virtual ~cModelFileSave() = default;
    virtual void Destroy();
    // The file written (a FILE*), or null.
    virtual void* GetHandle() { return nullptr; }
    virtual void SetHandle(void*) {}
    virtual void SetPos(unsigned) {}
    virtual unsigned GetPos() { return 0; }
    virtual void WriteMem(const void*, unsigned) {}

    cModelFileSave(const cModelFileSave&) = delete;
    cModelFileSave& operator=(const cModelFileSave&) = delete;

    // Values in the byte order being written.
    void Write(char value) { WriteMem(&value, 1); }
    void Write(unsigned char value) { WriteMem(&value, 1); }
    void Write(short value) { Write(static_cast<uint16_t>(value)); }
    void Write(uint16_t value);
    void Write(int value) { Write(static_cast<uint32_t>(value)); }
    void Write(uint32_t value);
    void Write(float value);
    void Write(const tVect2& value);
    void Write(const tVect3& value);
    void Write(const tQuat& value);
    void Write(const m3x3& value);
    void Write(const m4x4& value);
    void Write(const tAABB& value);
    void Write(const _tPlane& value);
    // One byte n (0 for null or ""), then the n characters. A string has at most 254 characters:
    // a longer one is reported and cut there, so that the file stays readable.
    void WriteString(const char* text);
    void WriteHeader(uint32_t signature, uint16_t version, const char* name, uint32_t crc);

    // The id and a length that EndChunk fills in. A list of chunks ends with BeginChunk(MCT_END)
    // alone. A fifth nested chunk is reported and fails the stream (see HasFailed).
    void BeginChunk(uint16_t id);
    void EndChunk();
    int HasFailed() const { return m_bFailed; }

    static void SetBigEndian(int on) { m_writeBigEndian = on; }
    static int IsBigEndian() { return m_writeBigEndian; }
    static int m_writeBigEndian;

protected:
    cModelFileSave() = default;

    unsigned m_lengthFields[MODEL_CHUNK_DEPTH] = {};
    int m_nChunks = 0;
    int m_nOverflow = 0; // chunks begun beyond the depth, written with a zero length
    int m_bFailed = 0;
};

// Writes a standard-library file: one it opens from a path ("wb", closed by Destroy), or one
// handed to SetHandle (left open).
class cModelFileSaveStd : public cModelFileSave
{
public:
    // A null path leaves the file unset for SetHandle; null (logged) when the path cannot be opened.
    static cModelFileSaveStd* Create(const char* path);

    ~cModelFileSaveStd() override;
    void* GetHandle() override { return m_pFile; }
    void SetHandle(void* file) override { m_pFile = static_cast<FILE*>(file); }
    void SetPos(unsigned position) override;
    unsigned GetPos() override;
    void WriteMem(const void* data, unsigned bytes) override;

protected:
    cModelFileSaveStd() = default;

    FILE* m_pFile = nullptr;
    bool m_bOwnsFile = false;
};

inline uint16_t ModelSwap16(uint16_t value)
{
    return __builtin_bswap16(value);
}
inline uint32_t ModelSwap32(uint32_t value)
{
    return __builtin_bswap32(value);
}
inline void ModelSwap16(uint16_t* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = ModelSwap16(values[i]);
}
inline void ModelSwap32(uint32_t* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = ModelSwap32(values[i]);
}
