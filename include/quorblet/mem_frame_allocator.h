// cMemFrameAllocator: a named bump allocator over chained blocks of the tracked heap, emptied all
// at once when its last allocation is freed or on Clear.
#pragma once

#include "quorblet/mem_allocator.h"

// Header of one frame-allocator block; the room follows it.
struct tFrameBlock
{
    unsigned int room;  // bytes of room after the header
    unsigned int taken; // bytes handed out, padding included
    tFrameBlock* older;
};

// Serves requests strictly smaller than a fresh block's room less the padding its first free byte
// needs (at most block size - 1 bytes with alignment 1). A request that no block can hold fails:
// logged, null. Free only counts: memory comes back when the last allocation goes.
class cMemFrameAllocator final : public cMemAllocator
{
public:
    cMemFrameAllocator(const char* name, unsigned int blockSize, unsigned int alignment);
    ~cMemFrameAllocator();
    cMemFrameAllocator(const cMemFrameAllocator&) = delete;
    cMemFrameAllocator& operator=(const cMemFrameAllocator&) = delete;

    void* Alloc(std::size_t size, std::size_t alignment) override;
    void* Alloc(std::size_t size) override;
    void Free(void* block) override;
    void Clear();
    static void DumpStats();

    unsigned int GetBlockSize() const { return m_nBlockSize; }
    unsigned int GetAlignment() const { return m_nAlignment; }
    unsigned int GetUsedSize() const { return m_nUsedSize; }
    unsigned int GetHeapSize() const { return m_nHeapSize; }
    unsigned int GetHeapBlocks() const { return m_nHeapBlocks; }
    unsigned int GetHeapAllocations() const { return m_nHeapAllocations; }
    const char* GetHeapName() const { return m_szHeapName; }
    unsigned int GetRealMemory() const;

    static cSLinkedList<cMemFrameAllocator> m_FrameAllocatorList;

private:
    friend class cSLinkedList<cMemFrameAllocator>;

    void* TakeFrom(tFrameBlock* block, std::size_t size, std::size_t alignment);

    unsigned int m_nBlockSize;
    unsigned int m_nAlignment;
    tFrameBlock* m_pCurrentBlock = nullptr;
    unsigned int m_nHeapBlocks = 0;
    unsigned int m_nHeapSize = 0;
    unsigned int m_nUsedSize = 0;
    unsigned int m_nHeapAllocations = 0;
    const char* m_szHeapName;
    cMemFrameAllocator* m_pNextInList = nullptr;
};
