// cEmptyHeap: 1-based binary min-heap over a tracked array that grows by a fixed step.
#include "quorblet/empty_heap.h"

#include "quorblet/debug_system.h"

#include <utility>

// Keeps ints in a tracked array so that the smallest is at index 1, with the children of n at 2n
// and 2n + 1. Push adds at the end and swaps upward, Pop takes the root and swaps downward. Index
// 0 is unused, which is why the capacity is at least 2.
cEmptyHeap::cEmptyHeap(int capacity, int grow)
    : m_capacity(capacity > 2 ? capacity : 2), m_grow(grow > 0 ? grow : 1),
      m_items(static_cast<int*>(cDebugSystem::SafeMalloc(m_capacity * static_cast<int>(sizeof(int)))))
{
}

cEmptyHeap::~cEmptyHeap()
{
    cDebugSystem::SafeFree(m_items);
}

int cEmptyHeap::Push(const int* slot)
{
    // Because index 0 is unused, a capacity of 4 holds three items: with m_count at 3 the
    // difference is 1 and the array grows before index 4 is written.
    if (m_capacity - m_count < 2)
    {
        m_capacity += m_grow;
        m_items =
            static_cast<int*>(cDebugSystem::SafeRealloc(m_capacity * static_cast<int>(sizeof(int)), m_items));
    }
    int position = ++m_count;
    m_items[position] = *slot;
    // Equal values don't swap, so a duplicate stays below the one already there.
    while (position > 1 && m_items[position] < m_items[position / 2])
    {
        std::swap(m_items[position], m_items[position / 2]);
        position /= 2;
    }
    return position;
}

int cEmptyHeap::Pop(int* out)
{
    // An empty heap returns 0 and leaves *out as it was.
    if (m_count <= 0) return 0;
    *out = m_items[1];
    // The last item fills the hole at the root. With a single item it is copied onto itself, and
    // the count of 0 ends the loop below at once.
    m_items[1] = m_items[m_count--];
    for (int position = 1;;)
    {
        int smallest = position;
        // The second bound covers a node with one child or none.
        for (int child = 2 * position; child <= 2 * position + 1 && child <= m_count; ++child)
        {
            if (m_items[child] < m_items[smallest]) smallest = child;
        }
        if (smallest == position) break;
        std::swap(m_items[position], m_items[smallest]);
        position = smallest;
    }
    return 1;
}
