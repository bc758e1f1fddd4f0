// tSoundDistance: how far a source is from the first listener. A move measures the square; the
// length itself, a square root that would stand in the way of each voice's first driver call, is
// taken only once a sample's distance culling comes near it: most sounds play well inside their
// range.
#pragma once

#include "quorblet/vector.h"

#include <cmath>

struct tSoundDistance
{
    double squared = 0.0;
    float length = -1.0f; // -1 until a listener has heard the source
    bool known = true;    // whether length holds the root of squared

    void Measure(const tVect3& offset)
    {
        // Summed in double, as the length of a vector is.
        squared = double(offset.x) * offset.x + double(offset.y) * offset.y + double(offset.z) * offset.z;
        known = false;
    }
    // True only when the length is surely no more than range (0 or more); false says nothing.
    bool SurelyWithin(float range) const
    {
        if (!(range >= 0.0f)) return false;
        if (known) return length <= range;
        // A margin far above the rounding of the root to float.
        return squared < double(range) * range * (1.0 - 1e-6);
    }
    float Length()
    {
        if (!known)
        {
            length = static_cast<float>(std::sqrt(squared));
            known = true;
        }
        return length;
    }
};
