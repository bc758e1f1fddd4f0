// Plain growable byte buffers on the tracked heap, simpler and faster than the bit stream.
// Both store values in little-endian byte order, unaligned, with no type tags.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/plane.h"
#include "quorblet/vector.h"

#include <cstdint>

// cDataStream: typed values and math records written at a write position (the data length) and
// read back from a separate read position, in the same process. Reads never leave the buffer: one
// that would pass its end sets the error flag, reads zeros and leaves the read position alone.
// Over a caller's buffer the stream cannot grow: a write that does not fit sets the error flag and
// writes nothing. A copy of a stream that owns its buffer gets a buffer of its own.
class cDataStream
{
public:
    // An owned buffer of initialSize bytes (none for 0) that grows in whole grow units.
    cDataStream(int initialSize, int growUnit);
    // Reads from or writes into the caller's buffer of size bytes.
    cDataStream(void* buffer, int size);
    cDataStream(const cDataStream& other);
    cDataStream& operator=(const cDataStream& other);
    virtual ~cDataStream();

    void Write(char value) { PutScalar(value); }
    void Write(unsigned char value) { PutScalar(value); }
    void Write(short value) { PutScalar(value); }
    void Write(unsigned short value) { PutScalar(value); }
    void Write(int value) { PutScalar(static_cast<int32_t>(value)); }
    // 4 bytes, as on the platforms the format was made for.
    void Write(long value) { PutScalar(static_cast<int32_t>(value)); }
    void Write(unsigned int value) { PutScalar(static_cast<uint32_t>(value)); }
    void Write(const tVect2& v);
    void Write(const tVect3& v);
    // 20 bytes: normal, d, the 16-bit axial type, the 16-bit octant.
    void Write(const _tPlane& plane);
    void Write(const tAABB& box);
    void Write(const m3x3& m);
    void Write(const m4x4& m);

    char ReadChar() { return TakeScalar<char>(); }
    uint8_t ReadByte() { return TakeScalar<uint8_t>(); }
    short ReadShort() { return TakeScalar<int16_t>(); }
    uint16_t ReadWord() { return TakeScalar<uint16_t>(); }
    int ReadInt() { return TakeScalar<int32_t>(); }
    long ReadLong() { return TakeScalar<int32_t>(); }
    uint32_t ReadDword() { return TakeScalar<uint32_t>(); }
    void Read(tVect2& v);
    void Read(tVect3& v);
    void Read(_tPlane& plane);
    void Read(tAABB& box);
    void Read(m3x3& m);
    void Read(m4x4& m);

    // 1 when count bytes can be read at the read position.
    int CheckRead(int count) const;

    int GetReadPos() const { return m_nReadPos; }
    void SetReadPos(int position) { m_nReadPos = position; }
    int GetWritePos() const { return m_nWritePos; }
    // Grows when the position lies beyond the buffer.
    void SetWritePos(int position);
    // Round a position up to a multiple of the alignment, a power of two; skipped bytes keep what
    // the buffer held (fresh growth is zero).
    void ReadAlign(int alignment);
    void WriteAlign(int alignment);

    // Both positions 0, buffer kept.
    void Empty() { m_nReadPos = m_nWritePos = 0; }
    uint8_t* GetBuffer() { return m_pBuffer; }
    int GetBufferSize() const { return m_nBufferSize; }
    int IsValid() const { return !m_bError; }

private:
    // Room for count more bytes at the write position.
    int CheckWrite(int count);
    // Grows by enough whole grow units for missingBytes; fails over a caller's buffer.
    int GrowBy(int missingBytes);
    int Grow(int units);
    void PutBytes(const void* source, int count);
    // Zeros when the bytes are not there.
    bool TakeBytes(void* destination, int count);
    template <class T> void PutScalar(T value) { PutBytes(&value, sizeof(T)); }
    // A math record field by field; a failed read leaves zeros in every field.
    template <class T> void PutRecord(const T& record);
    template <class T> void TakeRecord(T& record);
    template <class T> T TakeScalar()
    {
        T value;
        TakeBytes(&value, sizeof(T));
        return value;
    }
    void CopyFrom(const cDataStream& other);
    void ReleaseBuffer();

    uint8_t* m_pBuffer;
    int m_nBufferSize;
    int m_nGrowUnit;
    int m_bOwnsBuffer;
    int m_nWritePos;
    int m_nReadPos;
    int m_bError;
};

// cMemBuffer: an append buffer that returns where each addition went and can insert, overwrite
// and remove byte ranges (network packets are built in it). Ranges outside the data are refused.
// Copies own their bytes.
class cMemBuffer
{
public:
    // A step of 0 or less becomes 2048. No buffer until the first addition.
    explicit cMemBuffer(int growStep = DEFAULT_GROW_STEP);
    cMemBuffer(const cMemBuffer& other);
    cMemBuffer& operator=(const cMemBuffer& other);
    ~cMemBuffer();

    // The offset of the added bytes, or -1 when the buffer could not grow.
    int Add(const void* source, int count);
    // Moves the bytes from offset (0 to the length) up and copies the new ones in; 1, or 0.
    int Insert(int offset, const void* source, int count);
    // Overwrites bytes inside the data; 1, or 0 for a range that leaves it.
    int Set(int offset, const void* source, int count);
    // Removes bytes inside the data, moving the tail down; 1, or 0 for a range that leaves it.
    int Remove(int offset, int count);
    // Length 0; with release nonzero the buffer is given back too.
    void Empty(int release);

    int WriteByte(uint8_t value) { return Add(&value, 1); }
    int WriteInt8(int8_t value) { return Add(&value, 1); }
    int WriteWord(uint16_t value) { return Add(&value, 2); }
    int WriteInt16(int16_t value) { return Add(&value, 2); }
    int WriteDWord(uint32_t value) { return Add(&value, 4); }
    int WriteInt32(int32_t value) { return Add(&value, 4); }
    int WriteFloat(float value) { return Add(&value, 4); }

    int GetSize() const { return m_nLength; }
    uint8_t* GetBuf() { return m_pBuffer; }
    int GetCapacity() const { return m_nCapacity; }

    static constexpr int DEFAULT_GROW_STEP = 2048;

private:
    // Length plus count, growing the capacity in whole steps; 1 when the bytes are there.
    int ResizeBuffer(int count);
    bool IsRangeInside(int offset, int count) const;

    uint8_t* m_pBuffer;
    int m_nLength;
    int m_nGrowStep;
    int m_nCapacity;
};
