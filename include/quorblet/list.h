// cList: the engine's growable array of pointers and plain records.
#pragma once

#include "quorblet/debug_system.h"

#include <algorithm>

// Contiguous elements that grow by the owner's fixed step, never shrink, and are copied by
// assignment only (no construction or destruction beyond that). Count and element access are
// unchecked; an index out of range for Insert, Remove or RemoveFast is caught by an assertion and
// changes nothing. The operations that change the size are virtual so that derived lists can
// extend them.
template <class T> class cList
{
public:
    cList(int capacity, int growStep) : m_nGrow(growStep > 0 ? growStep : 1)
    {
        QB_ASSERT(growStep > 0 && capacity >= 0);
        if (capacity > 0)
        {
            m_pItems = new T[capacity];
            m_nCapacity = capacity;
        }
    }

    virtual ~cList()
    {
        delete[] m_pItems;
        m_pItems = nullptr;
        m_nCapacity = 0;
        m_nLast = -1;
    }

    cList(const cList&) = delete;
    cList& operator=(const cList&) = delete;

    virtual T* Add(const T& item)
    {
        const int index = Append(item); // may move the array
        return &m_pItems[index];
    }

    virtual T* Insert(int index, const T& item)
    {
        const T value = item; // the item may live in the array that moves or grows
        const bool inRange = index >= 0 && index < m_nCapacity + m_nGrow;
        QB_ASSERT(inRange);
        if (!inRange) return nullptr;
        if (m_nCapacity - std::max(m_nLast, index) < 2) Grow();
        if (index <= m_nLast)
        {
            ++m_nLast;
            std::copy_backward(m_pItems + index, m_pItems + m_nLast, m_pItems + m_nLast + 1);
        }
        else
        {
            m_nLast = index;
        }
        m_pItems[index] = value;
        return &m_pItems[index];
    }

    virtual int AddIndex(const T& item) { return Append(item); }

    // Fills the gap with the last element: constant time, order not kept.
    virtual void RemoveFast(int index)
    {
        if (!ValidIndex(index)) return;
        if (index < m_nLast) m_pItems[index] = m_pItems[m_nLast];
        --m_nLast;
    }

    // Moves the tail down: order kept.
    virtual void Remove(int index)
    {
        if (!ValidIndex(index)) return;
        std::copy(m_pItems + index + 1, m_pItems + m_nLast + 1, m_pItems + index);
        --m_nLast;
    }

    int Count() const { return m_nLast + 1; }
    int GetLast() const { return m_nLast; }
    int GetCapacity() const { return m_nCapacity; }
    int GetGrowStep() const { return m_nGrow; }
    T& operator[](int index) { return m_pItems[index]; }
    const T& operator[](int index) const { return m_pItems[index]; }
    T* GetItems() { return m_pItems; }
    const T* GetItems() const { return m_pItems; }
    // Room for at least count items in one step, for callers about to add many at once.
    void Reserve(int count)
    {
        if (count + 1 > m_nCapacity) Resize(count + 1);
    }

protected:
    int Append(const T& item)
    {
        const T value = item; // the item may live in the array that grows
        if (m_nCapacity - m_nLast < 2) Grow();
        m_pItems[++m_nLast] = value;
        return m_nLast;
    }

    void Grow() { Resize(m_nCapacity + m_nGrow); }

    void Resize(int capacity)
    {
        T* items = new T[capacity];
        std::copy(m_pItems, m_pItems + m_nCapacity, items);
        delete[] m_pItems;
        m_pItems = items;
        m_nCapacity = capacity;
    }

    bool ValidIndex(int index) const
    {
        const bool inRange = index >= 0 && index <= m_nLast;
        QB_ASSERT(inRange);
        return inRange;
    }

    int m_nLast = -1;
    int m_nGrow;
    int m_nCapacity = 0;
    T* m_pItems = nullptr;
};
