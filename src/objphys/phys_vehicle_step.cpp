// cPhysVehicle: one fixed step. The forces of the winch, the drags, the suspensions, the tyres and
// the drivetrain, then the integration that rebuilds the steering, the spring tops, the wheel
// poses and the axle points from the new body pose; and the spring law of a suspension.
#include "quorblet/physics_object_vehicle.h"

#include "quorblet/math_util.h"

#include <algorithm>
#include <cmath>

namespace
{
// Compared with the squared speed along the axle, so the sliding branch starts above a speed of
// 0.1 (0.1 * 0.1 = 0.01).
constexpr float kSideSlideSquared = 0.01f;
// The side force factors meet at the sliding threshold: sliding gives 20 * 3 * 3 = 180 times the
// speed, so 18 at speed 0.1, and gripping gives a constant 20 * 0.3 * 3 = 18. Changing one of them
// alone makes the force jump there.
constexpr float kSideForceScale = 20.0f;
constexpr float kSideSlideFactor = 3.0f;
constexpr float kSideGripFactor = 0.3f;
constexpr float kSideForceFinal = 3.0f;
constexpr float kCreepLimit = 0.2f;
constexpr float kMinSteerInput = 0.01f;
constexpr float kSteerReturnRate = 50.0f;
constexpr float kSettleSpeed = 0.1f;
constexpr float kSettleLateral = 0.03f;
constexpr float kSettleYaw = 0.005f;
constexpr float kMinTop = 0.0001f;
constexpr float kSpringPreload = 0.1f;
constexpr float kBumpStopDepthFactor = 0.25f;

float Sign(float v)
{
    // Zero takes the positive branch, so the result is 1 or -1 and cannot cancel a product.
    return v < 0.0f ? -1.0f : 1.0f;
}

// Rotations about x, y and z by an angle in radians, for row vectors.
m3x3 RotX(float a)
{
    const float c = FastCos(a), s = FastSin(a);
    return {1, 0, 0, 0, c, s, 0, -s, c};
}

m3x3 RotY(float a)
{
    const float c = FastCos(a), s = FastSin(a);
    return {c, 0, -s, 0, 1, 0, s, 0, c};
}

m3x3 RotZ(float a)
{
    const float c = FastCos(a), s = FastSin(a);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

// Half turn about y: x and z change sign, y stays.
constexpr m3x3 kHalfTurn{-1, 0, 0, 0, 1, 0, 0, 0, -1};

// How far a wheel's rolled frame may drift from orthonormal before it is squared up again.
constexpr float kRollDrift = 1e-5f;

bool Drifted(const m3x3& m)
{
    // Squared lengths are compared, so a row 1.00001 long is off by about 2e-5 and already counts
    // as drifted. Row 2 is not looked at.
    const tVect3 a = m.Row(0), b = m.Row(1);
    return std::fabs((a | a) - 1.0f) > kRollDrift || std::fabs((b | b) - 1.0f) > kRollDrift ||
           std::fabs(a | b) > kRollDrift;
}
} // namespace

// Works on the springVector and topVelocity that PlaceWheel left in the previous Integrate. A
// spring stretched past maxLength or not shorter than restLength gives no force, so it pushes but
// does not pull the wheel back.
void cPhysSuspension::ComputeForce()
{
    length = VectLen(springVector);
    const tVect3 n = length > 0.0f ? springVector / length : nullVect;
    hasContact = 0;
    // Bump stop: the missing length becomes a contact at the spring top. With minLength 0.3 and a
    // length of 0.1 the depth is 0.2 * 0.25 = 0.05. The depth has to be taken before length is
    // raised to minLength, and the spring law below then runs with the raised length.
    if (length < minLength)
    {
        force = nullVect;
        contact = _tColision{};
        contact.point = top;
        contact.reserved0[0] = top.x;
        contact.reserved0[1] = top.y;
        contact.reserved0[2] = top.z;
        contact.normal = wheel ? wheel->contactNormal : nullVect;
        contact.depth = (minLength - length) * kBumpStopDepthFactor;
        contact.points[0] = top;
        contact.numPoints = 1;
        hasContact = 1;
        length = minLength;
    }
    else if (length > maxLength)
    {
        force = nullVect;
        length = maxLength;
        return;
    }
    if (restLength > length)
    {
        const float x = restLength - length;
        // With restLength 0.5 and length 0.4, x is 0.1 and the spring part is springConst * 0.2,
        // preload included. The damping part grows with x and with the unnormalised springVector;
        // a top moving away from the wheel lowers the push, a sinking top raises it.
        force = n * (springConst * (x + kSpringPreload)) + n * -(damping * x * (topVelocity | springVector));
    }
    else
        force = nullVect;
}

// A vehicle without a gearbox gets no forces here, not even those of the base class, while
// Integrate still moves its body.
void cPhysVehicle::ComputeForcesAndTorques()
{
    if ((physData->flags & PHYS_STATE_FROZEN) || !gearbox) return;
    // A zero from the winch means that its body is gone. Dropping the flag keeps later steps from
    // updating it until something hooks it again.
    if ((flags & PHYS_VEHICLE_WINCH_HOOKED) && !whinch->Update()) flags &= ~PHYS_VEHICLE_WINCH_HOOKED;
    const tVect3 v = physData->linVel;
    AddInstForce(ComputeAirDrag(v) - ComputeMechanicalDrag(v), 0);
    float torque[PHYS_VEHICLE_MAX_WHEELS] = {};
    SplitTorque(torque);
    HillDescentControl();
    flags &= ~PHYS_VEHICLE_ETC_ACTING;
    const tVect3 lateral = BodyAxis(0);
    bool releasing = false;
    for (unsigned i = 0; i < numWheels; ++i)
    {
        cPhysWheel& w = *wheels[i];
        tractions[i] = nullVect;
        int limited = 0;
        ComputeTraction(i, torque[i], limited);
        if (w.Present())
        {
            suspensions[i]->hasContact = 0;
            // A present wheel in the air gets no wheel forces and also skips the creep reduction
            // below.
            if (!w.OnGround()) continue;
            AddWheelForces(i);
        }
        const float l = lateral | physData->linVel;
        // Each pass takes 1/numWheels of the lateral speed that is left at that moment. If all of
        // four wheels reach this line, (3/4)^4, about 32 percent, remains after the loop.
        if (l > -kCreepLimit && l < kCreepLimit) physData->linVel -= lateral * (l / float(numWheels));
    }
    // This walks the whole container, not just the first numWheels entries, so every entry must
    // point to a wheel.
    for (const auto& w : wheels)
        releasing = releasing || (w->flags & PHYS_WHEEL_ABS_RELEASE);
    flags = releasing ? flags | PHYS_VEHICLE_ABS_ACTING : flags & ~PHYS_VEHICLE_ABS_ACTING;
    AdjustWheelsSpeed();
    // The base pass comes last because it works on the forces added above; Integrate empties their
    // list afterwards.
    cPhysicsObject::ComputeForcesAndTorques();
}

void cPhysVehicle::AddWheelForces(unsigned i)
{
    cPhysWheel& w = *wheels[i];
    cPhysSuspension& s = *suspensions[i];
    const tVect3& position = physData->position;
    s.ComputeForce();
    const tVect3 n = w.contactNormal;
    // Just the part of the spring force along the contact normal reaches the body, applied at the
    // spring top.
    AddInstForce(n * (n | s.force), s.top - position, 0);
    const bool even = i % 2 == 0;
    // For a limited wheel both the axle and the side vector change sign between even and odd
    // wheels, so their product points the same way on both sides of the car.
    const tVect3 axle = (w.flags & PHYS_WHEEL_LIMITED) ? BodyAxis(0) * (even ? -1.0f : 1.0f)
                                                       : w.GetPhysData()->refOrientation.Row(0);
    const float d = axle | s.topVelocity;
    const tVect3 side = BodyAxis(2) ^ (even ? n : -n);
    tVect3 sideForce;
    if (d * d > kSideSlideSquared)
    {
        sideForce = side * (d * w.sideForceCoef) * kSideForceScale * w.tireQuality * kSideSlideFactor;
        w.flags |= PHYS_WHEEL_SLIDING;
    }
    else
    {
        sideForce = side * (Sign(d) * w.sideForceCoef) * kSideForceScale * w.tireQuality * kSideGripFactor;
        w.flags &= ~PHYS_WHEEL_SLIDING;
    }
    // rollingFactor scales the lever and not the force: a smaller value lessens the torque that
    // the tyre forces put on the body.
    const tVect3 lever = (w.contactPoint - position) * rollingFactor;
    AddInstForce(sideForce * kSideForceFinal, lever, 0);
    AddInstForce(tractions[i], lever, 0);
}

void cPhysVehicle::Integrate(float dt)
{
    if (physData->flags & PHYS_STATE_FROZEN)
    {
        // Forces gathered for a frozen body are dropped, otherwise they would pile up until it
        // thaws.
        physData->instForceCount = 0;
        return;
    }
    // Time since the last position accepted as valid, judged before the body moves in this step.
    validTimer = MarkValidPosition() ? 0.0f : validTimer + dt;
    cPhysicsObject::Integrate(dt);
    if (!gearbox) return;
    UpdateSteering(dt);
    // Read before the gearbox updates, so rpm holds the value from before this step's update.
    rpm = gearbox->rpm;
    gearbox->Update();
    tVect3 axles[PHYS_VEHICLE_MAX_WHEELS];
    // All directions are computed before the first wheel is moved, since they read the wheel
    // positions and axle points of the previous step.
    ComputeAxleDirections(axles);
    for (unsigned i = 0; i < numWheels; ++i)
        PlaceWheel(i, axles[i]);
    // Needs the new spring tops, so it follows the wheel loop.
    UpdateAxlePoints();
    SettleAtLowSpeed();
}

// steerInput is a target angle in degrees. While it is held, each step closes the fraction
// steeringSpeed of the gap, whatever dt is: with 0.1 and a target of 10 the angle goes 0, 1, 1.9.
// Released, with maxSteerAngle 30 and dt 0.01, it falls by 1.5 a step and snaps to 0 once within
// 5, which stops it from swinging around zero.
void cPhysVehicle::UpdateSteering(float dt)
{
    if (std::fabs(steerInput) >= kMinSteerInput)
        steerAngle += (steerInput - steerAngle) * steeringSpeed;
    else if (std::fabs(steerAngle) <= kSteerReturnRate * std::fabs(steeringSpeed))
        steerAngle = 0.0f;
    else
        steerAngle -= Sign(steerAngle) * maxSteerAngle * steeringSpeed * dt * kSteerReturnRate;
    if (steerAngle > maxSteerAngle) steerAngle = maxSteerAngle;
    if (steerAngle < -maxSteerAngle) steerAngle = -maxSteerAngle;
}

bool cPhysVehicle::RigidAxle(unsigned i) const
{
    return (flags & (i < 2 ? PHYS_VEHICLE_FRONT_RIGID : PHYS_VEHICLE_REAR_RIGID)) != 0;
}

// Wheels pair up by axle (0-1, 2-3, ...): a rigid axle with both wheels runs straight between
// them; otherwise each wheel points at its axle point.
void cPhysVehicle::ComputeAxleDirections(tVect3* axles) const
{
    for (unsigned first = 0; first + 1 < numWheels; first += 2)
    {
        const tVect3& p0 = wheels[first]->GetPhysData()->position;
        const tVect3& p1 = wheels[first + 1]->GetPhysData()->position;
        if (RigidAxle(first) && Present(first) && Present(first + 1))
        {
            axles[first] = axles[first + 1] = Unit(p1 - p0);
            continue;
        }
        // Both directions run from the even wheel towards the odd one, as on a rigid axle.
        const tVect3& centre = axlePoints[first / 2];
        axles[first] = Unit(centre - p0);
        axles[first + 1] = Unit(p1 - centre);
    }
}

tVect3 cPhysVehicle::SpringTop(unsigned i) const
{
    return springPositions[i] * physData->refOrientation + physData->position;
}

// Measures the spring from the old top and wheel position, then moves both and rebuilds the
// wheel's frame; the measuring has to come first.
void cPhysVehicle::PlaceWheel(unsigned i, const tVect3& axle)
{
    cPhysSuspension& s = *suspensions[i];
    // The top of a missing wheel is still kept current because UpdateAxlePoints averages it.
    if (!Present(i))
    {
        s.top = SpringTop(i);
        return;
    }
    cPhysObj& wheel = *wheels[i]->GetPhysData();
    const int k = i < 2 ? 0 : 1;
    const bool even = i % 2 == 0;
    const tVect3 up = BodyAxis(1);
    // The wheel frame below already has its axle on row 0: the tilt is the axle's own angle only.
    const float c = std::clamp(-axle | BodyAxis(0), -1.0f, 1.0f);
    // The clamp keeps asin in its domain when a scale above 1 pushes the product past 1, which
    // would give NaN.
    const float tilt =
        std::asin(std::clamp(c * axleAngleScale[k], -1.0f, 1.0f)) * RAD2DEG + axleAngleOffset[k];
    // A top this close to the origin is taken as not yet set.
    const tVect3 from = VectLen(s.top) >= kMinTop ? s.top : SpringTop(i);
    s.springVector = from - wheel.position;
    if ((s.springVector | up) < 0.0f) s.springVector = -s.springVector;
    s.prevTop = s.top;
    s.top = SpringTop(i);
    // The wheel hangs at full length again. If nothing moves it before the next step, its spring
    // measures maxLength; compression comes from whatever pushes it up meanwhile.
    wheel.position = s.top - up * s.maxLength;
    // angVel is used as degrees turned per step, without dt. The hand brake stops the roll of the
    // wheels from index 2 on.
    const float roll = (flags & PHYS_VEHICLE_HAND_BRAKE) && i >= 2 ? 0.0f : BodyAxis(0) | wheel.angVel;
    const m3x3 rollStep = RotX(roll * DEG2RAD);
    // The roll is a product of small turns, squared up again once it has drifted.
    wheel.orientation = wheel.orientation * rollStep;
    if (Drifted(wheel.orientation)) Orthonormalize(wheel.orientation);
    const m3x3 base = even ? kHalfTurn : i3x3;
    const m3x3 tiltTurn = RigidAxle(i) ? i3x3 : RotZ((even ? -tilt : tilt) * DEG2RAD);
    const m3x3 steer = i < 2 ? RotY(steerAngle * DEG2RAD) : rollStep;
    const tVect3 y = -Unit(axle ^ BodyAxis(2));
    m3x3 frame;
    frame.SetRow(0, axle);
    frame.SetRow(1, y);
    frame.SetRow(2, Unit(axle ^ y));
    // With row vectors the leftmost matrix acts first: side flip, roll, steering, tilt, then the
    // axle frame.
    wheel.refOrientation = base * wheel.orientation * steer * tiltTurn * frame;
    // Velocity of the top as a point of the turning body, used for the damping in the next
    // ComputeForce.
    s.topVelocity = physData->linVel + (physData->angVel ^ (s.top - physData->position));
    s.spare = nullVect;
}

// Each axle point is the midpoint of a pair of tops, lowered by the height of its axle. There must
// be two suspensions for each axle point.
void cPhysVehicle::UpdateAxlePoints()
{
    const tVect3 up = BodyAxis(1);
    for (unsigned k = 0; k < axlePoints.size(); ++k)
        axlePoints[k] = (suspensions[2 * k]->top + suspensions[2 * k + 1]->top) * 0.5f - up * bascHeights[k];
}

void cPhysVehicle::SettleAtLowSpeed()
{
    cPhysObj& d = *physData;
    // Written as a negation so that a NaN speed also leaves here.
    if (!(VectLen(d.linVel) < kSettleSpeed)) return;
    const tVect3 lateral = BodyAxis(0), up = BodyAxis(1);
    const float l = lateral | d.linVel;
    if (l < kSettleLateral) d.linVel -= l * lateral;
    const float yaw = d.angVel | up;
    if (yaw < kSettleYaw) d.angVel -= yaw * up;
}
