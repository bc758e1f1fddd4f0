// Free bodies tumbling without gravity keep their rotational energy from growing, however long they
// spin.
#include "rigid/rigid_scenes.h"

#include "quorblet/phys_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace PHYSICS;

// Spins one free body per case in a world without gravity and compares its energy after each step
// with the energy at the start, so both a gain and a slow loss over 10000 to 20000 steps fail the
// test.
TEST(RigidTumbling, RotationalEnergyDoesNotGrow)
{
    const struct
    {
        const char* name;
        float size[3];
        float density;
        tVect3 spin;
        float seconds;
    } cases[] = {
        {"1 x 2 x 3 box", {1, 2, 3}, 1.0f, {1, 2, 3}, 600.0f},
        {"limb", {0.1f, 0.1f, 0.6f}, 1000.0f, {7, 7, 1}, 300.0f},
        {"limb about its middle axis", {0.1f, 0.3f, 0.6f}, 1000.0f, {0.1f, 10, 0.1f}, 300.0f},
    };
    for (const auto& c : cases)
    {
        cPhysWorld world;
        world.SetGravity(0.0f);
        cPhysObject* body = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
        cPhysMass mass;
        mass.SetBox(c.density, c.size[0], c.size[1], c.size[2]);
        body->SetMass(mass);
        body->SetAngularSpeed(c.spin);
        // The first box has mass 6 and principal inertias 6.5, 5 and 2.5, so its spin of (1, 2, 3)
        // starts at 0.5 * (6.5 + 20 + 22.5) = 24.5, and the highest energy may exceed that by only
        // about 0.00245.
        const double start = rigid_test::Energy(world);
        double highest = start, last = start;
        const int steps = int(c.seconds / 0.03f);
        for (int i = 0; i < steps; ++i)
        {
            world.Update(0.03f);
            last = rigid_test::Energy(world);
            highest = std::fmax(highest, last);
        }
        EXPECT_TRUE(std::isfinite(last)) << c.name;
        EXPECT_LE(highest, start * (1.0 + 1e-4)) << c.name;
        // Nor does it drain away.
        EXPECT_GE(last, 0.95 * start) << c.name;
        world.Clear();
    }
}
} // namespace
