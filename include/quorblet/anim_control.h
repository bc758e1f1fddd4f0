// cAnimControl: what poses an animated bone. The bone asks its control for the channels it
// animates at a time; the controls of key-frame channels, clips and blend trees derive from it.
#pragma once

#include "quorblet/quaternion.h"
#include "quorblet/vector.h"

#include <cstdint>

class cBone;

// Bits of what Transform wrote.
enum : uint16_t
{
    ANIM_WROTE_POSITION = 1,
    ANIM_WROTE_ROTATION = 2,
    ANIM_WROTE_SCALE = 4,
};

class cAnimControl
{
public:
    virtual ~cAnimControl() = default;

    // Writes the channels it animates at the time into the outputs and says which (the
    // ANIM_WROTE_ bits). The last argument is the control's own.
    virtual uint16_t Transform(float time, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                               int) = 0;
};
