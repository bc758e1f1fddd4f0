// The lens-flare circles of the light visuals: places, sizes and texture rectangles; each kind
// gives the colour factors.
#pragma once

#include "quorblet/bone_light_visual.h"

inline constexpr tRenderRect<float> FLARE_UV_GLOW{0.5f, 0.0f, 1.0f, 0.5f};
inline constexpr tRenderRect<float> FLARE_UV_RING{0.0f, 0.5f, 0.5f, 1.0f};
inline constexpr tRenderRect<float> FLARE_UV_DISC{0.5f, 0.5f, 1.0f, 1.0f};

inline constexpr int SUN_FLARE_CIRCLES = 6;
inline constexpr tLensFlareCircle SUN_FLARE[SUN_FLARE_CIRCLES] = {
    {2.0f, 0.2f, 0.2f, FLARE_UV_GLOW, -1, 0, 0, 0, 0}, {5.0f, 0.6f, 0.6f, FLARE_UV_RING, -1, 0, 0, 0, 0},
    {7.0f, 0.4f, 0.4f, FLARE_UV_RING, -1, 0, 0, 0, 0}, {1.0f, 0.4f, 0.4f, FLARE_UV_RING, -1, 0, 0, 0, 0},
    {9.0f, 0.2f, 0.2f, FLARE_UV_DISC, -1, 0, 0, 0, 0}, {3.0f, 5.0f, 5.0f, FLARE_UV_GLOW, -1, 0, 0, 0, 0},
};

inline constexpr int BULB_FLARE_CIRCLES = 4;
inline constexpr tLensFlareCircle BULB_FLARE[BULB_FLARE_CIRCLES] = {
    {4.8f, 0.1f, 0.1f, FLARE_UV_RING, -1, 0, 0, 0, 0},
    {2.2f, 0.08f, 0.08f, FLARE_UV_GLOW, -1, 0, 0, 0, 0},
    {3.0f, 0.2f, 0.2f, FLARE_UV_RING, -1, 0, 0, 0, 0},
    {-0.01f, 0.6f, 0.6f, FLARE_UV_GLOW, -1, 0, 0, 0, 0},
};

// Corona texture rectangles: the glow and the halo quarter, and the whole texture.
inline constexpr tRenderRect<float> CORONA_UV_GLOW{0.5f, 0.0f, 1.0f, 0.5f};
inline constexpr tRenderRect<float> CORONA_UV_HALO{0.0f, 0.0f, 0.5f, 0.5f};
inline constexpr tRenderRect<float> CORONA_UV_WHOLE{0.0f, 0.0f, 1.0f, 1.0f};
