// The physics object: construction, switches, user units, refused input, shape and pose.
#include "quorblet/physics_object.h"

#include "objphys_fixtures.h"
#include "support/math_expect.h"
#include "support/test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

TEST(PhysicsObject, NewBodiesTestNothingSolveEverythingAndRest)
{
    test::WorldScope scope;
    cPhysicsObject body;
    EXPECT_EQ(body.type, PHYS_OBJ_BOX);
    EXPECT_EQ(body.geometricType, PHYS_GEOM_BOX);
    // The low three bits are the ones that matter here: clear in the test mask, set in the solve
    // mask 7. The higher bits of the test and ignore masks start out set.
    EXPECT_EQ(body.testFlags, 0xFFFFFFF8u);
    EXPECT_EQ(body.solveFlags, 7u);
    EXPECT_EQ(body.ignoreFlags, 0xFFFFFFF8u);
    EXPECT_EQ(body.solvePriority, 4);
    // The reference points into the data itself, so it follows the body without being refreshed.
    EXPECT_EQ(body.positionRef, &body.GetPhysData()->position);
    EXPECT_TRUE(body.ReachedDestination());
    EXPECT_TRUE(body.TestState(PHYS_STATE_MOVE_APPLIED));
    EXPECT_EQ(body.GetPhysManagerIndex(), -1);
    body.DontSolveAllColisions();
    EXPECT_EQ(body.TestStop(), 1);

    // Everything is switched on first, since taking one kind away from a new body's empty mask
    // would show nothing.
    body.TestAllColisions();
    body.DontTestObjColisions();
    EXPECT_EQ(body.testFlags, PHYS_COL_BSP | PHYS_COL_MOV);
    body.NoClip(1);
    EXPECT_EQ(body.testFlags, PHYS_COL_NONE);
    EXPECT_EQ(body.ignoreFlags, PHYS_COL_ALL);
    EXPECT_TRUE(body.TestState(PHYS_STATE_FLYING));
    // Switching NoClip off does not bring back the mask from before: the body tested only BSP and
    // MOV, and now tests everything.
    body.NoClip(0);
    EXPECT_EQ(body.testFlags, PHYS_COL_ALL);
    EXPECT_FALSE(body.TestState(PHYS_STATE_FLYING));
}

TEST(PhysicsObject, TypesBuildTheirKindAndUnknownTypesABox)
{
    test::WorldScope scope;
    cPhysicsObject walker(PHYS_OBJ_WALKER, 0);
    EXPECT_EQ(walker.type, PHYS_OBJ_WALKER);
    EXPECT_EQ(walker.GetPhysData()->type, PHYS_OBJ_WALKER);
    EXPECT_EQ(walker.geometricType, PHYS_GEOM_NONE);
    walker.MakePlayer(1);
    EXPECT_TRUE(walker.IsPlayer());
    // A zero inverse inertia means that no torque can turn the player.
    EXPECT_EQ(std::memcmp(&walker.GetPhysData()->invInertia, &kZero3x3, sizeof(m3x3)), 0);

    cPhysicsObject box(PHYS_OBJ_BOX, 1);
    box.MakePlayer(1);
    EXPECT_FALSE(box.IsPlayer()) << "only a walker becomes the player";

    // The capture must exist before the body, because the constructor itself writes the message.
    // The unknown type then falls back to a box instead of leaving the object without data.
    test::LogCapture log;
    cPhysicsObject damaged(static_cast<PhysObjType>(77), 0);
    EXPECT_EQ(damaged.type, PHYS_OBJ_BOX);
    EXPECT_NE(log.Text().find("no physics body of type 77"), std::string::npos) << log.Text();
}

TEST(PhysicsObject, ForcesReachTheDataInTenthsAndReadBackUnscaled)
{
    test::WorldScope scope;
    cPhysicsObject body(1.0f, 1.0f, 1.0f, 1.0f, 0);
    cPhysObj& data = *body.GetPhysData();
    // Puts the body to rest, so that the active flag checked below can only come from the forces
    // added after it.
    data.StopMotion(1);
    body.AddInstForce(tVect3(0.01f, 0, 0));
    EXPECT_EQ(data.instForceCount, 0);
    EXPECT_FALSE(body.TestState(PHYS_STATE_ACTIVE)) << "too small: nothing at all";
    // The last argument 1 gets the force past the first size check, so the body wakes. Scaled to a
    // tenth it is 0.001, which the data's own check still drops: awake, but with an empty list.
    body.AddInstForce(tVect3(0.01f, 0, 0), 1);
    EXPECT_EQ(data.instForceCount, 0) << "0.001 after scaling is dropped";
    EXPECT_TRUE(body.TestState(PHYS_STATE_ACTIVE));

    const int id = body.AddPermForce(tVect3(10, 20, 30));
    EXPECT_EQ(id, 2) << "gravity and the kind's second force come first";
    EXPECT_TRUE(test::Near(body.GetForce(id), tVect3(1, 2, 3)));
    // Adding scales to tenths, modifying does not: the same vector was stored as (1, 2, 3) by
    // AddPermForce and is now stored as (10, 20, 30). Callers that change a force later must pass
    // data units.
    body.ModifyPermForce(id, tVect3(10, 20, 30));
    EXPECT_EQ(body.GetForce(id), tVect3(10, 20, 30));
    // Valid ids run from 0 to 3. An id outside that range on either side reads as a zero force.
    EXPECT_EQ(body.GetForce(4), nullVect);
    EXPECT_EQ(body.GetForce(-3), nullVect);
    EXPECT_EQ(body.AddPermForceLocal(tVect3(1, 1, 1)), -1);
}

TEST(PhysicsObject, FullForceListsAndBadIdsWarnWithTheBodyIndex)
{
    test::WorldScope scope;
    cPhysicsObject body;
    // Set by hand so that the warning has a recognisable index to quote.
    body.GetPhysData()->index = 12;
    test::LogCapture log;
    // Of the four slots, two are taken when the body is built, which leaves ids 2 and 3. The third
    // add finds the list full and returns -1.
    EXPECT_EQ(body.AddPermForce(tVect3(1, 0, 0)), 2);
    EXPECT_EQ(body.AddPermForce(tVect3(1, 0, 0)), 3);
    EXPECT_EQ(body.AddPermForce(tVect3(1, 0, 0)), -1);
    EXPECT_NE(log.Text().find("[WARNING] countPforce = 4\n"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("[WARNING] objIndex = 12\n"), std::string::npos);

    log.Clear();
    // A failed add returns -1, so a caller may pass that id on without checking it and without
    // filling the log.
    body.ModifyPermForce(-1, tVect3(1, 0, 0));
    EXPECT_EQ(log.Text().find("forceID"), std::string::npos) << "id -1 is ignored quietly";
    body.ModifyPermForce(4, tVect3(1, 0, 0));
    EXPECT_NE(log.Text().find("[WARNING] forceID = 4\n"), std::string::npos) << log.Text();

    log.Clear();
    // One more than the 16 instant forces the list can hold. The last is dropped with a warning
    // and the first 16 stay.
    for (int i = 0; i < 17; ++i)
        body.AddInstForce(tVect3(1, 0, 0), tVect3(0, 1, 0));
    EXPECT_EQ(body.GetPhysData()->instForceCount, 16);
    EXPECT_NE(log.Text().find("[WARNING] countIforce = 16\n"), std::string::npos) << log.Text();
    log.Clear();
    // The list is still full from the loop above, so this force is dropped too.
    body.AddInstForce(tVect3(1, 0, 0));
    EXPECT_EQ(log.Text().find("countIforce"), std::string::npos) << "without a point: dropped quietly";
}

TEST(PhysicsObject, NumbersThatAreNotFiniteAreRefusedAndChangeNothing)
{
    test::WorldScope scope;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    cPhysicsObject body(2.0f, 1.0f, 1.0f, 1.0f, 0);
    // Values other than zero, so that a refused call that cleared the field would be noticed as
    // well.
    body.SetPosition(tVect3(1, 2, 3));
    body.SetLinearSpeed(tVect3(0.5f, 0, 0));
    // The reference shows the live data after the calls, while the inverse mass and gravity below
    // are copies to compare with.
    const cPhysObj& data = *body.GetPhysData();
    const float invMass = data.invMass;
    const tVect3 gravity = body.GetForce(data.gravityForceId);

    test::LogCapture log;
    body.AddInstForce(tVect3(nan, 0, 0));
    // The force is finite and only the point is not: either argument alone is enough to refuse the
    // call.
    body.AddInstForce(tVect3(1, 0, 0), tVect3(inf, 0, 0), 1);
    EXPECT_EQ(body.AddPermForce(tVect3(0, -inf, 0)), -1);
    body.ModifyPermForce(data.gravityForceId, tVect3(nan, nan, nan));
    body.AddImpulse(tVect3(nan, 0, 0), nullVect);
    body.SetPosition(tVect3(0, inf, 0));
    body.SetLinearSpeed(tVect3(nan, 0, 0));
    body.SetAngularSpeed(tVect3(0, 0, inf));
    body.SetOrientation(tVect3(nan, 0, 0));
    body.SetMass(nan);
    body.AddSupplMass(inf);
    body.SetDimensions(tVect3(nan, 1, 1));
    EXPECT_EQ(data.instForceCount, 0);
    // Just the two forces the body was built with; the refused one took no slot.
    EXPECT_EQ(data.permForceCount, 2);
    EXPECT_EQ(body.GetForce(data.gravityForceId), gravity);
    EXPECT_EQ(data.position, tVect3(1, 2, 3));
    EXPECT_EQ(data.linVel, tVect3(0.5f, 0, 0));
    EXPECT_EQ(data.angVel, nullVect);
    EXPECT_EQ(std::memcmp(&data.orientation, &i3x3, sizeof(m3x3)), 0);
    EXPECT_EQ(data.invMass, invMass);
    EXPECT_NE(log.Text().find("SetMass: a number that is not finite was refused"), std::string::npos)
        << log.Text();

    // A negative mass makes the body immovable: nothing divides by it.
    body.SetMass(-5.0f);
    // An inverse mass of 0 stands for an immovable body, the same as mass 0. The constructor
    // treats a negative mass in the same way, as the last body shows.
    EXPECT_EQ(data.invMass, 0.0f);
    body.Update(0.01f);
    EXPECT_TRUE(std::isfinite(data.position.y));
    cPhysicsObject negative(-3.0f, 1.0f, 1.0f, 1.0f, 0);
    EXPECT_EQ(negative.GetPhysData()->invMass, 0.0f);
}

TEST(PhysicsObject, ImpulseOfUserMassChangesTheSpeedByJOverM)
{
    test::WorldScope scope;
    cPhysicsObject body;
    body.SetMass(8.0f); // data inverse mass 10 / 8
    EXPECT_FLOAT_EQ(body.GetPhysData()->invMass, 1.25f);
    // Impulse and mass are both taken in tenths, so the factor cancels out: 0.4 times 1.25 is 0.5,
    // which is 4 / 8. The impulse goes through the centre and gives no spin.
    body.AddImpulse(tVect3(4, 0, 0), nullVect);
    EXPECT_TRUE(test::Near(body.GetPhysData()->linVel, tVect3(0.5f, 0, 0)));
    EXPECT_EQ(body.GetPhysData()->angVel, nullVect);

    // The added mass counts a tenth in user units: 8 + 20 / 10 = 10, and 10 / 10 gives the inverse
    // mass of 1.
    body.AddSupplMass(20.0f); // the user mass grows by 2
    EXPECT_FLOAT_EQ(body.GetPhysData()->invMass, 1.0f);
    // The snapshot is the starting point of the comparison. It holds speed 0.5, the speed is then
    // set to 1.5, and the difference of 1 times the data mass of 1 is the impulse expected below.
    body.GetPhysData()->SaveState();
    body.GetPhysData()->linVel = tVect3(1.5f, 0, 0);
    body.ComputeTotalImpulseReceived();
    EXPECT_TRUE(test::Near(body.GetPhysData()->receivedImpulseVec, tVect3(1, 0, 0)));
}

TEST(PhysicsObject, DimensionsGiveShapeAndVolume)
{
    test::WorldScope scope;
    cPhysicsObject box;
    // The sizes are half sizes for the volume: 8 * 0.5 * 1 * 1.5 = 6.
    box.SetDimensions(0.5f, 1.0f, 1.5f);
    EXPECT_FLOAT_EQ(box.volume, 6.0f);
    EXPECT_EQ(box.GetBBox(), tVect3(0.5f, 1.0f, 1.5f));
    EXPECT_NEAR(box.GetPhysData()->bodyInertia[0][0], (1.0f + 2.25f) / 12.0f, 1e-5f);
    // A zero size is ignored, and the earlier dimensions stay.
    box.SetDimensions(nullVect);
    EXPECT_EQ(box.dimensions, tVect3(0.5f, 1.0f, 1.5f));
    box.ModifyBBox(tVect3(0.01f, 0.01f, 0.01f));
    EXPECT_FLOAT_EQ(box.volume, 6.0f) << "too small to change anything";

    struct tCase
    {
        tVect3 size;
        int32_t shape;
        float volume;
    };
    // The zero size picks the shape: no y gives a sphere, even with z at 5, no z a cylinder, and
    // three sizes a box. The volumes are 8 times the plain formulas on the given numbers: 8 * 4/3
    // pi, 8 * 2 pi and 8 * 6.
    const tCase cases[] = {
        {{1, 0, 5}, PHYS_GEOM_SPHERE, 33.510323f},
        {{1, 2, 0}, PHYS_GEOM_CYLINDER, 50.265484f},
        {{1, 2, 3}, PHYS_GEOM_BOX, 48.0f},
    };
    for (const tCase& c : cases)
    {
        // A walker starts without a geometric type, so its sizes decide the shape. A new one for
        // each case keeps the last shape from playing a part.
        cPhysicsObject walker(PHYS_OBJ_WALKER, 0);
        walker.SetDimensions(c.size);
        EXPECT_EQ(walker.geometricType, c.shape);
        EXPECT_NEAR(walker.volume, c.volume, 1e-4f);
    }
    cPhysicsObject walker(PHYS_OBJ_WALKER, 0);
    walker.SetMass(120.0f);
    walker.SetDimensions(1, 2, 3);
    // Called after mass and size because it works from both: user mass 120 is 12 in the data, and
    // 12 / 12 * (4 + 9) = 13.
    walker.SetInertia();
    EXPECT_NEAR(walker.GetPhysData()->bodyInertia[0][0], 12.0f * 13.0f / 12.0f, 1e-4f);
}

TEST(PhysicsObject, FirstPlacementAndOrientationReachTheSnapshots)
{
    test::WorldScope scope;
    cPhysicsObject body;
    // The first placement fills both snapshots, so that the previous pose is not left at the
    // origin. Later placements leave the previous snapshot alone, as the second call shows.
    body.SetPosition(3, 4, 5);
    EXPECT_EQ(body.GetPhysData()->prevState->position, tVect3(3, 4, 5));
    EXPECT_EQ(body.GetPhysData()->curState->position, tVect3(3, 4, 5));
    body.SetPosition(6, 7, 8);
    EXPECT_EQ(body.GetPhysData()->prevState->position, tVect3(3, 4, 5));

    // A quarter turn about y: the y axis keeps its place, and the x axis ends up along z. The
    // absolute value below leaves open which way it turns.
    body.SetOrientation(0, 1.5707964f, 0);
    const m3x3& turned = body.GetPhysData()->orientation;
    EXPECT_NEAR(turned[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(turned[0][2]), 1.0f, 1e-6f);
    EXPECT_TRUE(test::Near(body.GetPhysData()->prevState->orientation, turned));
    EXPECT_TRUE(test::Near(body.GetPhysData()->refOrientation, turned));

    cPhysicsObject walker(PHYS_OBJ_WALKER, 0);
    walker.SetOrientation(0, 1.0f, 0);
    EXPECT_EQ(std::memcmp(&walker.GetPhysData()->orientation, &i3x3, sizeof(m3x3)), 0)
        << "walkers stay upright";
}

TEST(PhysicsObject, StopRestsTheBodyAndGroundStepsCount)
{
    test::WorldScope scope;
    cPhysicsObject body;
    // Gives the body a speed and a waiting force, so that Stop has both to clear.
    body.SetLinearSpeed(1, 2, 3);
    body.AddInstForce(tVect3(5, 0, 0));
    body.Stop();
    const cPhysObj& data = *body.GetPhysData();
    EXPECT_EQ(data.linVel, nullVect);
    EXPECT_EQ(data.instForceCount, 0);
    EXPECT_FALSE(body.TestState(PHYS_STATE_ACTIVE));
    EXPECT_TRUE(body.IsOnGround());
    EXPECT_EQ(body.OnGroundState(0), 1);

    body.Start();
    EXPECT_TRUE(body.TestState(PHYS_STATE_ACTIVE));
    // Without ground contact, SetState counts one step in the air per call. OnGroundState takes
    // the number of such steps to tolerate: after two of them, 1 is too few and 2 is enough. Right
    // after Stop even 0 passes.
    body.SetState();
    body.SetState();
    EXPECT_EQ(body.OnGroundState(1), 0) << "two steps in the air";
    EXPECT_EQ(body.OnGroundState(2), 1);
}

TEST(PhysicsObject, FreezingStopsTheObjectsStepButNotTheBoxData)
{
    test::WorldScope scope;
    cPhysicsObject body;
    body.Freeze();
    body.AddInstForce(tVect3(100, 0, 0));
    // Force summing and integration are called one by one here. The frozen object skips the
    // movement but still empties the instant list, so the force of 100 does not pile up and strike
    // after Unfreeze.
    body.ComputeForcesAndTorques();
    body.Integrate(0.01f);
    EXPECT_EQ(body.GetPhysData()->position, nullVect);
    EXPECT_EQ(body.GetPhysData()->instForceCount, 0) << "instant forces are dropped even when frozen";
    body.Unfreeze();
    // The instant force is gone by now, so the movement comes from the body's permanent forces.
    body.Update(0.01f);
    EXPECT_NE(body.GetPhysData()->position, nullVect);
}

TEST(PhysicsObject, EachUserForceKeepsItsOwnPointer)
{
    test::WorldScope scope;
    cPhysicsObject body;
    body.GetPhysData()->ModifyPermForce(body.GetPhysData()->gravityForceId, nullVect);
    // Static because the lambdas capture nothing; a static local can be used in them without a
    // capture.
    static void* seen[2];
    int a = 0, b = 0;
    // The integers serve only as two distinct addresses. A single shared pointer would hand the
    // second address to both functions.
    body.AddUserPerForce([](cPhysObj*, float, tVect3&, tVect3&, void* d) { seen[0] = d; }, &a);
    body.AddUserPerForce([](cPhysObj*, float, tVect3&, tVect3&, void* d) { seen[1] = d; }, &b);
    body.Update(0.01f);
    EXPECT_EQ(seen[0], &a);
    EXPECT_EQ(seen[1], &b);
}

TEST(PhysicsObject, AManagerGivesItsTagToTheBodyAndItsSets)
{
    // Declared before the body, so it is destroyed after it and outlives the body's use of it.
    cPhysManager manager;
    cPhysicsObject body;
    body.SetPhysManager(&manager);
    EXPECT_EQ(body.GetManagerTag(), manager.GetTag());
    EXPECT_EQ(body.GetPhysManagerIndex(), manager.GetTag());
    // The touch set carries its own copy of the tag, which has to change together with the body's.
    EXPECT_EQ(body.touchSet->set->ownerTag, manager.GetTag());
    // Detaching also takes the tag back to -1, the value for a body without a manager.
    body.SetPhysManager(nullptr);
    EXPECT_EQ(body.GetPhysManager(), nullptr);
    EXPECT_EQ(body.GetManagerTag(), -1);
}
