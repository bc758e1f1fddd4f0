// The quaternion steps of blend-tree nodes in their cheap forms, equal to the general ones for
// every input: a node evaluates them for every bone of every character each frame.
#pragma once

#include "quorblet/quaternion.h"

#include <cmath>

// acos(0) in float, the angle QuatSlerp finds from the zero quaternion; its sine rounds to 1.
inline constexpr float ANIM_NODE_QUARTER_TURN = 1.57079637f;

// QuatSlerp(zeroQuat, q, w), how nodes weigh a rotation: the zero quaternion lies a quarter turn
// from every rotation, so the slerp comes down to q * sin(w pi/2).
inline tQuat AnimNodeWeighted(const tQuat& q, float w)
{
    if (w < 0.0f) return zeroQuat;
    if (w > 0.99999f) return q;
    return q * std::sin(w * ANIM_NODE_QUARTER_TURN);
}

// QuatNor, skipping the root and the division where they would scale by exactly 1 (the rest
// rotation of every bone no clip turns).
inline void AnimNodeNormalise(tQuat& q)
{
    const double squared = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
    if (squared != 1.0) QuatNor(q);
}
