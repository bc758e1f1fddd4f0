// Fuzzes the object physics manager's "PhysMan" stream: counts, slots, kinds, body and joint
// records, vehicles among them. A stream that loads is stepped and saved again; a refused one
// leaves the manager empty.
#include "quorblet/byte_stream.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_constraints.h"
#include "quorblet/physics_object_hinge.h"
#include "quorblet/physics_object_vehicle.h"
#include "quorblet/physics_object_world.h"
#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include "../objphys/vehicle_car.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Seeds and fuzzed streams use managers of the same capacity, so a seed's five bodies and three
// joints fit the manager that reads it back.
constexpr int32_t kMaxObjects = 16;
constexpr int32_t kMaxJoints = 8;

// A scene of every saved joint record and several body kinds, stepped `variant` times.
std::string Seed(int variant)
{
    cPhysManager manager(kMaxObjects, kMaxJoints);
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;
    // Hands the body to the vector and returns a plain pointer to it. That pointer stays valid as
    // the vector grows, because only the owning pointers move. It is read from bodies.back() since
    // body is empty after the move.
    const auto add = [&](std::unique_ptr<cPhysicsObject> body, const tVect3& p)
    {
        body->SetPosition(p);
        manager.AddObject(body.get(), 1);
        bodies.push_back(std::move(body));
        return bodies.back().get();
    };
    // The number of arguments picks the constructor: three sizes for the door, one for the ball,
    // two for the drum. The body after them gets none and has its dimensions set directly.
    cPhysicsObject* door = add(std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0.5f, 0.5f, 0), {1, 1, 0});
    cPhysicsObject* ball = add(std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0), {4, 3, 0});
    cPhysicsObject* drum = add(std::make_unique<cPhysicsObject>(1.0f, 0.5f, 1.0f, 0), {-3, 2, 0});
    add(std::make_unique<cPhysicsObject>(2.0f, 0), {0, 5, 5})->dimensions = tVect3(0.4f, 0.9f, 0.4f);
    auto* car = static_cast<cPhysVehicle*>(add(test::MakeCar(), {6, 2, -4}));
    car->PressAcceleration(1.0f);
    auto* hinge = new cJoint(PHYS_JOINT_HINGE);
    // The hinge has no first body and the slider no second, while the rod has both, so the saved
    // records cover an empty slot on either side.
    hinge->SetBodies(nullptr, door);
    static_cast<cHinge*>(hinge->GetConstraint())->Set(tVect3(0, 1, 0), tVect3(0, 1, 0));
    manager.AddJoint(hinge);
    auto* slider = new cJoint(PHYS_JOINT_PRISMATIC);
    slider->SetBodies(ball, nullptr);
    static_cast<cPrismatic*>(slider->GetConstraint())->Set(tVect3(4, 3, 0), tVect3(4, 0, 3));
    manager.AddJoint(slider);
    auto* rod = new cJoint(PHYS_JOINT_ROD);
    rod->SetBodies(ball, drum);
    manager.AddJoint(rod);
    // Together with the car's pressed accelerator, this gives the stepped variants motion to save.
    door->SetLinearSpeed(0, 0, 2);
    // Variant 0 is saved as built, variant 1 after 10 updates (0.1 in all) and variant 2 after 20
    // (0.2).
    for (int n = 0; n < variant * 10; ++n)
        manager.Update(0.01f);
    cByteStream stream;
    manager.Save(&stream);
    return test::SeedOfStream(stream);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Comes before the seeds, which build and step managers of their own.
    PhysWorldInit(0);
    test::WriteFuzzSeeds(test::SeedVariants(3, Seed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test::cFuzzByteStream input(data, size);
    cPhysManager manager(kMaxObjects, kMaxJoints);
    if (!manager.Load(&input.Stream()))
    {
        // A load can fail after some records have been read, so the counts show whether those
        // bodies and joints were taken out again.
        if (manager.GetNumObjects() != 0 || manager.GetNumJoints() != 0) std::abort();
        return 0;
    }
    for (int n = 0; n < 3; ++n)
        manager.Update(0.01f);
    // A separate stream, so that saving does not write over the input. Its content is not
    // compared.
    cByteStream again;
    manager.Save(&again);
    return 0;
}
