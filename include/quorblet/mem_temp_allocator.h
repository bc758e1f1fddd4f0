// cMemTempAllocator: a named bump allocator over a buffer that its creator owns, falling back to
// the tracked heap when the buffer is full.
#pragma once

#include "quorblet/mem_allocator.h"

// Pieces of the buffer start on pointer-size boundaries (or the alignment asked for); requests the
// buffer cannot hold come from the heap, aligned the same way. The buffer rewinds when the last
// outstanding piece is freed or on Reset. The maximum-used figure tells how large the buffer
// should have been. The buffer is never freed by the allocator.
class cMemTempAllocator final : public cMemAllocator
{
public:
    cMemTempAllocator(const char* name, void* buffer, unsigned int bufferSize);
    ~cMemTempAllocator();
    cMemTempAllocator(const cMemTempAllocator&) = delete;
    cMemTempAllocator& operator=(const cMemTempAllocator&) = delete;

    void* Alloc(std::size_t size) override;
    void* Alloc(std::size_t size, std::size_t alignment) override;
    void Free(void* block) override;
    int IsEmpty() const { return m_nAllocations == 0; }
    void Reset();
    static void DumpStats();

    unsigned int GetHeapSize() const { return m_nHeapSize; }
    unsigned int GetMaxUsed() const { return m_nMaxUsed; }
    const char* GetHeapName() const { return m_szHeapName; }

    static cSLinkedList<cMemTempAllocator> m_TempAllocatorList;

private:
    friend class cSLinkedList<cMemTempAllocator>;

    bool InBuffer(const void* pointer) const;

    char* m_pBuffer;
    unsigned int m_nHeapSize;
    char* m_pNext;
    char* m_pEnd;
    unsigned int m_nAllocations = 0;
    unsigned int m_nMaxUsed = 0;
    unsigned int m_nUsed = 0;
    const char* m_szHeapName;
    cMemTempAllocator* m_pNextInList = nullptr;
};
