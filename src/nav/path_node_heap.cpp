// The search's open list: a binary min-heap of nodes on their key, 1-based.
#include "quorblet/area_path_finder.h"

namespace
{
constexpr int kInitialCapacity = 256;
}

cPathNodeHeap::cPathNodeHeap() : m_items(kInitialCapacity + 1, tEntry{0.0f, nullptr}) {}

void cPathNodeHeap::Grow()
{
    m_items.resize(m_items.size() + static_cast<size_t>(m_growStep), tEntry{0.0f, nullptr});
}

void cPathNodeHeap::RemoveAt(int position)
{
    if (position < 1 || position > m_count) return;
    const tEntry last = m_items[static_cast<size_t>(m_count--)];
    if (position > m_count) return;
    if (SiftUp(position, last) == position) SiftDown(position, last);
}

void cPathNodeHeap::PushReplacingLast(tEntry entry)
{
    // The push's position has no entry yet: what would move into it is kept aside. The position
    // before it is on the push's climb only when it is the root (a count of 1), and then the
    // climb has finished before the kept entry is put back.
    tEntry* const items = m_items.data();
    const size_t position = static_cast<size_t>(m_count) + 1;
    tEntry last = entry;
    if (entry.key < items[position / 2].key)
    {
        last = items[position / 2];
        SiftUp(static_cast<int>(position / 2), entry);
    }
    SiftUp(m_count, last);
}

int cPathNodeHeap::Find(int cell) const
{
    for (int position = 1; position <= m_count; ++position)
        if (m_items[position].node->cell == cell) return position;
    return -1;
}
