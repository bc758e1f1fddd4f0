// cPQueue: the engine's binary-heap priority queue. Items live in cells 1 .. size (cell 0 unused);
// the children of cell k are 2k and 2k + 1. The comparison callback returns a negative number when
// its first item goes before its second. Searches that must find an item again keep the cell
// EnQ answers and remove it with Delete.
#pragma once

#include <cstddef>
#include <vector>

template <class T> class cPQueue
{
public:
    using tCompare = int (*)(const T*, const T*);

    cPQueue(tCompare compare, int capacity, int growStep)
        : m_compare(compare), m_capacity(capacity > 1 ? capacity : 2),
          m_growStep(growStep > 0 ? growStep : 1), m_items(static_cast<std::size_t>(m_capacity))
    {
    }
    virtual ~cPQueue() = default;
    cPQueue(const cPQueue&) = delete;
    cPQueue& operator=(const cPQueue&) = delete;

    // Appends and sifts up; the cell where the item came to rest. Equal items keep the earlier one
    // nearer the root.
    virtual int EnQ(T& item) { return EnQWith(item, VirtualHooks{*this}); }
    // 0 when empty (item untouched); otherwise the first item, removed.
    virtual int DeQ(T& item)
    {
        if (m_size <= 0) return 0;
        item = m_items[1];
        Taken(item);
        FillHole(1, VirtualHooks{*this});
        return 1;
    }
    // A walk over the cells in array order, not in key order.
    virtual int LFirst(T& item)
    {
        if (m_size <= 0)
        {
            m_cursor = -1;
            return 0;
        }
        m_cursor = 1;
        item = m_items[1];
        return 1;
    }
    virtual int LNext(T& item)
    {
        if (m_cursor == -1 || m_cursor >= m_size)
        {
            m_cursor = -1;
            return 0;
        }
        item = m_items[++m_cursor];
        return 1;
    }
    virtual T& At(int cell) { return m_items[cell]; }
    virtual void At(int cell, T& item) { item = m_items[cell]; }
    // Removes the item of a cell (1 .. size; others are ignored).
    virtual void Delete(int cell) { DeleteWith(cell, VirtualHooks{*this}); }
    virtual void Empty() { m_size = 0; }
    virtual int GetSize() const { return m_size; }
    virtual int IsEmpty() const { return m_size <= 0 ? 1 : 0; }

protected:
    // Whether a goes strictly before b.
    virtual bool Before(const T& a, const T& b) const { return m_compare(&a, &b) < 0; }
    // An item comes to rest in a cell (a variant records where).
    virtual void Place(int cell, const T& item) { m_items[cell] = item; }
    // An item was taken by DeQ.
    virtual void Taken(const T& /*item*/) {}

    // The heap moves, ordered and placed by hooks: Before(a, b) and Place(cell, item) as above.
    // The queue's own operations pass its virtual ones; a variant whose order and placement are
    // fixed passes inline ones, so that no step of a sift makes a call.
    template <class tHooks> int EnQWith(T& item, const tHooks& hooks)
    {
        Reserve();
        return LiftWith(++m_size, item, hooks);
    }
    // Puts an item into a cell (a free one or one whose item it replaces) and moves it up past the
    // items it goes before; the cell where it came to rest. Only an item that goes no later than
    // the one it replaces keeps the heap in order.
    template <class tHooks> int LiftWith(int cell, const T& item, const tHooks& hooks)
    {
        int hole = cell;
        while (hole > 1 && hooks.Before(item, m_items[hole / 2]))
        {
            hooks.Place(hole, m_items[hole / 2]);
            hole /= 2;
        }
        hooks.Place(hole, item);
        return hole;
    }
    template <class tHooks> void DeleteWith(int cell, const tHooks& hooks)
    {
        if (cell < 1 || cell > m_size) return;
        const T last = m_items[m_size];
        int hole = cell;
        while (hole / 2 >= 1 && hooks.Before(last, m_items[hole / 2]))
        {
            hooks.Place(hole, m_items[hole / 2]);
            hole /= 2;
        }
        if (hole != cell)
        {
            hooks.Place(hole, last);
            --m_size;
            return;
        }
        FillHole(cell, hooks);
    }
    // Moves the last item down from a hole and drops a cell. The last item is never chosen as a
    // child. The hole first runs down the chain of smaller children to the bottom, one comparison a
    // level, then the last item climbs back past the children that do not go before it: the chain
    // is ordered, so it comes to rest in the cell a stop on the way down would give, ties included.
    template <class tHooks> void FillHole(int hole, const tHooks& hooks)
    {
        const T last = m_items[m_size];
        const int top = hole;
        for (int child = 2 * hole; child < m_size; child = 2 * hole)
        {
            if (child < m_size - 1 && hooks.Before(m_items[child + 1], m_items[child])) ++child;
            hooks.Place(hole, m_items[child]);
            hole = child;
        }
        while (hole > top && !hooks.Before(m_items[hole / 2], last))
        {
            hooks.Place(hole, m_items[hole / 2]);
            hole /= 2;
        }
        hooks.Place(hole, last);
        --m_size;
    }
    T* Items() { return m_items.data(); }

private:
    struct VirtualHooks
    {
        cPQueue& queue;
        bool Before(const T& a, const T& b) const { return queue.Before(a, b); }
        void Place(int cell, const T& item) const { queue.Place(cell, item); }
    };

    void Reserve()
    {
        if (m_capacity - m_size >= 2) return;
        m_capacity += m_growStep;
        m_items.resize(static_cast<std::size_t>(m_capacity));
    }

    tCompare m_compare;
    int m_size = 0;
    int m_capacity;
    int m_growStep;
    int m_cursor = -1;
    std::vector<T> m_items;
};
