// cDynaControl: the physics control that holds a bone while a ragdoll drives it; the bone takes
// its world pose from it.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/vector.h"

class cDynaControl
{
public:
    virtual ~cDynaControl() = default;

    // Index 0 is the bone's world position.
    virtual tVect3 GetPos(int index) = 0;
    // The bone's world rotation.
    virtual void GetRot(m3x3& rotation) = 0;
};
