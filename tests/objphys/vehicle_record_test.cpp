// The vehicle's own record: round trip, the values it restores that the set-up alone would not,
// stepping after a load, and damaged records refused with the vehicle left untouched.
#include "quorblet/byte_stream.h"
#include "quorblet/physics_object_manager.h"
#include "quorblet/physics_object_vehicle.h"

#include "vehicle_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The stream ends with this function, so the record is copied out of it. A failed save is reported
// but does not stop the test, and the caller then gets whatever was written.
std::vector<uint8_t> Save(const cPhysVehicle& car)
{
    cByteStream stream;
    EXPECT_EQ(1, car.SaveVehicle(stream));
    return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
}

// The bytes come in by value, so the buffer stays in place while the loader reads it. The result
// goes back unchecked, because callers expect 1 for good records and 0 for refused ones.
int Load(cPhysVehicle& car, std::vector<uint8_t> bytes)
{
    cByteStream stream;
    stream.SetBuf(bytes.data(), int(bytes.size()), 0);
    return car.LoadVehicle(stream);
}

// The loader's fresh vehicle with the body the body record would restore.
std::unique_ptr<cPhysVehicle> BodyLike(const cPhysVehicle& source)
{
    auto car = std::make_unique<cPhysVehicle>();
    car->SetDimensions(source.dimensions);
    static_cast<cPhysObjBox*>(car->GetPhysData())->SetDimensions(2.0f, 1.0f, 4.0f);
    car->SetMass(test::kCarMass);
    // Both sides are cast to the state base, so the assignment copies just that part of the body;
    // what the box class holds on top of it has to come from the calls before.
    static_cast<cPhysObjState&>(*car->GetPhysData()) =
        static_cast<const cPhysObjState&>(*source.GetPhysData());
    return car;
}

// Byte offsets in the record of a four-wheeled car.
constexpr size_t kContactInSuspension = 104;
constexpr size_t kSuspensionSize = kContactInSuspension + sizeof(_tColision) + 1 + 4;
constexpr size_t kWheelBodySize = 108;
constexpr size_t kWheelRecordSize = kSuspensionSize + kWheelBodySize + 72;
// The leading 4 skips the wheel count at offset 0. The radius opens the last 72 bytes of the first
// wheel's record, right after the suspension and the wheel body, and the flags lie 44 bytes
// further on.
constexpr size_t kRadius = 4 + kSuspensionSize + kWheelBodySize;
constexpr size_t kWheelFlags = kRadius + 44;
constexpr size_t kVehicleFlags = 4 + 4 * kWheelRecordSize + 12;
constexpr size_t kBoxCount = 4 + 4 * kWheelRecordSize + 28;
constexpr size_t kFirstBox = kBoxCount + 4;
// The driving state closes the record: steering, timer, gearbox words and numbers, then per wheel
// its anti-lock counter and traction.
constexpr size_t kDriveSize = 8 + 4 * 4 + 6 * 4 + 4 * (4 + 12);
// Counted from the start of the driving state: 8 bytes of steering and timer, then four words at
// 8, 12, 16 and 20. The throttle flag is the second word and the gear the fourth.
constexpr size_t kThrottleOnInDrive = 12;
constexpr size_t kGearInDrive = 20;
// Counts back from the end, since the driving state has a fixed size: 8 + 16 + 24 + 64 = 112
// bytes. The record must be at least that long, or the unsigned subtraction wraps; the damages
// call this before they shorten the bytes.
size_t WinchEnd(const std::vector<uint8_t>& b)
{
    return b.size() - kDriveSize;
}

// The type of the value sets how many bytes are overwritten, so callers cast to the field's width.
// Copying bytes also works at unaligned offsets. No bounds are checked: at + sizeof value must lie
// within the vector.
template <class T> void Poke(std::vector<uint8_t>& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

struct tDamage
{
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
};
} // namespace

TEST(VehicleRecord, RoundTripRestoresTheVehicleAndItsGearboxKind)
{
    test::WorldScope scope;
    auto car = test::MakeCar(GEARBOX_AUTOMATIC);
    car->SetTireQuality(1, 0.8f);
    car->BreakWheel(3);
    car->SetABS(1);
    car->PressBrake(0.5f);
    car->SetPosition(tVect3(4, 5, 6));
    car->GetSusp(2)->contact.surfaceFlag = PHYS_SURFACE_BUMP_STOP;
    car->GetSusp(2)->contact.recordIndex = 7;
    const std::vector<uint8_t> bytes = Save(*car);

    auto loaded = BodyLike(*car);
    ASSERT_EQ(1, Load(*loaded, bytes));
    // Comparing whole records covers all the saved values at once; the expectations after it name
    // single values, so a failure there tells which one was lost.
    EXPECT_EQ(bytes, Save(*loaded));
    EXPECT_EQ(0, loaded->GetGearboxType()); // automatic, as saved
    EXPECT_NE(nullptr, dynamic_cast<cPhysAutoGearbox*>(loaded->GetGearbox()));
    EXPECT_EQ(1, loaded->GetCurGear());
    EXPECT_EQ(PHYS_TRACTION_REAR, loaded->GetTractionType());
    EXPECT_FLOAT_EQ(0.8f, loaded->GetWheel(1)->tireQuality);
    EXPECT_EQ(0u, loaded->GetWheel(3)->flags & PHYS_WHEEL_PRESENT);
    EXPECT_EQ(car->GetFlags(), loaded->GetFlags());
    ASSERT_EQ(1, loaded->GetCollBoxCount());
    EXPECT_EQ(0, std::memcmp(&car->GetCollBox(0), &loaded->GetCollBox(0), sizeof(_tBox)));
    EXPECT_EQ(PHYS_SURFACE_BUMP_STOP, loaded->GetSusp(2)->contact.surfaceFlag);
    EXPECT_EQ(7, loaded->GetSusp(2)->contact.recordIndex);
    EXPECT_EQ(0, Load(*loaded, bytes)); // a built vehicle takes no second record
}

TEST(VehicleRecord, BrakeAmountStartsAtZero)
{
    test::WorldScope scope;
    auto car = test::MakeCar();
    auto loaded = BodyLike(*car);
    ASSERT_EQ(1, Load(*loaded, Save(*car)));
    EXPECT_EQ(-1.0f, loaded->GetBrakingSpace());
}

TEST(VehicleRecord, ALoadedCarDrivesOn)
{
    test::cVehicleScene original(test::kFlatGround, 48.0f, 10.0f);
    original.car->PressAcceleration(1.0f);
    original.Run(2.0f);
    const std::vector<uint8_t> bytes = Save(*original.car);

    test::cVehicleScene copy(test::kFlatGround, 48.0f, 10.0f);
    auto loaded = BodyLike(*original.car);
    ASSERT_EQ(1, Load(*loaded, bytes));
    // The manager has to let go of the scene's own car first: the assignment that follows destroys
    // it, and a car still registered would leave the manager with a dangling pointer.
    copy.manager.RemoveObject(copy.car.get(), 0, 1);
    copy.car = std::move(loaded);
    ASSERT_EQ(1, copy.manager.AddObject(copy.car.get(), 1));
    copy.car->TestAllColisions();
    // The gearbox is not in the record: it is built anew and picks the drive up again.
    copy.car->PressAcceleration(1.0f);
    const float start = copy.Position().z;
    const float lowest = copy.Run(3.0f);
    EXPECT_GT(copy.Position().z, start + 3.0f);
    EXPECT_GT(lowest, 0.5f);
    // This element is the cosine of the car's tilt from upright: 0.99 allows about 8 degrees, so a
    // car that rolled over or stood on its nose fails.
    EXPECT_GT(copy.car->GetPhysData()->refOrientation[1][1], 0.99f);
}

TEST(VehicleRecord, AManagersStreamCarriesItsVehicle)
{
    test::cVehicleScene original(test::kFlatGround, 48.0f, 10.0f);
    original.car->PressAcceleration(1.0f);
    original.Run(1.0f);
    cByteStream saved;
    ASSERT_EQ(1, original.manager.Save(&saved));

    cPhysManager loaded(16, 8);
    saved.Rewind();
    ASSERT_EQ(1, loaded.Load(&saved));
    ASSERT_EQ(1, loaded.GetNumObjects());
    auto* car = dynamic_cast<cPhysVehicle*>(loaded.GetObjectA(0));
    ASSERT_NE(car, nullptr) << "the loader builds a vehicle for a vehicle's body";
    EXPECT_EQ(car->GetNumWheels(), original.car->GetNumWheels());
    EXPECT_EQ(car->GetPhysData()->position, original.car->GetPhysData()->position);
    cByteStream again;
    ASSERT_EQ(1, loaded.Save(&again));
    ASSERT_EQ(again.GetSize(), saved.GetSize());
    EXPECT_EQ(0, std::memcmp(again.GetBuf(), saved.GetBuf(), size_t(saved.GetSize()))) << "saved again";

    // Cut inside the vehicle's own record: refused, nothing kept.
    std::vector<uint8_t> bytes(saved.GetBuf(), saved.GetBuf() + saved.GetSize());
    cByteStream cut;
    // Forty bytes is less than the 112-byte driving state that closes the vehicle's record, so the
    // cut takes away part of that state and leaves the wheels and boxes in front of it whole.
    cut.SetBuf(bytes.data(), int(bytes.size()) - 40, int(bytes.size()) - 40);
    cPhysManager damaged(16, 8);
    EXPECT_EQ(0, damaged.Load(&cut));
    EXPECT_EQ(0, damaged.GetNumObjects());
}

TEST(VehicleRecord, DamagedRecordsAreRefusedAndChangeNothing)
{
    test::WorldScope scope;
    auto car = test::MakeCar();
    const std::vector<uint8_t> good = Save(*car);
    const float nan = std::nanf("");
    // Each entry changes one place or makes one cut, so a refusal can be put down to it. The
    // counts go just past their limits, and CutInTheWheels keeps the count, the first wheel and
    // ten bytes of the second.
    const tDamage damages[] = {
        {"ThreeWheels", [](auto& b) { Poke(b, 0, uint32_t(3)); }},
        {"MissingWheelCount", [](auto& b) { Poke(b, 0, uint32_t(0xFFFFFFFF)); }},
        {"TooManyWheels", [](auto& b) { Poke(b, 0, uint32_t(PHYS_VEHICLE_MAX_WHEELS + 1)); }},
        {"ContactPointCount",
         [](auto& b) { b[4 + kContactInSuspension + offsetof(_tColision, numPoints)] = 16; }},
        {"ContactNotFinite",
         [nan](auto& b) { Poke(b, 4 + kContactInSuspension + offsetof(_tColision, depth), nan); }},
        {"ContactSurfaceFlagUnknown",
         [](auto& b) { Poke(b, 4 + kContactInSuspension + offsetof(_tColision, surfaceFlag), int32_t(3)); }},
        {"ContactSurfaceFlagNegative",
         [](auto& b) { Poke(b, 4 + kContactInSuspension + offsetof(_tColision, surfaceFlag), int32_t(-1)); }},
        {"ContactRecordBelowNone",
         [](auto& b) { Poke(b, 4 + kContactInSuspension + offsetof(_tColision, recordIndex), int32_t(-2)); }},
        {"ContactReservedNotFinite",
         [nan](auto& b) { Poke(b, 4 + kContactInSuspension + offsetof(_tColision, reserved1), nan); }},
        {"ZeroRadius", [](auto& b) { Poke(b, kRadius, 0.0f); }},
        {"UnknownWheelBit", [](auto& b) { Poke(b, kWheelFlags, uint32_t(0x100 | PHYS_WHEEL_PRESENT)); }},
        {"UnknownVehicleBit", [](auto& b) { Poke(b, kVehicleFlags, uint32_t(0x10000)); }},
        {"MissingBoxCount", [](auto& b) { Poke(b, kBoxCount, int32_t(-1)); }},
        {"TooManyBoxes", [](auto& b) { Poke(b, kBoxCount, int32_t(PHYS_VEHICLE_MAX_BOXES + 1)); }},
        {"BoxAxisNotUnit", [](auto& b) { Poke(b, kFirstBox + offsetof(_tBox, axis), 3.0f); }},
        {"BoxSizeNegative", [](auto& b) { Poke(b, kFirstBox + offsetof(_tBox, halfSize), -1.0f); }},
        {"BoxCentreNotFinite", [nan](auto& b) { Poke(b, kFirstBox + offsetof(_tBox, center), nan); }},
        {"HookedSlotBelowNone", [](auto& b) { Poke(b, WinchEnd(b) - 4, int32_t(-2)); }},
        {"GearOutOfRange", [](auto& b) { Poke(b, WinchEnd(b) + kGearInDrive, int32_t(99)); }},
        {"ThrottleNotAFlag", [](auto& b) { Poke(b, WinchEnd(b) + kThrottleOnInDrive, int32_t(2)); }},
        {"CutInTheWheels", [](auto& b) { b.resize(4 + kWheelRecordSize + 10); }},
        {"CutInTheBox", [](auto& b) { b.resize(kFirstBox + 100); }},
        {"CutBeforeTheWinch", [](auto& b) { b.resize(WinchEnd(b) - 20); }},
        {"CutInTheDrivingState", [](auto& b) { b.resize(b.size() - 6); }},
        {"Empty", [](auto& b) { b.clear(); }},
    };
    for (const tDamage& damage : damages)
    {
        std::vector<uint8_t> bytes = good;
        damage.apply(bytes);
        // A new vehicle for each damage keeps the cases apart: if one record were wrongly
        // accepted, the next refusal could come from the vehicle being built already, not from the
        // damage.
        cPhysVehicle fresh;
        EXPECT_EQ(0, Load(fresh, bytes)) << damage.name;
        // Damages near the end, such as a bad gear or a cut six bytes short, lie behind the wheels
        // and boxes in the record. Even then no wheels and no boxes may remain in the vehicle.
        EXPECT_EQ(0u, fresh.GetNumWheels()) << damage.name;
        EXPECT_EQ(nullptr, fresh.GetWheel(0)) << damage.name;
        EXPECT_EQ(0, fresh.GetCollBoxCount()) << damage.name;
    }
    // The counter-check: the untouched record loads into the same kind of bare vehicle, so the
    // refusals above come from the damage and not from the missing body set-up.
    cPhysVehicle fresh;
    EXPECT_EQ(1, Load(fresh, good));
}

TEST(VehicleRecord, ALoadedCarResumesItsDrivingState)
{
    test::cVehicleScene original(test::kFlatGround, 48.0f, 10.0f);
    original.car->PressAcceleration(0.8f);
    original.car->SetSteerAngle(10.0f);
    original.Run(1.5f);
    original.car->GetGearbox()->Nitro();
    cByteStream saved;
    ASSERT_EQ(1, original.manager.Save(&saved));
    cPhysManager loaded(16, 8);
    saved.Rewind();
    ASSERT_EQ(1, loaded.Load(&saved));
    auto* car = dynamic_cast<cPhysVehicle*>(loaded.GetObjectA(0));
    ASSERT_NE(car, nullptr);
    const cPhysGearbox& was = *original.car->GetGearbox();
    const cPhysGearbox& is = *car->GetGearbox();
    // A clutch still at zero could make its comparison below pass even if the loader had dropped
    // the value.
    ASSERT_GT(was.clutch, 0.0f) << "the run is long enough to have let the clutch in";
    EXPECT_EQ(is.gear, was.gear);
    EXPECT_EQ(is.started, was.started);
    EXPECT_EQ(is.throttleOn, was.throttleOn);
    EXPECT_EQ(is.nitro, 1);
    EXPECT_EQ(is.maxTorqueScale, was.maxTorqueScale);
    // Exact equality is right for these floats: the numbers are carried through the record, not
    // computed again, so there is no rounding to allow for.
    for (auto [a, b] : {std::pair{is.rpm, was.rpm},
                        {is.wheelRpm, was.wheelRpm},
                        {is.throttle, was.throttle},
                        {is.throttleTarget, was.throttleTarget},
                        {is.clutch, was.clutch}})
        EXPECT_EQ(a, b);
    EXPECT_EQ(car->GetSteeringAngle(), original.car->GetSteeringAngle());
    for (unsigned i = 0; i < car->GetNumWheels(); ++i)
        EXPECT_EQ(car->GetTraction(i), original.car->GetTraction(i)) << "wheel " << i;
}

namespace
{
std::vector<uint8_t> SavedBytes(cPhysManager& manager)
{
    cByteStream stream;
    EXPECT_EQ(1, manager.Save(&stream));
    return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
}
} // namespace

// Saved while cornering, and in the middle of an anti-lock cycle on the slope: loaded into a
// fresh manager (the original gone from the level, so the two never meet), every saved word
// follows the original's step by step.
TEST(VehicleRecord, ALoadedCarStepsExactlyAsTheOriginal)
{
    constexpr int kSteps = 200;
    struct tCase
    {
        const char* name;
        const char* level;
        float x, z;
        std::function<void(test::cVehicleScene&)> drive;
    };
    const tCase cases[] = {
        {"Cornering", test::kFlatGround, 48.0f, 10.0f,
         [](test::cVehicleScene& scene)
         {
             scene.car->PressAcceleration(0.8f);
             scene.car->Steer(10.0f);
             scene.Run(1.5f);
         }},
        {"AntiLockBrakingOnTheSlope", test::kSlopedGround, 30.0f, 10.0f,
         [](test::cVehicleScene& scene)
         {
             scene.car->SetABS(1);
             scene.car->PressAcceleration(1.0f);
             scene.Run(3.0f);
             scene.car->PressBrake(100.0f);
             // The brake is held for a moment, so that the save falls inside an anti-lock cycle;
             // the expectation after it fails if a change in timing moves the save out of the
             // release phase.
             scene.Run(0.05f);
             EXPECT_NE(0, scene.car->GetABSState()) << "saved while a wheel is released";
         }},
    };
    for (const tCase& c : cases)
    {
        test::cVehicleScene original(c.level, c.x, c.z);
        c.drive(original);
        cByteStream saved;
        ASSERT_EQ(1, original.manager.Save(&saved)) << c.name;
        // One record per step is kept instead of the final one, so a mismatch can be traced to the
        // step where the two runs first part. Both runs save after each step, so saving makes no
        // difference between them.
        std::vector<std::vector<uint8_t>> expected;
        for (int step = 0; step < kSteps; ++step)
        {
            original.manager.Update(test::kStep);
            expected.push_back(SavedBytes(original.manager));
        }
        original.manager.RemoveObject(original.car.get(), 0, 1);

        cPhysManager loaded(16, 8);
        saved.Rewind();
        ASSERT_EQ(1, loaded.Load(&saved)) << c.name;
        for (int step = 0; step < kSteps; ++step)
        {
            loaded.Update(test::kStep);
            ASSERT_EQ(expected[size_t(step)], SavedBytes(loaded)) << c.name << " after step " << step;
        }
    }
}
