// A save loaded over the bodies and joints a game holds: records taken in place by the bodies and
// joints of their slots, what the save leaves out set aside and taken back by a later load of its
// slot, the loaded scene stepping to the bit as a fresh load does, and damaged streams refused.
#include "quorblet/byte_stream.h"
#include "quorblet/physics_object_constraints.h"
#include "quorblet/physics_object_entities.h"
#include "quorblet/physics_object_hinge.h"

#include "joint_fixture.h"
#include "support/test_support.h"

#include <string>

namespace
{
using test::Pos;

std::string ManagerBytes(cPhysManager& manager)
{
    cByteStream s;
    EXPECT_EQ(manager.Save(&s), 1);
    return std::string(reinterpret_cast<const char*>(s.GetBuf()), s.GetSize());
}

int ReloadBytes(cPhysManager& manager, std::string bytes)
{
    cByteStream s;
    s.SetBuf(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()), -1);
    return LoadPhysManagerSection(s, &manager);
}

// Two boxes on a spring, a door on its own hinge, a box meeting the spring head-on: moving.
struct tReloadScene : test::cJointScene
{
    tReloadScene() : cJointScene(8, 4)
    {
        a = Box({0, 5, 0});
        b = Box({3, 5, 0});
        Joint<cSpring>(PHYS_JOINT_SPRING, a, b, [](cSpring& s) { s.Set(40, 4, nullVect, nullVect); });
        door = Box({6, 1, 0});
        Joint<cHinge>(PHYS_JOINT_HINGE, nullptr, door,
                      [](cHinge& h)
                      {
                          h.Set(tVect3(0, 1, 0), tVect3(0, 1, 0));
                          h.SetLimits(0, 90);
                      });
        door->SetLinearSpeed(0, 0, 3);
        ram = Box({-4, 5, 0});
        ram->SetLinearSpeed(6, 0, 0);
        Steps(10);
    }

    cPhysicsObject* a;
    cPhysicsObject* b;
    cPhysicsObject* door;
    cPhysicsObject* ram;
};

TEST(PhysManagerReload, BodiesAndJointsOfTheSavedSlotsTakeTheirRecordsInPlace)
{
    tReloadScene scene;
    const std::string saved = ManagerBytes(scene.manager);
    const cJoint* spring = scene.manager.GetJoint(0);
    const cJoint* hinge = scene.manager.GetJoint(1);
    scene.Steps(50);
    ASSERT_NE(ManagerBytes(scene.manager), saved);

    ASSERT_EQ(ReloadBytes(scene.manager, saved), 1);
    EXPECT_EQ(ManagerBytes(scene.manager), saved);
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(scene.manager.GetObjectA(slot), scene.bodies[size_t(slot)].get()) << slot;
    EXPECT_EQ(scene.manager.GetJoint(0), spring) << "a spring takes its record in place";
    EXPECT_NE(scene.manager.GetJoint(1), hinge) << "a hinge with its own anchor is made anew";
    EXPECT_EQ(static_cast<const cSpring*>(spring->GetConstraint())->bodyA, scene.a);
}

TEST(PhysManagerReload, AReloadedSceneStepsToTheBitAsAFreshLoad)
{
    tReloadScene scene;
    const std::string saved = ManagerBytes(scene.manager);
    scene.Steps(30);
    ASSERT_EQ(ReloadBytes(scene.manager, saved), 1);
    cPhysManager fresh(8, 4);
    cByteStream s;
    std::string copy = saved;
    s.SetBuf(reinterpret_cast<uint8_t*>(copy.data()), int(copy.size()), -1);
    ASSERT_EQ(fresh.Load(&s), 1);
    for (int i = 0; i < 150; ++i)
    {
        scene.manager.Update(0.01f);
        fresh.Update(0.01f);
        ASSERT_EQ(ManagerBytes(scene.manager), ManagerBytes(fresh)) << "step " << i;
    }
}

TEST(PhysManagerReload, WhatTheSaveLeavesOutWaitsAsideForALaterLoadOfItsSlot)
{
    tReloadScene scene;
    scene.manager.RemoveObject(scene.ram, 0, 1);
    const std::string without = ManagerBytes(scene.manager);
    ASSERT_EQ(scene.manager.AddObject(scene.ram, 1), 1);
    const std::string with = ManagerBytes(scene.manager);

    ASSERT_EQ(ReloadBytes(scene.manager, without), 1);
    EXPECT_EQ(scene.manager.GetObjectA(3), nullptr);
    EXPECT_EQ(scene.ram->GetPhysManager(), &scene.manager) << "set aside, still named by its manager";
    EXPECT_EQ(scene.ram->GetIndex(), -1);
    const tVect3 aside = Pos(scene.ram);
    scene.Steps(5);
    EXPECT_EQ(Pos(scene.ram), aside) << "outside the step";

    ASSERT_EQ(ReloadBytes(scene.manager, with), 1);
    EXPECT_EQ(scene.manager.GetObjectA(3), scene.ram) << "taken back by its slot";
    EXPECT_EQ(ManagerBytes(scene.manager), with);
}

TEST(PhysManagerReload, ABodySetAsideMayBeDeletedByItsOwner)
{
    tReloadScene scene;
    scene.manager.RemoveObject(scene.ram, 0, 1);
    const std::string without = ManagerBytes(scene.manager);
    ASSERT_EQ(scene.manager.AddObject(scene.ram, 1), 1);
    ASSERT_EQ(ReloadBytes(scene.manager, without), 1);

    scene.bodies.pop_back(); // the ram, deleted by its owner
    ASSERT_EQ(ReloadBytes(scene.manager, without), 1);
    EXPECT_EQ(scene.manager.GetObjectA(3), nullptr);
}

TEST(PhysManagerReload, BodiesTheManagerMadeAndTheSaveLeavesOutAreDeleted)
{
    tReloadScene scene;
    const std::string four = ManagerBytes(scene.manager);
    cPhysManager loaded(8, 4);
    ASSERT_EQ(ReloadBytes(loaded, four), 1);
    ASSERT_EQ(loaded.GetNumObjects(), 4);
    cPhysManager empty(8, 4);
    ASSERT_EQ(ReloadBytes(loaded, ManagerBytes(empty)), 1);
    EXPECT_EQ(loaded.GetNumObjects(), 0);
    // Leak checks of the sanitizer build see any body that was kept.
}

TEST(PhysManagerReload, ADamagedStreamChangesNothing)
{
    tReloadScene scene;
    std::string saved = ManagerBytes(scene.manager);
    scene.Steps(20);
    const std::string now = ManagerBytes(scene.manager);
    test::LogCapture log;
    for (size_t cut : {size_t(0), size_t(30), saved.size() / 2, saved.size() - 1})
    {
        EXPECT_EQ(ReloadBytes(scene.manager, saved.substr(0, cut)), 0) << cut;
        EXPECT_EQ(ManagerBytes(scene.manager), now) << cut;
        EXPECT_EQ(scene.manager.GetObjectA(0), scene.a);
    }
    // The last body's kind (before the two joint types): one no body is built of.
    saved[saved.find("PhysMan types out") - 12] = PHYS_OBJ_UNBUILT_7;
    EXPECT_EQ(ReloadBytes(scene.manager, saved), 0);
    EXPECT_EQ(ManagerBytes(scene.manager), now);
}
} // namespace
