// Typed blocks of model memory for the mesh code: allocation of count elements and freeing that
// clears the pointer.
#pragma once

#include "quorblet/model_memory.h"

#include <cstring>

template <class T> T* MeshAllocZeroed(size_t count)
{
    const size_t bytes = count * sizeof(T);
    void* block = ModelAlloc(static_cast<int>(bytes ? bytes : 1));
    if (block && bytes) std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

template <class T> void MeshFree(T*& p)
{
    void* block = const_cast<void*>(static_cast<const void*>(p));
    ModelFree(block);
    p = nullptr;
}
