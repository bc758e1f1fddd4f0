// cPhysGearbox and cPhysAutoGearbox: the engine's torque curve, throttle, clutch and engine speed,
// and the gears; cPhysDifferential: the torque split of one differential.
#include "quorblet/physics_object_vehicle.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

#include <cmath>

namespace
{
// Serves both as the band in which the throttle snaps to its target and as the step by which it
// falls.
constexpr float kThrottleSlack = 0.02f;
constexpr float kClutchStep = 0.01f;
constexpr float kNeutralRevUp = 50.0f;
constexpr float kNeutralRevDown = 30.0f;
constexpr float kCurveCutBelowMax = 1000.0f;
constexpr float kNitroScale = 1.233f;
constexpr float kAutoDownShiftRpm = 1750.0f;
constexpr float kAutoUpShiftClutch = 0.99999f;
constexpr float kAutoDownShiftClutch = 0.5f;
constexpr float kSecondsPerMinute = 60.0f;

// Reverse ratios come first and are negative. The order suits a box with one reverse gear, where
// index 0 is gear -1 and index 1 is gear 1.
constexpr float kDefaultRatios[] = {-1.1f, 5.05f, 2.15f, 1.75f, 1.1f, 0.94f};
constexpr float kDefaultTorqueCoeffs[cPhysGearbox::kTorqueCoeffs] = {
    -27.44219f, 0.39166f, -0.000143719f, 1.69658e-08f, 4.02676e-13f, -1.51091e-16f};
} // namespace

void cPhysDifferential::Split()
{
    if (locked)
    {
        output0 = output1 = inputTorque * 0.5f;
        return;
    }
    const float total = share0 + share1;
    const float c = total != 0.0f ? inputTorque / total : 0.0f;
    // The shares are crossed on purpose: an input of 100 with shares 0.25 and 0.75 gives 75 and
    // 25. If both shares are 0, both outputs are 0.
    output0 = c * share1;
    output1 = c * share0;
}

void cPhysGearbox::SetForwardGears(int n)
{
    n = n < 0 ? 0 : n;
    // Forward and reverse gears share one table of kMaxGears ratios, so whichever count is set
    // later is trimmed to the room left.
    forwardGears = static_cast<uint8_t>(n + reverseGears > kMaxGears ? kMaxGears - reverseGears : n);
}

void cPhysGearbox::SetReverseGears(int n)
{
    n = n < 0 ? 0 : n;
    reverseGears = static_cast<uint8_t>(n + forwardGears > kMaxGears ? kMaxGears - forwardGears : n);
}

void cPhysGearbox::SetGear(int g)
{
    // Neutral comes first, so a gear number outside the box leaves it there.
    SetNeutral();
    if (g <= forwardGears && g >= -int(reverseGears)) gear = static_cast<int8_t>(g);
}

void cPhysGearbox::Nitro()
{
    // A toggle that moves only the ceiling checked by SetTorqueScale; the scale in use stays until
    // that method is called again.
    nitro = !nitro;
    maxTorqueScale = nitro ? kNitroScale : 1.0f;
}

void cPhysGearbox::GearUp()
{
    // The clutch opens even when no higher gear exists, and torque then returns over about 100
    // updates.
    clutch = 0.0f;
    if (gear < forwardGears) ++gear;
}

void cPhysGearbox::GearDown()
{
    clutch = 0.0f;
    if (gear > -int(reverseGears)) --gear;
}

void cPhysGearbox::Accelerate(float a)
{
    if (!started || !std::isfinite(a)) return;
    throttleOn = 1;
    // Only the target is set; Update moves the throttle towards it step by step, whereas Release
    // drops both to 0 at once.
    throttleTarget = a;
}

void cPhysGearbox::Release()
{
    throttleOn = 0;
    throttleTarget = throttle = 0.0f;
}

void cPhysGearbox::Start()
{
    started = 1;
    rpm = 0.0f;
}

void cPhysGearbox::Stop()
{
    started = 0;
    // A speed of -1 marks a stopped engine, and it stays because Update does nothing until Start.
    rpm = -1.0f;
}

void cPhysGearbox::InitTables()
{
    // The gear counts must be set before this call, since they decide how many ratios are filled
    // in.
    const int count = reverseGears + forwardGears;
    for (int k = 0; k < count && k < int(std::size(kDefaultRatios)); ++k)
        ratios[k] = kDefaultRatios[k];
    for (int k = 0; k < kTorqueCoeffs; ++k)
        torqueCoeffs[k] = kDefaultTorqueCoeffs[k];
}

// Reverse gears sit first in the table, so -1 is the entry just before the first forward gear.
float cPhysGearbox::GearRatio(int g) const
{
    if (g > 0 && g <= forwardGears) return ratios[reverseGears + g - 1];
    if (g < 0 && g >= -int(reverseGears)) return ratios[reverseGears + g];
    return 0.0f;
}

float cPhysGearbox::Torque(float r) const
{
    // Unless the curve is unlimited, torque ends 1000 rpm below the maximum: with a maximum of
    // 7000 it is 0 from 6000 up.
    if (!curveUnlimited && r >= maxRpm - kCurveCutBelowMax) return 0.0f;
    // The polynomial is summed from the highest power down, without computing powers. The default
    // coefficients give about 238 at 1000 rpm and scale 1.
    float sum = 0.0f;
    for (int k = kTorqueCoeffs - 1; k >= 0; --k)
        sum = sum * r + torqueCoeffs[k];
    return sum * torqueScale;
}

void cPhysGearbox::SetTorqueScale(float s)
{
    if (!std::isfinite(s)) return;
    if (s > maxTorqueScale)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[ WARNING ] torque scale is requiered to be %g\n", s);
        torqueScale = maxTorqueScale;
        return;
    }
    torqueScale = s;
}

void cPhysGearbox::ClampRpm()
{
    if (rpm <= minRpm)
        rpm = minRpm;
    else if (rpm >= maxRpm)
        rpm = maxRpm;
}

void cPhysGearbox::Update()
{
    if (!started) return;
    if (!throttleOn)
        throttle = 0.0f;
    else if (throttleTarget - throttle > kThrottleSlack)
        throttle += throttleRate;
    else if (throttle - throttleTarget > kThrottleSlack)
        throttle -= kThrottleSlack;
    else
        throttle = throttleTarget;
    // The test comes before the step, so the clutch settles slightly above 1.
    if (clutch <= 1.0f) clutch += kClutchStep;
    if (gear == 0)
    {
        // In neutral the throttle drives the engine speed directly. The output torque is not
        // refreshed here, and DriveWheel ignores it in this gear.
        rpm += throttleOn ? throttle * kNeutralRevUp : -kNeutralRevDown;
        ClampRpm();
        return;
    }
    const float ratio = Ratio();
    // This must precede the new engine speed below: the torque comes from the speed of the
    // previous update.
    curveTorque = Torque(rpm);
    const float diffRatio = vehicle ? vehicle->GetDiffRatioForGearbox() : 1.0f;
    const float radius = vehicle ? vehicle->GetMeanDrivenRadius() : 0.0f;
    const float speed = vehicle ? VectLen(vehicle->GetPhysData()->linVel) : 0.0f;
    outputTorque = diffRatio * clutch * curveTorque * ratio * throttle;
    // With no driven wheel left the engine idles rather than divide by nothing.
    wheelRpm =
        radius > 0.0f ? speed / (2.0f * radius) * kSecondsPerMinute * std::fabs(ratio) * diffRatio : 0.0f;
    // In gear the engine follows the road speed and not the throttle, so at a standstill the clamp
    // holds it at minRpm.
    rpm = wheelRpm;
    ClampRpm();
}

void cPhysAutoGearbox::Update()
{
    cPhysGearbox::Update();
    // Neutral and the first reverse gear are left only by the driver.
    if (gear == 0 || gear == -1) return;
    // A shift resets the clutch to 0, so the clutch tests act as a delay: about 100 updates before
    // a shift up and about 50 before one down. That keeps the box from jumping back and forth
    // between gears.
    if (rpm > redLine && clutch > kAutoUpShiftClutch && gear < forwardGears)
        GearUp();
    else if (rpm < kAutoDownShiftRpm && clutch > kAutoDownShiftClutch && gear > 1)
        GearDown();
}
