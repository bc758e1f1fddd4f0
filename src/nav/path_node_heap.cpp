// The search's open list: a binary min-heap of nodes on their key, 1-based.
#include "quorblet/area_path_finder.h"

namespace
{
constexpr int kInitialCapacity = 256;
}

cPathNodeHeap::cPathNodeHeap() : m_items(kInitialCapacity + 1, tEntry{0.0f, nullptr}) {}

int cPathNodeHeap::Push(tPathNode* node)
{
    const int capacity = static_cast<int>(m_items.size()) - 1;
    if (capacity - m_count < 2) m_items.resize(m_items.size() + m_growStep, tEntry{0.0f, nullptr});
    ++m_count;
    return SiftUp(m_count, {node->key, node});
}

int cPathNodeHeap::Pop(tPathNode*& out)
{
    out = m_items[1].node;
    const tEntry last = m_items[m_count--];
    if (m_count >= 1) SiftDown(1, last);
    return 1;
}

void cPathNodeHeap::RemoveAt(int position)
{
    if (position < 1 || position > m_count) return;
    const tEntry last = m_items[m_count--];
    if (position > m_count) return;
    if (SiftUp(position, last) == position) SiftDown(position, last);
}

int cPathNodeHeap::Find(int cell) const
{
    for (int position = 1; position <= m_count; ++position)
        if (m_items[position].node->cell == cell) return position;
    return -1;
}

int cPathNodeHeap::SiftUp(int position, tEntry entry)
{
    while (position > 1 && entry.key < m_items[position / 2].key)
    {
        m_items[position] = m_items[position / 2];
        position /= 2;
    }
    m_items[position] = entry;
    return position;
}

void cPathNodeHeap::SiftDown(int position, tEntry entry)
{
    for (int child = position * 2; child <= m_count; child = position * 2)
    {
        if (child + 1 <= m_count && m_items[child].key >= m_items[child + 1].key) ++child;
        if (!(entry.key >= m_items[child].key)) break;
        m_items[position] = m_items[child];
        position = child;
    }
    m_items[position] = entry;
}
