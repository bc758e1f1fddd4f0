// cByteBlock: the block of raw bytes that holds the animation keys of a model definition or an
// animation pack. Key channels and key-frame controls take their arrays from it while it is the
// animation canvas and keep pointers into it, so the block is sized before keys are taken and
// never moves while they are in use.
#pragma once

#include <cstdint>

class cModelFileLoad;
class cModelFileSave;

class cByteBlock
{
public:
    cByteBlock() = default;
    virtual ~cByteBlock();
    cByteBlock(const cByteBlock&) = delete;
    cByteBlock& operator=(const cByteBlock&) = delete;

    // Reallocates to n bytes (frees at 0); the used size is cut to n when larger.
    void Resize(uint32_t n);
    void SetUsedSize(uint32_t used) { m_nUsed = used <= m_nCapacity ? used : m_nCapacity; }
    uint32_t GetUsedSize() const { return m_nUsed; }
    uint32_t GetCapacity() const { return m_nCapacity; }
    uint8_t* GetData() const { return m_pData; }

    // Zeroed room for bytes at the used size raised to a multiple of alignment; the used size
    // moves past it. Null (nothing taken) when the block is too small.
    void* Take(uint32_t bytes, uint32_t alignment);
    // The array of count records of size bytes at offset inside the used bytes, or null when it
    // lies outside them or offset is not a multiple of alignment. A count of 0 gives null too.
    void* Resolve(uint32_t offset, uint32_t count, uint32_t size, uint32_t alignment) const;
    // The offset of a pointer into the block.
    uint32_t OffsetOf(const void* p) const
    {
        return p ? static_cast<uint32_t>(static_cast<const uint8_t*>(p) - m_pData) : 0;
    }

private:
    uint8_t* m_pData = nullptr;
    uint32_t m_nUsed = 0;
    uint32_t m_nCapacity = 0;
};

// The body of a MCT_BYTES chunk: the used size, then the used bytes. Reading fails (0, logged, the
// block left empty) when the count runs past the chunk.
int ReadByteBlock(cModelFileLoad* stream, cByteBlock& block);
void WriteByteBlock(cModelFileSave* stream, const cByteBlock& block);
