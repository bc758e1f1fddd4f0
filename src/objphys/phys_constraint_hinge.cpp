// cHinge: body B swings about an axis through an anchor on body A (or on an anchor body of its
// own at the world origin), between two limits, at its set-up radius; and its 72-byte record.
#include "quorblet/math_util.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_hinge.h"

#include "phys_joint_record.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keeps body B on a circle around an anchor and turns it back when its angle leaves the limits.
// Set or Load fixes the axis, anchor and radius, and creates an owned anchor body when the hinge
// has no bodyA. In each step ComputeConstraints must run first: it reduces B's force to the swing
// tangent and leaves that tangent in force, which ApplyConstraints uses to filter the velocity.
// ApplyConstraints then measures the angle, enforces the limits, restores the radius and rebuilds
// B's orientation from the arm.
constexpr tVect3 kUp(0.0f, 1.0f, 0.0f);
// Speeds under which a hinge lets both bodies sleep once they collide.
constexpr float kSleepSpeed = 1.3f;
// Speed under which a door on its own upright anchor sleeps.
constexpr float kDoorSleepSpeed = 1.0f / 3.0f;
constexpr float kDoorComputeSleepSpeed = 0.3f;
// A swing faster than this is damped as if it were this fast.
constexpr float kMinDampedSpeed = 2.0f;
constexpr float kSetRestitution = 0.95f;

// The angle in degrees of a cosine, the cosine first brought within -1..1.
float AcosDegrees(float c)
{
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    if (std::fabs(c) > 1.0f) c /= std::fabs(c);
    return std::acos(c) * RAD2DEG;
}
} // namespace

cHinge::~cHinge()
{
    // A bodyA handed in by the caller is not the hinge's to delete.
    if (ownsAnchor) delete bodyA;
}

void cHinge::MakeAnchorBody()
{
    bodyA = new cPhysicsObject(0.0f, 1.0f, 1.0f, 1.0f, 0);
    bodyA->SetPosition(0.0f, 0.0f, 0.0f);
    ownsAnchor = 1;
}

void cHinge::Set(const tVect3& newAxis, const tVect3& newAnchor)
{
    restitution = kSetRestitution;
    axis = Unit(newAxis);
    anchor = newAnchor;
    if (!bodyB) return;
    if (!bodyA) MakeAnchorBody();
    const cPhysObj& A = *Data(bodyA);
    cPhysObj& B = *Data(bodyB);
    radius = VectLen(B.position - (A.position + anchor));
    const tVect3 r = anchor * A.refOrientation;
    const tVect3 z = tVect3(0.0f, 0.0f, 1.0f) * A.refOrientation;
    const tVect3 rh = Unit(r);
    const tVect3 e = Unit(B.position - r - A.position);
    const float s = Dot(Cross(e, rh), z);
    if (s != 0.0f) angle = AcosDegrees(Dot(rh, e)) * (s > 0.0f ? 1.0f : -1.0f);
    if (angle < 0.0f || angle > 150.0f) B.linVel = -B.linVel;
    startAngle = angle;
    setUpPositionB = B.position;
    isSet = 1;
}

void cHinge::SetLimits(float a, float b)
{
    lower = a;
    upper = b;
    if (b >= a) return;
    std::swap(lower, upper);
    // SetLimits(90, 0) is stored as 0..90 with flip 1, which makes ApplyConstraints negate the
    // axis and so measure the angle the other way round.
    flip = 1;
}

void cHinge::SetOpenLimits(float back, float forward)
{
    if (back < 0.001f || forward < 0.001f)
    {
        lower = back;
        upper = forward;
        if (forward < back)
        {
            std::swap(lower, upper);
            flip = 1;
        }
        return;
    }
    lower = 360.0f - back;
    if (lower >= 360.0f) lower -= 360.0f;
    upper = forward;
    if (forward >= lower) return;
    std::swap(lower, upper);
    // With 90 back and 90 forward, lower is 270 and upper 90, so they swap to 90..270. Flip 2
    // negates the reference direction, which puts the set-up direction at 180, in the middle of
    // that range.
    flip = 2;
}

void cHinge::SetReference(const tVect3& v)
{
    if (bodyA) reference = v * Data(bodyA)->orientation;
}

int cHinge::GetLimitState() const
{
    if (!atLimit) return 0;
    // The angle is still the one measured before ApplyLimits turned the body back, so it tells
    // which stop was hit. A flip swaps the answers, so that 1 stays the first limit the caller
    // passed and 2 the second.
    if (angle < lower) return flip ? 2 : 1;
    return flip ? 1 : 2;
}

void cHinge::GatherContactPoints()
{
    contactCount = 0;
    cPhysManager* manager = bodyB->GetPhysManager();
    const tGeometricObject* shape = manager ? manager->GetGeometricObject(bodyB->GetIndex()) : nullptr;
    if (!shape || shape->kind != PHYS_GEOM_BOX) return;
    const _tBox& box = shape->box;
    for (int corner = 0; corner < 8 && contactCount < kMaxContactPoints; ++corner)
    {
        const tVect3 offset = box.corner[corner] - box.center;
        // Skips corners that are both level with or above the centre and not behind it along axis
        // 2. An axis-aligned box keeps six: the four lower ones and the two upper ones behind.
        if (offset.y >= 0.0f && Dot(offset, box.axis[2]) >= 0.0f) continue;
        contactCorner[contactCount] = corner;
        contactOffset[contactCount++] = offset;
    }
}

void cHinge::ComputeConstraints()
{
    if (!isSet || !bodyA || !bodyB) return;
    const cPhysObj& A = *Data(bodyA);
    cPhysObj& B = *Data(bodyB);
    if (ownsAnchor && VectLen(B.linVel) < kDoorComputeSleepSpeed && axis == kUp) bodyB->DeactivateObject(1);
    const tVect3 r = anchor * A.refOrientation;
    const tVect3 a = Unit(axis * A.refOrientation);
    torque = a * Dot(a, B.torque);
    B.torque = nullVect;
    const tVect3 d = Unit(A.position + r - B.position);
    // A unit direction rather than a force: the tangent of the swing, onto which B's force is
    // projected here and B's velocity in ApplyConstraints.
    force = Cross(a, d);
    B.force = force * Dot(force, B.force);
    if (firstStep)
    {
        if (!ownsAnchor) return;
        GatherContactPoints();
    }
    if (!ownsAnchor) return;
    B.AddWorldContactNormal(a, 1);
    for (int i = 0; i < contactCount; ++i)
        contactWorld[i] = contactOffset[i] * B.refOrientation + B.position;
}

tVect3 cHinge::ApplyLimits(const tVect3& h, const tVect3& a, tVect3 d)
{
    if (angle >= lower && angle <= upper)
    {
        limitReached = atLimit = 0;
        return d;
    }
    atLimit = 1;
    // Picks the stop to return to. With limits 0..90, an angle of 100 goes back to 90, but 350 is
    // 10 short of a full turn and 260 past upper, so it goes to 360, which is the lower stop.
    float target = upper;
    if (angle < lower)
        target = lower;
    else if (lower <= 5.0f && lower + 360.0f - angle <= angle - upper)
        target = lower + 360.0f;
    cPhysObj& B = *Data(bodyB);
    m4x4 turn;
    AxisAngleAboutPointToMat4x4(h, a, angle - target, turn);
    B.position *= turn;
    B.linVel = -restitution * B.linVel;
    return Unit(B.position - h);
}

void cHinge::ApplyConstraints()
{
    if (!isSet || !bodyA || !bodyB) return;
    cPhysObj& A = *Data(bodyA);
    cPhysObj& B = *Data(bodyB);
    // Set only when both bodies have collided.
    const bool collided = (A.flags & B.flags & PHYS_STATE_COLLIDED) != 0;
    if (collided && VectLen(A.linVel) < kSleepSpeed && VectLen(A.angVel) < kSleepSpeed &&
        VectLen(B.linVel) < kSleepSpeed && VectLen(B.angVel) < kSleepSpeed)
    {
        bodyA->DeactivateObject(1);
        bodyB->DeactivateObject(1);
        return;
    }
    if (ownsAnchor && VectLen(B.linVel) < kDoorSleepSpeed && axis == kUp && !(B.flags & PHYS_STATE_COLLIDED))
    {
        // The first step is carried through even for a slow door, so that its position and frame
        // are worked out once before it may sleep.
        if (!firstStep)
        {
            bodyB->DeactivateObject(1);
            return;
        }
    }
    else
        bodyB->ForceActivate();
    firstStep = 0;

    tVect3 a = axis * A.refOrientation;
    const tVect3 h = A.position + anchor * A.refOrientation;
    tVect3 d = Unit(B.position - h);
    const tVect3 t = Unit(force);
    // Drops any speed along the arm or the axis; this relies on the tangent from
    // ComputeConstraints.
    B.linVel = t * Dot(t, B.linVel);
    B.angVel = nullVect;
    tVect3 ref = Unit(setUpPositionB - h) * A.refOrientation;
    if (flip == 1) a = -a;
    if (flip == 2) ref = -ref;

    const tVect3 c = Unit(Cross(d, ref));
    // A zero cross product means the arm is parallel to the reference, so there is no turning
    // direction to read.
    if (c == nullVect)
        angle = lower;
    else
    {
        angle = AcosDegrees(Dot(ref, d));
        // Acos covers only 0..180; the side of the axis extends it to a full turn, so 30 on the
        // far side becomes 330.
        if (Dot(a, c) < 0.0f) angle = 360.0f - angle;
    }
    d = ApplyLimits(h, a, d);

    const float k = Dot(a, d);
    const bool onAxis = std::fabs(std::fabs(k) - 1.0f) <= 0.001f;
    // An arm along the axis has nothing left once its axial part is removed, so B is placed on the
    // axis itself.
    if (onAxis)
        B.position = h + Unit(a) * radius;
    else
    {
        d = Unit(d - a * k);
        B.position = h + d * radius;
    }
    if (A.flags & PHYS_STATE_FOLLOW_ORIENTATION) A.refOrientation = A.orientation;

    m3x3 armFrame = A.refOrientation;
    tVect3 u = Cross(a, d);
    if (VectLen(u) > 2e-7f)
    {
        u = Unit(u);
        armFrame.SetRow(0, u);
        armFrame.SetRow(1, Unit(Cross(d, u)));
        armFrame.SetRow(2, d);
    }
    frame = armFrame;
    B.refOrientation = onAxis ? B.refOrientation * armFrame : armFrame;
    // Quadratic drag with a floor: at speed 3 the force is 9 times damping, at speed 1 it is 2
    // times rather than 1.
    bodyB->AddInstForce(-damping * std::max(VectLen(B.linVel), kMinDampedSpeed) * B.linVel);
}

int cHinge::Save(cByteStream* s)
{
    using phys_record::Put;
    Put(*s, ownsAnchor);
    for (const tVect3& v : {axis, anchor, reference, setUpPositionB})
        Put(*s, v);
    for (float f : {radius, lower, upper, damping})
        Put(*s, f);
    Put(*s, flip);
    return s->IsValid();
}

int cHinge::Load(cByteStream* s)
{
    using phys_record::Get;
    int32_t owns, flipMode;
    tVect3 v[4];
    float f[4];
    // Everything is read into locals and checked first, so a failed load leaves the hinge as it
    // was.
    if (!Get(*s, owns) || !Get(*s, v[0]) || !Get(*s, v[1]) || !Get(*s, v[2]) || !Get(*s, v[3]) ||
        !Get(*s, f[0]) || !Get(*s, f[1]) || !Get(*s, f[2]) || !Get(*s, f[3]) || !Get(*s, flipMode))
        return 0;
    if ((owns != 0 && owns != 1) || flipMode < 0 || flipMode > 2 || f[0] < 0.0f) return 0;
    // A hinge to the world comes without a bodyA; one between two bodies needs it.
    if (owns == (bodyA != nullptr) || !bodyB) return 0;
    axis = v[0];
    anchor = v[1];
    reference = v[2];
    setUpPositionB = v[3];
    radius = f[0];
    lower = f[1];
    upper = f[2];
    damping = f[3];
    flip = flipMode;
    // The record has no restitution: a loaded hinge bounces as every hinge Set does.
    restitution = kSetRestitution;
    if (owns) MakeAnchorBody();
    isSet = 1;
    return 1;
}
