// The grid search's entry pool, open queues and closed lists.
#include "quorblet/path_queue.h"

int cAsNodPool::Add(_tAsNod& entry)
{
    // A negative poolIndex marks an entry with no slot yet; once it has one, adding it again
    // overwrites that same slot.
    if (entry.poolIndex < 0)
    {
        if (GetCapacity() - m_last < 2) m_entries.resize(m_entries.size() + GROW_STEP);
        entry.poolIndex = ++m_last;
    }
    m_entries[static_cast<size_t>(entry.poolIndex)] = entry;
    return entry.poolIndex;
}

int cPathClosedList::Add(int entry)
{
    m_items.push_back(entry);
    return GetLast();
}

void cPathClosedList::RemoveFast(int place)
{
    if (m_items.empty() || place < 0 || place > GetLast()) return;
    if (place < GetLast())
    {
        // The last item fills the hole, so order is not kept and the moved item's recorded place
        // has to follow it.
        m_items[static_cast<size_t>(place)] = m_items.back();
        m_places[NodeOf(m_items[static_cast<size_t>(place)])] = place;
    }
    m_items.pop_back();
}

int cPathClosedList::NodeOf(int entry) const
{
    const _tAsNod& e = m_pool[entry];
    return m_byBeacon ? m_beacons[e.index].node : e.index;
}
