// The grid path finder's search containers: the entry pool, the open queues that record each
// entry's cell by node (so an entry is found and removed in place), and the closed lists that
// record each entry's place likewise. Cells and places lie in arrays of their own, one int a node,
// not in the node records: a heap sift writes one at every step. Entries name their parent and
// the queues and lists name their entries by pool index, so growing the pool moves nothing.
#pragma once

#include "quorblet/path_grid_data.h"
#include "quorblet/pqueue.h"

#include <algorithm>
#include <cmath>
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

// An open-queue item: the entry's ordering key beside it (f, or f in steps with the depth, see
// cPathQueue::Key), so that no comparison reads the pool, and the node whose open cell records
// where the item lies.
struct tOpenItem
{
    double f;
    int32_t entry; // pool index
    int32_t node;
};

// The open queue of node searches: entries ordered by key (strictly smaller first); every placement
// writes the cell into the node's entry of the open-cell array. Its heap moves order and record
// inline (the search makes them by the million).
class cPathQueue : public cPQueue<tOpenItem>
{
public:
    static constexpr int GROW_STEP = 16;

    cPathQueue(const cAsNodPool& pool, int capacity)
        : cPQueue<tOpenItem>(nullptr, capacity, GROW_STEP), m_pool(pool)
    {
    }

    int EnQ(tOpenItem& item) override { return EnQWith(item, Hooks{*this}); }
    int DeQ(tOpenItem& item) override
    {
        if (IsEmpty()) return 0;
        item = At(1);
        m_lastTaken = item.entry;
        FillHole(1, Hooks{*this});
        return 1;
    }
    void Delete(int cell) override
    {
        if (!IsEmpty()) DeleteWith(cell, Hooks{*this});
    }
    // Queues a stored entry under its f; the cell where it came to rest.
    int Push(int entry)
    {
        const _tAsNod& e = m_pool[entry];
        tOpenItem item{Key(e.f, e.g), entry, m_beacons ? m_beacons[e.index].node : e.index};
        return cPathQueue::EnQ(item);
    }
    // Takes the first entry; -1 when empty.
    int Pop()
    {
        tOpenItem item{0.0, -1, -1};
        cPathQueue::DeQ(item);
        return item.entry;
    }
    // The pool index of the entry queued in a cell (1 .. size).
    int EntryAt(int cell) { return Items()[cell].entry; }
    // Gives the entry queued in a cell a key f no greater than its own, with the cost so far g, and
    // lets it rise; the cell where it came to rest.
    int Lower(int cell, double f, double g)
    {
        tOpenItem item = Items()[cell];
        item.f = Key(f, g);
        return LiftWith(cell, item, Hooks{*this});
    }

    // The open cell of each node.
    void SetCells(int32_t* cells) { m_cells = cells; }
    // Orders keys by whole steps of this size (0: exactly): keys that differ by the rounding of
    // their sums then tie, and the deeper entry (the smaller estimate to go) goes first. A search
    // so ordered may take an entry up to one step dearer than the cheapest.
    void SetKeyStep(double step) { m_stepsPerUnit = step > 0.0 ? 1.0 / step : 0.0; }
    // The entry the last DeQ returned, -1 before any.
    int GetLastTaken() const { return m_lastTaken; }

protected:
    // With steps: the whole steps of f, and in the fraction below them the steps of the estimate
    // to go (f - g) over 2^32, short of a whole step. One comparison of such keys orders by step,
    // then deeper first.
    double Key(double f, double g) const
    {
        if (m_stepsPerUnit <= 0.0) return f;
        const double toGo = std::min((f - g) * m_stepsPerUnit * 0x1p-32, 0.999);
        return std::floor(f * m_stepsPerUnit) + toGo;
    }

    const cAsNodPool& m_pool;
    double m_stepsPerUnit = 0.0; // 0: keys compared exactly
    int32_t* m_cells = nullptr;
    const _tBalize* m_beacons = nullptr; // set for beacon searches
    int m_lastTaken = -1;

private:
    struct Hooks
    {
        cPathQueue& queue;
        static bool Before(const tOpenItem& a, const tOpenItem& b) { return a.f < b.f; }
        void Place(int cell, const tOpenItem& item) const
        {
            queue.Items()[cell] = item;
            queue.m_cells[item.node] = cell;
        }
    };
};

// The open queue of beacon searches: entries name beacons, cells go to the beacons' nodes.
class cPPathQueue : public cPathQueue
{
public:
    cPPathQueue(const cAsNodPool& pool, int capacity) : cPathQueue(pool, capacity) {}

    void SetPointers(const _tBalize* beacons, int32_t* cells)
    {
        m_beacons = beacons;
        SetCells(cells);
    }
};

// A closed list: pool indices; each entry's place is written into its node's entry of the
// closed-place array.
class cPathClosedList
{
public:
    cPathClosedList(const cAsNodPool& pool, bool beacons) : m_pool(pool), m_byBeacon(beacons)
    {
        m_items.reserve(2000);
    }

    void SetPointers(const _tBalize* beacons, int32_t* places)
    {
        m_beacons = beacons;
        m_places = places;
    }
    // Appends an entry; its place.
    int Add(int entry);
    // Removes the entry at a place; the last one moves there and its node learns the new place.
    void RemoveFast(int place);
    void Empty() { m_items.clear(); }
    int GetLast() const { return static_cast<int>(m_items.size()) - 1; }
    int operator[](int place) const { return m_items[static_cast<size_t>(place)]; }

private:
    int NodeOf(int entry) const;

    const cAsNodPool& m_pool;
    bool m_byBeacon;
    const _tBalize* m_beacons = nullptr;
    int32_t* m_places = nullptr;
    std::vector<int> m_items;
};
