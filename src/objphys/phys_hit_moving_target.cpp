// Aiming a projectile of a given speed at a target moving at constant velocity: the aim is split
// along the target's motion (a) and across it toward the target's line (the rest of the speed).
#include "quorblet/physics_object_commands.h"

#include "quorblet/phys_math.h"

#include <cmath>

namespace
{
constexpr float kStill = 0.00001f;

// Straight at the target's present position.
int AimAtPresent(const tVect3& toTarget, float speed, tVect3& aim)
{
    aim = speed * Unit(toTarget);
    return 0;
}
} // namespace

int HitMovingTarget(const tVect3& target, const tVect3& shooter, const tVect3& targetVelocity,
                    const float& speed, tVect3& aim)
{
    const tVect3 D = target - shooter;
    // No direction to aim along, or numbers nothing can be aimed with.
    if (!IsFinite(D) || !std::isfinite(speed) || !(VectLenSquared(D) > 0.0f)) return 1;
    const float h = VectLen(targetVelocity);
    if (!std::isfinite(h) || h < kStill) return AimAtPresent(D, speed, aim);
    const tVect3 u = targetVelocity / h;
    const float S = Dot(D, u);
    const float L2 = Dot(D, D) - S * S;
    // On the target's line of motion.
    if (L2 < kStill) return AimAtPresent(D, speed, aim);
    const tVect3 e = Unit(Cross(u, Unit(Cross(Unit(D), u))));
    const float t = S / std::sqrt(L2);
    const float Y = t * t + 1.0f;
    const float B = 2.0f * h;
    const float C = h * h - (t * speed) * (t * speed);
    const float delta = B * B - 4.0f * C * Y;
    if (delta < 0.0f) return 1;
    const float r1 = (-B - std::sqrt(delta)) / (2.0f * Y);
    const float r2 = (std::sqrt(delta) - B) / (2.0f * Y);
    // Behind the target's motion, the other root unless the first is the smaller one.
    float a = r1;
    if (S < 0.0f && !(std::fabs(r2) > std::fabs(r1) && t >= -1.0f)) a = r2;
    // Faster across than the projectile can go: no aim.
    if (std::fabs(a) > std::fabs(speed)) return 1;
    const tVect3 result = -a * u + std::sqrt(speed * speed - a * a) * e;
    if (!IsFinite(result)) return AimAtPresent(D, speed, aim);
    aim = result;
    return 0;
}
