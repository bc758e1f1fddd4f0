// The millisecond tick of the LAN transport: the system timer, or a stand-in that tests install
// to step through keep-alive and time-out periods without waiting for them.
#pragma once

#include <cstdint>

uint32_t LanTimeMs();
// Null restores the system timer.
void SetLanTimeSource(uint32_t (*source)());

// a - b of two readings of the wrapping tick, as a signed span.
inline int32_t LanTimeSince(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}
