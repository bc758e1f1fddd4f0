// cEmptyHeap: a binary min-heap of free integer slots, so that freed slots are reused smallest first.
#pragma once

class cEmptyHeap
{
public:
    cEmptyHeap(int capacity, int grow);
    virtual ~cEmptyHeap();
    cEmptyHeap(const cEmptyHeap&) = delete;
    cEmptyHeap& operator=(const cEmptyHeap&) = delete;

    // 0 when empty; else the smallest slot goes to out and 1 is returned.
    virtual int Pop(int* out);
    // Adds the slot; returns its final position in the heap (1 is the top).
    virtual int Push(const int* slot);
    virtual void Clear() { m_count = 0; }
    virtual int Count() const { return m_count; }
    virtual int IsEmpty() const { return m_count <= 0; }

private:
    int m_count = 0;
    int m_capacity;
    int m_grow;
    int* m_items; // 1-based: m_items[1] is the smallest
};
