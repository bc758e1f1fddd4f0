// tSoundDistance: how far a source is from the first listener. A move keeps the offset and its
// square in float; the length itself, summed in double and rooted, would stand in the way of
// each voice's first driver call, so it is taken only once a sample's distance culling comes
// near it: most sounds play well inside their range.
#pragma once

#include "quorblet/vector.h"

#include <cmath>

struct tSoundDistance
{
    tVect3 offset{0.0f, 0.0f, 0.0f};
    float squared = 0.0f;
    float length = -1.0f; // -1 until a listener has heard the source
    bool known = true;    // whether length holds the length of offset

    void Measure(const tVect3& from)
    {
        offset = from;
        squared = VectLenSquared(from);
        known = false;
    }
    // True only when the length is surely no more than range (0 or more); false says nothing.
    bool SurelyWithin(float range) const
    {
        if (!(range >= 0.0f)) return false;
        if (known) return length <= range;
        // The margin is far above the rounding of the square in float (an overflow to
        // infinity says nothing either).
        return squared < range * range * (1.0f - 1e-5f);
    }
    float Length()
    {
        if (!known)
        {
            length = VectLen(offset);
            known = true;
        }
        return length;
    }
};
