// Angles of the human parts: degrees, compared after wrapping into -180 .. 180.
#pragma once

#include <cmath>

inline float WrapHumanAngle(float degrees)
{
    const float a = std::fmod(degrees, 360.0f);
    if (a > 180.0f) return a - 360.0f;
    if (a < -180.0f) return a + 360.0f;
    return a;
}
