// DataBuffer: a growable byte buffer with one read/write position, used by the loopback transport
// to carry packets between its two channels.
#pragma once

#include <cstdint>

// Writes grow the memory in whole growth steps; an optional size limit refuses writes that would
// end beyond it. Reads never go past the length of data. Attached memory
// belongs to the caller and is never freed or grown beyond its size by the buffer.
class DataBuffer
{
public:
    explicit DataBuffer(int growStep = 1024);
    virtual ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    int Write(const void* bytes, int size);
    // Address of up to n bytes at the position (their count through got), or null.
    const uint8_t* Read(int n, int* got);
    int ReadByte(int fallback);
    int ReadWord(int fallback);
    int ReadDword(int fallback);
    int Seek(int offset, int origin);
    void Rewind() { m_nPosition = 0; }
    void Clear();
    void Free();
    void Attach(uint8_t* memory, int size);
    void SetSizeLimit(int limit) { m_nSizeLimit = limit; }

    int GetLength() const { return m_nLength; }
    int GetPosition() const { return m_nPosition; }
    int GetCapacity() const { return m_nCapacity; }
    const uint8_t* GetData() const { return m_pData; }

private:
    int Grow(int needed);

    int m_nGrowStep;
    int m_nPosition = 0;
    int m_nCapacity = 0;
    int m_nLength = 0;
    int m_bOwned = 1;
    uint8_t* m_pData = nullptr;
    int m_nSizeLimit = -1;
};
