// cMemBlockMap: finds, in constant time, the block of a free-list pool whose cells hold a pointer.
#pragma once

#include <cstdint>

struct tBlockAllocator;

// Hash table from address granules to the blocks whose cells touch them. A granule is the smallest
// power of two that is at least as large as a block's cells, so the cells of a block touch at most
// two granules and at most three blocks touch one granule: a lookup reads a short run of slots. It
// costs a few words per block and takes nothing from the heap until the first block comes.
// Every block of a pool has the same layout: its cells start at a fixed offset and span a fixed
// number of bytes.
class cMemBlockMap
{
public:
    cMemBlockMap(unsigned int firstCellOffset, unsigned int cellBytes);
    ~cMemBlockMap();
    cMemBlockMap(const cMemBlockMap&) = delete;
    cMemBlockMap& operator=(const cMemBlockMap&) = delete;

    void Insert(tBlockAllocator* block);
    void Remove(const tBlockAllocator* block);

    // The block with a cell that holds the pointer (at any of its bytes), null when none has one.
    tBlockAllocator* Find(const void* pointer) const
    {
        if (!m_pSlots) return nullptr;
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(pointer);
        // Slots of other granules that share the run fail the range test as well.
        for (unsigned int i = Home(address >> m_nGranuleShift); m_pSlots[i].block; i = (i + 1) & m_nMask)
            if (address - CellsOf(m_pSlots[i].block) < m_nCellBytes) return m_pSlots[i].block;
        return nullptr;
    }

private:
    // One granule touched by one block's cells; a null block marks a free slot.
    struct tSlot
    {
        std::uintptr_t granule;
        tBlockAllocator* block;
    };

    // 2^64 divided by the golden ratio: neighbouring granules land far apart.
    static constexpr std::uint64_t kHashFactor = 0x9E3779B97F4A7C15;

    unsigned int Home(std::uintptr_t granule) const
    {
        return static_cast<unsigned int>((granule * kHashFactor) >> m_nHashShift);
    }
    std::uintptr_t CellsOf(const tBlockAllocator* block) const
    {
        return reinterpret_cast<std::uintptr_t>(block) + m_nFirstCellOffset;
    }
    void Place(std::uintptr_t granule, tBlockAllocator* block);
    void Unplace(std::uintptr_t granule, const tBlockAllocator* block);
    template <class Visit> void ForEachGranuleOf(const tBlockAllocator* block, Visit visit) const;
    void Grow();

    tSlot* m_pSlots = nullptr;
    unsigned int m_nMask = 0; // slot count - 1, the count being a power of two
    int m_nHashShift = 0;     // 64 - log2(slot count): the top bits of the product pick the slot
    unsigned int m_nUsed = 0;
    unsigned int m_nFirstCellOffset;
    unsigned int m_nCellBytes;
    int m_nGranuleShift;
};
