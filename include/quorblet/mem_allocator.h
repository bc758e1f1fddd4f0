// cMemAllocator, the interface of the engine's named allocators, and cSLinkedList, the intrusive
// list through which each kind of allocator keeps track of every live instance.
#pragma once

#include <cstddef>

// Abstract allocator. No virtual destructor: allocators are static objects or members and are
// always destroyed as their own type.
class cMemAllocator
{
public:
    virtual void* Alloc(std::size_t size, std::size_t alignment) = 0;
    virtual void* Alloc(std::size_t size) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~cMemAllocator() = default;
};

// Allocators of one kind, newest first. Each allocator links itself through its own
// m_pNextInList field, so the list allocates nothing. Constant-initialised: allocators built by
// static initialisers of any translation unit may link into it.
template <class T> class cSLinkedList
{
public:
    void Push(T* item)
    {
        item->m_pNextInList = m_pHead;
        m_pHead = item;
        ++m_nCount;
    }

    void Remove(T* item)
    {
        for (T** link = &m_pHead; *link; link = &(*link)->m_pNextInList)
        {
            if (*link == item)
            {
                *link = item->m_pNextInList;
                --m_nCount;
                return;
            }
        }
    }

    template <class Visit> void ForEach(Visit visit) const
    {
        for (T* item = m_pHead; item; item = item->m_pNextInList)
            visit(*item);
    }

    int Count() const { return m_nCount; }

private:
    T* m_pHead = nullptr;
    int m_nCount = 0;
};
