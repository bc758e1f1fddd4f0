// Node flag bits shared by the block update, the node cache and the drawing walk.
#pragma once

#include <cstdint>

constexpr uint16_t TER_NODE_CENTRE = 0x0001;
constexpr uint16_t TER_NODE_RIGHT_MIDDLE = 0x0008;
constexpr uint16_t TER_NODE_BOTTOM_MIDDLE = 0x0010;
constexpr uint16_t TER_NODE_ENABLED = 0x0200;
constexpr uint16_t TER_NODE_SETTLED = 0x0800;
constexpr uint16_t TER_NODE_BELOW_WATER = 0x1000;
constexpr uint16_t TER_NODE_ABOVE_WATER = 0x2000;
// Cache items: back faces tested, some triangle faces the camera region (set when cached).
constexpr uint16_t TER_ITEM_BACK_TESTED = 0x4000;
constexpr uint16_t TER_ITEM_FACES_CAMERA = 0x8000;
// Walk flags: the six frustum planes.
constexpr int TER_WALK_PLANES = 63;
constexpr float TER_DEG_TO_RAD = 0.017453292f;

// A float truncated to int after clamping far inside int's range; NaN gives 0.
inline int TerClampedInt(float v)
{
    constexpr float kLimit = 1073741824.0f;
    return v != v ? 0 : int(v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v));
}
