// Saved rigid-world streams read by cPhysWorld::Load: a load either fails and leaves the world as it
// was or builds a world that saves and steps without reading out of bounds. The seeds are worlds
// of every body and joint kind saved by the engine itself.
#include "quorblet/byte_stream.h"
#include "quorblet/phys_joint_ang_mot.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_car_wheel.h"
#include "quorblet/phys_joint_linear.h"
#include "quorblet/phys_world.h"
#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace PHYSICS;

// A world that deletes what it holds with itself.
struct tOwnedWorld : cPhysWorld
{
    ~tOwnedWorld() { Clear(); }
};

std::string Seed(int variant)
{
    tOwnedWorld world;
    cPhysObject* bodies[3];
    for (int i = 0; i < 3; ++i)
    {
        bodies[i] = world.CreatePhysBody(i == variant ? 6 : 2, 1);
        cPhysMass mass;
        mass.SetBox(1.0f, 1.0f + i, 1.0f, 0.5f);
        bodies[i]->SetMass(mass);
        bodies[i]->SetPosition({float(i), 1.0f, 0.0f});
    }
    for (int type = 1; type <= 7; ++type)
    {
        cPhysJoint* joint = world.CreatePhysJoint(type, 1);
        joint->SetBodies(bodies[type % 3], type == 3 + variant ? nullptr : bodies[(type + 1) % 3]);
    }
    cByteStream stream;
    world.Save(stream);
    return test::SeedOfStream(stream);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds(test::SeedVariants(3, Seed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::cFuzzByteStream input(data, size);
    cByteStream& stream = input.Stream();
    tOwnedWorld world;
    if (!world.Load(stream))
    {
        if (world.GetNumObjects() || world.GetNumJoints()) std::abort();
        return 0;
    }
    cByteStream saved;
    world.Save(saved);
    world.Update(0.03f);
    return 0;
}
