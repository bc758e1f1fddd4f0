// The vehicle driven on builder terrain: scripted inputs against expected gear, engine speed and
// speed; braking with and without anti-lock; climbing; recovery; the winch.
#include "quorblet/physics_object_vehicle.h"

#include "vehicle_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>

namespace
{
struct tDriveCase
{
    const char* name;
    eGearboxType gearbox;
    int gear; // engaged before the throttle (manual only)
    float throttle;
    float seconds;
    int minGear, maxGear;
    float minRpm, maxRpm;
    float minForward, maxForward; // speed along the car's forward axis
};

// Hand-worked rows: first gear tops out where the engine speed v / (2 r) * 60 * 5.05 * 2.3 reaches
// 7000 (v = 10.0); the automatic box shifts up above 5000 rpm (v = 7.2 in first); in neutral the
// engine revs by 50 a step to its limit and the car stays; reverse (ratio -1.1, which also scales
// the engine's output) creeps back.
const tDriveCase kDriveCases[] = {
    {"AutoFullThrottle", GEARBOX_AUTOMATIC, 1, 1.0f, 8.0f, 2, 5, 1000.0f, 7000.0f, 7.5f, 40.0f},
    {"ManualFirstHeld", GEARBOX_MANUAL, 1, 1.0f, 8.0f, 1, 1, 5000.0f, 7000.0f, 7.0f, 10.1f},
    {"ManualNeutral", GEARBOX_MANUAL, 0, 1.0f, 2.0f, 0, 0, 7000.0f, 7000.0f, -0.05f, 0.05f},
    {"ManualReverse", GEARBOX_MANUAL, -1, 1.0f, 4.0f, -1, -1, 1000.0f, 7000.0f, -3.0f, -0.05f},
    {"AutoIdle", GEARBOX_AUTOMATIC, 1, 0.0f, 2.0f, 1, 1, 1000.0f, 1000.0f, -0.05f, 0.05f},
};

class VehicleDrive : public ::testing::TestWithParam<tDriveCase>
{
};

float Forward(const cPhysVehicle& car)
{
    const cPhysObj& d = *car.GetPhysData();
    return d.linVel | d.refOrientation.Row(2);
}
} // namespace

TEST_P(VehicleDrive, ScriptedThrottleGivesTheExpectedGearRpmAndSpeed)
{
    const tDriveCase& c = GetParam();
    test::cVehicleScene scene(test::kFlatGround, 48.0f, 10.0f, i3x3, c.gearbox);
    scene.Run(0.5f); // settle on the springs
    scene.car->GetGearbox()->SetGear(c.gear);
    scene.car->PressAcceleration(c.throttle);
    const float lowest = scene.Run(c.seconds);
    const cPhysVehicle& car = *scene.car;
    EXPECT_GE(car.GetCurGear(), c.minGear);
    EXPECT_LE(car.GetCurGear(), c.maxGear);
    EXPECT_GE(car.GetGearbox()->rpm, c.minRpm);
    EXPECT_LE(car.GetGearbox()->rpm, c.maxRpm);
    EXPECT_GE(Forward(car), c.minForward);
    EXPECT_LE(Forward(car), c.maxForward);
    EXPECT_GT(lowest, 0.5f) << "sank into the ground";
    EXPECT_LT(std::fabs(scene.Position().x - 48.0f), 1.0f) << "ran off its line";
    // In gear the engine follows the wheels: v / (2 r) * 60 * |ratio| * final drive.
    const float rpm = car.GetGearbox()->rpm;
    if (c.minGear != 0 && rpm > 1000.0f && rpm < 7000.0f)
    {
        const float ratio = std::fabs(car.GetGearbox()->Ratio());
        const float wheels = VectLen(car.GetPhysData()->linVel) / (2.0f * 0.5f) * 60.0f * ratio * 2.3f;
        EXPECT_NEAR(wheels, rpm, 0.03f * rpm);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, VehicleDrive, ::testing::ValuesIn(kDriveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the default axle settings the wheels' axles lie across the car (not upright), so the
// drive and the brakes act along it.
TEST(VehicleSteps, DefaultAxlesLieAcrossTheCar)
{
    test::cVehicleScene scene(test::kFlatGround, 48.0f, 10.0f);
    scene.Run(0.2f);
    for (int i = 0; i < 4; ++i)
    {
        const tVect3 axle = scene.car->GetWheel(i)->GetPhysData()->refOrientation.Row(0);
        EXPECT_GT(std::fabs(axle.x), 0.8f) << i;
        EXPECT_NEAR(0.0f, axle.z, 1e-3f) << i;
        EXPECT_EQ(1, scene.car->GetWheelCollStat(i)) << i;
    }
}

TEST(VehicleSteps, BrakingStopsTheCarWithEveryWheelResisting)
{
    test::cVehicleScene scene(test::kFlatGround, 48.0f, 5.0f);
    scene.car->PressAcceleration(1.0f);
    scene.Run(5.0f);
    const float speed = scene.Speed();
    ASSERT_GT(speed, 5.0f);
    scene.car->PressBrake(0.2f);
    scene.Run(0.05f);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(scene.car->GetTraction(i) | scene.car->GetPhysData()->linVel, 0.0f) << "wheel " << i;
    EXPECT_GT(scene.car->GetBrakingSpace(), 0.0f);
    scene.Run(6.0f);
    EXPECT_LT(scene.Speed(), 0.2f);
}

TEST(VehicleSteps, AntiLockCyclesTheLockedWheelsUnderHardBraking)
{
    test::cVehicleScene scene(test::kFlatGround, 48.0f, 5.0f);
    scene.car->SetABS(1);
    scene.car->PressAcceleration(1.0f);
    scene.Run(5.0f);
    ASSERT_GT(scene.Speed(), 4.0f);
    scene.car->PressBrake(100.0f);
    // One locked step starts the release, ten rolling steps, then locked steps run the counter down.
    const int counters[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7, 4, 1, -2, 0};
    const bool lockedSteps[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    for (size_t step = 0; step < std::size(counters); ++step)
    {
        scene.Run(test::kStep);
        const cPhysWheel& w = *scene.car->GetWheel(2);
        EXPECT_EQ(counters[step], w.absCounter) << "step " << step;
        EXPECT_EQ(lockedSteps[step], (w.flags & PHYS_WHEEL_LIMITED) != 0) << "step " << step;
        // Acting while a wheel is being released.
        EXPECT_EQ(step < 11 || step == 15, scene.car->GetABSState() != 0) << "step " << step;
    }
    scene.Run(3.0f);
    EXPECT_LT(scene.Speed(), 0.2f);
}

TEST(VehicleSteps, HandBrakeHoldsTheRearWheels)
{
    test::cVehicleScene scene(test::kFlatGround, 48.0f, 5.0f);
    scene.car->PressAcceleration(1.0f);
    scene.Run(3.0f);
    scene.car->PressAcceleration(0.0f);
    scene.car->HandBrake(1);
    scene.Run(0.05f);
    for (int i = 2; i < 4; ++i)
        EXPECT_LT(scene.car->GetTraction(i) | scene.car->GetPhysData()->linVel, 0.0f) << "wheel " << i;
    scene.Run(8.0f);
    EXPECT_LT(scene.Speed(), 0.2f);
}

TEST(VehicleSteps, SteeringTurnsTheCar)
{
    test::cVehicleScene scene(test::kFlatGround, 30.0f, 5.0f);
    scene.car->PressAcceleration(0.5f);
    scene.car->SetSteerAngle(25.0f);
    scene.Run(4.0f);
    EXPECT_GT(scene.car->GetSteeringAngle(), 20.0f);
    const tVect3 forward = scene.car->GetPhysData()->refOrientation.Row(2);
    EXPECT_GT(std::fabs(forward.x), 0.2f) << "did not turn";
}

TEST(VehicleCollisions, ClimbsTheSlopeWithoutSinking)
{
    test::cVehicleScene scene(test::kSlopedGround, 10.0f, 30.0f, test::kFacingX);
    const float startHeight = scene.Position().y;
    scene.car->LockDifferential(0, 1);
    scene.car->PressAcceleration(1.0f);
    const float lowest = scene.Run(8.0f);
    EXPECT_GT(scene.Position().x, 25.0f);
    EXPECT_GT(scene.Position().y, startHeight + 3.0f);
    EXPECT_GT(lowest, 0.5f) << "sank into the ground";
}

TEST(VehicleCollisions, ResetPutsAFlippedCarBackOnARecordedState)
{
    test::cVehicleScene scene(test::kFlatGround, 48.0f, 5.0f);
    EXPECT_EQ(0, scene.car->Reset()); // nothing recorded yet
    scene.car->PressAcceleration(1.0f);
    scene.Run(8.0f);
    ASSERT_GE(scene.car->StateCount(), 1);
    scene.car->PressBrake(1.0f);
    // Upside down where it stands.
    scene.car->SetOrientation(m3x3{-1, 0, 0, 0, -1, 0, 0, 0, 1});
    scene.Run(2.0f);
    EXPECT_LT(scene.car->GetPhysData()->refOrientation[1][1], 0.0f);
    const tVect3 crash = scene.Position();
    // Its box (0.5 below the body's centre now) rests on the ground.
    EXPECT_NEAR(crash.y - scene.Ground(crash.x, crash.z), 0.5f, 0.1f);
    ASSERT_EQ(1, scene.car->Reset());
    const tVect3 back = scene.Position();
    EXPECT_GT(VectLen(back - crash), 5.0f);
    EXPECT_GT(scene.car->GetPhysData()->orientation[1][1], 0.99f);
    const float lowest = scene.Run(2.0f);
    EXPECT_GT(lowest, 0.5f);
    EXPECT_GT(scene.car->GetPhysData()->refOrientation[1][1], 0.99f);
}

TEST(VehicleWinch, PullsACrateToTheCableLength)
{
    test::cVehicleScene scene(test::kFlatGround, 48.0f, 10.0f);
    auto crate = std::make_unique<cPhysicsObject>(20.0f, 1.0f, 1.0f, 1.0f, 0);
    ASSERT_EQ(1, scene.manager.AddObject(crate.get(), 1));
    crate->TestAllColisions();
    crate->SetPosition(48.0f, scene.Ground(48.0f, 26.0f) + 0.5f, 26.0f);
    cPhysicsObject* body = crate.get();
    scene.extra.push_back(std::move(crate));
    scene.car->GetWhinch()->SetWhinchPosition(tVect3(0, 0, 2));
    scene.car->SetWhinchPower(40.0f);
    scene.car->PressBrake(1.0f);
    ASSERT_EQ(1, scene.car->WhinchHook(nullVect, body));
    // Its floor friction acts on every step, so the crate creeps the last metres.
    scene.Run(24.0f);
    const float cable = VectLen(scene.car->GetWhinch()->GetHookedPos() - scene.car->GetWhinch()->winchWorld);
    EXPECT_LT(body->GetPhysData()->position.z, 20.0f);
    EXPECT_NEAR(cPhysWhinch::kCableLength, cable, 1.5f);

    // The crate goes away: the winch lets go instead of reaching it.
    scene.manager.RemoveObject(body, 0, 1);
    scene.extra.clear();
    scene.car->ForceActivate();
    scene.Run(0.05f);
    EXPECT_EQ(0u, scene.car->GetFlags() & PHYS_VEHICLE_WINCH_HOOKED);
    EXPECT_EQ(nullptr, scene.car->GetWhinch()->GetHooked());
}

TEST(VehicleWinch, ForcesOfTheCable)
{
    test::WorldScope scope;
    cPhysManager manager(8, 0);
    auto car = test::MakeCar();
    ASSERT_EQ(1, manager.AddObject(car.get(), 1));
    cPhysicsObject loose(20.0f, 1.0f, 1.0f, 1.0f, 0);
    EXPECT_EQ(0, car->WhinchHook(nullVect, &loose)); // not in the vehicle's manager
    EXPECT_EQ(0u, car->GetFlags() & PHYS_VEHICLE_WINCH_HOOKED);

    // Tied to a world point 4 ahead with power 5: 20 toward it, on the vehicle.
    ASSERT_EQ(1, car->WhinchHook(tVect3(0, 0, 4), nullptr));
    car->GetPhysData()->instForceCount = 0;
    ASSERT_EQ(1, car->GetWhinch()->Update());
    ASSERT_EQ(1, car->GetPhysData()->instForceCount);
    EXPECT_EQ(tVect3(0, 0, 2), car->GetPhysData()->instForces[0].force); // user units times 0.1

    // A crate 10 away is pulled 20 toward the winch, at 2 away pushed 20 away; at 6 nothing.
    auto crate = std::make_unique<cPhysicsObject>(20.0f, 1.0f, 1.0f, 1.0f, 0);
    ASSERT_EQ(1, manager.AddObject(crate.get(), 1));
    ASSERT_EQ(1, car->WhinchHook(nullVect, crate.get()));
    for (const auto& [z, pull] : {std::pair{10.0f, -2.0f}, {2.0f, 2.0f}, {6.0f, 0.0f}})
    {
        crate->GetPhysData()->position = tVect3(0, 0, z);
        crate->GetPhysData()->instForceCount = 0;
        ASSERT_EQ(1, car->GetWhinch()->Update());
        const cPhysObj& data = *crate->GetPhysData();
        const float got = data.instForceCount ? data.instForces[0].force.z : 0.0f;
        EXPECT_NEAR(pull, got, 1e-5f) << z;
    }
}
