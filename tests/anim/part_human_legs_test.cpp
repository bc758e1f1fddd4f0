// Human legs: the yaw offset of diagonal walking, turns started past the follow limit, the swing at
// the follow speed and the jump at the force limit, the legs logic switched off, and the clip's
// velocity handed to the physics body.
#include "part_human_fixtures.h"

#include "quorblet/body_command.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// cOpenLegs only makes protected steps callable and adds no fields, so the replicator of
// cPartHumanLegs serves it as it is.
QB_REGISTER_MODEL_CLASS(test::cOpenLegs, "OpenHumanLegs", &MODEL_REPLICATOR(cPartHumanLegs), 8, 8);

namespace
{
using test::cOpenLegs;
using test::tHumanScene;

class HumanLegs : public ::testing::Test
{
protected:
    test::DefPtr m_def = test::NewHumanDef();
    tHumanScene m_scene{m_def.get()};
};

TEST_F(HumanLegs, InitFindsTheTorsoAndStartsIdle)
{
    EXPECT_EQ(m_scene.Legs().GetTorso(), &m_scene.Torso());
    EXPECT_EQ(m_scene.LegsMachine().m_state, "Idle");
    EXPECT_EQ(m_scene.TorsoMachine().m_state, "Idle");
    // The turning tests below count on these defaults: a turn starts past 45, the swing runs at
    // 150 degrees a second, and past 70 the legs jump.
    EXPECT_FLOAT_EQ(m_scene.Legs().GetLegsForceLimit(), 70.0f);
    EXPECT_FLOAT_EQ(m_scene.Legs().GetLegsFollowLimit(), 45.0f);
    EXPECT_FLOAT_EQ(m_scene.Legs().GetLegsFollowSpeed(), 150.0f);
}

TEST(HumanLegsAlone, AModelOfOnePartHasNoTorsoAndItsLegsStayPut)
{
    test::DefPtr def = test::NewHumanDef(1);
    tHumanScene scene(def.get());
    cPartHumanLegs& legs = scene.Legs();
    EXPECT_EQ(legs.GetTorso(), nullptr);
    scene.LegsMachine().m_nCommand = BODYCMD_FORWARD | BODYCMD_STRAFELEFT;
    tBodyCommand command;
    command.m_vRotation = {0, 30, 0};
    EXPECT_EQ(legs.SetCommand(command), 1);
    legs.Update(0.1f);
    EXPECT_EQ(legs.GetStrafeDirection(), 0);
    EXPECT_EQ(scene.LegsYaw(), 0.0f);
}

TEST(HumanLegsAlone, AMachineRestoredFromASaveKeepsItsState)
{
    test::DefPtr def = test::NewHumanDef();
    test::cTestInstance instance(def.get());
    // The loaded machine is in place before the owner is set.
    instance.GetPart(0)->Init();
    auto& machine = tHumanScene::MachineOf(*instance.GetPart(0));
    machine.m_state = "Swim";
    // The flag marks the state as restored; without it, getting an owner would start the legs in
    // Idle as in the first test.
    machine.m_bLoaded = 1;
    instance.Own();
    EXPECT_EQ(machine.m_state, "Swim");
    instance.DestroyParts();
}

// The strafe direction a command gives after the direction before it.
TEST_F(HumanLegs, TheStrafeDirectionFollowsTheMovementKeys)
{
    // Forward with left and backward with right turn the legs the same way, and the other two
    // pairs the opposite way. One key alone or both side keys give 0, but a direction already held
    // stays while its own keys are still down, as in the case from -1 to -1.
    const struct
    {
        int before;
        uint32_t command;
        int after;
    } cases[] = {
        {0, BODYCMD_FORWARD | BODYCMD_STRAFELEFT, -1},
        {0, BODYCMD_FORWARD | BODYCMD_STRAFERIGHT, 1},
        {0, BODYCMD_BACKWARD | BODYCMD_STRAFELEFT, 1},
        {0, BODYCMD_BACKWARD | BODYCMD_STRAFERIGHT, -1},
        {-1, BODYCMD_FORWARD, 0},
        {1, BODYCMD_STRAFELEFT, 0},
        {0, BODYCMD_STRAFELEFT | BODYCMD_STRAFERIGHT, 0},
        {-1, BODYCMD_FORWARD | BODYCMD_STRAFELEFT | BODYCMD_STRAFERIGHT, -1},
        // Tested in order: backward with right wins over forward with right held by direction 1.
        {1, BODYCMD_FORWARD | BODYCMD_BACKWARD | BODYCMD_STRAFERIGHT, -1},
    };
    cPartHumanLegs& legs = m_scene.Legs();
    m_scene.LegsMachine().m_state = "Walk";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        // A direction cannot be set directly, so each case first presses keys that produce the one
        // it starts from: none for 0, forward with left for -1, forward with right for 1.
        const uint32_t setup[] = {0, BODYCMD_FORWARD | BODYCMD_STRAFELEFT,
                                  BODYCMD_FORWARD | BODYCMD_STRAFERIGHT};
        m_scene.LegsMachine().m_nCommand = setup[c.before == -1 ? 1 : c.before == 1 ? 2 : 0];
        legs.Update(0.0f);
        ASSERT_EQ(legs.GetStrafeDirection(), c.before);
        m_scene.LegsMachine().m_nCommand = c.command;
        legs.Update(0.0f);
        EXPECT_EQ(legs.GetStrafeDirection(), c.after);
    }
}

TEST_F(HumanLegs, WalkingDiagonallyTurnsTheLegsAwayFromTheTorsoAndBack)
{
    cPartHumanLegs& legs = m_scene.Legs();
    m_scene.LegsMachine().m_state = "Walk";
    m_scene.LegsMachine().m_nCommand = BODYCMD_FORWARD | BODYCMD_STRAFELEFT;
    // -45 * 0.0625 / 0.25 a frame.
    for (float offset : {-11.25f, -22.5f, -33.75f, -45.0f, -45.0f})
    {
        // The legs turn away and the torso turns back by the same angle, so the torso goes on
        // facing the same way. The fifth frame shows that the offset stops at -45.
        legs.Update(0.0625f);
        EXPECT_FLOAT_EQ(legs.GetYawOffset(), offset);
        EXPECT_NEAR(m_scene.LegsYaw(), offset, 1e-4f);
        EXPECT_NEAR(m_scene.TorsoYaw(), -offset, 1e-4f);
    }
    EXPECT_FLOAT_EQ(legs.GetTransitionTime(), 0.25f);
    // Letting go of the side key is a change of direction, so the transition time starts again
    // from 0 and the offset returns at the same 11.25 a frame.
    m_scene.LegsMachine().m_nCommand = BODYCMD_FORWARD;
    legs.Update(0.0625f);
    EXPECT_FLOAT_EQ(legs.GetYawOffset(), -33.75f);
    EXPECT_FLOAT_EQ(legs.GetTransitionTime(), 0.0625f);
    // Three frames take the offset from -33.75 to 0; the fourth must not carry it past.
    for (int frame = 0; frame < 4; ++frame)
        legs.Update(0.0625f);
    EXPECT_FLOAT_EQ(legs.GetYawOffset(), 0.0f);
    EXPECT_NEAR(m_scene.LegsYaw(), 0.0f, 1e-4f);
    EXPECT_NEAR(m_scene.TorsoYaw(), 0.0f, 1e-4f);
}

TEST_F(HumanLegs, ATorsoPastTheFollowLimitStartsATurn)
{
    // The yaws lie one degree on either side of the limit of 45, and the sign chooses the side.
    // The last case shows that legs already turning keep their state, even with the torso at 100.
    const struct
    {
        const char* state;
        float torsoYaw;
        const char* after;
    } cases[] = {
        {"Idle", -46, "TurnLeft"},
        {"Idle", -44, "Idle"},
        {"Idle", 46, "TurnRight"},
        {"Idle", 44, "Idle"},
        {"IdleCrouch", 46, "CrouchTurnRight"},
        {"IdleCrouch", -46, "CrouchTurnLeft"},
        {"TurnLeft", 100, "TurnLeft"},
    };
    cPartHumanLegs& legs = m_scene.Legs();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.torsoYaw));
        m_scene.LegsMachine().m_state = c.state;
        m_scene.SetTorsoYaw(c.torsoYaw);
        tBodyCommand command;
        EXPECT_EQ(legs.SetCommand(command), 1);
        EXPECT_EQ(m_scene.LegsMachine().m_state, c.after);
        EXPECT_EQ(m_scene.TorsoYaw(), c.torsoYaw) << "no legs move on a turn start";
    }
}

// The legs take over the whole torso yaw in one frame and the torso goes to 0, so its facing in
// the world is unchanged. A swing at 150 degrees a second would cover only 1.5 in this 0.01 s.
TEST_F(HumanLegs, InAnyOtherStateTheLegsAlignAtOnce)
{
    cOpenLegs& legs = m_scene.Legs();
    for (const char* state : {"CrouchTurnRight", "Walk", "Jump"})
    {
        SCOPED_TRACE(state);
        m_scene.LegsMachine().m_state = state;
        m_scene.SetTorsoYaw(30);
        const float before = m_scene.LegsYaw();
        legs.Update(0.01f);
        EXPECT_EQ(legs.AmITurning(), 0);
        EXPECT_EQ(m_scene.LegsMachine().m_state, state);
        EXPECT_FLOAT_EQ(m_scene.TorsoYaw(), 0.0f);
        EXPECT_FLOAT_EQ(m_scene.LegsYaw(), before + 30.0f);
    }
}

TEST_F(HumanLegs, TurningLegsSwingAtTheFollowSpeedAndJumpAtTheForceLimit)
{
    // In 0.1 s the swing covers at most 15 degrees. At -100 the legs jump 30, leaving the torso at
    // the force limit of 70; at -20 they swing 15; at -10 they take the rest, and the turn ends in
    // Idle. A yaw of 350 counts as -10, so the legs go the short way round.
    const struct
    {
        const char* state;
        float torsoYaw;
        float legsTurn;
        const char* after;
    } cases[] = {
        {"TurnLeft", -100, -30, "TurnLeft"}, {"TurnLeft", -20, -15, "TurnLeft"},
        {"TurnLeft", -10, -10, "Idle"},      {"TurnRight", 100, 30, "TurnRight"},
        {"TurnRight", 20, 15, "TurnRight"},  {"TurnRight", 10, 10, "Idle"},
        {"TurnRight", 0, 0, "Idle"},         {"TurnLeft", 350, -10, "Idle"},
    };
    cPartHumanLegs& legs = m_scene.Legs();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.torsoYaw));
        m_scene.LegsMachine().m_state = c.state;
        m_scene.SetTorsoYaw(c.torsoYaw);
        const float before = m_scene.LegsYaw();
        legs.Update(0.1f);
        EXPECT_NEAR(m_scene.LegsYaw() - before, c.legsTurn, 1e-4f);
        EXPECT_NEAR(m_scene.TorsoYaw(), std::remainder(c.torsoYaw, 360.0f) - c.legsTurn, 1e-4f);
        EXPECT_EQ(m_scene.LegsMachine().m_state, c.after);
    }
}

TEST_F(HumanLegs, TheForceLimitCanBeSetByParameter)
{
    m_def->GetPart(0)->SetParam("legs_force_limit", "50");
    m_def->GetPart(0)->SetParam("legs_follow_speed", "100");
    m_def->GetPart(0)->SetParam("legs_follow_limit", "10");
    tHumanScene scene(m_def.get());
    scene.LegsMachine().m_state = "TurnLeft";
    scene.SetTorsoYaw(-80);
    // 80 is past the new limit of 50, so the legs jump 30. The next update swings them by 100 *
    // 0.1 = 10, to -40.
    scene.Legs().Update(0.1f);
    EXPECT_NEAR(scene.LegsYaw(), -30.0f, 1e-4f);
    scene.SetTorsoYaw(-20);
    scene.Legs().Update(0.1f);
    EXPECT_NEAR(scene.LegsYaw(), -40.0f, 1e-4f);
    scene.LegsMachine().m_state = "Idle";
    scene.SetTorsoYaw(-11);
    tBodyCommand command;
    scene.Legs().SetCommand(command);
    EXPECT_EQ(scene.LegsMachine().m_state, "TurnLeft");
}

TEST_F(HumanLegs, GotoIdleFindsTheCrouchingIdleTheScriptHas)
{
    // A crouching state looks for CrouchIdle first, then for IdleCrouch; if the script has
    // neither, the legs stay in the state they were in.
    const struct
    {
        const char* state;
        std::vector<std::string> missing;
        const char* after;
    } cases[] = {
        {"TurnLeft", {}, "Idle"},
        {"CrouchWalk", {}, "CrouchIdle"},
        {"CrouchWalk", {"CrouchIdle"}, "IdleCrouch"},
        {"CrouchWalk", {"CrouchIdle", "IdleCrouch"}, "CrouchWalk"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        test::cTestMachine& machine = m_scene.LegsMachine();
        machine.m_state = c.state;
        machine.m_missingStates = c.missing;
        m_scene.Legs().GotoIdle();
        EXPECT_EQ(machine.m_state, c.after);
    }
}

TEST_F(HumanLegs, WithoutAlignmentTheLegsTurnWithTheCommandsYaw)
{
    cPartHumanLegs& legs = m_scene.Legs();
    // Without the alignment the torso no longer guides the legs: its -100 would otherwise start a
    // turn, and further down neither the side keys nor ForceAlign change its yaw.
    legs.SetAlignWithTorso(0);
    m_scene.SetTorsoYaw(-100);
    m_scene.LegsMachine().m_rotation = {5, 10, 1};
    tBodyCommand command;
    command.m_vRotation = {5, 10, 1};
    EXPECT_EQ(legs.SetCommand(command), 1);
    EXPECT_FLOAT_EQ(m_scene.LegsYaw(), 10.0f);
    // The legs have taken the yaw out of the machine's rotation and left the pitch and roll; the
    // update further down clears all three.
    test::ExpectVectNear(m_scene.LegsMachine().m_rotation, {5, 0, 1});
    EXPECT_EQ(m_scene.LegsMachine().m_state, "Idle") << "no turn starts";

    m_scene.LegsMachine().m_nCommand = BODYCMD_FORWARD | BODYCMD_STRAFELEFT;
    m_scene.LegsMachine().m_rotation = {5, 10, 1};
    legs.Update(0.1f);
    EXPECT_EQ(m_scene.LegsMachine().m_rotation, nullVect);
    EXPECT_EQ(legs.GetYawOffset(), 0.0f);
    EXPECT_FLOAT_EQ(m_scene.TorsoYaw(), -100.0f);
    legs.ForceAlign();
    EXPECT_FLOAT_EQ(m_scene.TorsoYaw(), -100.0f);
}

TEST_F(HumanLegs, ResetClearsTheStrafeState)
{
    cPartHumanLegs& legs = m_scene.Legs();
    m_scene.LegsMachine().m_state = "Walk";
    m_scene.LegsMachine().m_nCommand = BODYCMD_FORWARD | BODYCMD_STRAFERIGHT;
    // One frame gives an offset of 11.25 and turns the owner by it, so the zeros after Reset are
    // real changes, the owner's angle included.
    legs.Update(0.0625f);
    ASSERT_EQ(legs.GetStrafeDirection(), 1);
    legs.Reset();
    EXPECT_EQ(legs.GetStrafeDirection(), 0);
    EXPECT_EQ(legs.GetYawOffset(), 0.0f);
    EXPECT_EQ(legs.GetTransitionTime(), 0.0f);
    EXPECT_EQ(m_scene.LegsMachine().m_state, "Idle");
    EXPECT_EQ(m_scene.entity.GetAngle(), nullVect);
}

// What the body is told for a clip velocity, in a setting the case makes.
struct tLegsMoveCase
{
    const char* what;
    tVect3 velocity;
    std::function<void(tHumanScene&)> setup;
    tVect3 moved;
};

TEST_F(HumanLegs, TheClipsVelocityMovesThePhysicsBody)
{
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2;
    // Crouching takes a quarter off the climb, 0.5 to 0.375, and leaves the speed ahead at 2. A
    // ladder tilts the move: with the torso level, 1 ahead becomes 0.5 up and 0.866 ahead.
    const tLegsMoveCase cases[] = {
        {"straight on", {0, 0, 2}, [](tHumanScene&) {}, {0, 0, 2}},
        {"turned by the legs' yaw",
         {0, 0, 2},
         [](tHumanScene& s) {
             s.entity.SetAngle({0, 90, 0});
         },
         {2, 0, 0}},
        {"just above the stop speed", {0, 0, 0.11f}, [](tHumanScene&) {}, {0, 0, 0.11f}},
        {"crouching halves less the climb",
         {0, 0.5f, 2},
         [](tHumanScene& s) { s.LegsMachine().m_nCommand = BODYCMD_CROUCHTOGGLE; },
         {0, 0.375f, 2}},
        {"jumping with the game's factors",
         {0, 0.5f, 2},
         [](tHumanScene&)
         {
             cPartHumanLegs::g_fJumpUp = 2;
             cPartHumanLegs::g_fJumpFw = 0.5f;
         },
         {0, 1, 1}},
        {"on a ladder: up the ladder",
         {0, 0, 1},
         [](tHumanScene& s) { s.entity.m_bOnLadder = 1; },
         {0, s30, c30}},
        {"on a ladder looking down",
         {0, 0, 1},
         [](tHumanScene& s)
         {
             // With the torso at -29.5 the move goes one degree down instead of 30 up, so looking
             // down far enough reverses the climb.
             s.entity.m_bOnLadder = 1;
             s.Torso().SetRotAngles({-29.5f, 0, 0});
         },
         {0, -std::sin(1.0f * 3.14159265f / 180), std::cos(1.0f * 3.14159265f / 180)}},
        {"off a ladder after its time",
         {0, 0, 1},
         [](tHumanScene& s)
         {
             // The body starts out flying, as it does on a ladder. When the ladder time ends the
             // climb, flying must end too, since a flying body off a ladder gets no move.
             s.entity.m_bOnLadder = 1;
             s.entity.m_fLadderTime = 0.2f;
             s.body.Fly(1);
         },
         {0, 0, 1}},
        {"swimming where the torso looks, diving faster",
         {0, 0, 1},
         [](tHumanScene& s)
         {
             // Pitch -30 turns 1 ahead into 0.5 down and 0.866 ahead, and the downward part is
             // multiplied by 1.5, to -0.75.
             s.body.SetStateFlags(PHYS_STATE_IN_WATER);
             s.body.SetGroundCounter(51);
             s.Torso().SetRotAngles({-30, 0, 0});
         },
         {0, -1.5f * s30, c30}},
        {"wading deep",
         {0, 0, 1},
         [](tHumanScene& s)
         {
             s.body.SetStateFlags(PHYS_STATE_IN_WATER);
             s.body.SetWaterLevel(2.5f);
         },
         {0, 0, 0.3f}},
        {"wading shallow",
         {0, 0, 1},
         [](tHumanScene& s)
         {
             s.body.SetStateFlags(PHYS_STATE_IN_WATER);
             s.body.SetWaterLevel(1.5f);
         },
         {0, 0, 1}},
    };
    for (const tLegsMoveCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::DefPtr def = test::NewHumanDef();
        tHumanScene scene(def.get());
        c.setup(scene);
        scene.Legs().SetVelocity(c.velocity);
        scene.Legs().UpdatePhysics();
        // The factors are static and shared by all legs. They go back to 1 before the assertion,
        // which leaves the test when it fails and would carry the changed factors into later
        // tests.
        cPartHumanLegs::g_fJumpUp = 1;
        cPartHumanLegs::g_fJumpFw = 1;
        ASSERT_EQ(scene.body.m_moves.size(), 1u);
        EXPECT_EQ(scene.body.m_nStops, 0);
        test::ExpectVectNear(scene.body.m_moves[0], c.moved);
        test::ExpectVectNear(scene.Legs().GetAppliedVelocity(), c.velocity);
    }
}

TEST_F(HumanLegs, TheLadderMakesTheBodyFlyUntilItsTimeIsUp)
{
    m_scene.entity.m_bOnLadder = 1;
    m_scene.Legs().SetVelocity({0, 0, 1});
    m_scene.Legs().UpdatePhysics();
    EXPECT_TRUE(m_scene.body.TestState(PHYS_STATE_FLYING));
    EXPECT_EQ(m_scene.entity.m_bOnLadder, 1);
    m_scene.entity.m_fLadderTime = 0.2f;
    m_scene.Legs().UpdatePhysics();
    EXPECT_FALSE(m_scene.body.TestState(PHYS_STATE_FLYING));
    EXPECT_EQ(m_scene.entity.m_bOnLadder, 0);
}

TEST_F(HumanLegs, ASlowFlyingOrUnmanagedBodyIsStoppedOrLeftAlone)
{
    // 0.09 here and 0.11 in the table above lie on either side of the stop speed. A body that
    // flies, has no manager or is not attached to the entity is neither moved nor stopped.
    const struct
    {
        const char* what;
        tVect3 velocity;
        std::function<void(tHumanScene&)> setup;
        int stops;
    } cases[] = {
        {"below the stop speed", {0, 0, 0.09f}, [](tHumanScene&) {}, 1},
        {"standing", nullVect, [](tHumanScene&) {}, 1},
        {"flying", {0, 0, 2}, [](tHumanScene& s) { s.body.Fly(1); }, 0},
        {"no manager", {0, 0, 2}, [](tHumanScene& s) { s.body.SetPhysManager(nullptr); }, 0},
        {"no body", {0, 0, 2}, [](tHumanScene& s) { s.entity.SetPhysicsObject(nullptr); }, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::DefPtr def = test::NewHumanDef();
        tHumanScene scene(def.get());
        c.setup(scene);
        scene.Legs().SetVelocity(c.velocity);
        scene.Legs().UpdatePhysics();
        EXPECT_TRUE(scene.body.m_moves.empty());
        EXPECT_EQ(scene.body.m_nStops, c.stops);
    }
}

TEST_F(HumanLegs, TheSpeedBlendsFromThePreviousClipsOverTheStopTransition)
{
    cOpenLegs& legs = m_scene.Legs();
    ASSERT_EQ(legs.SetAnim(0, 0.175f, -1, 0), 1);
    // Stands for what the previous clip left behind; the first update below keeps it as the
    // previous velocity, from which the blend starts.
    legs.SetAppliedVelocity({1, 0, 0});
    legs.SetVelocity({0, 0.25f, 3});
    legs.UpdatePhysics();
    // Half way: the speed half way from 1 to the new one, along the half-way direction, with the
    // new clip's climb.
    const float speed = 1 + (VectLen(tVect3(0, 0.25f, 3)) - 1) * 0.5f;
    // Direction and speed are blended apart. The plain half-way vector is only about 1.59 long,
    // while half way between the speeds 1 and 3.01 is about 2.0. The climb is not blended but
    // taken whole from the new clip, 0.25.
    const tVect3 half = Unit(tVect3(0.5f, 0.125f, 1.5f)) * speed;
    ASSERT_EQ(m_scene.body.m_moves.size(), 1u);
    test::ExpectVectNear(m_scene.body.m_moves[0], {half.x, 0.25f, half.z});
    EXPECT_EQ(legs.GetPrevVelocity(), tVect3(1, 0, 0));

    legs.SetAnimElapsedTime(0.35f);
    legs.UpdatePhysics();
    test::ExpectVectNear(m_scene.body.m_moves.back(), {0, 0.25f, 3});
    // Once the blend is over, the new velocity takes the place of the previous one, ready for the
    // next change of clip.
    EXPECT_EQ(legs.GetPrevVelocity(), tVect3(0, 0.25f, 3));
}
} // namespace
