// cModelFileLoad and cModelFileSave: the reading and writing streams of binary model files, as
// far as the render stream data needs them: raw bytes, 16- and 32-bit values in the file's byte
// order, vectors and length-prefixed strings. Files are little-endian; while
// cModelFileSave::m_writeBigEndian is set the writers swap every value and cModelFileLoadConvert
// swaps it back. Streams are made with Create and given back with Destroy.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>
#include <cstdio>

class cFile;

class cModelFileLoad
{
public:
    // Reads nothing.
    static cModelFileLoad* Create();

    virtual ~cModelFileLoad() = default;
    virtual void Destroy() { delete this; }
    // The file read (a cFile*), or null.
    virtual void* GetHandle() { return nullptr; }
    virtual void SetHandle(void*) {}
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

    int Read(int* values, int count) { return Read(reinterpret_cast<unsigned int*>(values), count); }
    int Read(float* values, int count) { return Read(reinterpret_cast<unsigned int*>(values), count); }
    // Bytes between the position and the end: what a count read from the file is checked against.
    unsigned GetRemaining() { return GetPos() < GetSize() ? GetSize() - GetPos() : 0; }
    // One byte n, then n characters. Frees the previous string and stores a heap copy (null for
    // n = 0). 0 when the file ends inside the string; the previous string is then freed too.
    int ReadString(char*& text);

protected:
    cModelFileLoad() = default;
};

// Reads an open file from its current position; the file stays the caller's.
class cModelFileLoadPak : public cModelFileLoad
{
public:
    static cModelFileLoadPak* Create(cFile* file);

    void* GetHandle() override { return m_pFile; }
    void SetHandle(void* file) override { m_pFile = static_cast<cFile*>(file); }
    void SetPos(unsigned position) override;
    unsigned GetPos() override;
    unsigned GetSize() override;
    int Eof() override;
    unsigned ReadMem(void* buffer, unsigned bytes) override;
    int Read(unsigned int* values, int count) override;
    int Read(unsigned short* values, int count) override;

protected:
    explicit cModelFileLoadPak(cFile* file) : m_pFile(file) {}

    cFile* m_pFile;
};

// As cModelFileLoadPak, swapping each 16- and 32-bit value while big-endian writing is on.
class cModelFileLoadConvert : public cModelFileLoadPak
{
public:
    static cModelFileLoadConvert* Create(cFile* file);

    int Read(unsigned int* values, int count) override;
    int Read(unsigned short* values, int count) override;

protected:
    using cModelFileLoadPak::cModelFileLoadPak;
};

class cModelFileSave
{
public:
    // Writes nothing.
    static cModelFileSave* Create();

    virtual ~cModelFileSave() = default;
    virtual void Destroy() { delete this; }
    // The file written (a FILE*), or null.
    virtual void* GetHandle() { return nullptr; }
    virtual void SetHandle(void*) {}
    virtual void SetPos(unsigned) {}
    virtual unsigned GetPos() { return 0; }
    virtual void WriteMem(const void*, unsigned) {}

    cModelFileSave(const cModelFileSave&) = delete;
    cModelFileSave& operator=(const cModelFileSave&) = delete;

    // Values in the byte order being written.
    void Write(uint16_t value);
    void Write(uint32_t value);
    void Write(float value);
    void Write(const tVect3& value);
    // One byte n (0 for null or ""), then the n characters. A string has at most 254 characters:
    // a longer one is reported and cut there, so that the file stays readable.
    void WriteString(const char* text);

    static void SetBigEndian(int on) { m_writeBigEndian = on; }
    static int IsBigEndian() { return m_writeBigEndian; }
    static int m_writeBigEndian;

protected:
    cModelFileSave() = default;
};

// Writes a standard-library file: one it opens from a path ("wb", closed by Destroy), or one
// handed to SetHandle (left open).
class cModelFileSaveStd : public cModelFileSave
{
public:
    // A null path leaves the file unset for SetHandle; null when the path cannot be opened.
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
