// Tracked new and delete: every object created with new passes NewHelper, every delete passes
// DeleteHelper, so the heap counters cover objects as well as raw blocks. Running out of memory
// is a fatal error, never a silent null.
#include "quorblet/debug_system.h"

#include <cstdlib>
#include <new>

namespace
{
void* TrackedNew(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    NewHelper(block);
    return block;
}

void* TrackedAlignedNew(std::size_t size, std::align_val_t alignment)
{
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size ? size : 1) + align - 1) / align * align;
    void* block = std::aligned_alloc(align, rounded);
    NewHelper(block);
    return block;
}

void TrackedDelete(void* block) noexcept
{
    if (!block) return; // deleting null is legal C++ and happens all the time in the standard library
    DeleteHelper(block);
    std::free(block);
}
} // namespace

void* operator new(std::size_t size)
{
    return TrackedNew(size);
}
void* operator new[](std::size_t size)
{
    return TrackedNew(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return TrackedNew(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return TrackedNew(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return TrackedAlignedNew(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return TrackedAlignedNew(size, alignment);
}

void operator delete(void* block) noexcept
{
    TrackedDelete(block);
}
void operator delete[](void* block) noexcept
{
    TrackedDelete(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    TrackedDelete(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    TrackedDelete(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    TrackedDelete(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    TrackedDelete(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    TrackedDelete(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    TrackedDelete(block);
}
