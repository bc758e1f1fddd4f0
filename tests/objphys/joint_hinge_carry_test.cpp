// The hinge, the swing rod and the carry joint: limits with bounce, radius and angle held over
// 1,000 steps, sleeping doors, carrying and throwing.
#include "quorblet/physics_object_carry.h"
#include "quorblet/physics_object_constraints.h"
#include "quorblet/physics_object_hinge.h"

#include "joint_fixture.h"
#include "support/math_expect.h"

#include <cmath>

namespace
{
using test::cJointScene;
using test::kLongRun;
using test::Pos;
// Swings are measured here from body positions, not from the angle a joint stores, so an error in
// a joint's own bookkeeping cannot hide itself. A step first runs the compute half, which finds
// the swing direction, and then the apply half, which corrects position and speed; a test that
// calls the apply half alone must therefore supply that direction. Three of the hinge tests share
// tDoorScene, while the others build their own scenes. The carry tests start with an idle joint
// that takes hold of a body only on Grab.
constexpr float kDegree = 0.017453292f;

// The angle of B about the upright hinge at h, from +x turning toward +z, in [0, 360).
float DoorAngle(const cPhysicsObject* door, const tVect3& h)
{
    // Height is ignored, so this suits an upright hinge only.
    const tVect3 d = Pos(door) - h;
    const float a = std::atan2(d.z, d.x) / kDegree;
    // atan2 gives negative angles below the x axis: a door half a degree past closed reads 359.5,
    // which callers have to allow for.
    return a < 0.0f ? a + 360.0f : a;
}

// A door of half size 0.5 one unit east of an upright hinge at (0, 1, 0) to the world.
struct tDoorScene : cJointScene
{
    tDoorScene()
    {
        door = Box({1, 1, 0});
        // The world side is body A and the door body B; with no body A given, the hinge makes an
        // anchor body of its own.
        hinge = Joint<cHinge>(PHYS_JOINT_HINGE, nullptr, door,
                              [](cHinge& h)
                              {
                                  h.Set(tVect3(0, 1, 0), tVect3(0, 1, 0));
                                  h.SetLimits(0, 90);
                              });
    }
    cPhysicsObject* door;
    cHinge* hinge;
};
} // namespace

TEST(PhysHinge, ADoorSwingsWithinItsLimitsAtItsRadiusAndBounces)
{
    tDoorScene scene;
    // Asserted, because the next line reads through bodyA.
    ASSERT_EQ(scene.hinge->ownsAnchor, 1);
    EXPECT_EQ(scene.hinge->bodyA->GetPhysManager(), nullptr) << "the anchor body is in no manager";
    EXPECT_FLOAT_EQ(scene.hinge->radius, 1.0f);
    const tVect3 h(0, 1, 0);
    scene.door->SetLinearSpeed(0, 0, 4);
    float widest = 0.0f, worstRadius = 0.0f;
    bool bounced = false;
    for (int i = 0; i < kLongRun; ++i)
    {
        // Positive while the door is opening: the swing direction at angle t is (-sin t, 0, cos
        // t), and its product with (-1, 0, 1) is sin t + cos t, above 0 from 0 to 90 degrees. It
        // is taken before the step because the step that meets a limit reverses the speed.
        const float before = Dot(scene.door->GetPhysData()->linVel, tVect3(-1, 0, 1));
        scene.Steps(1);
        const float angle = DoorAngle(scene.door, h);
        // A reading such as 359.9 is really -0.1 and must not count as the widest opening.
        widest = std::max(widest, angle > 180.0f ? angle - 360.0f : angle);
        EXPECT_TRUE(angle <= 90.001f || angle >= 359.999f) << "step " << i << ": " << angle;
        worstRadius = std::max(worstRadius, std::fabs(VectLen(Pos(scene.door) - h) - 1.0f));
        if (scene.hinge->atLimit && before > 0.0f) bounced = true;
    }
    EXPECT_NEAR(widest, 90.0f, 1e-3f) << "swung open to the upper limit";
    EXPECT_TRUE(bounced);
    EXPECT_LT(worstRadius, 1e-5f);
    EXPECT_NEAR(Pos(scene.door).y, 1.0f, 1e-5f) << "gravity does not swing an upright door";
}

TEST(PhysHinge, PastTheUpperLimitTheDoorTurnsBackWithItsSpeedReversedAndScaled)
{
    tDoorScene scene;
    cPhysObj& door = *scene.door->GetPhysData();
    // One ordinary step first, so the hinge is past its first-step handling before the apply half
    // is called by hand.
    scene.Steps(1);
    // 100 degrees open, moving on at 2 along the swing.
    door.position = tVect3(std::cos(100 * kDegree), 1, std::sin(100 * kDegree));
    // The direction of growing angle at 100 degrees. The speed checked below still lies along it:
    // the position is turned back to 90 but the speed is only reversed and scaled, 2 * 0.95 = 1.9.
    const tVect3 tangent(-std::sin(100 * kDegree), 0, std::cos(100 * kDegree));
    scene.hinge->force = -tangent; // the swing direction the compute half finds
    door.linVel = tangent * 2.0f;
    scene.hinge->ApplyConstraints();
    EXPECT_NEAR(DoorAngle(scene.door, tVect3(0, 1, 0)), 90.0f, 1e-3f);
    EXPECT_EQ(scene.hinge->GetLimitState(), 2);
    // Reversed and scaled by the restitution, then damped as an instant force of the next step.
    EXPECT_TRUE(test::Near(door.linVel, tangent * (-2.0f * 0.95f), 1e-5f));

    cHinge flipped;
    // Limits given in descending order are stored ascending, with flip remembering the swap.
    flipped.SetLimits(90, 0);
    EXPECT_EQ(flipped.flip, 1);
    EXPECT_EQ(flipped.lower, 0.0f);
    flipped.atLimit = 1;
    flipped.angle = 100.0f;
    // An angle of 100 is past the upper limit, which reads 2 on the door above; with flip set it
    // reads 1, so the state follows the order the caller gave.
    EXPECT_EQ(flipped.GetLimitState(), 1);
}

TEST(PhysHinge, ASlowDoorOnItsOwnUprightAnchorSleepsFromTheSecondStep)
{
    tDoorScene scene;
    scene.door->SetLinearSpeed(0, 0, 0.1f);
    // Stepped alone to see the first-step mark cleared; the door may fall asleep only after that.
    scene.Steps(1);
    EXPECT_EQ(scene.hinge->firstStep, 0);
    scene.Steps(3);
    EXPECT_FALSE(scene.door->IsInActiveList());
    EXPECT_GT(scene.hinge->contactCount, 0) << "its lower corners gathered on the first step";
}

TEST(PhysHinge, BetweenTwoBodiesAndWithoutBodiesNothingBreaks)
{
    cJointScene scene;
    cPhysicsObject* post = scene.Box({0, 5, 0});
    cPhysicsObject* arm = scene.Box({0, 5, 2});
    // The post must not move, as the arm's distance and height are judged against it.
    post->GetPhysData()->MakeStatic();
    auto* hinge = scene.Joint<cHinge>(PHYS_JOINT_HINGE, post, arm,
                                      [](cHinge& h)
                                      {
                                          // The axis comes first, then the hinge point, which is
                                          // relative to body A when there is one: zero means the
                                          // post's centre.
                                          h.Set(tVect3(1, 0, 0), nullVect);
                                          h.SetLimits(0, 360);
                                      });
    float worst = 0.0f;
    for (int i = 0; i < kLongRun; ++i)
    {
        scene.Steps(1);
        worst = std::max(worst, std::fabs(VectLen(Pos(arm) - Pos(post)) - 2.0f));
        EXPECT_NEAR(Pos(arm).x, 0.0f, 1e-5f) << "in the swing plane";
    }
    EXPECT_LT(worst, 1e-4f);
    EXPECT_LT(Pos(arm).y, 5.0f) << "gravity swings a hinge on a level axis";
    EXPECT_EQ(hinge->ownsAnchor, 0);

    cJointScene empty;
    auto* lone = empty.Joint<cHinge>(PHYS_JOINT_HINGE, nullptr, nullptr,
                                     [](cHinge& h) { h.Set(tVect3(0, 1, 0), nullVect); });
    // Gives the steps a body to work on while the hinge itself has none.
    empty.Box({0, 0, 0});
    empty.Steps(5);
    EXPECT_EQ(lone->bodyA, nullptr) << "no anchor body without a door";
}

TEST(PhysSwingRod, HoldsItsLengthAndTurnsBackBeyondItsRange)
{
    cJointScene scene;
    cPhysicsObject* post = scene.Box({0, 10, 0});
    post->GetPhysData()->MakeStatic();
    cPhysicsObject* bob = scene.Box({2, 10, 0});
    auto* rod =
        scene.Joint<cSwingRod>(PHYS_JOINT_SWING_ROD, post, bob, [](cSwingRod& r) { r.Set(nullVect, 0, 45); });
    EXPECT_FLOAT_EQ(rod->length, 2.0f);
    float worst = 0.0f;
    for (int i = 0; i < kLongRun; ++i)
    {
        scene.Steps(1);
        worst = std::max(worst, std::fabs(VectLen(Pos(bob) - Pos(post)) - 2.0f));
        // Rounding can put the product of two unit vectors just above 1, where acos gives NaN,
        // hence the clamp.
        const float fromAxis =
            std::acos(std::clamp(Dot(Unit(Pos(bob) - Pos(post)), tVect3(1, 0, 0)), -1.0f, 1.0f));
        // The rod is turned back after passing its bound, so half a degree of overshoot is
        // allowed.
        EXPECT_LT(fromAxis / kDegree, 45.5f) << "step " << i;
    }
    EXPECT_LT(worst, 1e-4f);
    // Hanging 45 degrees below level on a length of 2 gives 10 - 1.414 = 8.586, where gravity
    // keeps pressing it against the bound.
    EXPECT_NEAR(Pos(bob).y, 10.0f - 2.0f * std::sin(45 * kDegree), 0.05f) << "resting at the bound";
}

TEST(PhysCarry, AHeldBodyFollowsItsTargetWithoutFallingAndIsThrownAlongTheFrame)
{
    cJointScene scene;
    cPhysicsObject* holder = scene.Box({0, 1, 0});
    holder->GetPhysData()->MakeStatic();
    cPhysicsObject* crate = scene.Box({0, 2, 1.5f});
    auto* carry = scene.Joint<cCarry>(PHYS_JOINT_CARRY, nullptr, nullptr, [](cCarry&) {});
    // The target is 0.5 short of the crate, and that difference is kept as the offset, so the
    // crate does not jump when grabbed.
    carry->Grab(holder, crate, tVect3(0, 2, 1), nullVect);
    EXPECT_TRUE(test::Near(carry->offset, tVect3(0, 0, 0.5f), 1e-6f));
    EXPECT_NE(crate->GetPhysData()->flags & PHYS_STATE_JOINTED, 0u);
    scene.Steps(100);
    EXPECT_TRUE(test::Near(Pos(crate), tVect3(0, 2, 1.5f), 1e-3f)) << "it does not fall";
    carry->SetOffset(tVect3(3, 2, 1), nullVect, nullVect);
    scene.Steps(1);
    EXPECT_TRUE(test::Near(Pos(crate), tVect3(3, 2, 1.5f), 1e-3f)) << "it follows the target";

    carry->SetOffset(tVect3(3, 2, 1), tVect3(0, 90, 0), nullVect); // turned to face +x
    // No step runs in between, so the throw must use the frame just set rather than one from the
    // last step.
    carry->Throw();
    EXPECT_EQ(carry->held, nullptr);
    EXPECT_EQ(crate->GetPhysData()->flags & PHYS_STATE_JOINTED, 0u);
    const tVect3 v = crate->GetPhysData()->linVel;
    EXPECT_NEAR(v.x, 3.0f, 0.05f) << "30 along the frame's third axis, in user units on a mass of 1";
    EXPECT_NEAR(v.z, 0.0f, 0.05f);
    scene.Steps(50);
    EXPECT_LT(Pos(crate).y, 1.9f) << "falls once let go";
}

TEST(PhysCarry, ReleasingABodyAnotherJointHoldsKeepsItJointed)
{
    cJointScene scene;
    cPhysicsObject* holder = scene.Box({0, 1, 0});
    cPhysicsObject* crate = scene.Box({0, 2, 1});
    scene.Joint<cPrismatic>(PHYS_JOINT_PRISMATIC, crate, nullptr,
                            [](cPrismatic& p) { p.SetAxis(tVect3(1, 0, 0)); });
    auto* carry = scene.Joint<cCarry>(PHYS_JOINT_CARRY, nullptr, nullptr, [](cCarry&) {});
    carry->Grab(holder, crate, Pos(crate), nullVect);
    carry->Release();
    // The flag belongs to the body and is shared by its joints, so a release may clear it only
    // when no other joint, here the slider, still holds the body.
    EXPECT_NE(crate->GetPhysData()->flags & PHYS_STATE_JOINTED, 0u);
}
