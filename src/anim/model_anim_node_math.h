// The quaternion steps of blend-tree nodes in their cheap forms, equal to the general ones for
// every input: a node evaluates them for every bone of every character each frame.
#pragma once

#include "quorblet/quaternion.h"

#include <cmath>

// acos(0) in float, the angle QuatSlerp finds from the zero quaternion; its sine rounds to 1.
inline constexpr float ANIM_NODE_QUARTER_TURN = 1.57079637f;

// Above this weight QuatSlerp returns its second rotation.
inline constexpr float ANIM_NODE_FULL_WEIGHT = 0.99999f;

// The factor sin(w pi/2) by which a weight w scales a rotation (see AnimNodeWeighted).
inline float AnimNodeRotationFactor(float w)
{
    return std::sin(w * ANIM_NODE_QUARTER_TURN);
}

// QuatSlerp(zeroQuat, q, w), how nodes weigh a rotation: the zero quaternion lies a quarter turn
// from every rotation, so the slerp comes down to q * sin(w pi/2), the factor given.
inline tQuat AnimNodeWeighted(const tQuat& q, float w, float factor)
{
    if (w < 0.0f) return zeroQuat;
    if (w > ANIM_NODE_FULL_WEIGHT) return q;
    return q * factor;
}

// The same sum QuatNor takes the root of.
inline double AnimNodeSquaredLength(const tQuat& q)
{
    return double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
}

// 1 when AnimNodeNormalise leaves the rotation as it is.
inline bool AnimNodeIsNormalised(const tQuat& q)
{
    const double squared = AnimNodeSquaredLength(q);
    return squared == 1.0 || squared == 0.0;
}

// QuatNor, skipping the root and the division where they would scale by exactly 1 (the rest
// rotation of every bone no clip turns).
inline void AnimNodeNormalise(tQuat& q)
{
    const double squared = AnimNodeSquaredLength(q);
    if (squared == 1.0 || squared == 0.0) return;
    q = quorblet_detail::Scaled(q, 1.0 / std::sqrt(squared));
}
