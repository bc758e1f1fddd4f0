// The physics manager: slots, tags, the bridge, the fixed-step update, sleeping and waking, with
// contacts injected by a floor and stacked boxes in place of the collision step.
#include "quorblet/phys_bridge.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_kinds.h"

#include "objphys_fixtures.h"
#include "stack_contacts_manager.h"
#include "support/math_expect.h"
#include "support/test_support.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using cFloorManager = test::cStackContactsManager;
using test::BoxAt;

// Runs whole seconds of fixed steps.
void RunSeconds(cPhysManager& manager, float seconds)
{
    // Adding a half rounds to the nearest count, so a product that falls just short of a whole
    // number does not lose a step: 0.2 seconds gives 20 updates.
    for (int i = 0; i < int(seconds * 100.0f + 0.5f); ++i)
        manager.Update(0.01f);
}
} // namespace

// The box starts 0.1 above its resting height of 0.5, so it has to fall, land and settle before it
// may sleep. Two seconds leave ample time for that.
TEST(PhysManager, ABoxOnTheFloorComesToRestAndSleepsThenWakesOnATouch)
{
    test::WorldScope scope;
    cFloorManager manager(8, 0);
    auto box = BoxAt(0, 0.6f);
    ASSERT_EQ(manager.AddObject(box.get(), 1), 1);
    EXPECT_TRUE(box->IsInActiveList());
    RunSeconds(manager, 2.0f);
    EXPECT_NEAR(box->GetPhysData()->position.y, 0.5f, 0.01f);
    EXPECT_EQ(box->GetPhysData()->supportLevel, 0);
    EXPECT_FALSE(box->IsInActiveList()) << "asleep after resting";
    EXPECT_EQ(manager.GetNumActive(), 0);
    const tVect3 resting = box->GetPhysData()->position;
    RunSeconds(manager, 0.5f);
    // Compared exactly, since even one step with gravity and a contact correction could change the
    // last digits.
    EXPECT_EQ(box->GetPhysData()->position, resting) << "a sleeping body is not stepped";

    // An upward impulse, so a rise after one update shows both that the box woke and that it was
    // stepped in the same update.
    box->AddImpulse(tVect3(0, 30, 0), nullVect);
    manager.Update(0.01f);
    EXPECT_TRUE(box->IsInActiveList());
    EXPECT_GT(box->GetPhysData()->position.y, resting.y);
}

TEST(PhysManager, AStackOfThreeRestsAtSupportLevelsZeroOneTwo)
{
    test::WorldScope scope;
    cFloorManager manager(8, 0);
    std::vector<std::unique_ptr<cPhysicsObject>> boxes;
    for (int i = 0; i < 3; ++i)
    {
        // The centres start at 0.52, 1.54 and 2.56. With boxes one unit high this leaves a gap of
        // 0.02 under each, so they land on one another and never start out overlapping.
        boxes.push_back(BoxAt(0, 0.5f + 1.0f * float(i) + 0.02f * float(i + 1)));
        ASSERT_EQ(manager.AddObject(boxes.back().get(), 1), 1);
        // Names the lower body first and the upper one second. The manager makes contacts only for
        // the pairs it is told of, so without this call the boxes would have nothing to stand on
        // but the floor.
        if (i > 0) manager.Pile(boxes[i - 1].get(), boxes[i].get());
    }
    RunSeconds(manager, 0.5f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(boxes[i]->GetPhysData()->position.y, 0.5f + float(i), 0.02f) << i;
        // Each box stands one level higher than the box under it, counting from 0 on the floor.
        EXPECT_EQ(boxes[i]->GetPhysData()->GetSupportLevel(), i) << i;
    }
    EXPECT_EQ(manager.lastRecordKind, 0) << "the pairs were recorded after the floor";
    // The records of a step are gone once Update returns, so a caller must not keep a pointer to
    // one across steps.
    EXPECT_EQ(manager.GetLastCollisionData(), nullptr) << "records live one step";
}

TEST(PhysManager, AWokenBodyWakesTheSleepingBodiesItTouches)
{
    test::WorldScope scope;
    cFloorManager manager(4, 0);
    auto lower = BoxAt(0, 0.5f), upper = BoxAt(0, 1.5f);
    manager.AddObject(lower.get(), 1);
    manager.AddObject(upper.get(), 1);
    manager.Pile(lower.get(), upper.get());
    RunSeconds(manager, 1.0f);
    ASSERT_FALSE(lower->IsInActiveList());
    ASSERT_FALSE(upper->IsInActiveList());
    // Sideways, so the upper box keeps touching the lower one and the contact can pass the waking
    // on.
    upper->AddImpulse(tVect3(10, 0, 0), nullVect); // slides on the lower box
    manager.Update(0.01f);
    EXPECT_TRUE(upper->IsInActiveList());
    // Waking spreads by one contact per step: the upper box is active in the first update, and the
    // box it touches joins in the second. A tall pile would therefore wake gradually.
    EXPECT_FALSE(lower->IsInActiveList()) << "woken for the next step";
    manager.Update(0.01f);
    EXPECT_TRUE(lower->IsInActiveList());
}

TEST(PhysManager, HostOperationsOverTheActiveBodies)
{
    test::WorldScope scope;
    cPhysManager manager(4, 0);
    auto still = BoxAt(0, 5), moving = BoxAt(3, 5);
    // This overload takes the box sizes directly, while the next line uses the sizes the body
    // already has.
    manager.AddObject(still.get(), tVect3(0.5f, 0.5f, 0.5f));
    manager.AddObject(moving.get(), 1);
    EXPECT_EQ(manager.GetGeometricObject(still->GetIndex())->kind, PHYS_GEOM_BOX);
    moving->SetLinearSpeed(4, 0, 0);
    // These lines make the body look at rest on the level, with four support points around its
    // centre at the height of its underside, 5 - 0.5 = 4.5. The moving body gets none of this and
    // keeps its speed.
    still->GetPhysData()->flags |= PHYS_STATE_COLLIDED;
    still->GetPhysData()->supportLevel = 0;
    for (float x : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f})
            still->GetPhysData()->AddSupportPoint(tVect3(x, 4.5f, z));
    manager.Prepare2DeactivateObjects();
    EXPECT_EQ(moving->GetPhysData()->linVel, tVect3(4, 0, 0));
    EXPECT_TRUE(still->IsInActiveList()) << "stopped but kept active";
    EXPECT_EQ(still->GetPhysData()->instForceCount, 0);

    // The saved state holds a speed of 4, so after the change to 6 the received impulse comes out
    // as the difference, 2 along x.
    moving->GetPhysData()->SaveState();
    moving->GetPhysData()->linVel = tVect3(6, 0, 0);
    manager.ComputeTotaImpulseReceived();
    EXPECT_TRUE(test::Near(moving->GetPhysData()->receivedImpulseVec, tVect3(2, 0, 0)));
    manager.SetObjectDeltaTime(0.02f);
    EXPECT_EQ(still->GetPhysData()->lastStep, 0.02f);
}

TEST(PhysManager, TheRemainderCarriedAcrossFramesMatchesOneLongUpdate)
{
    test::WorldScope scope;
    const float savedStep = PHYS_DELTA_TIME;
    // One half step and seven frames of a step and a half make 0.5 + 10.5 = 11 steps, the same as
    // 0.0859375 / 0.0078125 for the single update. With no rounding in the sums, positions and
    // speeds can be compared exactly.
    PHYS_DELTA_TIME = 0.0078125f; // a power of two: frame sums are exact
    cFloorManager split(4, 0), whole(4, 0);
    auto a = BoxAt(0, 3.0f), b = BoxAt(0, 3.0f);
    split.AddObject(a.get(), 1);
    whole.AddObject(b.get(), 1);
    // Update returns 0 when no step ran, but the time is not lost: it is kept as the remainder and
    // counts towards the next frame.
    EXPECT_EQ(split.Update(0.00390625f), 0) << "half a step runs nothing";
    EXPECT_EQ(split.GetTimeRemainder(), 0.00390625f);
    for (int i = 0; i < 7; ++i)
        split.Update(0.01171875f); // a step and a half
    EXPECT_EQ(whole.Update(0.0859375f), 1);
    EXPECT_EQ(split.GetTimeRemainder(), whole.GetTimeRemainder());
    EXPECT_EQ(a->GetPhysData()->position, b->GetPhysData()->position);
    EXPECT_EQ(a->GetPhysData()->linVel, b->GetPhysData()->linVel);
    // The step length is a global shared by the other tests, so it has to be put back.
    PHYS_DELTA_TIME = savedStep;
}

TEST(PhysManager, BadStepsAndStalledFramesNeverLoopForEver)
{
    test::WorldScope scope;
    cFloorManager manager(2, 0);
    auto box = BoxAt(0, 100.0f);
    manager.AddObject(box.get(), 1);
    test::LogCapture log;
    const float savedStep = PHYS_DELTA_TIME;
    for (float step : {0.0f, -0.01f, std::nanf("")})
    {
        // Zero would never use up the frame's time, a negative step would make it grow, and
        // comparisons with NaN are always false. Each must be refused before the stepping loop
        // begins.
        PHYS_DELTA_TIME = step;
        EXPECT_EQ(manager.Update(0.02f), 0);
    }
    PHYS_DELTA_TIME = savedStep;
    EXPECT_NE(log.Text().find("physics update refused"), std::string::npos) << log.Text();
    const float before = box->GetPhysData()->position.y;
    // A stalled frame runs a limited number of steps and drops the rest of its time. Free fall
    // through 1000 seconds would take the box far below its start, yet it ends less than one unit
    // lower.
    EXPECT_EQ(manager.Update(1000.0f), 1);
    EXPECT_NE(log.Text().find("physics dropped"), std::string::npos) << log.Text();
    // The dropped time must not be kept as remainder, or the following frames would go on trying
    // to catch up.
    EXPECT_LT(manager.GetTimeRemainder(), PHYS_DELTA_TIME);
    EXPECT_LT(box->GetPhysData()->position.y, before);
    EXPECT_GT(box->GetPhysData()->position.y, before - 1.0f) << "at most the capped steps ran";
}

TEST(PhysManager, AFullManagerRefusesWithALogLineAndBadCallsAreRefused)
{
    test::WorldScope scope;
    // Built without arguments, the manager has room for three bodies, so the fourth add in the
    // loop is the one refused.
    cPhysManager manager;
    std::vector<std::unique_ptr<cPhysicsObject>> boxes;
    test::LogCapture log;
    for (int i = 0; i < 4; ++i)
    {
        boxes.push_back(BoxAt(float(i), 5.0f));
        EXPECT_EQ(manager.AddObject(boxes.back().get(), 1), i < 3 ? 1 : 0) << i;
    }
    EXPECT_EQ(manager.GetNumObjects(), 3);
    EXPECT_EQ(boxes[3]->GetPhysManager(), nullptr);
    EXPECT_NE(log.Text().find("PHYS - No memory left for alocating objects"), std::string::npos)
        << log.Text();

    EXPECT_EQ(manager.AddObject(nullptr, 1), 0);
    // The cast selects the overload that takes a shape, since a bare nullptr would not say which
    // one is meant.
    EXPECT_EQ(manager.AddObject(boxes[3].get(), static_cast<tGeometricObject*>(nullptr)), 0);
    EXPECT_NE(log.Text().find("AddObject: a body and a shape are needed"), std::string::npos);
    EXPECT_EQ(manager.AddObject(boxes[0].get(), 1), 0) << "already registered";
    EXPECT_EQ(manager.GetObjectA(-1), nullptr);
    EXPECT_EQ(manager.GetObjectA(3), nullptr);
    EXPECT_EQ(manager.GetObjectA(1), boxes[1].get());
    EXPECT_EQ(manager.GetLastCollisionData(), nullptr) << "no record this step";

    cPhysicsObject walker(PHYS_OBJ_WALKER, 0);
    // Frees a slot first, so the refusal that follows is due to the missing dimensions and not to
    // a full manager.
    manager.RemoveObject(boxes[2].get(), 0, 1);
    EXPECT_EQ(manager.AddObject(&walker, 1), 0) << "a walker without dimensions";
    // A depth of zero makes the walker a cylinder, with only the first two dimensions in use.
    walker.SetDimensions(0.5f, 1.0f, 0.0f);
    EXPECT_EQ(manager.AddObject(&walker, 1), 1);
    EXPECT_EQ(manager.GetGeometricObject(walker.GetIndex())->kind, PHYS_GEOM_CYLINDER);

    // A shape given with the body: a walker takes its sizes.
    manager.RemoveObject(&walker, 0, 1);
    // Handed over together with the body and not deleted by the test. Here the sizes flow the
    // other way: the walker takes its kind and its 0.75 radius from the shape, and the sphere's
    // centre is set to the body's position.
    auto* ball = new tGeometricObject();
    ball->kind = PHYS_GEOM_SPHERE;
    ball->sphere.radius = 0.75f;
    EXPECT_EQ(manager.AddObject(&walker, ball), 1);
    EXPECT_EQ(walker.dimensions, tVect3(0.75f, 0, 0));
    EXPECT_EQ(walker.geometricType, PHYS_GEOM_SPHERE);
    EXPECT_EQ(manager.GetGeometricObject(walker.GetIndex())->sphere.centre, walker.GetPhysData()->position);
    manager.RemoveObject(&walker, 0, 1);
}

TEST(PhysManager, RemovingBodiesKeepsOwnershipWithTheCaller)
{
    test::WorldScope scope;
    cPhysManager manager(4, 0);
    auto a = BoxAt(0, 1), b = BoxAt(2, 1);
    manager.AddObject(a.get(), 1);
    manager.AddObject(b.get(), 1);
    ASSERT_NE(b->GetBoundingBox(), nullptr);
    EXPECT_EQ(b->GetBoundingBox()->center, tVect3(2, 1, 0));
    // Removal only breaks the link: the body still exists, with no manager and an index of -1, and
    // its owner may delete it or add it again.
    manager.RemoveObject(a.get(), 0, 0);
    EXPECT_EQ(manager.GetNumObjects(), 1);
    EXPECT_EQ(a->GetPhysManager(), nullptr);
    EXPECT_EQ(a->GetIndex(), -1);
    EXPECT_FALSE(a->IsInActiveList());
    // A body deleted while registered leaves its manager.
    b.reset();
    EXPECT_EQ(manager.GetNumObjects(), 0);
    EXPECT_EQ(manager.GetObjectA(1), nullptr);
    // Bodies still registered when the manager goes are left to their owners.
    auto c = BoxAt(0, 1);
    {
        // The reverse order of destruction: the manager goes first and has to clear the body's
        // link to it, since the body lives on and would otherwise refer to a dead manager.
        cPhysManager shortLived(2, 0);
        shortLived.AddObject(c.get(), 1);
    }
    EXPECT_EQ(c->GetPhysManager(), nullptr);
}

// The bridge is shared: it exists while at least one manager does and goes with the last. The
// final check therefore holds only if no other manager is alive in the process.
TEST(PhysManager, TagsAreNeverSharedByLiveManagersAndTheBridgeLivesWithThem)
{
    auto first = std::make_unique<cPhysManager>();
    auto second = std::make_unique<cPhysManager>();
    EXPECT_NE(first->GetTag(), second->GetTag());
    const int32_t firstTag = first->GetTag();
    ASSERT_NE(g_pPhysBridge, nullptr);
    first.reset();
    EXPECT_NE(g_pPhysBridge, nullptr) << "the second manager still uses the bridge";
    auto third = std::make_unique<cPhysManager>();
    EXPECT_EQ(third->GetTag(), firstTag) << "a tag is reused only once its manager is gone";
    EXPECT_NE(third->GetTag(), second->GetTag());
    second.reset();
    third.reset();
    EXPECT_EQ(g_pPhysBridge, nullptr);
}

TEST(PhysManager, AStaticBodyCarriesABoxStandingOnIt)
{
    test::WorldScope scope;
    cFloorManager manager(4, 0);
    // A mass of zero makes the body static, so it takes its place from its speed and is not pushed
    // down by the box on top.
    cPhysicsObject lift(0.0f, 0.5f, 0.5f, 0.5f, 0);
    lift.SetPosition(0, 0.5f, 0);
    auto box = BoxAt(0, 1.5f);
    manager.AddObject(&lift, 1);
    manager.AddObject(box.get(), 1);
    manager.Pile(&lift, box.get());
    // A short settling time, so that the box rests on the lift before the lift starts to move.
    RunSeconds(manager, 0.2f);
    lift.SetLinearSpeed(0, 1, 0);
    // At one unit per second for half a second the lift goes from 0.5 to 1.0, and the box resting
    // one unit above it from 1.5 to 2.0.
    RunSeconds(manager, 0.5f);
    EXPECT_NEAR(lift.GetPhysData()->position.y, 1.0f, 0.02f);
    EXPECT_NEAR(box->GetPhysData()->position.y, 2.0f, 0.05f) << "the box rides up with the lift";
    // Standing on a static body counts as standing on the level, so the box has level 0 where a
    // box on a movable one has level 1.
    EXPECT_EQ(box->GetPhysData()->supportLevel, 0) << "met as moving level";
    manager.RemoveObject(&lift, 0, 1);
}
