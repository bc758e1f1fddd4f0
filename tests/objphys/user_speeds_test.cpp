// User speeds: the walking inputs of user-driven bodies turned into speed each step, bent along
// the floors under them, jumps, run ramps, control in the air and direct move vectors.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_manager.h"

#include "objphys_fixtures.h"
#include "support/math_expect.h"

#include <memory>

namespace
{
// A user-driven body standing on the level, registered with the manager for user speeds.
class UserSpeeds : public ::testing::Test
{
protected:
    // A supportLevel of 0 counts as standing, against PHYS_SUPPORT_NONE in the air. moveDir is
    // given length 2 on purpose: the walks still expect a speed of 3, so only its direction may
    // count.
    void SetUp() override
    {
        ASSERT_EQ(manager.AddObject(body.get(), 1), 1);
        data.flags |= PHYS_STATE_PLAYER;
        data.supportLevel = 0;
        manager.AddObject2ActivateByPlayer(body.get());
        body->moveDir = tVect3(2, 0, 0);
    }

    // The speed one pass of the controller adds.
    tVect3 OnePass()
    {
        // Speeds pile up in linVel from pass to pass, so the difference isolates one pass. No step
        // is run here, which keeps gravity out of the result.
        const tVect3 before = data.linVel;
        manager.ApplyUserSpeeds();
        return data.linVel - before;
    }

    // Contacts stay on the body until ClearContacts, so successive calls build up one, two, three
    // and four floors.
    void AddFloor(const tVect3& n) { data.AddContact(nullptr, Unit(n), nullVect, 0.0f, 0, 0, 0); }

    // Declaration order matters: the body goes before its manager and the scope goes last, while
    // data needs body to exist already.
    test::WorldScope scope;
    cPhysManager manager{4, 0};
    std::unique_ptr<cPhysicsObject> body = std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0.5f, 0.5f, 0);
    cPhysObj& data = *body->GetPhysData();
};

TEST_F(UserSpeeds, WalkingAddsTheForwardSpeedAndRunningRampsItUp)
{
    body->cmdForward = 1.0f;
    EXPECT_TRUE(test::Near(OnePass(), tVect3(3, 0, 0)));
    EXPECT_TRUE(data.flags & PHYS_STATE_SPEED_APPLIED);
    EXPECT_TRUE(test::Near(body->userVelocity, tVect3(3, 0, 0)));
    body->cmdRun = 1.0f;
    EXPECT_TRUE(test::Near(OnePass(), tVect3(3.2f, 0, 0)));
    // The first running pass added 0.2. At that rate 15 passes climb from 3 to 6, so these 20 run
    // well past the limit.
    for (int i = 0; i < 20; ++i)
        OnePass();
    EXPECT_TRUE(test::Near(OnePass(), tVect3(6, 0, 0))) << "the ramp stops at the running limit";

    // Sideways: left of a walk along x is the raw direction crossed with up.
    body->cmdForward = body->cmdRun = 0.0f;
    // (2, 0, 0) crossed with (0, 1, 0) is (0, 0, 2), hence +z.
    body->cmdStrafeLeft = 1.0f;
    EXPECT_TRUE(test::Near(OnePass(), tVect3(0, 0, 1.5f)));
    EXPECT_EQ(body->rampForward, 0.0f) << "the forward ramp falls without forward input";
    body->crouchCoef = 0.4f;
    body->cmdRun = 1.0f;
    // Crouching halves the ramp along with the base speed: 0.5 * 1.7 = 0.85.
    EXPECT_TRUE(test::Near(OnePass(), tVect3(0, 0, 0.5f * (1.5f + 0.2f)))) << "running crouched";
    // The inputs stay set and the body stays in the manager; leaving this list alone ends the
    // drive.
    manager.RemoveObjectFromObject2ActivateByPlayerList(body.get(), 0);
    EXPECT_TRUE(test::Near(OnePass(), nullVect));
}

TEST_F(UserSpeeds, TheAirLeavesAHundredthOfTheControl)
{
    body->cmdForward = 1.0f;
    data.supportLevel = PHYS_SUPPORT_NONE;
    // The coefficient belongs to the class, not to this body. With it the walk gives 3 * 0.01 =
    // 0.03.
    cPhysicsObject::speed.onAirCoef = 0.01f;
    data.linVel = nullVect;
    manager.Update(0.01f);
    EXPECT_NEAR(body->controlCoef, 0.01f, 1e-7f);
    EXPECT_NEAR(data.linVel.x, 0.03f, 1e-3f);
    EXPECT_LT(data.linVel.y, 0.0f) << "gravity still acts";

    data.flags |= PHYS_STATE_FLYING;
    manager.Update(0.01f);
    EXPECT_EQ(body->controlCoef, 1.0f) << "a flying body keeps all its control";
}

TEST_F(UserSpeeds, TheFloorsUnderTheBodyBendTheWalk)
{
    body->moveDir = tVect3(1, 0, 1);
    body->cmdForward = 1.0f;
    const tVect3 walk = Unit(tVect3(1, 0, 1)) * 3.0f;
    const tVect3 slope = Unit(tVect3(0.3f, 1, 0));
    AddFloor(slope);
    // The part of the walk along the floor's normal is removed: (2.12, 0, 2.12) becomes about
    // (1.95, -0.58, 2.12), heading downhill.
    EXPECT_TRUE(test::Near(OnePass(), walk - slope * Dot(slope, walk), 1e-5f)) << "along one floor";
    AddFloor(tVect3(-0.3f, 1, 0));
    // Both normals lie in the xy plane, so their crease runs along z and only the walk's z part,
    // about 2.12, survives.
    EXPECT_TRUE(test::Near(OnePass(), tVect3(0, 0, walk.z), 1e-5f)) << "along the crease of two";
    AddFloor(tVect3(0, 1, 0.3f));
    EXPECT_TRUE(test::Near(OnePass(), tVect3(0, 0, walk.z), 1e-5f)) << "three keep the crease";
    AddFloor(tVect3(0, 1, -0.3f));
    EXPECT_TRUE(test::Near(OnePass(), nullVect)) << "four hold the body";
    data.ClearContacts();
    AddFloor(xAxis); // a wall is no floor
    EXPECT_TRUE(test::Near(OnePass(), walk, 1e-5f));
}

TEST_F(UserSpeeds, SteepWalksAreDroppedAndJumpsAreTakenOnce)
{
    body->moveDir = tVect3(0, 1, 0.2f);
    body->cmdForward = 1.0f;
    // This direction rises 1 over a run of 0.2, about 79 degrees.
    EXPECT_TRUE(test::Near(OnePass(), nullVect)) << "steeper than 45 degrees";
    data.flags |= PHYS_STATE_FLYING;
    EXPECT_TRUE(test::Near(OnePass(), Unit(tVect3(0, 1, 0.2f)) * 3.0f, 1e-5f)) << "unless flying";
    data.flags &= ~PHYS_STATE_FLYING;

    body->moveDir = tVect3(1, 0, 0);
    body->cmdJump = 1.0f;
    EXPECT_TRUE(test::Near(OnePass(), tVect3(3, 4.6f, 0)));
    EXPECT_EQ(body->cmdJump, 0.0f);
    // The first pass cleared cmdJump, so the 4.6 is not added again, though linVel still holds it.
    EXPECT_TRUE(test::Near(OnePass(), tVect3(3, 0, 0)));
}

TEST_F(UserSpeeds, MoveVectorsAndTakingTheWalkBack)
{
    auto pushed = std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0.5f, 0.5f, 0);
    ASSERT_EQ(manager.AddObject(pushed.get(), 1), 1);
    manager.AddObject2ActivateByPlayer(pushed.get());
    pushed->Move(tVect3(0, 0, 2));
    // Cleared first, so that finding the flag set afterwards proves the pass applied the vector.
    pushed->GetPhysData()->flags &= ~PHYS_STATE_MOVE_APPLIED;
    manager.AddObject2Move(pushed.get());
    manager.ApplyUserSpeeds();
    EXPECT_TRUE(test::Near(pushed->GetPhysData()->linVel, tVect3(0, 0, 2)));
    EXPECT_TRUE(pushed->GetPhysData()->flags & PHYS_STATE_MOVE_APPLIED);
    EXPECT_TRUE(test::Near(pushed->userVelocity, nullVect)) << "no player: not driven by inputs";

    body->cmdForward = 1.0f;
    OnePass();
    // The recorded state is on the ground and the present one is not; this pair stands for a body
    // that has just left the floor, whose walk of 3 is then taken back.
    data.curState->supportLevel = 0;
    data.supportLevel = PHYS_SUPPORT_NONE; // just left the ground
    const tVect3 before = data.linVel;
    manager.UnApplyUserSpeeds();
    EXPECT_TRUE(test::Near(data.linVel, before - tVect3(3, 0, 0)));
    // pushed is destroyed at the end of this test, before the fixture's manager, so it has to
    // leave the manager first.
    manager.RemoveObject(pushed.get(), 0, 1);
}
} // namespace
