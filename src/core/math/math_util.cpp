// Cutting a float to a number of decimals.
#include "quorblet/math_util.h"

void Truncate(float& v, int n)
{
    float power = 10.0f;
    float scale = 1.0f;
    for (int bits = n; bits > 0; bits >>= 1, power *= power)
        if (bits & 1) scale *= power;
    const float whole = static_cast<float>(TruncToInt(scale));
    v = static_cast<float>(TruncToInt(v * whole)) / whole;
}
