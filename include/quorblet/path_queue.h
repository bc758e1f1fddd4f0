// The grid path finder's search containers: the entry pool, the open queues that record each
// entry's cell in its graph node (so an entry is found and removed in place), and the closed
// lists that record each entry's place likewise. Entries name their parent and the queues and
// lists name their entries by pool index, so growing the pool moves nothing that refers to it.
#pragma once

#include "quorblet/path_grid_data.h"
#include "quorblet/pqueue.h"

#include <cstdint>
#include <vector>

// A search entry.
struct _tAsNod
{
    double f;          // the key: g plus the estimate to the goal
    double g;          // the cost so far
    int32_t index;     // a node (node searches) or a beacon (beacon searches)
    int32_t poolIndex; // its slot in the pool, -1 before it is stored
    int32_t parent;    // the pool index of the entry it was reached from, -1 for a start
};

class cAsNodPool
{
public:
    static constexpr int INITIAL_CAPACITY = 5000;
    static constexpr int GROW_STEP = 1000;

    cAsNodPool() : m_entries(INITIAL_CAPACITY) {}

    // Stores an entry: over its own slot when it has one, else appended (the pool grows by
    // GROW_STEP when fewer than two slots are left). The entry's pool index.
    int Add(_tAsNod& entry);
    void Reset() { m_last = -1; }

    _tAsNod& operator[](int index) { return m_entries[static_cast<size_t>(index)]; }
    const _tAsNod& operator[](int index) const { return m_entries[static_cast<size_t>(index)]; }
    int GetLast() const { return m_last; }
    int GetCapacity() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<_tAsNod> m_entries;
    int m_last = -1;
};

// The open queue of node searches: items are pool indices ordered by f (strictly smaller first);
// every placement writes the cell into the node's open position. Its heap moves order and record
// inline (the search makes them by the million).
class cPathQueue : public cPQueue<int>
{
public:
    static constexpr int GROW_STEP = 16;

    cPathQueue(const cAsNodPool& pool, int capacity)
        : cPQueue<int>(nullptr, capacity, GROW_STEP), m_pool(pool)
    {
    }

    int EnQ(int& item) override { return EnQWith(item, Hooks{*this}); }
    int DeQ(int& item) override
    {
        if (IsEmpty()) return 0;
        item = At(1);
        m_lastTaken = item;
        FillHole(1, Hooks{*this});
        return 1;
    }
    void Delete(int cell) override
    {
        if (!IsEmpty()) DeleteWith(cell, Hooks{*this});
    }

    void SetNodes(_tPathNod* nodes) { m_nodes = nodes; }
    // The entry the last DeQ returned, -1 before any.
    int GetLastTaken() const { return m_lastTaken; }

protected:
    // The node whose open position records an entry's cell: the entry's own, or its beacon's. A
    // plain branch, not a virtual call: every placement in the heap asks.
    _tPathNod& NodeOf(const _tAsNod& entry) const
    {
        return m_nodes[m_beacons ? m_beacons[entry.index].node : entry.index];
    }

    const cAsNodPool& m_pool;
    _tPathNod* m_nodes = nullptr;
    const _tBalize* m_beacons = nullptr; // set for beacon searches
    int m_lastTaken = -1;

private:
    struct Hooks
    {
        cPathQueue& queue;
        bool Before(int a, int b) const { return queue.m_pool[a].f < queue.m_pool[b].f; }
        void Place(int cell, int item) const
        {
            queue.Items()[cell] = item;
            queue.NodeOf(queue.m_pool[item]).openPos = cell;
        }
    };
};

// The open queue of beacon searches: entries name beacons, positions go to the beacons' nodes.
class cPPathQueue : public cPathQueue
{
public:
    cPPathQueue(const cAsNodPool& pool, int capacity) : cPathQueue(pool, capacity) {}

    void SetPointers(const _tBalize* beacons, _tPathNod* nodes)
    {
        m_beacons = beacons;
        SetNodes(nodes);
    }
};

// A closed list: pool indices; each entry's place is written into its node's closed position.
class cPathClosedList
{
public:
    cPathClosedList(const cAsNodPool& pool, bool beacons) : m_pool(pool), m_byBeacon(beacons)
    {
        m_items.reserve(2000);
    }

    void SetPointers(const _tBalize* beacons, _tPathNod* nodes)
    {
        m_beacons = beacons;
        m_nodes = nodes;
    }
    // Appends an entry; its place.
    int Add(int entry);
    // Removes the entry at a place; the last one moves there and its node learns the new place.
    void RemoveFast(int place);
    void Empty() { m_items.clear(); }
    int GetLast() const { return static_cast<int>(m_items.size()) - 1; }
    int operator[](int place) const { return m_items[static_cast<size_t>(place)]; }

private:
    _tPathNod& NodeOf(int entry) const;

    const cAsNodPool& m_pool;
    bool m_byBeacon;
    const _tBalize* m_beacons = nullptr;
    _tPathNod* m_nodes = nullptr;
    std::vector<int> m_items;
};
