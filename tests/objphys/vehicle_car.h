// The test vehicle: a four-wheeled car set up from its description, without a level.
#pragma once

#include "quorblet/physics_object_box.h"
#include "quorblet/physics_object_vehicle.h"

#include <memory>

namespace test
{
constexpr float kCarMass = 40.0f;

// A 2 x 1 x 4 car of mass 40: wheels of radius 0.5 at the corners, springs above them, one
// collision box for the body.
inline std::unique_ptr<cPhysVehicle> MakeCar(eGearboxType gearbox = GEARBOX_AUTOMATIC)
{
    auto car = std::make_unique<cPhysVehicle>();
    car->SetDimensions(2.0f, 1.0f, 4.0f);
    static_cast<cPhysObjBox*>(car->GetPhysData())->SetDimensions(2.0f, 1.0f, 4.0f);
    car->SetMass(kCarMass);
    car->SetGearboxType(gearbox);
    car->SetNumWheels(4);
    car->Create();
    for (unsigned i = 0; i < 4; ++i)
    {
        const float x = i % 2 == 0 ? -0.9f : 0.9f, z = i < 2 ? 1.3f : -1.3f;
        car->SetPosTire(i, tVect3(x, -0.5f, z));
        car->SetPosSpring(i, tVect3(x, 0.0f, z));
    }
    car->SetSuspInitLength(0.5f, 0.1f, 0.6f);
    car->SetSuspConst(800.0f, 3000.0f);
    _tBox body;
    MakeBox(1.0f, 0.3f, 2.0f, body);
    body.center = tVect3(0.0f, 0.2f, 0.0f);
    TransformBox(body);
    car->AddCollBox(body);
    return car;
}
} // namespace test
