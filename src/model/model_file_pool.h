// "TempModelFilePool": the small pool the model file streams are made in.
#pragma once

#include "quorblet/mem_temp_allocator.h"

#include <cstddef>

cMemTempAllocator& ModelFilePool();

// Memory for one stream; null when neither the pool nor the heap has room (placement new then
// gives null too).
void* ModelFileStreamMemory(std::size_t size);

// Destroys a stream through its virtual destructor and gives its memory back.
template <class T> void DeleteModelFileStream(T* stream)
{
    void* memory = stream;
    stream->~T();
    ModelFilePool().Free(memory);
}
