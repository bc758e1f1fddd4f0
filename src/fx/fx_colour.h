// Packed effect colours: 0xAARRGGBB made from float channels in 0 to 1 as value x 255 truncated.
#pragma once

#include <cstdint>

// The value within [0, 1]; no number gives 0.
inline float FxClamp01(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// One channel as a byte; values outside [0, 1] (and no number) are clamped first, so that none
// spills into its neighbour's byte.
inline uint32_t FxColourByte(float value)
{
    return static_cast<uint32_t>(FxClamp01(value) * 255.0f);
}

// Red, green, blue and alpha.
inline uint32_t PackFxColour(const float* rgba)
{
    return FxColourByte(rgba[3]) << 24 | FxColourByte(rgba[0]) << 16 | FxColourByte(rgba[1]) << 8 |
           FxColourByte(rgba[2]);
}
