// cPhysVehicle: the driver's commands, the torque split, the tyre model with its limits, the
// driving aids (anti-lock brakes, hill-descent and traction control) and the drags.
#include "quorblet/physics_object_vehicle.h"

#include <cmath>

namespace
{
constexpr float kRpmToRadians = 3.1415927f / 30.0f;
// An airborne wheel without drive has its spin divided by this at each call, so a spin of 11
// becomes 10 and then about 9.1.
constexpr float kAirSpinDecay = 1.1f;
constexpr float kHandBrakeForce = 100.0f;
// Negative, so that a wheel moving along u gets a force against u.
constexpr float kBrakeForceScale = -1000.0f;
// The brake force inside the grip limit is doubled (kept from the original tuning).
constexpr float kBrakeInsideLimitFactor = 2.0f;
constexpr float kBrokenWheelBrakeDrag = 4.0f;
constexpr float kBrokenWheelDriveDrag = -200.0f;
constexpr float kDriveGripBonus = 1.3f;
constexpr float kDriveForceScale = 0.001f;
constexpr float kSpinOverLimitRpm = 7000.0f;
constexpr float kSpinOverLimitScale = 0.10471975f;
constexpr float kCentreTorqueFactor = 4.0f;
constexpr float kEmptyShare = 0.00001f;
constexpr int kAbsRollingSteps = 10;
constexpr int kAbsLockedStep = 3;
constexpr float kAbsMinSpeed = 0.1f;
constexpr float kHdcBrake = 100.0f;
constexpr float kHdcFlatUp = 0.98f;
constexpr float kHdcDownhillSpeed = 1.25f;
constexpr float kSteerDragScale = 0.0017453292f;
constexpr float kAirDragIdle = -6.86e-05f;
constexpr float kAirDragDriving = -0.001715f;
constexpr float kAirDownForce = 0.2f;
constexpr float kMechSteerScale = 0.17453292f;
constexpr float kMechDrivingFactor = 3.0f;
constexpr float kMechNeutralFactor = 400.0f;

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A zero divisor gives 0, so a wheel of radius 0 gets no spin and no force instead of an infinity.
float Ratio(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}
} // namespace

// The brake is let go even with the engine off, but the accelerating flag is set only while it
// runs. PressBrake clears that flag and this method clears the braking one, so each pedal replaces
// the other.
void cPhysVehicle::PressAcceleration(float a)
{
    if ((physData->flags & PHYS_STATE_FROZEN) || !gearbox) return;
    gearbox->Accelerate(a);
    brakeAmount = 0.0f;
    flags &= ~PHYS_VEHICLE_BRAKING;
    if (!gearbox->started) return;
    flags |= PHYS_VEHICLE_ACCELERATING;
    // A parked vehicle is asleep: the driver's foot wakes it.
    ForceActivate();
}

void cPhysVehicle::PressBrake(float b)
{
    // A NaN or infinite pedal value is dropped here, before BrakeWheel can turn it into a force.
    if ((physData->flags & PHYS_STATE_FROZEN) || !gearbox || !std::isfinite(b)) return;
    brakeAmount = b;
    flags = (flags & ~PHYS_VEHICLE_ACCELERATING) | PHYS_VEHICLE_BRAKING;
    gearbox->Release();
}

void cPhysVehicle::HandBrake(int on)
{
    if (physData->flags & PHYS_STATE_FROZEN) return;
    // Only the lowest bit of the argument counts: 1 and 3 set the hand brake, 0 and 2 release it.
    flags = (flags & ~PHYS_VEHICLE_HAND_BRAKE) | ((on & 1) ? PHYS_VEHICLE_HAND_BRAKE : 0);
}

void cPhysVehicle::GearUp()
{
    if (gearbox) gearbox->GearUp();
}

void cPhysVehicle::GearDown()
{
    if (gearbox) gearbox->GearDown();
}

void cPhysVehicle::Nitro()
{
    if (gearbox) gearbox->Nitro();
}

void cPhysVehicle::EngineStart()
{
    if (gearbox) gearbox->Start();
}

void cPhysVehicle::EngineStop()
{
    if (gearbox) gearbox->Stop();
}

void cPhysVehicle::SetTorqueScale(float s)
{
    if (gearbox) gearbox->SetTorqueScale(s);
}

int cPhysVehicle::DiffRatioIndex() const
{
    switch (tractionType)
    {
    case PHYS_TRACTION_ALL:
        return 1;
    case PHYS_TRACTION_ALL_LOW:
        return 2;
    default:
        return 0;
    }
}

float cPhysVehicle::MechanicalDragCoef() const
{
    switch (tractionType)
    {
    case PHYS_TRACTION_ALL:
        return 0.003f;
    case PHYS_TRACTION_ALL_LOW:
        return 0.01f;
    default:
        return 0.001f;
    }
}

float cPhysVehicle::GetMeanDrivenRadius() const
{
    float sum = 0.0f;
    int count = 0;
    for (const auto& w : wheels)
        if (w->Present() && (w->flags & PHYS_WHEEL_DRIVEN))
        {
            sum += w->radius;
            ++count;
        }
    // 0 tells the gearbox that no driven wheel is left; it tests for this before dividing by the
    // radius.
    return count ? sum / float(count) : 0.0f;
}

float cPhysVehicle::GetBrakingSpace() const
{
    const float invMass = physData->invMass;
    // -1 means there is no estimate: not braking, a negligible pedal, or a body without a positive
    // inverse mass. The negated comparisons send a NaN the same way.
    if (!(flags & PHYS_VEHICLE_BRAKING) || !(brakeAmount >= 0.001f) || !(invMass > 0.0f)) return -1.0f;
    tVect3 sum = nullVect;
    for (unsigned i = 0; i < numWheels; ++i)
        if (Present(i)) sum += tractions[i];
    const float total = VectLen(sum);
    if (!(total > 0.001f)) return -1.0f;
    const float speed = VectLen(physData->linVel);
    // Kinetic energy over the summed traction gives a distance, which is then scaled by 10. Speed
    // 10, inverse mass 0.001 and traction 5000 give 50000 / 5000 = 10, returned as 100.
    return 0.5f * speed * speed / invMass / total * 10.0f;
}

// Each differential shares by the grip of the previous step: the side with less traction gets more.
void cPhysVehicle::SplitTorque(float* wheelTorque)
{
    float t[4];
    for (int i = 0; i < 4; ++i)
        t[i] = VectLen(tractions[i]);
    const auto shares = [](cPhysDifferential& d, float a, float b)
    {
        const float sum = a + b;
        // With next to no traction on either side the shares are set to one half each, which
        // avoids dividing by almost nothing.
        d.share0 = sum <= kEmptyShare ? 0.5f : a / sum;
        d.share1 = sum <= kEmptyShare ? 0.5f : b / sum;
    };
    cPhysDifferential& centre = differentials[0];
    shares(centre, t[0] + t[1], t[2] + t[3]);
    // Two even splits follow, so the factor of 4 leaves each wheel with the gearbox's full output
    // torque when all shares are equal.
    centre.inputTorque = gearbox->outputTorque * kCentreTorqueFactor;
    centre.Split();
    for (int axle = 0; axle < 2; ++axle)
    {
        cPhysDifferential& d = differentials[1 + axle];
        // Split crosses the shares. Tractions of 1 and 3 give shares of 0.25 and 0.75, and the
        // first wheel then receives 0.75 of the axle's torque.
        shares(d, t[2 * axle], t[2 * axle + 1]);
        d.inputTorque = axle == 0 ? centre.output0 : centre.output1;
        d.Split();
        wheelTorque[2 * axle] = d.output0;
        wheelTorque[2 * axle + 1] = d.output1;
    }
}

void cPhysVehicle::HillDescentControl()
{
    // Cleared on each call, so the flag reports only what this call decided.
    flags &= ~PHYS_VEHICLE_HDC_ACTING;
    if (!(flags & PHYS_VEHICLE_HDC) || (flags & PHYS_VEHICLE_ACCELERATING)) return;
    const tVect3 up = BodyAxis(1);
    const tVect3& v = physData->linVel;
    if (!(up.y > 0.0f)) return;
    // The horizontal part of the body's up axis leans downhill, so its product with the velocity
    // grows with both slope and speed. At 30 degrees that part is 0.5 long, and 1.25 is passed
    // above a horizontal downhill speed of 2.5. Below about 11 degrees of tilt this test is
    // skipped.
    if (up.y < kHdcFlatUp && up.x * v.x + up.z * v.z > kHdcDownhillSpeed)
    {
        PressBrake(kHdcBrake);
        flags |= PHYS_VEHICLE_HDC_ACTING;
    }
    // Rolling backwards along the body's forward axis brakes at any speed and on any slope, as
    // long as the body is not upside down.
    if ((v | BodyAxis(2)) < 0.0f)
    {
        PressBrake(kHdcBrake);
        flags |= PHYS_VEHICLE_HDC_ACTING;
    }
}

// A wheel that locks every step cycles: one locked step starts the release, ten rolling steps
// follow, then locked steps until the counter has run down.
void cPhysVehicle::AntiLock(cPhysWheel& w, int locked) const
{
    // Traced for a wheel that locks at every step: step 1 sets the release flag, steps 2 to 11
    // count up to 10 with the limit flag cleared, and steps 12 to 15 take the counter through 7, 4
    // and 1 to -2 with the wheel locked. Step 16 starts over.
    if (!(flags & PHYS_VEHICLE_ABS) || !(flags & PHYS_VEHICLE_BRAKING) ||
        VectLen(physData->linVel) < kAbsMinSpeed)
    {
        w.flags &= ~PHYS_WHEEL_ABS_RELEASE;
        return;
    }
    if (!locked)
    {
        w.absCounter = 0;
        w.flags &= ~PHYS_WHEEL_ABS_RELEASE;
    }
    else if (w.absCounter < kAbsRollingSteps && (w.flags & PHYS_WHEEL_ABS_RELEASE))
    {
        ++w.absCounter;
        // BrakeWheel reads this flag after the call, so clearing it lets the wheel spin at ground
        // speed. The traction was stored before the call and stays at the grip limit.
        w.flags &= ~PHYS_WHEEL_LIMITED;
    }
    else if (w.absCounter > 0)
    {
        w.absCounter -= kAbsLockedStep;
        w.flags = (w.flags & ~PHYS_WHEEL_ABS_RELEASE) | PHYS_WHEEL_LIMITED;
    }
    else
    {
        w.absCounter = 0;
        w.flags |= PHYS_WHEEL_ABS_RELEASE;
    }
}

void cPhysVehicle::AirWheelSpin(cPhysWheel& w, const tVect3& axle) const
{
    cPhysObj& data = *w.GetPhysData();
    const bool driving =
        (w.flags & PHYS_WHEEL_DRIVEN) && gearbox->gear != 0 && (flags & PHYS_VEHICLE_ACCELERATING);
    // The wheel takes the engine's speed times the gear ratio at once; without drive, or with the
    // engine at rest, the old spin fades instead.
    if (driving && gearbox->rpm > 0.001f)
        data.angVel = gearbox->Ratio() * (axle * (gearbox->rpm * kRpmToRadians));
    else
        data.angVel = data.angVel / kAirSpinDecay;
}

// Every braked wheel resists the motion: the force acts along u, the rolling direction the speed
// was measured on, whichever side the wheel is on.
void cPhysVehicle::BrakeWheel(unsigned i, const tVect3& axle, const tVect3& n, const tVect3& roll,
                              int rearHand, int& limited)
{
    cPhysWheel& w = *wheels[i];
    cPhysObj& data = *w.GetPhysData();
    // On a rear wheel the hand brake replaces the pedal value and is not added to it.
    const float strength = rearHand ? kHandBrakeForce : brakeAmount;
    const tVect3 u = Unit(n ^ data.refOrientation.Row(0));
    const float d = Clamp(u | Unit(physData->linVel), -10.0f, 10.0f);
    // Grip grows with the part of the suspension force that presses along the contact normal, so
    // an unloaded wheel can hardly brake.
    const float limit = (suspensions[i]->force | n) * w.tireQuality * w.gripFactor;
    if (!w.Present())
    {
        tractions[i] = roll * kBrokenWheelBrakeDrag;
        return;
    }
    // With d = 1 and strength 100 this is -100000, which a limit of 5000 cuts to -5000 and marks
    // as limited. With strength 2 it is -2000, inside the limit, and the doubling makes it -4000.
    float force = d * strength * kBrakeForceScale;
    if (force > limit || force < -limit)
    {
        force = force > limit ? limit : -limit;
        limited = 1;
        w.flags |= PHYS_WHEEL_LIMITED;
    }
    else
    {
        force *= kBrakeInsideLimitFactor;
        limited = 0;
        w.flags &= ~PHYS_WHEEL_LIMITED;
    }
    tractions[i] = u * force;
    AntiLock(w, (w.flags & PHYS_WHEEL_LIMITED) != 0);
    if (w.flags & PHYS_WHEEL_LIMITED)
    {
        // A locked wheel stops turning but keeps the traction stored above.
        data.angVel = nullVect;
        return;
    }
    const float forward = physData->linVel | BodyAxis(2);
    const float lever = (physData->position - data.position) | BodyAxis(0);
    const float yaw = physData->angVel | BodyAxis(1);
    // The yaw rate times the sideways distance from the body adds the wheel's own share of a turn.
    // Forward 10, lever 1, yaw 0.5 and radius 0.5 give a spin of 10.5 / 0.5 = 21.
    data.angVel = axle * Ratio(forward + lever * yaw, w.radius);
}

void cPhysVehicle::DriveWheel(unsigned i, float torque, const tVect3& axle, const tVect3& n,
                              const tVect3& roll, int& limited)
{
    cPhysWheel& w = *wheels[i];
    cPhysObj& data = *w.GetPhysData();
    if (!w.Present())
    {
        tractions[i] = roll * kBrokenWheelDriveDrag;
        AntiLock(w, 0);
        return;
    }
    limited = 0;
    w.flags &= ~PHYS_WHEEL_LIMITED;
    const int gear = gearbox->gear;
    // An undriven wheel, or any wheel in neutral, just rolls at the body's forward speed;
    // tractions[i] is not written on this path.
    if (!(w.flags & PHYS_WHEEL_DRIVEN) || gear == 0)
    {
        data.angVel = axle * Ratio(physData->linVel | BodyAxis(2), w.radius);
        AntiLock(w, 0);
        return;
    }
    const float ratio = gearbox->Ratio();
    const float diffRatio = GetDiffRatioForGearbox();
    const float limit = (suspensions[i]->force | n) * w.tireQuality * w.gripFactor * kDriveGripBonus;
    // The torque already carries the sign of the gear ratio, so its magnitude is taken and the
    // ratio alone decides the direction. With a signed torque the two negatives of a reverse gear
    // would cancel and push forward.
    float force = Ratio(std::fabs(torque) * ratio, w.radius) * diffRatio * kDriveForceScale;
    const float sign = gear > 0 ? 1.0f : -1.0f;
    // The length of the velocity has no sign, so the gear supplies it.
    const float rollSpeed = Ratio(VectLen(physData->linVel) * sign, w.radius);
    if (std::fabs(force) > limit)
    {
        force = force < 0.0f ? -limit : limit;
        limited = 1;
        w.flags |= PHYS_WHEEL_LIMITED;
        // The force is cut to the limit either way; traction control only changes the spin,
        // holding it at rolling speed. Without it each step over the limit adds spin: 7000 / 5.05
        // with a differential ratio of 1 is about 1386 rpm, or 145 radians per second.
        if (flags & PHYS_VEHICLE_ETC)
        {
            flags |= PHYS_VEHICLE_ETC_ACTING;
            data.angVel = axle * rollSpeed;
        }
        else
            data.angVel += axle * (Ratio(Ratio(kSpinOverLimitRpm, ratio), diffRatio) * kSpinOverLimitScale);
    }
    else
        data.angVel = axle * rollSpeed;
    tractions[i] = roll * force;
    // ComputeTraction comes here only while the vehicle is not braking, so this call just clears
    // the release flag and leaves the counter alone.
    AntiLock(w, 0);
}

void cPhysVehicle::ComputeTraction(unsigned i, float torque, int& limited)
{
    if ((physData->flags & PHYS_STATE_FROZEN) || i >= numWheels) return;
    cPhysWheel& w = *wheels[i];
    const tVect3 row0 = w.GetPhysData()->refOrientation.Row(0);
    // Wheels with an even index use the reversed axis. AdjustWheelsSpeed repeats the same signs
    // and has to change together with this line.
    const tVect3 axle = (i % 2 == 0) ? -row0 : row0;
    const tVect3 n = w.contactNormal;
    const tVect3 roll = axle ^ n;
    if (!w.OnGround())
    {
        if (w.Present()) AirWheelSpin(w, axle);
        limited = 0;
        w.flags &= ~PHYS_WHEEL_LIMITED;
        return;
    }
    // Only wheels 2 and up feel the hand brake, so the first two can still be driven while it is
    // on.
    const int rearHand = (flags & PHYS_VEHICLE_HAND_BRAKE) && i > 1;
    if ((flags & PHYS_VEHICLE_BRAKING) || rearHand)
        BrakeWheel(i, axle, n, roll, rearHand, limited);
    else if (flags & PHYS_VEHICLE_ACCELERATING)
        DriveWheel(i, torque, axle, n, roll, limited);
}

void cPhysVehicle::AdjustWheelsSpeed()
{
    if (!(flags & PHYS_VEHICLE_ACCELERATING) || gearbox->gear == 0) return;
    const float sign = gearbox->gear >= 0 ? 1.0f : -1.0f;
    for (int axle = 0; axle < 2; ++axle)
    {
        // A locked axle turns both wheels at the mean of their spins, so 10 and 20 both become 15.
        // This overwrites the spins that ComputeTraction sets and therefore has to come after it.
        if (!differentials[1 + axle].locked) continue;
        cPhysObj& a = *wheels[2 * axle]->GetPhysData();
        cPhysObj& b = *wheels[2 * axle + 1]->GetPhysData();
        const float mean = (VectLen(a.angVel) + VectLen(b.angVel)) * 0.5f;
        a.angVel = a.refOrientation.Row(0) * (mean * -sign);
        b.angVel = b.refOrientation.Row(0) * (mean * sign);
    }
}

tVect3 cPhysVehicle::ComputeAirDrag(const tVect3& v) const
{
    // The speed enters here and again through v, so the drag grows with its square, while the down
    // force below grows only linearly.
    const float t = VectLen(v) + std::fabs(steerAngle) * kSteerDragScale;
    const bool idle = gearbox->gear == 0 && !(flags & PHYS_VEHICLE_ACCELERATING);
    // The factor is negative, so the drag opposes v; in neutral without throttle it is 25 times
    // smaller.
    const float k = dimensions.x * dimensions.y * (idle ? kAirDragIdle : kAirDragDriving);
    return t * k * v - kAirDownForce * t * BodyAxis(1);
}

tVect3 cPhysVehicle::ComputeMechanicalDrag(const tVect3& v) const
{
    // A single present wheel off the ground removes the mechanical drag altogether; broken wheels
    // are not counted.
    for (const auto& w : wheels)
        if (w->Present() && !w->OnGround()) return nullVect;
    const float k = MechanicalDragCoef();
    // The result points along v, while the drag part of ComputeAirDrag points against it, so a
    // caller must treat the signs differently. With the coefficient 0.001 the factor on v is 0.4
    // in neutral, 0.003 under throttle, and 3 when coasting in gear at 3000 rpm with straight
    // wheels.
    if (gearbox->gear == 0) return k * v * kMechNeutralFactor;
    if (flags & PHYS_VEHICLE_ACCELERATING) return k * v * kMechDrivingFactor;
    return (k * rpm + std::fabs(steerAngle) * kMechSteerScale) * v;
}
