// The search's open list: a binary min-heap of nodes on their key, 1-based.
#include "quorblet/area_path_finder.h"

namespace
{
constexpr int kInitialCapacity = 256;
}

cPathNodeHeap::cPathNodeHeap() : m_items(kInitialCapacity + 1, nullptr) {}

int cPathNodeHeap::Push(tPathNode* node)
{
    const int capacity = static_cast<int>(m_items.size()) - 1;
    if (capacity - m_count < 2) m_items.resize(m_items.size() + m_growStep, nullptr);
    ++m_count;
    return SiftUp(m_count, node);
}

int cPathNodeHeap::Pop(tPathNode*& out)
{
    out = m_items[1];
    tPathNode* const last = m_items[m_count--];
    if (m_count >= 1) SiftDown(1, last);
    return 1;
}

void cPathNodeHeap::RemoveAt(int position)
{
    if (position < 1 || position > m_count) return;
    tPathNode* const last = m_items[m_count--];
    if (position > m_count) return;
    if (SiftUp(position, last) == position) SiftDown(position, last);
}

int cPathNodeHeap::Find(int cell) const
{
    for (int position = 1; position <= m_count; ++position)
        if (m_items[position]->cell == cell) return position;
    return -1;
}

int cPathNodeHeap::SiftUp(int position, tPathNode* node)
{
    while (position > 1 && node->key < m_items[position / 2]->key)
    {
        m_items[position] = m_items[position / 2];
        position /= 2;
    }
    m_items[position] = node;
    return position;
}

void cPathNodeHeap::SiftDown(int position, tPathNode* node)
{
    for (int child = position * 2; child <= m_count; child = position * 2)
    {
        if (child + 1 <= m_count && m_items[child]->key >= m_items[child + 1]->key) ++child;
        if (!(node->key >= m_items[child]->key)) break;
        m_items[position] = m_items[child];
        position = child;
    }
    m_items[position] = node;
}
