// Whether a caller's source lies in a stream's own buffer: such bytes move or get overwritten
// while the stream grows or shifts its data, so the stream copies them first.
#pragma once

#include <cstdint>

inline bool LiesInBuffer(const void* address, const uint8_t* buffer, int size)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    const auto start = reinterpret_cast<uintptr_t>(buffer);
    return buffer && size > 0 && at >= start && at - start < static_cast<uintptr_t>(size);
}
