// cPhysObj: geometric helpers around one contact: the friction tangent and the effective mass along
// it, the time within the last step a body point reached a plane, rolling a spinning body onto its
// contact, and squaring a body with a plane it lies on.
#include "quorblet/physics_object_data.h"

#include "phys_obj_math.h"

#include <cmath>

namespace
{
constexpr float kImpactDistance = 0.002f;
constexpr float kImpactTime = 0.0002f;
constexpr float kMinTangent2 = 1e-12f;

// A unit vector across n, from the world axis least along it.
tVect3 AnyTangent(const tVect3& n)
{
    const tVect3 axis = std::fabs(n.x) < 0.57f ? xAxis : std::fabs(n.y) < 0.57f ? yAxis : zAxis;
    return Unit(Cross(n, axis));
}

bool IsUsableNormal(const tVect3& n)
{
    return std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && VectLenSquared(n) > 0.0f;
}
} // namespace

float cPhysObj::ComputeTangent(const tVect3& n, tVect3& t)
{
    const tVect3& r = contactOffset;
    const tVect3 speed = linVel + Cross(angVel, r);
    const tVect3 across = speed - Dot(speed, n) * n;
    t = VectLenSquared(across) > kMinTangent2 ? Unit(across) : AnyTangent(n);
    // The speed change at the contact along t per unit impulse along t.
    const float compliance = Dot(t, Apply(CollisionMatrix(r), t));
    return compliance > 0.0f ? 1.0f / compliance : 0.0f;
}

float cPhysObj::FindImpactTime(const tVect3& bodyPoint, const tVect3& planePoint, const tVect3& n)
{
    // The point at the start and at the end of the last step; it moves between them in a line.
    const tVect3 start = curState->position + bodyPoint * curState->orientation;
    const tVect3 end = position + bodyPoint * orientation;
    const auto pointAt = [&](float time)
    { return start + (end - start) * (lastStep > 0.0f ? time / lastStep : 1.0f); };
    const auto heightAt = [&](float time) { return Dot(pointAt(time) - planePoint, n); };
    float low = 0.0f, high = lastStep > 0.0f ? lastStep : 0.0f;
    if (heightAt(low) <= 0.0f)
        high = low;
    else if (heightAt(high) > 0.0f)
        low = high;
    while (high - low > kImpactTime)
    {
        const float middle = 0.5f * (low + high);
        const float height = heightAt(middle);
        if (std::fabs(height) <= kImpactDistance)
        {
            low = high = middle;
            break;
        }
        (height > 0.0f ? low : high) = middle;
    }
    contactOffset = pointAt(high) - position;
    return high;
}

void cPhysObj::RollOnContact(_tColision& col)
{
    const tVect3& n = col.normal;
    const float spin = VectLen(angVel);
    if (!(spin > 0.0f) || !IsUsableNormal(n)) return;
    // The angle between the contact offset and the way down into the plane, still to turn.
    const tVect3 r = col.point - position;
    const tVect3 down = -n;
    const tVect3 axis = Cross(r, down);
    const float angle = std::atan2(VectLen(axis), Dot(r, down));
    if (!(angle > 0.0f) || VectLenSquared(axis) <= kMinTangent2) return;
    const float turn = std::fmin(0.5f * angle, spin * lastStep);
    m3x3 rotation;
    RotationFromVector(turn * Unit(axis), rotation);
    orientation = orientation * rotation;
    UpdateWorldInertia();
    contactOffset = r * rotation;
}

void cPhysObj::AlignToPlane(const tVect3& n)
{
    // A jointed body whose joint holds its orientation is not turned.
    if ((flags & PHYS_STATE_JOINTED) && !(flags & PHYS_STATE_FOLLOW_ORIENTATION)) return;
    if (!IsUsableNormal(n)) return;
    const tVect3 up = Unit(n);
    int closest = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(Dot(orientation.Row(axis), up)) > std::fabs(Dot(orientation.Row(closest), up)))
            closest = axis;
    const int next = (closest + 1) % 3;
    const tVect3 along = Dot(orientation.Row(closest), up) < 0.0f ? -up : up;
    tVect3 second = orientation.Row(next) - Dot(orientation.Row(next), along) * along;
    second = VectLenSquared(second) > kMinTangent2 ? Unit(second) : AnyTangent(along);
    const tVect3 rows[3] = {along, second, Cross(along, second)};
    for (int i = 0; i < 3; ++i)
    {
        tVect3 row = rows[i];
        RoundVector(row, roundDecimals);
        orientation.SetRow((closest + i) % 3, row);
    }
    UpdateWorldInertia();
}
