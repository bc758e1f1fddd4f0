// tSoundDistance: how far a source is from the first listener. A move keeps the offset and its
// square in float; the length itself, summed in double and rooted, would stand in the way of
// each voice's first driver call, so it is taken only once a sample's distance culling comes
// near it: most sounds play well inside their range.
#pragma once

#include "quorblet/vector.h"

#include <cmath>
#include <limits>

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
    // The bound of the square below which a length is surely no more than range (0 or more):
    // the margin is far above the rounding of the square in float. A range below 0 or NaN gives
    // a bound that nothing is below, and a square that overflowed to infinity is below none.
    static float SquaredBound(float range)
    {
        return range >= 0.0f ? range * range * (1.0f - 1e-5f) : -std::numeric_limits<float>::infinity();
    }
    // True only when the length is surely within the range of the bound; false says nothing.
    bool SurelyWithin(float squaredBound) const { return squared < squaredBound; }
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
