// Fuzzes the vehicle's own record: wheel and box counts, raw box and contact images (with their
// surface flags), numbers and bits. A record that loads is stepped without a level and saved again.
#include "quorblet/byte_stream.h"
#include "quorblet/physics_object_vehicle.h"
#include "quorblet/physics_object_world.h"
#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include "../objphys/vehicle_car.h"

#include <cstdint>
#include <string>

namespace
{
std::string Seed(int variant)
{
    auto car = test::MakeCar(variant ? GEARBOX_MANUAL : GEARBOX_AUTOMATIC);
    if (variant == 2)
    {
        car->BreakWheel(1);
        car->WhinchHook(tVect3(1, 2, 3), nullptr);
    }
    if (variant == 3)
    {
        // A bump stop's contact as the vehicle registers it: flag and record place.
        _tColision& contact = car->GetSusp(0)->contact;
        contact.point = contact.normal = tVect3(0, 1, 0);
        contact.depth = 0.05f;
        contact.numPoints = 1;
        contact.surfaceFlag = PHYS_SURFACE_BUMP_STOP;
        contact.recordIndex = 3;
        car->GetSusp(0)->hasContact = 1;
    }
    car->SetPosition(tVect3(1, 2, 3));
    cByteStream stream;
    car->SaveVehicle(stream);
    return test::SeedOfStream(stream);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PhysWorldInit(0);
    test::WriteFuzzSeeds(test::SeedVariants(4, Seed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::cFuzzByteStream input(data, size);
    cPhysVehicle car;
    if (!car.LoadVehicle(input.Stream())) return 0;
    car.PressAcceleration(1.0f);
    for (int n = 0; n < 3; ++n)
    {
        car.ComputeForcesAndTorques();
        car.Integrate(0.01f);
    }
    cByteStream again;
    car.SaveVehicle(again);
    return 0;
}
