// Movement commands: the gates of the walking, jump, crouch and stop commands, direct moves,
// point lists (growth, reaching, following them in a room), the tuning setters and the aim at
// a moving target.
#include "quorblet/phys_math.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_commands.h"

#include "level_fixture.h"
#include "objphys_fixtures.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr float kStep = 0.01f;

// A player walker of a manager, standing still on no level.
class MoveCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        body->SetDimensions(0.4f, 0.9f, 0.4f);
        // A walker needs its dimensions before it can be added, so they are set first.
        ASSERT_EQ(1, manager.AddObject(body.get(), 1));
        body->MakePlayer(1);
        body->SetMass(800.0f);
    }

    // The speeds are static and shared by all bodies, so a changed value would otherwise reach the
    // next test.
    void TearDown() override { cPhysicsObject::speed = tSpeeds{}; }

    test::WorldScope scope;
    // Declared before the body and therefore destroyed after it, so the body can still leave its
    // manager in its destructor.
    cPhysManager manager{8, 0};
    std::unique_ptr<cPhysicsObject> body = std::make_unique<cPhysicsObject>(PHYS_OBJ_WALKER, 0);
    // Bound to the body's data when the fixture is built, so it must stay declared after the body.
    cPhysObj& data = *body->GetPhysData();
};
} // namespace

// Opposite commands exclude each other: the later one is dropped along with its direction until
// ForceStop clears the inputs. Forward and strafe are no such pair and add up to a diagonal.
TEST_F(MoveCommands, TheFirstCommandOfAPairWinsUntilTheInputsAreCleared)
{
    USER_WALK_FORWARD(body.get(), tVect3(1, 0, 0), 0.0f);
    USER_WALK_BACKWARD(body.get(), tVect3(0, 0, 1), 0.0f);
    EXPECT_EQ(body->cmdForward, 1.0f);
    EXPECT_EQ(body->cmdBackward, 0.0f);
    EXPECT_EQ(body->moveDir, tVect3(1, 0, 0));
    EXPECT_EQ(body->GetMoveType(), 2);
    EXPECT_FALSE(data.flags & PHYS_STATE_SPEED_APPLIED);
    body->ForceStop();
    body->WalkBackward(tVect3(0, 0, 1));
    EXPECT_EQ(body->cmdBackward, 1.0f) << "after ForceStop the backward command is taken";
    body->ForceStop();

    // Running forward, then strafing: a diagonal walk, the strafe deciding the run request.
    body->RunForward(tVect3(1, 0, 0));
    EXPECT_EQ(body->cmdRun, 1.0f);
    body->WalkStrafeLeft(tVect3(1, 0, 0));
    EXPECT_EQ(body->cmdRun, 0.0f);
    // Each input is 0 or 1, so a sum of 2 proves that both are set.
    EXPECT_EQ(body->cmdForward + body->cmdStrafeLeft, 2.0f);

    body->SetMoveType(6);
    EXPECT_EQ(body->GetMoveType(), 0);
    EXPECT_EQ(body->cmdForward + body->cmdStrafeLeft, 0.0f);
    // The number combines single moves: 2 is walking forward, as read back above, and 18 = 2 + 16
    // adds the strafe to the right. The 6 before it also contains the 2, yet is taken as no move
    // at all and clears the inputs.
    body->SetMoveType(18);
    EXPECT_EQ(body->cmdForward + body->cmdStrafeRight, 2.0f);
    EXPECT_EQ(body->moveDir, nullVect) << "no point list: no direction";

    // Bodies that are not walkers take no walking commands; directions must be finite.
    cPhysicsObject box(1.0f, 0.5f, 0.5f, 0.5f, 0);
    box.WalkForward(tVect3(1, 0, 0));
    box.Jump(tVect3(1, 0, 0));
    box.Crouch();
    EXPECT_EQ(box.cmdForward + box.cmdJump, 0.0f);
    EXPECT_EQ(box.crouchCoef, 1.0f);
    body->ForceStop();
    // One bad component refuses the whole command. If it were let through, the NaN would spread
    // from the direction into speed and position.
    body->WalkForward(tVect3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    EXPECT_EQ(body->cmdForward, 0.0f);
}

TEST_F(MoveCommands, StopsIdleCrouchAndMoves)
{
    body->WalkForward(tVect3(1, 0, 0));
    // MOVE_APPLIED is set (no move pending): UserStop only clears the move vector.
    body->UserStop();
    EXPECT_EQ(body->cmdForward, 1.0f);
    body->Move(tVect3(0, 0, 2));
    EXPECT_EQ(body->GetMoveVector(), tVect3(0, 0, 2));
    body->Move(tVect3(5, 5, 5));
    EXPECT_EQ(body->GetMoveVector(), tVect3(0, 0, 2)) << "a second move before the first is applied";
    EXPECT_EQ(body->cmdJump, 0.0f) << "a move asks for no jump";
    // Set by hand in place of an update that applied the speeds. The same UserStop call that left
    // the forward input alone above now clears it.
    data.flags |= PHYS_STATE_SPEED_APPLIED;
    body->UserStop();
    EXPECT_EQ(body->cmdForward, 0.0f) << "a pending move: the walking inputs end";
    EXPECT_TRUE(body->ReachedDestination());

    body->Crouch();
    EXPECT_NEAR(body->crouchCoef, 0.3f, 1e-7f);
    body->ForceStop();
    EXPECT_NEAR(body->crouchCoef, 0.3f, 1e-7f) << "ForceStop keeps the crouch";
    body->StandUp();
    EXPECT_EQ(body->crouchCoef, 1.0f);

    body->RunForward(tVect3(1, 0, 0));
    // A ramp value set by hand, so it can be seen whether Idle resets it: not before the applied
    // flag is set, and at once after it.
    body->rampForward = 1.0f;
    body->Idle();
    EXPECT_EQ(body->rampForward, 1.0f) << "idle waits until the speeds were applied";
    data.flags |= PHYS_STATE_SPEED_APPLIED;
    body->Idle();
    EXPECT_EQ(body->rampForward, 0.0f);
}

TEST_F(MoveCommands, AJumpIsTakenOnceOnTheGroundAndASecondAfterIt)
{
    // Standing on the level is what allows the jump to be taken.
    data.supportLevel = 0;
    for (int jump = 0; jump < 2; ++jump)
    {
        body->Jump(tVect3(1, 0, 0));
        EXPECT_EQ(body->cmdJump, 1.0f);
        const float before = data.linVel.y;
        manager.ApplyUserSpeeds();
        // 4.6 is the default jump speed, added to the vertical speed in full by a single call,
        // which also uses up the command.
        EXPECT_NEAR(data.linVel.y - before, 4.6f, 1e-5f);
        EXPECT_EQ(body->cmdJump, 0.0f);
        // Takes away the jump's speed, so the second round starts from rest again and measures its
        // own gain only.
        data.linVel = nullVect;
        // A move in between must not block the next jump.
        body->Move(tVect3(1, 0, 0));
        manager.ApplyUserSpeeds();
    }
}

TEST_F(MoveCommands, PointListsGrowAndRefuseNoPoints)
{
    EXPECT_EQ(body->GetCurrentPoint(), -1);
    // Filled with a value no direction would have, so the zero vector below must have been written
    // by the call.
    tVect3 out(9, 9, 9);
    body->GetForwardDir(out);
    EXPECT_EQ(out, nullVect) << "no point list yet";
    // With no points there is nothing to aim at, and normalising a zero vector must not leave a
    // NaN in the direction.
    body->UpdateMovement();
    EXPECT_TRUE(IsFinite(body->moveDir));

    // Neither a null list nor a count of zero is taken: the point count stays 0 and the body
    // counts as having arrived.
    body->WalkForward2(nullptr, 3);
    std::vector<tVect3> path(40, tVect3(10, 0, 0));
    body->WalkForward2(path.data(), 0);
    EXPECT_EQ(body->GetPointCount(), 0);
    EXPECT_TRUE(body->ReachedDestination());
    body->WalkForward2(path.data(), 40);
    EXPECT_EQ(body->GetPointCount(), 40);
    // The capacity grows past the 40 points asked for, so it may be larger than the point count
    // and must not be used as one.
    EXPECT_EQ(body->pointCapacity, 64);
    EXPECT_EQ(body->GetCurrentPoint(), 0);
    EXPECT_EQ(body->cmdForward, 1.0f);
    body->UpdateMovement();
    EXPECT_TRUE(test::Near(body->moveDir, tVect3(1, 0, 0)));
    EXPECT_NEAR(body->GetAIOrientation(), 90.0f, 1e-3f);

    // A point a quarter unit away across y, whatever the height, is reached.
    const tVect3 near[2] = {tVect3(0.25f, 7, 0), tVect3(0, 0, -5)};
    body->WalkStrafeRight2(near, 2);
    body->UpdateMovement();
    EXPECT_EQ(body->GetCurrentPoint(), 1);
    EXPECT_NEAR(body->GetAIOrientation(), 90.0f, 1e-3f) << "right of the way to -z is +x";
}

TEST_F(MoveCommands, APlayerWalksAPointListThroughARoom)
{
    test::cCurrentLevel level(test::kRoom);
    body->TestAllColisions();
    body->SetPosition(1, 0.9f, 1);
    // The points lie at height 0 while the body's centre is at 0.9. This works because height
    // plays no part in reaching a point.
    const tVect3 path[3] = {tVect3(1, 0, 8), tVect3(8, 0, 8), tVect3(8, 0, 2)};
    body->RunForward2(path, 3);
    int steps = 0;
    // The step limit ends the loop if the walker gets stuck, so the test then fails instead of
    // hanging.
    while (!body->ReachedDestination() && steps < 2000)
    {
        manager.Update(kStep);
        ++steps;
        ASSERT_TRUE(IsFinite(data.position));
    }
    EXPECT_TRUE(body->ReachedDestination());
    // The body stops once it is near enough to the last point, not exactly on it, hence the wide
    // tolerance.
    EXPECT_NEAR(data.position.x, 8.0f, 0.35f);
    EXPECT_NEAR(data.position.z, 2.0f, 0.35f);
    EXPECT_NEAR(data.position.y, 0.9f, 0.05f);
    // The legs are 7, 7 and 6 long, 20 in all, a little less with the corners cut. At 3.0 times
    // the run factor 2.0, or 6 per second, that takes about 333 steps, which leaves some room for
    // speeding up.
    EXPECT_LT(steps, 400) << "about 19 m at up to 6 m/s";
}

TEST(SpeedSetters, OutOfRangeValuesAreIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A refused value leaves the old one in place and is not clamped to the limit: 5.0 keeps the
    // default of 3.0, while 0.5 is taken. The crouch factor behaves alike at its lower end, with
    // 0.2 refused and 0.4 taken.
    cPhysicsObject::SetAcceleration(5.0f);
    EXPECT_EQ(cPhysicsObject::speed.acceleration, 3.0f);
    cPhysicsObject::SetAcceleration(0.5f);
    EXPECT_EQ(cPhysicsObject::speed.acceleration, 0.5f);
    cPhysicsObject::SetCrouchRunCoef(0.2f);
    EXPECT_EQ(cPhysicsObject::speed.crouchRunCoef, 0.5f);
    cPhysicsObject::SetCrouchRunCoef(0.4f);
    EXPECT_EQ(cPhysicsObject::speed.crouchRunCoef, 0.4f);
    // NaN belongs here because a plain test for values at or below zero would let it pass.
    for (float bad : {0.0f, -1.0f, nan})
    {
        cPhysicsObject::SetForwardSpeed(bad);
        cPhysicsObject::SetJumpSpeed(bad);
    }
    cPhysicsObject::SetRunCoef(1.0f);
    cPhysicsObject::SetOnAirCoef(0.5f);
    cPhysicsObject::SetStrafeAcceleration(2.0f);
    EXPECT_EQ(cPhysicsObject::speed.forward, 3.0f);
    EXPECT_EQ(cPhysicsObject::speed.jump, 4.6f);
    EXPECT_EQ(cPhysicsObject::speed.runCoef, 2.0f);
    EXPECT_EQ(cPhysicsObject::speed.onAirCoef, 0.01f);
    EXPECT_EQ(cPhysicsObject::speed.strafeAcceleration, 0.2f);
    // This test has no fixture to restore the shared speeds, so it does so itself.
    cPhysicsObject::speed = tSpeeds{};
}

TEST(HitMovingTarget, AimsAheadOfTheTargetOrSaysThereIsNoAim)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct tCase
    {
        tVect3 target, velocity;
        float speed;
        int result;
        tVect3 aim;
    };
    // When there is no aim, the output must be left as it was. The comparison with this value
    // would show any write.
    const tVect3 untouched(7, 7, 7);
    // The aim is a velocity as long as the projectile's speed. It matches the target's sideways
    // speed and spends the rest on closing in: sideways 1 at speed 2 leaves sqrt(4 - 1) = 1.732
    // forward, and at speed 3 sqrt(9 - 1) = 2.828. In the third case the sideways 1.414 alone
    // exceeds the speed of 1, so nothing is left.
    const tCase cases[] = {
        {tVect3(10, 0, 0), tVect3(0, 1, 0), 2.0f, 0, tVect3(1.7320508f, 1, 0)},
        {tVect3(10, 0, 0), tVect3(-1, 1, 0), 3.0f, 0, tVect3(2.8284271f, 1, 0)},
        {tVect3(10, 0, 0), tVect3(1.4142135f, 1.4142135f, 0), 1.0f, 1, untouched},
        {tVect3(0, 0, 4), nullVect, 2.0f, 0, tVect3(0, 0, 2)},
        // Crossing at right angles faster than the projectile: no aim.
        {tVect3(10, 0, 0), tVect3(0, 3, 0), 2.0f, 1, untouched},
        // A target moving at infinite speed is aimed at where it is.
        {tVect3(10, 0, 0), tVect3(inf, 0, 0), 2.0f, 0, tVect3(2, 0, 0)},
        // A target at the shooter gives no direction.
        {nullVect, tVect3(0, 1, 0), 2.0f, 1, untouched},
    };
    for (const tCase& c : cases)
    {
        tVect3 aim = untouched;
        EXPECT_EQ(HitMovingTarget(c.target, nullVect, c.velocity, c.speed, aim), c.result);
        EXPECT_TRUE(test::Near(aim, c.aim))
            << c.velocity.x << " " << c.velocity.y << ": " << aim.x << " " << aim.y;
    }
}
