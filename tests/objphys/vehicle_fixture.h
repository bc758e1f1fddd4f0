// A four-wheeled test vehicle on a builder level, stepped by its manager, with the terrain heights
// the level answers.
#pragma once

#include "quorblet/physics_object_vehicle.h"
#include "quorblet/terrain.h"

#include "level_fixture.h"
#include "objphys_fixtures.h"
#include "vehicle_car.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace test
{
// Flat ground 1 high over a 96 x 96 room.
inline const char* kFlatGround = "open 0 0 0 100 40 100\nterrain 0 0 0 4 4 4 1.5 0.001 flat\n";
// Ground rising 0.13 a metre along x (and 0.07 along z) from 5 high at the origin.
inline const char* kSlopedGround = "open 0 0 0 100 40 100\nterrain 0 0 0 4 4 4 1.5 0.005 tilt\n";

constexpr float kStep = 0.01f;

// Rows lateral, up, forward: the vehicle faces +x.
inline constexpr m3x3 kFacingX{0, 0, -1, 0, 1, 0, 1, 0, 0};

// The car standing on the level at (x, z), facing as asked, stepped by a manager of its own.
class cVehicleScene
{
public:
    cVehicleScene(const char* level, float x, float z, const m3x3& facing = i3x3,
                  eGearboxType gearbox = GEARBOX_AUTOMATIC)
        : m_level(level), car(MakeCar(gearbox))
    {
        car->SetOrientation(facing);
        car->SetPosition(tVect3(x, Ground(x, z) + 0.9f, z));
        EXPECT_EQ(1, manager.AddObject(car.get(), 1));
        car->TestAllColisions();
    }
    cVehicleScene(const cVehicleScene&) = delete;
    cVehicleScene& operator=(const cVehicleScene&) = delete;

    float Ground(float x, float z)
    {
        float h = 0.0f;
        EXPECT_EQ(1, m_level.Tree().GetTerrain()->GetHeight(x, z, h));
        return h;
    }
    // The lowest clearance of the body above the ground seen over the run.
    float Run(float seconds)
    {
        float lowest = 1e9f;
        for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i)
        {
            manager.Update(kStep);
            const tVect3& p = car->GetPhysData()->position;
            lowest = std::fmin(lowest, p.y - Ground(p.x, p.z));
        }
        return lowest;
    }
    float Speed() const { return VectLen(car->GetPhysData()->linVel); }
    const tVect3& Position() const { return car->GetPhysData()->position; }

    WorldScope scope;

private:
    cCurrentLevel m_level;

public:
    cPhysManager manager{16, 0};
    std::unique_ptr<cPhysVehicle> car;
    std::vector<std::unique_ptr<cPhysicsObject>> extra; // bodies leave the manager as they go
};
} // namespace test
