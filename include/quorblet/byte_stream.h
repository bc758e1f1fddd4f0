// cStream: the abstract stream, typed little-endian reads and writes over two primitives.
// cByteStream: its growable in-memory form, addressed in bits, with quantised integers, floats,
// positions, angles and directions. Save games, physics and skeleton state and network messages
// write into a cByteStream and read it back in the same order. Bit n of the stream is bit
// (n mod 8), least significant first, of byte n / 8; multi-bit values go least significant bit
// first, so whole bytes written at a byte boundary appear unchanged.
//
// Reads never leave the written data: a read that would pass it (or the read limit) sets the
// sticky error flag, leaves its destination alone and typed reads return their default.
#pragma once

#include "quorblet/vector.h"

#include <cstdint>

class cStream
{
public:
    virtual ~cStream() = default;
    // The primitives: 1 when all count bytes moved, else 0.
    virtual int InternalRead(int /*count*/, void* /*destination*/) { return 0; }
    virtual int InternalWrite(int /*count*/, const void* /*source*/) { return 0; }
    virtual void Close() {}
    virtual void SetMaxSize(int /*bytes*/) {}
    virtual unsigned GetPos() { return 0; }
    virtual int Seek(int /*offset*/) { return 0; }
    virtual unsigned GetSize() { return 0; }
    virtual unsigned GetBitSize() { return 0; }
    virtual int Eos() { return 0; }
    virtual void Rewind() {}
    virtual void Empty() {}
    virtual uint8_t* GetBuf() { return nullptr; }
    virtual void SetBuf(uint8_t* /*buffer*/, int /*size*/, int /*writeLimit*/) {}
    // Reads up to and with the zero byte into destination, which is always terminated: with a
    // positive size at most size - 1 characters (result 1 after the last of them); with size 0
    // or less it must hold what remains in the stream plus one. 1 when a terminated text was
    // read, 0 when the stream ended first.
    virtual int ReadString(char* destination, int size);
    // Writes the text with its zero byte; the size is not used. 1, or 0 when the write failed.
    virtual int WriteString(const char* text, int size);

    int Read(void* destination, int count) { return InternalRead(count, destination); }
    int Write(const void* source, int count) { return InternalWrite(count, source); }

    int WriteInt8(int8_t value) { return WriteValue(value); }
    int WriteByte(uint8_t value) { return WriteValue(value); }
    int WriteBool(int value) { return WriteValue(static_cast<uint8_t>(value != 0)); }
    int WriteInt16(int16_t value) { return WriteValue(value); }
    int WriteWord(uint16_t value) { return WriteValue(value); }
    int WriteInt32(int32_t value) { return WriteValue(value); }
    int WriteInt(int value) { return WriteValue(static_cast<int32_t>(value)); }
    int WriteDWord(uint32_t value) { return WriteValue(value); }
    int WriteFloat(float value) { return WriteValue(value); }
    int WriteDouble(double value) { return WriteValue(value); }

    int8_t ReadInt8(int8_t fallback = 0) { return ReadValue(fallback); }
    uint8_t ReadByte(uint8_t fallback = 0) { return ReadValue(fallback); }
    // The byte as read (not folded to 0 or 1).
    uint8_t ReadBool(uint8_t fallback = 0) { return ReadValue(fallback); }
    int16_t ReadInt16(int16_t fallback = 0) { return ReadValue(fallback); }
    uint16_t ReadWord(uint16_t fallback = 0) { return ReadValue(fallback); }
    int32_t ReadInt32(int32_t fallback = 0) { return ReadValue(fallback); }
    int ReadInt(int fallback = 0) { return ReadValue(static_cast<int32_t>(fallback)); }
    uint32_t ReadDWord(uint32_t fallback = 0) { return ReadValue(fallback); }
    float ReadFloat(float fallback = 0.0f) { return ReadValue(fallback); }
    double ReadDouble(double fallback = 0.0) { return ReadValue(fallback); }

    // One byte: the index of the nearest of the 162 table directions (0 for the zero vector).
    int WriteDirection(const tVect3& direction);
    // The table direction of the byte read; an index beyond the table gives the zero vector, a
    // failed read the first table direction.
    void ReadDirection(tVect3& direction);

    static constexpr int DIRECTION_COUNT = 162;
    // Unit vectors spread evenly over the sphere: the vertices of an icosahedron whose edges are
    // split in four, projected onto the sphere. Entry 5 is +z.
    static const tVect3 g_vDirections[DIRECTION_COUNT];

private:
    // Values are stored in the machine's order, which is little-endian on every target.
    template <class T> int WriteValue(T value) { return InternalWrite(sizeof(T), &value); }
    template <class T> T ReadValue(T fallback)
    {
        T value;
        return InternalRead(sizeof(T), &value) ? value : fallback;
    }
};

// The growable bit stream. Writer: construct, write, hand GetBuf and GetSize on (or Rewind and
// read back). Reader: SetBuf over received bytes, read in the writer's order, check IsValid.
// A copy of a stream that owns its buffer gets a buffer of its own; a copy of a stream over a
// caller's buffer reads and writes the same caller's buffer.
class cByteStream : public cStream
{
public:
    cByteStream();
    // A grow step of 0 or less becomes 1024; a positive initial size allocates at once.
    cByteStream(int growStep, int initialSize);
    cByteStream(const cByteStream& other);
    cByteStream& operator=(const cByteStream& other);
    ~cByteStream() override;

    int InternalRead(int count, void* destination) override;
    int InternalWrite(int count, const void* source) override;
    // Position, sizes, limits and the error flag back to 0; an owned buffer is given back.
    void Close() override;
    // Writes that would extend the data fail once it has reached this size.
    void SetMaxSize(int bytes) override;
    unsigned GetPos() override { return (m_nPos + 7) / 8; }
    // 1, or 0 for an offset outside the addressable range.
    int Seek(int offset) override;
    unsigned GetSize() override { return (m_nWrittenSize + 7) / 8; }
    unsigned GetBitSize() override { return m_nWrittenSize; }
    int Eos() override { return uint64_t(m_nPos) + 8 > m_nWrittenSize; }
    void Rewind() override { Seek(0); }
    // No data, buffer kept.
    void Empty() override { m_nPos = m_nWrittenSize = 0; }
    uint8_t* GetBuf() override { return m_pBuffer; }
    // Reads the size bytes of a caller's buffer and writes into it up to writeLimit bytes (size
    // when negative), which the buffer must hold; writing further moves the data into a buffer
    // of the stream's own. Clears the error flag.
    void SetBuf(uint8_t* buffer, int size, int writeLimit) override;

    // count bits from source, least significant bit of its first byte first. Bits of the first
    // touched byte below the position keep their values; those of the last one above the last
    // written bit are cleared. 1, or 0 with the error flag set.
    int WriteBits(int count, const void* source);
    // (count + 7) / 8 bytes into destination; the last may carry following stream bits above
    // the count. 1, or 0 with the error flag set and the destination untouched.
    int ReadBits(int count, void* destination);
    // The flag written (0 or 1), or 0 on failure.
    int WriteFlag(int flag);
    int ReadFlag();
    // One bit of the buffer by index, without moving the position; an index outside the buffer
    // sets the error flag (and tests as 0).
    void SetBit(unsigned index, int flag);
    int TestBit(unsigned index);

    // The low `bits` (0 to 32) bits of the value; read back masked to them.
    void WriteBitInt(int value, int bits);
    int ReadBitInt(int bits);
    // A sign flag, then the magnitude in bits - 1 bits (bits 1 to 33).
    void WriteBitSignedInt(int value, int bits);
    int ReadBitSignedInt(int bits);
    // x in 0 to 1 as the integer part of x (2^bits - 1).
    void WriteBitFloat(float value, int bits);
    float ReadBitFloat(int bits);
    // x in -1 to 1 as the integer part of (x + 1) / 2 (2^bits - 1).
    void WriteBitSignedFloat(float value, int bits);
    float ReadBitSignedFloat(int bits);

    // Positions relative to the compression point in steps of `precision`: a 2-bit class, then
    // the offset's three coordinates in 16, 18 or 20 bits by its length in steps (below 2^15,
    // 2^17, 2^19), or class 3 and the absolute position as three floats.
    void WritePosition(const tVect3& position, float precision);
    void ReadPosition(tVect3& position, float precision);
    // One coordinate (component 0 to 2) the same way.
    void WritePosition(float coordinate, int component, float precision);
    void ReadPosition(float& coordinate, int component, float precision);
    void SetCompressionPoint(const tVect3& point);
    // Compression point back to the origin.
    void ClearCompression();

    // Degrees in 12 bits; read back in (-180, 180].
    void WriteAngle(float angle);
    void ReadAngle(float& angle);
    void WriteAngle(const tVect3& angles);
    void ReadAngle(tVect3& angles);

    // Variable-length unsigned integers: 7 bits a byte, least significant group first, the high
    // bit set on every byte but the last (at most 5 bytes for a DWord, 10 for a QWord). A longer
    // or overflowing encoding sets the error flag and reads as 0.
    void WritePackedDWord(uint32_t value);
    uint32_t ReadPackedDWord();
    void WritePackedQWord(uint64_t value);
    uint64_t ReadPackedQWord();

    uint32_t GetCurPos() const { return m_nPos; }
    void SetCurPos(uint32_t bits) { m_nPos = bits; }
    uint8_t* GetBytePtr() { return m_pBuffer ? m_pBuffer + GetPos() : nullptr; }
    // Whole bytes left to read.
    int GetReadByteSize() const;
    int IsValid() const { return !m_bError; }
    int IsFull() const { return m_nPos > uint64_t(m_nCapacity) * 8; }
    // Stored for the game; the stream does not use it.
    void SetStringBuffer(char* text) { m_pStringBuffer = text; }
    char* GetStringBuffer() const { return m_pStringBuffer; }

private:
    // Makes room for bytesNeeded bytes, moving a caller's buffer into one of the stream's own.
    int GrowStream(uint64_t bytesNeeded);
    // An owned buffer of exactly `capacity` bytes (not less than the current one) holding the data.
    int Reallocate(int capacity);
    // Whether a write may end at bit `end` (growing when needed); sets the error flag when not.
    bool MayWriteTo(uint64_t end);
    // Position to `end`, raising the written size.
    void Advance(uint64_t end);
    // Up to 32 bits in one go.
    int WriteValue(uint32_t value, int count);
    int ReadValue(int count, uint32_t& value);
    // The quantisers behind the public forms, for use inside the stream.
    void PutSigned(int value, int bits);
    int GetSigned(int bits);
    void PutAngle(float angle);
    float GetAngle();
    // The end of what may be read, in bits.
    uint64_t ReadEnd() const;
    int Fail();
    void WriteGroups(uint64_t value);
    bool ReadGroups(uint64_t& value, int valueBits);
    int PositionClass(float steps) const;
    void WriteCoordinates(int count, const float* offsets, const float* absolute, float length,
                          float precision);
    void ReadCoordinates(int count, float* coordinates, const float* origin, float precision);
    void CopyFrom(const cByteStream& other);

    uint8_t* m_pBuffer;
    uint32_t m_nPos; // bits
    int m_nCapacity; // bytes
    int m_bError;
    uint32_t m_nReadLimit;  // bits
    uint32_t m_nWriteLimit; // bits
    char* m_pStringBuffer;
    int m_bCompression;
    tVect3 m_vCompressionPoint;
    int m_nGrowStep;         // bytes
    uint32_t m_nWrittenSize; // bits
    int m_bOwnsBuffer;
    int64_t m_nMaxSize; // bits, -1 for no limit
};
