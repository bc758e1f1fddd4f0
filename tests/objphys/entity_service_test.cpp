// Object physics' entity service: installed by the first manager, bodies moved and shaped through
// it, linked to the manager and its joints, their records written and read; a body linked to its
// entity, which owns it and binds its brush model again; the mass a body takes from its model.
#include "quorblet/bsp_model.h"
#include "quorblet/byte_stream.h"
#include "quorblet/entity_physics.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object_entities.h"
#include "quorblet/physics_object_joint.h"

#include "level_fixture.h"
#include "objphys_fixtures.h"
#include "support/test_support.h"

#include <cstring>
#include <memory>

namespace
{
// The service installed while it lives, and the earlier one (or none) after.
class cServiceScope
{
public:
    // The current service is read before the body installs the new one; the other way round the
    // scope would save its own service and the earlier one would be lost.
    explicit cServiceScope(cEntityPhysics* service) : m_saved(GetEntityPhysics())
    {
        SetEntityPhysics(service);
    }
    // A destructor also runs when an ASSERT leaves the test early, so later tests find the service
    // they expect.
    ~cServiceScope() { SetEntityPhysics(m_saved); }
    // A copy would restore the saved service a second time, possibly over one installed since.
    cServiceScope(const cServiceScope&) = delete;
    cServiceScope& operator=(const cServiceScope&) = delete;

private:
    // Borrowed, and null when no service was installed; the scope deletes neither service.
    cEntityPhysics* m_saved;
};

// Does nothing: the tests only need an address to store and compare.
void Collided(void*, void*) {}

TEST(EntityService, TheFirstManagerInstallsIt)
{
    test::WorldScope world;
    // Managers made by earlier tests may have installed the service already, so the slot is
    // emptied first. The manager is declared after this scope and is therefore gone before the old
    // service returns.
    cServiceScope none(nullptr);
    cPhysManager manager(2, 0);
    EXPECT_EQ(GetEntityPhysics(), &ObjectPhysicsForEntities());
}

TEST(EntityService, MovesShapesAndPushesRealBodies)
{
    test::WorldScope world;
    cEntityPhysics& service = ObjectPhysicsForEntities();
    cPhysicsObject body(1.0f, 1.0f, 1.0f, 1.0f, 0);
    service.SetPosition(body, {1, 2, 3});
    EXPECT_EQ(service.GetPosition(body), tVect3(1, 2, 3));
    m3x3 turned;
    turned.AnglesToMat3x3(0, 0, 90);
    service.SetOrientation(body, turned);
    const m3x3 orientation = service.GetOrientation(body);
    // Compared byte by byte: the matrix has to come back as it went in, without a conversion that
    // rounds it.
    EXPECT_EQ(std::memcmp(&orientation, &turned, sizeof(m3x3)), 0);
    service.SetDimensions(body, {0.5f, 1, 2});
    EXPECT_EQ(service.GetDimensions(body), tVect3(0.5f, 1, 2));
    service.SetMass(body, 4);
    // 4 is kept as 0.4, and 1 / 0.4 = 2.5.
    EXPECT_FLOAT_EQ(body.GetPhysData()->invMass, 2.5f) << "the data keeps a tenth of the mass";
    service.AddImpulse(body, {8, 0, 0}, nullVect);
    // 8 / 4 = 2: the impulse is scaled like the mass (0.8 * 2.5), so callers work in full masses
    // and get the speed they expect.
    EXPECT_FLOAT_EQ(body.GetPhysData()->linVel.x, 2.0f);
    service.SetCallBack(body, &Collided, &world, 2);
    int parameter = 0;
    EXPECT_EQ(service.GetCallBack(body, parameter), &Collided);
    EXPECT_EQ(parameter, 2);
    // GetCallBack returns the function and its parameter but not the data pointer, which is read
    // from the body itself.
    EXPECT_EQ(body.callbackData, &world);
}

// An index is a slot in one manager, so every lookup has to refuse slots out of range and things
// that belong elsewhere.
TEST(EntityService, LinksBodiesAndNamesJointsByTheirSlots)
{
    test::WorldScope world;
    cEntityPhysics& service = ObjectPhysicsForEntities();
    cPhysManager manager(4, 2);
    cPhysManager other(4, 2);
    auto body = test::BoxAt(0, 1);
    EXPECT_EQ(service.GetManager(*body), nullptr);
    EXPECT_EQ(service.GetIndex(*body), -1);
    service.AddObject(manager, *body);
    EXPECT_EQ(service.GetManager(*body), &manager);
    EXPECT_EQ(service.GetIndex(*body), 0);
    EXPECT_EQ(service.GetObjectA(manager, 0), body.get());
    // 4 is the first slot past the end; 1 << 30 would reach far outside the array if only the sign
    // were checked.
    for (int bad : {-1, 4, 1 << 30})
        EXPECT_EQ(service.GetObjectA(manager, bad), nullptr) << bad;

    auto* joint = new cJoint(PHYS_JOINT_SPRING);
    auto* elsewhere = new cJoint(PHYS_JOINT_SPRING);
    // Takes slot 0, so that the joint under test sits in slot 1. The returned 1 means success and
    // is not the slot: both calls give it.
    ASSERT_EQ(manager.AddJoint(new cJoint(PHYS_JOINT_SPRING)), 1);
    ASSERT_EQ(manager.AddJoint(joint), 1);
    ASSERT_EQ(other.AddJoint(elsewhere), 1);
    EXPECT_EQ(service.GetJoint(manager, 1), joint);
    EXPECT_EQ(service.GetJointIndex(manager, joint), 1);
    // The other manager holds this joint in its own slot 0, so the search must compare pointers
    // within the manager asked.
    EXPECT_EQ(service.GetJointIndex(manager, elsewhere), -1) << "a joint of another manager";
    EXPECT_EQ(service.GetJointIndex(manager, nullptr), -1);
    for (int bad : {-1, 2, 9})
        EXPECT_EQ(service.GetJoint(manager, bad), nullptr) << bad;

    service.RemoveObject(manager, *body);
    EXPECT_EQ(service.GetManager(*body), nullptr);
    EXPECT_EQ(manager.GetNumObjects(), 0);
}

TEST(EntityService, ABodysOwnRecordReadsBackAndADamagedOneGivesNothing)
{
    test::WorldScope world;
    cEntityPhysics& service = ObjectPhysicsForEntities();
    cPhysicsObject sphere(2.0f, 0.5f, 0);
    sphere.SetPosition(1, 2, 3);
    sphere.SetLinearSpeed(0, -1, 0);
    cByteStream saved;
    ASSERT_EQ(service.SaveBody(saved, sphere), 1);
    // Writing leaves the stream at its end; reading has to start from the front again.
    saved.Rewind();
    // LoadBody hands over a new body that the caller must delete.
    std::unique_ptr<cPhysicsObject> loaded(service.LoadBody(saved));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetType(), PHYS_OBJ_SPHERE);
    EXPECT_EQ(loaded->GetPhysData()->position, tVect3(1, 2, 3));
    EXPECT_EQ(loaded->GetPhysData()->linVel, tVect3(0, -1, 0));
    // The record holds the body alone: a loaded one belongs to no manager until it is added.
    EXPECT_EQ(loaded->GetPhysManager(), nullptr);

    test::LogCapture log;
    // From an empty record to one that lacks only its last byte. Even that must give null rather
    // than a half-filled body.
    for (int cut : {0, 4, 8, 100, int(saved.GetSize()) - 1})
    {
        cByteStream damaged;
        damaged.SetBuf(saved.GetBuf(), cut, -1);
        EXPECT_EQ(service.LoadBody(damaged), nullptr) << cut;
    }
}

TEST(PhysManagerEntities, ALinkedEntityOwnsTheBodyALoadMade)
{
    test::WorldScope world;
    auto box = test::BoxAt(0, 1);
    cPhysManager original(4, 0);
    ASSERT_EQ(original.AddObject(box.get(), 1), 1);
    cByteStream saved;
    ASSERT_EQ(original.Save(&saved), 1);
    saved.Rewind();
    cObjEntity entity;
    cPhysicsObject* body = nullptr;
    {
        cPhysManager loaded(4, 0);
        ASSERT_EQ(loaded.Load(&saved), 1);
        // Three calls that must change nothing: a null entity, a negative slot, and slot 3, which
        // is in range but empty because the load filled slot 0 only.
        loaded.SetObjEntity(0, nullptr);
        loaded.SetObjEntity(-1, &entity);
        loaded.SetObjEntity(3, &entity);
        body = loaded.GetObjectA(0);
        EXPECT_EQ(body->GetEntity(), nullptr) << "a null entity changes nothing";
        // From here on the entity owns the body, which changes what the manager's destructor does
        // at the end of this block.
        loaded.SetObjEntity(0, &entity);
        EXPECT_EQ(body->GetEntity(), &entity);
    }
    EXPECT_EQ(body->GetPhysManager(), nullptr) << "left behind, not deleted, by its manager";
    // The manager let go of the body, so this delete is the only one. If the manager had deleted
    // it too, the check above would already read freed memory.
    delete body;
    // This box belongs to its unique_ptr, so it is taken out before the manager is destroyed.
    original.RemoveObject(box.get(), 0, 1);
}

TEST(PhysManagerEntities, ALinkedEntityBindsItsBrushModelAgain)
{
    test::cCurrentLevel level("open 0 0 0 10 6 10\nmodel 1 0 1 3 1 5\n", LOAD_GEOMETRY | LOAD_MODELS);
    test::WorldScope world;
    cPhysManager manager(4, 0);
    auto box = test::BoxAt(0, 1);
    ASSERT_EQ(manager.AddObject(box.get(), 1), 1);
    cObjEntity entity;
    cBspModel* door = new cBspModel(level.Tree(), 0);
    entity.SetModel(door);
    // Linking alone does not give a body the entity's model; it must have been given one before.
    manager.SetObjEntity(0, &entity);
    EXPECT_EQ(manager.GetColModel(0), nullptr) << "the body never wanted a model";
    // Setting a model and clearing it again leaves the body without one but marked as having
    // wanted it. The next link then fetches the entity's model.
    manager.SetColModel(0, door);
    manager.SetColModel(0, nullptr);
    manager.SetObjEntity(0, &entity);
    EXPECT_EQ(manager.GetColModel(0), door);
    // Half sizes taken from the model: its box from (1, 0, 1) to (3, 1, 5) measures 2 x 1 x 4.
    EXPECT_EQ(box->dimensions, tVect3(1, 0.5f, 2));
    manager.RemoveObject(box.get(), 0, 1);
    // The entity drops its pointer before the model is deleted, or its own cleanup could reach a
    // dead model. The cast picks the overload taking a cModel.
    entity.SetModel(static_cast<cModel*>(nullptr));
    delete door;
}

struct tMassCase
{
    const char* level;
    float mass;     // of the body, 0 immovable
    tVect3 half;    // the body's half sizes
    float expected; // 300 per unit of box volume, doubled for a body ten times the boxes
};

TEST(PhysManagerEntities, ABodyWeighsTheBoxesOfItsBrushModel)
{
    // The box holds 8 units, so 8 * 300 = 2400. Half sizes (2, 2.5, 2) make a body of 4 * 5 * 4 =
    // 80, exactly ten times that, and the mass doubles. With 2.45 it is 78.4 and stays below the
    // limit. The slabs add up to 80 * 0.04 = 3.2, or 960.
    const tMassCase cases[] = {
        // One box 2 x 1 x 4, and a body of its size.
        {"open 0 0 0 10 6 10\nmodel 1 0 1 3 1 5\n", 1, {1, 0.5f, 2}, 2400},
        // A body ten times the box's volume, and one just under.
        {"open 0 0 0 10 6 10\nmodel 1 0 1 3 1 5\n", 1, {2, 2.5f, 2}, 4800},
        {"open 0 0 0 10 6 10\nmodel 1 0 1 3 1 5\n", 1, {2, 2.45f, 2}, 2400},
        {"open 0 0 0 10 6 10\nmodel 1 0 1 3 1 5\n", 0, {1, 0.5f, 2}, 0},
        // 80 slabs 0.1 x 0.4 x 1.
        {"open 0 0 0 10 6 10\nmodel 1 0 4 9 0.4 5 80\n", 1, {4, 0.2f, 0.5f}, 80 * 300 * 0.04f},
    };
    for (const tMassCase& c : cases)
    {
        // The model is built from this level's tree, so the level is declared first and outlives
        // it within each pass.
        test::cCurrentLevel level(c.level, LOAD_GEOMETRY | LOAD_MODELS);
        test::WorldScope world;
        cBspModel model(level.Tree(), 0);
        cPhysicsObject body(c.mass, c.half.x, c.half.y, c.half.z, 0);
        // The tolerance is relative, so for the immovable body it shrinks to 0 and the mass must
        // be exactly 0.
        EXPECT_NEAR(ComputeMassFromModel(body, model), c.expected, c.expected * 1e-4f) << c.level << c.half.y;
        // The service takes the base type and has to find its way back to the brush model for the
        // same answer.
        cModel& asModel = model;
        EXPECT_NEAR(ObjectPhysicsForEntities().ComputeMassFromModel(body, asModel), c.expected,
                    c.expected * 1e-4f)
            << "through the service";
    }
}
} // namespace
