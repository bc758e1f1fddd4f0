// Numbers from scripts and from the game become ints by truncation toward zero; values outside
// the range of int (and NaN) must not reach the conversion, whose result would be undefined.
#pragma once

#include <climits>
#include <cmath>

inline int SoundTruncate(float value)
{
    if (std::isnan(value)) return 0;
    if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}
