// The physics manager's slot operations: walkers with unit shapes, moving a body between slots,
// and external bodies that take part in one step only.
#include "quorblet/box.h"
#include "quorblet/bsp_model.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_manager.h"

#include "objphys_fixtures.h"
#include "support/test_support.h"

#include <cmath>
#include <memory>

namespace
{
using test::BoxAt;

// A brush model with a chosen bound, standing in for one of the level.
class cBoundModel : public cBspModel
{
public:
    explicit cBoundModel(const tAABB& bound) : m_fixedBound(bound) {}
    // Hands out the stored bound, so the model needs no geometry loaded before a manager asks for
    // its size.
    void GetAABB(tAABB& box) override { box = m_fixedBound; }

private:
    tAABB m_fixedBound;
};

struct tUnitShapeCase
{
    PhysObjType kind;
    // Components that the shape has no use for are expected to be zero: a sphere fills only x,
    // with its radius.
    tVect3 dimensions;
};

// Each walker starts without dimensions and gets both its kind and its sizes from the add. The
// later part checks the refusals: a kind that is no shape, a body that is no walker, and a manager
// with no slot left.
TEST(PhysManager, AWalkerTakesTheUnitShapeOfTheAskedKind)
{
    test::WorldScope scope;
    cPhysManager manager(2, 0);
    for (const tUnitShapeCase& c :
         {tUnitShapeCase{PHYS_OBJ_BOX, tVect3(1, 1, 1)}, tUnitShapeCase{PHYS_OBJ_CYLINDER, tVect3(1, 2, 0)},
          tUnitShapeCase{PHYS_OBJ_SPHERE, tVect3(1, 0, 0)}})
    {
        cPhysicsObject walker(PHYS_OBJ_WALKER, 0);
        ASSERT_EQ(manager.AddObject(&walker, c.kind), 1) << c.kind;
        EXPECT_EQ(walker.geometricType, c.kind);
        EXPECT_EQ(walker.dimensions, c.dimensions) << c.kind;
        const tGeometricObject* shape = manager.GetGeometricObject(walker.GetIndex());
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->kind, c.kind);
        // Asks for a sphere on purpose: for the box and the cylinder, a refused call that had
        // already written the new kind would show up in the next check.
        EXPECT_EQ(manager.AddObject(&walker, PHYS_OBJ_SPHERE), 0) << "already registered";
        EXPECT_EQ(walker.geometricType, c.kind) << "a refused add changes nothing";
        // The walker dies at the end of each pass and the manager has two slots for three passes,
        // so the slot is given back here.
        manager.RemoveObject(&walker, 0, 1);
    }
    cPhysicsObject walker(PHYS_OBJ_WALKER, 0);
    EXPECT_EQ(manager.AddObject(&walker, PHYS_OBJ_PUSHER), 0) << "not a shape kind";
    auto box = BoxAt(0, 1);
    EXPECT_EQ(manager.AddObject(box.get(), PHYS_OBJ_SPHERE), 0) << "only walkers";
    EXPECT_EQ(manager.GetNumObjects(), 0);

    // Two boxes fill both slots, so the walker's refusal below can only come from the lack of
    // room: the same box kind was accepted above.
    auto other = BoxAt(2, 1);
    ASSERT_EQ(manager.AddObject(box.get(), 1), 1);
    ASSERT_EQ(manager.AddObject(other.get(), 1), 1);
    test::LogCapture log;
    EXPECT_EQ(manager.AddObject(&walker, PHYS_OBJ_BOX), 0);
    EXPECT_NE(log.Text().find("PHYS - No memory left for alocating objects"), std::string::npos);
    // A refused body must not be left pointing at the manager, or it would look registered without
    // having a slot.
    EXPECT_EQ(walker.GetPhysManager(), nullptr);
}

TEST(PhysManager, AMovedBodyKeepsItsShapeAndActivityAndStaysInReach)
{
    test::WorldScope scope;
    cPhysManager manager(6, 0);
    auto awake = BoxAt(0, 1), asleep = BoxAt(3, 1);
    ASSERT_EQ(manager.AddObject(awake.get(), 1), 1);
    ASSERT_EQ(manager.AddObject(asleep.get(), 1), 1);
    // Put to sleep before the move, so the test covers one active and one inactive body: moving
    // must neither wake the one nor lose the other.
    asleep->Stop();
    // Kept as a pointer to check that the very same shape object goes along to the new slot,
    // rather than a rebuilt one.
    const tGeometricObject* shape = manager.GetGeometricObject(0);

    EXPECT_EQ(manager.MoveObj(0, 4), 1);
    EXPECT_EQ(awake->GetIndex(), 4);
    EXPECT_EQ(manager.GetObjectA(4), awake.get());
    EXPECT_EQ(manager.GetObjectA(0), nullptr);
    EXPECT_EQ(manager.GetGeometricObject(4), shape);
    EXPECT_EQ(manager.GetGeometricObject(0), nullptr);
    EXPECT_TRUE(manager.IsActive(awake.get()));
    // Slot 0 was emptied by the first move, so it can be a target at once.
    EXPECT_EQ(manager.MoveObj(1, 0), 1);
    EXPECT_FALSE(manager.IsActive(asleep.get())) << "a sleeping body stays asleep";

    // The moved body is still stepped and still found by slot walks.
    const float before = awake->GetPhysData()->position.y;
    manager.Update(0.05f);
    EXPECT_LT(awake->GetPhysData()->position.y, before);
    // Slot 4 lies beyond the number of registered bodies, which is two. A walk that stopped at
    // that count instead of covering the slots in use would miss this body.
    manager.SetObjectDeltaTime(0.25f);
    EXPECT_EQ(awake->GetPhysData()->lastStep, 0.25f);

    test::LogCapture log;
    // The three refusals differ: slot 0 now holds the sleeping box, slot 2 was never filled, and 6
    // is the first index past slots 0 to 5. The body in slot 4 must survive all of them.
    EXPECT_EQ(manager.MoveObj(4, 0), 0) << "the target holds a body";
    EXPECT_EQ(manager.MoveObj(2, 3), 0) << "nothing to move";
    EXPECT_EQ(manager.MoveObj(4, 6), 0) << "past the capacity";
    EXPECT_EQ(manager.GetObjectA(4), awake.get());
    EXPECT_NE(log.Text().find("MoveObj"), std::string::npos);
    manager.RemoveObject(awake.get(), 0, 1);
    manager.RemoveObject(asleep.get(), 0, 1);
    EXPECT_EQ(manager.GetNumObjects(), 0);
}

TEST(PhysManager, ExternalBodiesTakePartInOneStepOnly)
{
    test::WorldScope scope;
    cPhysManager manager(4, 0);
    auto resident = BoxAt(0, 0.5f), visitor = BoxAt(0, 1.5f);
    ASSERT_EQ(manager.AddObject(resident.get(), 1), 1);
    ASSERT_EQ(manager.AddObject(visitor.get(), 1), 1);
    // The contact is entered on both sides with opposite normals, as each body keeps its own list.
    // When the visitor leaves, both lists have to be cleared, or the resident would keep a pointer
    // to a body that is gone from the manager.
    resident->GetPhysData()->AddContact(visitor->GetPhysData(), yAxis, nullVect, 0, 0, 1, 0);
    visitor->GetPhysData()->AddContact(resident->GetPhysData(), -yAxis, nullVect, 0, 0, 1, 0);
    EXPECT_EQ(manager.AddExternalObject2List(visitor.get()), 1);
    // Listing a body again still counts as success, but must not add a second entry, since it
    // would then be released twice.
    EXPECT_EQ(manager.AddExternalObject2List(visitor.get()), 1);
    EXPECT_EQ(manager.GetExternalCount(), 1) << "listed once";
    EXPECT_TRUE(visitor->GetPhysData()->flags & PHYS_STATE_EXTERNAL);

    // One update uses up the whole external list: the visitor takes part, is removed from the
    // manager and loses its external flag, while the resident stays registered.
    manager.Update(0.01f);
    EXPECT_EQ(manager.GetExternalCount(), 0);
    EXPECT_EQ(visitor->GetPhysManager(), nullptr);
    EXPECT_EQ(manager.GetNumObjects(), 1);
    EXPECT_FALSE(visitor->GetPhysData()->flags & PHYS_STATE_EXTERNAL);
    EXPECT_FALSE(resident->GetPhysData()->HasContactWith(visitor->GetPhysData())) << "no contact left behind";
    EXPECT_EQ(visitor->GetPhysData()->contactCount, 0);

    // A slot freed by hand is no longer external: a new body there stays.
    ASSERT_EQ(manager.AddObject(visitor.get(), 1), 1);
    manager.AddExternalObject2List(visitor.get());
    // Removal by hand has to drop the entry in the external list as well. If the entry stayed, the
    // next Update would throw out whatever body had taken the slot, here the newcomer.
    manager.RemoveObject(visitor.get(), 0, 1);
    auto newcomer = BoxAt(3, 0.5f);
    ASSERT_EQ(manager.AddObject(newcomer.get(), 1), 1);
    manager.Update(0.01f);
    EXPECT_EQ(newcomer->GetPhysManager(), &manager);

    cPhysManager elsewhere(2, 0);
    test::LogCapture log;
    EXPECT_EQ(elsewhere.AddExternalObject2List(newcomer.get()), 0) << "a body of another manager";
    EXPECT_EQ(elsewhere.AddExternalObject2List(nullptr), 0);
    EXPECT_NE(log.Text().find("not a body of this manager"), std::string::npos);
    manager.RemoveObject(newcomer.get(), 0, 1);
    manager.RemoveObject(resident.get(), 0, 1);
}
} // namespace

// Follows one model through binding, unbinding, a slot move and removal. The model belongs to the
// slot's present body, so it has to travel with the body and must not stay behind for the next
// one.
TEST(PhysManager, ABodyCarryingABrushModelTakesItsBoxUntilItLeaves)
{
    test::WorldScope scope;
    cPhysManager manager(4, 0);
    cPhysicsObject walker(PHYS_OBJ_WALKER, 0);
    walker.SetDimensions(0.5f, 1.0f, 0.5f);
    ASSERT_EQ(manager.AddObject(&walker, 1), 1);
    // The bound measures 4 by 1 by 4, so the half sizes are 2, 0.5 and 2. Its centre, (0, 0.5, 1),
    // is off the origin, which shows that the shape is centred on the body's position and not on
    // the model's bound.
    cBoundModel lift(tAABB(tVect3(-2, 0, -1), tVect3(2, 1, 3)));
    const int32_t slot = walker.GetIndex();
    // Asleep beforehand, so that being in the active list after the update proves that binding the
    // model woke the body.
    walker.Stop();

    manager.SetColModel(slot, &lift);
    EXPECT_EQ(manager.GetColModel(slot), &lift);
    // Still read after the walker has left the manager, which works because the data lives with
    // the body and not with the slot.
    const cPhysObj& data = *walker.GetPhysData();
    EXPECT_TRUE(data.flags & PHYS_STATE_COL_MODEL);
    EXPECT_TRUE(data.flags & PHYS_STATE_COL_MODEL_WANTED);
    EXPECT_EQ(walker.dimensions, tVect3(2, 0.5f, 2)) << "a walker takes half the model's bound";
    EXPECT_EQ(data.halfExtents, tVect3(2, 0.5f, 2));
    const tGeometricObject* shape = manager.GetGeometricObject(slot);
    ASSERT_EQ(shape->kind, PHYS_GEOM_BOX);
    EXPECT_EQ(shape->box.halfSize[0], 2.0f);
    EXPECT_EQ(shape->box.halfSize[1], 0.5f);
    EXPECT_EQ(shape->box.center, data.position);
    manager.Update(0.01f);
    EXPECT_TRUE(walker.IsInActiveList()) << "woken by the new model";

    // Unbinding by hand clears the slot's model but keeps the wish for one, unlike the
    // carried-model flag, which is checked to be gone after removal.
    manager.SetColModel(slot, nullptr);
    EXPECT_EQ(manager.GetColModel(slot), nullptr);
    EXPECT_TRUE(data.flags & PHYS_STATE_COL_MODEL_WANTED) << "kept to bind the model again";

    manager.SetColModel(slot, &lift);
    ASSERT_EQ(manager.MoveObj(slot, 3), 1);
    EXPECT_EQ(manager.GetColModel(3), &lift) << "the model goes with its body";
    EXPECT_EQ(manager.GetColModel(slot), nullptr);
    manager.RemoveObject(&walker, 0, 1);
    EXPECT_EQ(manager.GetColModel(3), nullptr) << "the slot's next body carries nothing";
    EXPECT_FALSE(data.flags & PHYS_STATE_COL_MODEL);

    test::LogCapture log;
    manager.SetColModel(-1, &lift);
    // With a capacity of 4 the last valid index is 3, so this is the first one too high. Both bad
    // indices are logged and otherwise ignored.
    manager.SetColModel(4, &lift);
    EXPECT_NE(log.Text().find("Object index is not valid - index = -1"), std::string::npos);
    EXPECT_NE(log.Text().find("Object index is not valid - index = 4"), std::string::npos);
    manager.SetColModel(0, &lift); // an empty slot is passed over
    EXPECT_EQ(manager.GetColModel(0), nullptr);
}

// These bodies take a slot and can be looked up, but are kept out of the manager's active list, so
// Update does not move them. It still decides when they have come to rest.
TEST(PhysManager, SoftHumansAreRegisteredButNeverSteppedAndRestWhenStill)
{
    test::WorldScope scope;
    cPhysManager manager(2, 0);
    cPhysicsObject human(PHYS_OBJ_WALKER, 0);
    EXPECT_EQ(manager.AddSoftHuman(&human), 0) << "only soft humans";
    // The body is built as a walker, so its type is changed by hand to get past the refusal
    // checked just before.
    human.type = PHYS_OBJ_SOFT_HUMAN; // nothing in the engine builds one
    human.SetPosition(0, 5, 0);
    ASSERT_EQ(manager.AddSoftHuman(&human), 1);
    EXPECT_EQ(manager.GetObjectA(human.GetIndex()), &human);
    // Two separate marks of activity: the manager's active list, which the body is not in, and the
    // flag in its data, which is set.
    EXPECT_FALSE(manager.IsActive(&human));
    EXPECT_TRUE(human.GetPhysData()->flags & PHYS_STATE_ACTIVE);
    cPhysObj& data = *human.GetPhysData();
    data.linVel = tVect3(0, -3, 0); // moved by its own solver
    // If the body were stepped, a speed of -3 over 0.05 seconds would lower it by at least 0.15.
    // The exact comparison with 5 rules out even a tiny move.
    manager.Update(0.05f);
    EXPECT_EQ(data.position.y, 5.0f) << "not stepped";
    EXPECT_TRUE(data.flags & PHYS_STATE_ACTIVE) << "moving";
    data.linVel = nullVect;
    data.invMass = 0.0f; // held still
    // Together with the zero speed, standing on the level lets the next update clear the active
    // flag.
    data.supportLevel = 0;
    manager.Update(0.01f);
    EXPECT_FALSE(data.flags & PHYS_STATE_ACTIVE) << "at rest";

    // The human and this box fill both slots, so the second human is refused until the first one
    // is removed.
    auto box = BoxAt(0, 1);
    ASSERT_EQ(manager.AddObject(box.get(), 1), 1);
    cPhysicsObject second(PHYS_OBJ_WALKER, 0);
    second.type = PHYS_OBJ_SOFT_HUMAN;
    test::LogCapture log;
    EXPECT_EQ(manager.AddSoftHuman(&second), 0);
    EXPECT_NE(log.Text().find("PHYS - No memory left for alocating objects - soft Human"), std::string::npos);
    manager.RemoveObject(&human, 0, 0);
    EXPECT_EQ(human.GetPhysManager(), nullptr);
    EXPECT_EQ(manager.GetNumObjects(), 1);
    EXPECT_EQ(manager.AddSoftHuman(&second), 1) << "the freed slot is taken";
}

TEST(PhysManager, TheBoundingBoxFollowsTheTurnedAxes)
{
    test::WorldScope scope;
    cPhysManager manager(2, 0);
    auto box = BoxAt(0, 1);
    ASSERT_EQ(manager.AddObject(box.get(), 1), 1);
    cPhysObj& data = *box->GetPhysData();
    // The turned x axis is (c, s, 0) and the y axis (-s, c, 0). The half size per direction is the
    // largest single component, not the sum: cos 0.5 = 0.878 beats sin 0.479. The z axis is left
    // as it was, at 1.
    data.SetRotation(0.5f, zAxis);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    _tBox bound = manager.GetBBox(box.get());
    EXPECT_NEAR(bound.halfSize[0], std::fmax(c, s), 1e-5f);
    EXPECT_NEAR(bound.halfSize[1], std::fmax(c, s), 1e-5f);
    EXPECT_NEAR(bound.halfSize[2], 1.0f, 1e-5f);

    // A carried model's axes, scaled, are what turns.
    data.flags |= PHYS_STATE_COL_MODEL;
    // Turned by the same 0.5, the first axis becomes (2c, 2s, 0), or about (1.755, 0.959, 0).
    // Along y its 0.959 is larger than the 0.878 of the second axis, so 2s is expected there. The
    // third axis keeps its length of 3.
    data.boxAxes = m3x3{2, 0, 0, 0, 1, 0, 0, 0, 3};
    bound = manager.GetBBox(box.get());
    EXPECT_NEAR(bound.halfSize[0], 2.0f * c, 1e-5f);
    EXPECT_NEAR(bound.halfSize[1], 2.0f * s, 1e-5f);
    EXPECT_NEAR(bound.halfSize[2], 3.0f, 1e-5f);
}
