// The deep copy a stream makes of the buffer it owns when the stream is copied.
#pragma once

#include "quorblet/debug_system.h"

#include <cstdint>
#include <cstring>

// size bytes of buffer in a block of the tracked heap; null when none could be had.
inline uint8_t* CopyOwnedBuffer(const uint8_t* buffer, int size)
{
    auto* copy = static_cast<uint8_t*>(cDebugSystem::SafeMalloc(size));
    if (copy) std::memcpy(copy, buffer, static_cast<size_t>(size));
    return copy;
}
