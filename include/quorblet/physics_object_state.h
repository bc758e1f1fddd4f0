// cPhysObjState: the pose, speeds, support level and inertia of a body's physics data. It leads
// every data object and is also the class of the two snapshots each data object keeps, so a
// snapshot is a plain copy of these fields. Matrices turn row vectors (v * M); rows are the axes.
#pragma once

#include "quorblet/matrix.h"

#include <cstdint>

// Support level of a body that rests on nothing.
constexpr int32_t PHYS_SUPPORT_NONE = 1000;

inline constexpr m3x3 kZero3x3{0, 0, 0, 0, 0, 0, 0, 0, 0};

class cPhysObjState
{
public:
    cPhysObjState() = default;
    virtual ~cPhysObjState() = default;
    // Copies keep the state fields only; both snapshots are copied whole by SaveState.
    cPhysObjState(const cPhysObjState&) = default;
    cPhysObjState& operator=(const cPhysObjState&) = default;

    // Orientation = the rotation of |w| radians about w; a zero w gives the identity.
    virtual void SetRotationVector(const tVect3& w);
    // Orientation = the rotation of angle radians about axis, orthonormalised.
    virtual void SetRotation(const float& angle, const tVect3& axis);

    m3x3 orientation = i3x3;
    tVect3 position = nullVect;
    tVect3 linVel = nullVect;
    tVect3 angVel = nullVect;
    m3x3 refOrientation = i3x3; // the orientation as of the manager's last flush
    int32_t supportLevel = PHYS_SUPPORT_NONE;
    m3x3 bodyInertia = kZero3x3; // diagonal, in body axes
    m3x3 invInertia = kZero3x3;  // world axes; zero: the body does not turn under torque
};

// Rebuilds m as a rotation from its first two columns (the first kept in direction).
void Orthonormalize(m3x3& m);
// The rotation of |w| radians about w, orthonormalised; a zero w gives the identity.
void RotationFromVector(const tVect3& w, m3x3& out);
