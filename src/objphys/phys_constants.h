// Numbers the object physics sources share.
#pragma once

#include <cmath>

// Masses, forces and impulses given to a physics object reach its data multiplied by this.
constexpr float kPhysUserToData = 0.1f;
constexpr float kPhysDataToUser = 10.0f;
// The inertia factor of a solid box (1/12 as the float it is kept as).
constexpr float kPhysTwelfth = 0.083333336f;
// Two level normals closer than this (cosine) are the same surface.
constexpr float kPhysSameNormal = 0.95f;

// A contact is a floor when its normal's y exceeds this (cos 45 degrees).
inline bool PhysIsFloor(float normalY)
{
    return normalY > 0.70710677f;
}

// Speeds are kept to 0.00001, truncated toward zero, so resting bodies do not drift through float noise.
inline float PhysQuantise(float x)
{
    return std::trunc(x * 100000.0f) * 0.00001f;
}
