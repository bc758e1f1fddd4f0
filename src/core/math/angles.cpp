// Angle between two directions about a reference axis, and angle interpolation.
#include "quorblet/angles.h"

#include <cmath>

namespace
{
// One ulp above RAD2DEG, as the angle helpers have always used.
constexpr float kAngleRadToDeg = 57.29578f;

float ShortWay(float difference)
{
    if (difference > 180.0f) return difference - 360.0f;
    if (difference < -180.0f) return difference + 360.0f;
    return difference;
}
} // namespace

float GetAngle(const tVect3& a, const tVect3& b, const tVect3& ref, int)
{
    const tVect3 unitA = Unit(a), unitB = Unit(b), unitRef = Unit(ref);
    const float side = Dot(unitRef, Cross(unitA, unitB));
    if (side == 0.0f) return -1.0f;
    float d = Dot(unitA, unitB);
    if (std::fabs(d) > 1.0f) d = d / std::fabs(d);
    const float angle = std::acos(d) * kAngleRadToDeg;
    return side < 0.0f ? 360.0f - angle : angle;
}

tVect3 AngLerp(const tVect3& a, const tVect3& b, float t)
{
    return a + t * quorblet_detail::Zip(b, a, [](float p, float q) { return ShortWay(p - q); });
}
