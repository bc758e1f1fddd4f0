// Light colours of 0 to 1 as A8R8G8B8 words; each channel is clamped, so an over-bright key or a
// hand-set colour cannot spill into its neighbour.
#pragma once

#include <algorithm>
#include <cstdint>

inline uint32_t LightColorByte(float value)
{
    // NaN fails both comparisons and ends at 0.
    const float scaled = value * 255.0f;
    return scaled >= 255.0f ? 255u : scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
}

inline uint32_t LightColorWord(float alpha, float red, float green, float blue)
{
    return LightColorByte(alpha) << 24 | LightColorByte(red) << 16 | LightColorByte(green) << 8 |
           LightColorByte(blue);
}
