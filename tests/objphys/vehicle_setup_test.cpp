// The vehicle's set-up, its refusals, the gearbox and differential rules and the state ring.
#include "quorblet/physics_object_vehicle.h"

#include "objphys_fixtures.h"
#include "vehicle_fixture.h"

#include <gtest/gtest.h>

// SetNumWheels has to come before Create, and Create fixes the count: once the parts exist, both
// calls are refused. A refused count leaves the old one in place.
TEST(VehicleSetup, RefusesWheelCountsTheDrivetrainCannotUse)
{
    test::WorldScope scope;
    cPhysVehicle car;
    EXPECT_EQ(nullptr, car.GetWheel(0));
    EXPECT_EQ(0, car.Create()); // no wheel count yet
    for (unsigned n : {0u, 3u, PHYS_VEHICLE_MAX_WHEELS + 1})
        EXPECT_EQ(0, car.SetNumWheels(n)) << n;
    EXPECT_EQ(0u, car.GetNumWheels());
    EXPECT_EQ(1, car.SetNumWheels(4));
    EXPECT_EQ(1, car.Create());
    EXPECT_EQ(0, car.Create()); // the parts exist already
    EXPECT_EQ(0, car.SetNumWheels(6));
}

TEST(VehicleSetup, CreateGivesRearDriveFirstGearAndStartedEngine)
{
    test::WorldScope scope;
    auto car = test::MakeCar(GEARBOX_MANUAL);
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t f = car->GetWheel(i)->flags;
        EXPECT_EQ(i < 2, (f & PHYS_WHEEL_STEERED) != 0) << i;
        EXPECT_EQ(i > 1, (f & PHYS_WHEEL_DRIVEN) != 0) << i;
    }
    EXPECT_EQ(PHYS_TRACTION_REAR, car->GetTractionType());
    EXPECT_EQ(1, car->GetCurGear());
    EXPECT_EQ(1, car->GetGearboxType());
    EXPECT_EQ(1, car->GetGearbox()->started);
    EXPECT_FLOAT_EQ(0.0f, car->GetGearbox()->rpm);
    EXPECT_FLOAT_EQ(2.3f, car->GetDiffRatioForGearbox());
    EXPECT_FLOAT_EQ(800.0f, car->GetSusp(0)->GetSpringConst()); // default gravity keeps k
    EXPECT_NE(nullptr, car->GetWhinch());
}

TEST(VehicleSetup, TractionTypesOutsideTheTablesAreRefused)
{
    test::WorldScope scope;
    auto car = test::MakeCar();
    for (unsigned t : {0u, 16u, 19u, 0x30u, 99u})
    {
        EXPECT_EQ(0, car->SetTractionType(t)) << t;
        EXPECT_EQ(PHYS_TRACTION_REAR, car->GetTractionType());
    }
    // Locking differential 0 also switches the car to all-wheel traction and unlocking it switches
    // back, so the driven bits on the wheels change with the lock.
    car->LockDifferential(0, 1);
    EXPECT_EQ(PHYS_TRACTION_ALL, car->GetTractionType());
    EXPECT_EQ(1, car->GetDifferential(0)->locked);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(0u, car->GetWheel(i)->flags & PHYS_WHEEL_DRIVEN);
    car->LockDifferential(0, 0);
    EXPECT_EQ(PHYS_TRACTION_REAR, car->GetTractionType());
}

TEST(VehicleSetup, SteeringIsClampedAndIndexQueriesPastTheWheelsAreEmpty)
{
    test::WorldScope scope;
    auto car = test::MakeCar();
    car->SetSteerAngle(40.0f);
    EXPECT_FLOAT_EQ(25.0f, car->GetSteerInput());
    // The input is held within 25 to either side: 40 became 25 above, and -100 becomes -25.
    car->Steer(-100.0f);
    EXPECT_FLOAT_EQ(-25.0f, car->GetSteerInput());
    EXPECT_EQ(nullptr, car->GetWheel(4));
    EXPECT_EQ(nullptr, car->GetSusp(4));
    EXPECT_EQ(-1, car->GetTerrainMaterial(4));
    EXPECT_EQ(0, car->GetWheelCollStat(4));
    EXPECT_EQ(nullVect, car->GetTraction(4));
    const m4x4 tm = car->GetWheelTM(4);
    EXPECT_EQ(0, std::memcmp(&tm, &i4x4, sizeof tm));
    // The count is over the limit, so the call must be refused before the null pointer is read,
    // and the box the car already has must stay.
    EXPECT_EQ(0, car->SetCollBoxes(nullptr, PHYS_VEHICLE_MAX_BOXES + 1));
    EXPECT_EQ(1, car->GetCollBoxCount());
}

TEST(VehicleGearbox, TorqueCurveShiftsAndNeutralRevs)
{
    cPhysGearbox box;
    box.SetForwardGears(5);
    box.SetReverseGears(1);
    box.InitTables();
    EXPECT_NEAR(-27.44219f, box.Torque(0.0f), 1e-4f);
    box.curveUnlimited = 0;
    EXPECT_EQ(0.0f, box.Torque(6000.0f));
    EXPECT_GT(box.Torque(5999.0f), 0.0f);
    EXPECT_FLOAT_EQ(5.05f, box.GearRatio(1));
    EXPECT_FLOAT_EQ(0.94f, box.GearRatio(5));
    EXPECT_FLOAT_EQ(-1.1f, box.GearRatio(-1));
    // Shifting up from the top gear keeps gear 5 but still drops the clutch from 0.7 to 0;
    // shifting down from -1 stays there, as one reverse gear was set.
    box.SetGear(5);
    box.clutch = 0.7f;
    box.GearUp();
    EXPECT_EQ(5, box.gear);
    EXPECT_EQ(0.0f, box.clutch);
    box.SetGear(-1);
    box.GearDown();
    EXPECT_EQ(-1, box.gear);

    box.SetGear(0);
    box.Start();
    box.Accelerate(1.0f);
    box.throttle = 1.0f;
    box.Update();
    EXPECT_FLOAT_EQ(1000.0f, box.rpm); // 0 + 50 is held at the idle speed
    // In neutral, full throttle adds 50 an update: 6990 + 50 = 7040 is held at the upper limit of
    // 7000. After the release an update takes off 30, which gives 6970.
    box.rpm = 6990.0f;
    box.Update();
    EXPECT_FLOAT_EQ(7000.0f, box.rpm);
    box.Release();
    box.Update();
    EXPECT_FLOAT_EQ(6970.0f, box.rpm);
}

TEST(VehicleGearbox, TorqueScaleAboveTheAllowedIsClamped)
{
    cPhysGearbox box;
    // Nitro works as a switch here. After two calls the allowed scale is back to 1, so 1.5 is cut
    // to 1; after the third call 1.2 lies within the limit and is kept.
    box.Nitro();
    box.Nitro();
    box.SetTorqueScale(1.5f);
    EXPECT_FLOAT_EQ(1.0f, box.torqueScale);
    box.Nitro();
    box.SetTorqueScale(1.2f);
    EXPECT_FLOAT_EQ(1.2f, box.torqueScale);
}

TEST(VehicleDifferential, OpenGivesEachSideTheOthersShareLockedHalves)
{
    cPhysDifferential d;
    d.inputTorque = 10.0f;
    d.share0 = 0.25f;
    d.share1 = 0.75f;
    // With shares 0.25 and 0.75 the open differential crosses them over: side 0 gets 10 * 0.75 =
    // 7.5 and side 1 gets 10 * 0.25 = 2.5. Locked, the shares are ignored and both get 5.
    d.Split();
    EXPECT_FLOAT_EQ(7.5f, d.output0);
    EXPECT_FLOAT_EQ(2.5f, d.output1);
    d.locked = 1;
    d.Split();
    EXPECT_FLOAT_EQ(5.0f, d.output0);
    EXPECT_FLOAT_EQ(5.0f, d.output1);
    d = cPhysDifferential();
    d.inputTorque = 10.0f;
    d.Split(); // no shares: nothing is divided by zero
    EXPECT_EQ(0.0f, d.output0);
}

TEST(VehicleStateStack, KeepsTheLastTenAndEmptiesAfterThem)
{
    cPhysStateStack stack;
    tPhysVehicleState s{};
    EXPECT_EQ(0, stack.Pop(s));
    // Eleven states go into ten places, so the first is lost; popping then gives 11 down to 2,
    // newest first.
    for (int i = 1; i <= 11; ++i)
    {
        s.position = tVect3(float(i), 0, 0);
        stack.Push(s);
    }
    for (int i = 11; i >= 2; --i)
    {
        ASSERT_EQ(1, stack.Pop(s));
        EXPECT_EQ(float(i), s.position.x);
    }
    EXPECT_EQ(1, stack.IsEmpty());
    // The -5 is a marker: a Pop from the empty ring must return 0 and leave the caller's state as
    // it was.
    s.position = tVect3(-5, 0, 0);
    EXPECT_EQ(0, stack.Pop(s));
    EXPECT_EQ(-5.0f, s.position.x);
}
