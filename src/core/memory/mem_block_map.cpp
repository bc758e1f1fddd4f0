// Block map of a free-list pool: open addressing with linear probing, removal by backward shift.
#include "quorblet/mem_block_map.h"

#include "quorblet/debug_system.h"

#include <bit>

namespace
{
constexpr unsigned int kFirstSlotCount = 4;
}

// The granule is 2^ceil(log2(cell bytes)).
cMemBlockMap::cMemBlockMap(unsigned int firstCellOffset, unsigned int cellBytes)
    : m_nFirstCellOffset(firstCellOffset), m_nCellBytes(cellBytes),
      m_nGranuleShift(static_cast<int>(std::bit_width(cellBytes - 1)))
{
    QB_ASSERT(cellBytes > 0);
}

cMemBlockMap::~cMemBlockMap()
{
    delete[] m_pSlots;
}

void cMemBlockMap::Insert(tBlockAllocator* block)
{
    // Each block takes at most two slots; at most half the slots are ever in use.
    if (!m_pSlots || (m_nUsed + 2) * 2 > m_nMask + 1) Grow();
    ForEachGranuleOf(block, [&](std::uintptr_t granule) { Place(granule, block); });
}

void cMemBlockMap::Remove(const tBlockAllocator* block)
{
    ForEachGranuleOf(block, [&](std::uintptr_t granule) { Unplace(granule, block); });
}

template <class Visit> void cMemBlockMap::ForEachGranuleOf(const tBlockAllocator* block, Visit visit) const
{
    const std::uintptr_t cells = CellsOf(block);
    for (std::uintptr_t granule = cells >> m_nGranuleShift;
         granule <= (cells + m_nCellBytes - 1) >> m_nGranuleShift; ++granule)
        visit(granule);
}

void cMemBlockMap::Place(std::uintptr_t granule, tBlockAllocator* block)
{
    unsigned int i = Home(granule);
    while (m_pSlots[i].block)
        i = (i + 1) & m_nMask;
    m_pSlots[i] = {granule, block};
    ++m_nUsed;
}

void cMemBlockMap::Unplace(std::uintptr_t granule, const tBlockAllocator* block)
{
    unsigned int hole = Home(granule);
    while (m_pSlots[hole].block && (m_pSlots[hole].block != block || m_pSlots[hole].granule != granule))
        hole = (hole + 1) & m_nMask;
    QB_ASSERT(m_pSlots[hole].block == block);
    if (m_pSlots[hole].block != block) return;

    // Close the gap: a later slot of the run moves back into it unless that would put it in front
    // of its home slot, where lookups start.
    for (unsigned int i = (hole + 1) & m_nMask; m_pSlots[i].block; i = (i + 1) & m_nMask)
    {
        const unsigned int fromHome = (i - Home(m_pSlots[i].granule)) & m_nMask;
        if (fromHome >= ((i - hole) & m_nMask))
        {
            m_pSlots[hole] = m_pSlots[i];
            hole = i;
        }
    }
    m_pSlots[hole] = {};
    --m_nUsed;
}

void cMemBlockMap::Grow()
{
    tSlot* const old = m_pSlots;
    const unsigned int oldCount = old ? m_nMask + 1 : 0;
    const unsigned int count = old ? oldCount * 2 : kFirstSlotCount;
    m_pSlots = new tSlot[count]();
    m_nMask = count - 1;
    m_nHashShift = 64 - std::countr_zero(count);
    m_nUsed = 0;
    for (unsigned int i = 0; i < oldCount; ++i)
        if (old[i].block) Place(old[i].granule, old[i].block);
    delete[] old;
}
