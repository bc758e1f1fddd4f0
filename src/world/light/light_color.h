// Colour components as bytes for packed ARGB words.
#pragma once

#include <cstdint>

// A component of 0..1 as a byte: scaled by 255 and truncated, held within 0..255; NaN gives 0.
inline uint32_t ColorByte(float unit)
{
    const float scaled = unit * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}
