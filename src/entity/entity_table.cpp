// cEntityTable: the 1024 slots of a manager's table.
#include "quorblet/obj_manager.h"

#include <utility>

// Owns a manager's array of entity pointers, which starts out all null, but not the entities
// themselves, and swaps whole tables without moving an entity.
cEntityTable::cEntityTable() : m_pSlots(new cObjEntity*[OBJMGR_TABLE_SIZE]()) {}

cEntityTable::~cEntityTable()
{
    delete[] m_pSlots;
}

int cEntityTable::FreeSlot() const
{
    // Gaps are reused only once the count has reached the capacity.
    if (m_nCount < Capacity()) return m_nCount;
    for (int i = 0; i < m_nCount; ++i)
        if (!m_pSlots[i]) return i;
    return -1;
}

void cEntityTable::Swap(cEntityTable& other)
{
    std::swap(m_pSlots, other.m_pSlots);
    std::swap(m_nCount, other.m_nCount);
}
