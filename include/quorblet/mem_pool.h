// Drawing objects from named free-list pools.
//
// A class of one's own:
//     class cDiskFile : public cFile
//     {
//         QB_POOLED_CLASS()
//         ...
//     };
//     QB_DEFINE_CLASS_POOL(cDiskFile, 8, 64); // in one source file: pool "cDiskFile"
// after which `new cDiskFile` takes a cell of the pool and `delete` gives it back.
//
// Objects of a class that has no pool of its own (a cList instantiation, say) come from a pool
// defined with QB_POOL_INIT_PRIORITY through PoolNew and PoolDelete.
#pragma once

#include "quorblet/mem_free_list_allocator.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

// Pools are built before the library's other static objects (and destroyed after them), so static
// objects may create and delete pooled instances while they are built or destroyed.
#define QB_POOL_INIT_PRIORITY __attribute__((init_priority(200)))

// In the body of a pooled class; leaves the access public. `new` yields null (the pool logs why)
// when a larger derived class inherits these operators without declaring a pool of its own.
#define QB_POOLED_CLASS()                                                                                    \
public:                                                                                                      \
    static cMemFreeListAllocator m_allocator;                                                                \
    static void* operator new(std::size_t size) noexcept                                                     \
    {                                                                                                        \
        return m_allocator.Alloc(size);                                                                      \
    }                                                                                                        \
    static void* operator new(std::size_t, void* place) noexcept                                             \
    {                                                                                                        \
        return place;                                                                                        \
    }                                                                                                        \
    static void operator delete(void* cell) noexcept                                                         \
    {                                                                                                        \
        if (cell) m_allocator.Free(cell);                                                                    \
    }                                                                                                        \
    static void operator delete(void*, void*) noexcept {}

// In one source file: the pool of a class declared with QB_POOLED_CLASS, named after the class.
#define QB_DEFINE_CLASS_POOL(Class, cellsPerBlock, alignment)                                                \
    QB_POOL_INIT_PRIORITY cMemFreeListAllocator Class::m_allocator(                                          \
        #Class, sizeof(Class), cellsPerBlock, std::max<unsigned int>(alignment, alignof(Class)))

// Constructs a T in a cell of the pool; null when the pool has no cell for it. A constructor that
// throws leaves the cell taken.
template <class T, class... Args> T* PoolNew(cMemFreeListAllocator& pool, Args&&... args)
{
    void* cell = pool.Alloc(sizeof(T));
    return cell ? ::new (cell) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys an object made by PoolNew and gives its cell back; null is ignored.
template <class T> void PoolDelete(cMemFreeListAllocator& pool, T* object)
{
    if (!object) return;
    object->~T();
    pool.Free(object);
}
