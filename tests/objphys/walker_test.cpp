// Walkers: the player and other upright walkers in builder rooms (standing, walking, sliding
// along walls, jumping, landing and crush damage, pushing), and the walker's damage and drag rules.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_walker.h"
#include "quorblet/physics_object_world.h"

#include "level_fixture.h"
#include "objphys_fixtures.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr float kStep = 0.01f;
constexpr float kHalfWidth = 0.4f;
constexpr float kHalfHeight = 0.9f;
constexpr float kUserMass = 800.0f; // 80 in the data's units

// Fixture that owns the bodies while the manager works with plain pointers to them. Members are
// destroyed in reverse order, so the manager goes first, then the bodies, then the world scope;
// keep the declarations in that order.
class Walkers : public ::testing::Test
{
protected:
    cPhysicsObject* AddWalker(const tVect3& at, bool player)
    {
        bodies.push_back(std::make_unique<cPhysicsObject>(PHYS_OBJ_WALKER, 0));
        cPhysicsObject* body = bodies.back().get();
        // Half sizes are passed and the position is the body's centre, so a walker standing on a
        // floor at y = 0 has its position at y = 0.9.
        body->SetDimensions(kHalfWidth, kHalfHeight, kHalfWidth);
        EXPECT_EQ(1, manager->AddObject(body, 1));
        body->TestAllColisions();
        body->MakePlayer(player ? 1 : 0);
        body->SetMass(kUserMass);
        body->SetPosition(at);
        body->ForceActivate();
        return body;
    }

    void Run(float seconds)
    {
        // Adding 0.5 before the cast rounds to the nearest step, so a quotient that comes out just
        // below a whole number does not lose one: 1.5 s is 150 updates.
        for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i)
            manager->Update(kStep);
    }

    // Holds a walking input for the time given (the manager clears nothing of it).
    void Walk(cPhysicsObject* body, const tVect3& dir, float seconds)
    {
        body->cmdForward = 1.0f;
        body->moveDir = dir;
        manager->AddObject2ActivateByPlayer(body);
        Run(seconds);
        body->cmdForward = 0.0f;
        manager->RemoveObjectFromObject2ActivateByPlayerList(body, 0);
    }

    test::WorldScope scope;
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;
    std::unique_ptr<cPhysManager> manager = std::make_unique<cPhysManager>(16, 0);
};
} // namespace

TEST_F(Walkers, APlayerStandsWalksAndSlidesAlongAWall)
{
    test::cCurrentLevel level(test::kRoom);
    cPhysicsObject* player = AddWalker(tVect3(2, 1.2f, 5), true);
    const cPhysObj& data = *player->GetPhysData();
    Run(1.0f);
    EXPECT_NEAR(data.position.y, kHalfHeight, 0.03f) << "standing on the floor, not in it";
    EXPECT_TRUE(data.IsOnGround());
    EXPECT_NEAR(data.position.x, 2.0f, 0.01f) << "still";

    Walk(player, tVect3(1, 0, 0), 1.0f);
    EXPECT_NEAR(data.position.x, 5.0f, 0.15f) << "3 m/s for a second";
    EXPECT_NEAR(data.position.z, 5.0f, 0.01f);
    Run(0.3f);
    EXPECT_NEAR(data.position.x, 5.0f, 0.15f) << "stops when the input ends";

    // Slantwise into the wall at x = 10: stopped by it, sliding along it.
    Walk(player, tVect3(1, 0, 0.5f), 2.0f);
    // The centre stops half a width short of the wall, at 10 - 0.4 = 9.6; up to 9.62 is let
    // through for contact depth, and the lower bound of 9.5 shows that the wall was reached.
    EXPECT_LE(data.position.x, 10.0f - kHalfWidth + 0.02f) << "never through the wall";
    EXPECT_GT(data.position.x, 10.0f - kHalfWidth - 0.1f);
    // At 3 m/s along (1, 0, 0.5) the z part is about 1.34 m/s, or 2.7 m in two seconds, so from z
    // = 5 the 7.4 asked for leaves room for a small loss at the wall.
    EXPECT_GT(data.position.z, 7.4f) << "slides on along the wall";
    EXPECT_TRUE(data.flags & PHYS_STATE_WALL_TOUCH);
    EXPECT_NEAR(data.position.y, kHalfHeight, 0.03f);
}

TEST_F(Walkers, AJumpLeavesTheFloorAndASecondJumpWorksAfterLanding)
{
    test::cCurrentLevel level(test::kRoom);
    cPhysicsObject* player = AddWalker(tVect3(5, kHalfHeight, 5), true);
    const cPhysObj& data = *player->GetPhysData();
    Run(0.3f);
    for (int jump = 0; jump < 2; ++jump)
    {
        SCOPED_TRACE(jump);
        player->cmdJump = 1.0f;
        manager->AddObject2ActivateByPlayer(player);
        float top = data.position.y;
        // 150 updates are 1.5 s. The flight takes about 2 * 4.6 / 9.81 = 0.94 s, so the loop spans
        // the top and the landing, and the highest point is gathered on the way.
        for (int i = 0; i < 150; ++i)
        {
            manager->Update(kStep);
            top = std::max(top, data.position.y);
        }
        EXPECT_EQ(player->cmdJump, 0.0f) << "the jump is spent";
        // 4.6 m/s up against 9.81 gives about 1.08 m (less the air drag).
        EXPECT_NEAR(top - kHalfHeight, 1.05f, 0.1f);
        EXPECT_NEAR(data.position.y, kHalfHeight, 0.03f) << "back on the floor";
        EXPECT_EQ(player->GetReceivedImpulse(), 0.0f) << "a jump's landing does no harm";
        manager->RemoveObjectFromObject2ActivateByPlayerList(player, 0);
    }
}

TEST_F(Walkers, LandingHurtsOnlyFromAboveTheThreshold)
{
    // Landing at 7.75 m/s or more hurts: a fall of about 3.06 m.
    struct tCase
    {
        float drop;
        bool hurts;
    };
    test::cCurrentLevel level("open 0 0 0 10 12 10\n");
    // Without drag a fall of 2.9 m ends at about 7.54 m/s and one of 3.4 m at about 8.17 m/s,
    // which puts these two on either side of 7.75. The longest fall, 6 m, takes about 1.1 s and
    // fits into the 1.5 s run.
    for (const tCase& c : {tCase{2.5f, false}, tCase{2.9f, false}, tCase{3.4f, true}, tCase{6.0f, true}})
    {
        SCOPED_TRACE(c.drop);
        cPhysicsObject* player = AddWalker(tVect3(5, kHalfHeight + c.drop, 5), true);
        Run(1.5f);
        EXPECT_NEAR(player->GetPhysData()->position.y, kHalfHeight, 0.03f);
        EXPECT_EQ(player->GetReceivedImpulse() > 0.0f, c.hurts) << player->GetReceivedImpulse();
        // The next player is dropped at the same x and z, so this one has to leave the manager
        // first or it would be landed on. The body itself lives on in the fixture's vector.
        manager->RemoveObject(player, 0, 1);
    }
}

TEST_F(Walkers, ALiftCrushesAPlayerAgainstTheCeiling)
{
    test::cCurrentLevel level("open 0 0 0 10 3 10\n");
    auto lift = std::make_unique<cPhysicsObject>(0.0f, 2.0f, 0.2f, 2.0f, 0);
    ASSERT_EQ(1, manager->AddObject(lift.get(), 1));
    lift->TestAllColisions();
    lift->SetPosition(5, 0.1f, 5);
    cPhysicsObject* player = AddWalker(tVect3(5, 0.2f + kHalfHeight, 5), true);
    Run(0.3f);
    EXPECT_EQ(player->GetReceivedImpulse(), 0.0f) << "standing on the still lift";
    lift->SetLinearSpeed(0, 1, 0);
    lift->ForceActivate();
    // The player's head starts at 2.0 under a ceiling at 3.0. At 1 m/s the gap closes after about
    // a second, and the rest of the run presses the lift against the trapped player.
    Run(1.5f);
    EXPECT_GE(player->GetReceivedImpulse(), 100.0f) << "crushed";
    EXPECT_LT(player->GetPhysData()->position.y, 3.0f) << "not through the ceiling";
    // The lift belongs to this test and is destroyed before the fixture's manager, so it must be
    // taken out here.
    manager->RemoveObject(lift.get(), 0, 1);
}

TEST_F(Walkers, APlayerPushesAWalkerAndTwoWalkersPushEachOther)
{
    test::cCurrentLevel level("open 0 0 0 20 6 10\n");
    cPhysicsObject* player = AddWalker(tVect3(3, kHalfHeight, 5), true);
    cPhysicsObject* walker = AddWalker(tVect3(5, kHalfHeight, 5), false);
    Run(0.2f);
    Walk(player, tVect3(1, 0, 0), 1.5f);
    const tVect3& p = player->GetPhysData()->position;
    const tVect3& w = walker->GetPhysData()->position;
    EXPECT_GT(w.x, 5.5f) << "the walker was pushed";
    EXPECT_GE(w.x - p.x, 2 * kHalfWidth - 0.05f) << "they do not pass through each other";
    EXPECT_NEAR(w.y, kHalfHeight, 0.05f);

    // Two walkers running into each other at equal speeds stop each other.
    cPhysObj& a = *walker->GetPhysData();
    // Adding a walker may move the vector's pointers but not the bodies they own, so the
    // references taken above stay valid.
    cPhysicsObject* other = AddWalker(tVect3(w.x + 2.0f, kHalfHeight, 5), false);
    Run(0.2f);
    a.linVel = tVect3(2, 0, 0);
    other->GetPhysData()->linVel = tVect3(-2, 0, 0);
    // With equal masses and opposite speeds the momentum sums to zero, so the midpoint between the
    // two should hardly move, however the collision slows them.
    const float middle = 0.5f * (a.position.x + other->GetPhysData()->position.x);
    Run(1.0f);
    EXPECT_NEAR(0.5f * (a.position.x + other->GetPhysData()->position.x), middle, 0.1f);
    EXPECT_GE(other->GetPhysData()->position.x - a.position.x, 2 * kHalfWidth - 0.05f);
}

TEST(WalkerData, DamageCountsDirectPairImpulsesThreeTimes)
{
    test::WorldScope scope;
    struct tCase
    {
        float impulse;
        int record;
        float added;
    };
    // With record 0 the impulse is tripled before it is judged: 3 gives 9 and counts in full, 2
    // gives 6 and adds nothing. With record 1 it is taken as it is: 3 adds nothing, 8 adds 8.
    for (const tCase& c :
         {tCase{3.0f, 0, 9.0f}, tCase{2.0f, 0, 0.0f}, tCase{3.0f, 1, 0.0f}, tCase{8.0f, 1, 8.0f}})
    {
        cPhysObjWalker walker(1.0f);
        walker.TakeDamage();
        walker.AddImpulse(tVect3(0, 0, c.impulse), 0, nullVect, c.record);
        EXPECT_FLOAT_EQ(walker.receivedImpulse, c.added) << c.impulse << " " << c.record;
        EXPECT_FLOAT_EQ(walker.lastImpulse, c.impulse) << "always recorded";
        walker.AddImpulse(tVect3(0, 0, 30), 1, nullVect, 0);
        EXPECT_FLOAT_EQ(walker.receivedImpulse, c.added) << "impulses given as forces never hurt";
    }
}

TEST(WalkerData, TheAirDragsOnlyWhileUnsupportedAndTheWalkerNeverTurns)
{
    test::WorldScope scope;
    cPhysObjWalker walker(80.0f);
    EXPECT_EQ(walker.type, 2);
    walker.airFriction = 0.12f;
    walker.lastStep = 0.01f;
    walker.linVel = tVect3(10, 0, 0);
    walker.supportLevel = PHYS_SUPPORT_NONE;
    walker.DampLinearSpeed();
    // With these numbers the factor is 1 - 0.12 * 61.3 / 80 * 0.01 = 0.99908, so 10 becomes about
    // 9.9908. The second call, with support level 0, must leave that value alone.
    EXPECT_NEAR(walker.linVel.x, 10.0f * (1.0f - 0.12f * 61.3f / 80.0f * 0.01f), 1e-5f);
    walker.supportLevel = 0;
    walker.DampLinearSpeed();
    EXPECT_NEAR(walker.linVel.x, 10.0f * (1.0f - 0.12f * 61.3f / 80.0f * 0.01f), 1e-5f);

    walker.angVel = tVect3(0, 3, 0);
    // The impulse acts away from the centre and a spin is already set, yet after a step the
    // orientation must still be the identity.
    walker.AddImpulse(tVect3(0, 0, 5), 0, tVect3(1, 0, 0), 1);
    walker.Integrate(0.01f);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(test::Near(walker.orientation.Row(r), i3x3.Row(r))) << "contacts never turn a walker";

    // On a 30 degree slope the walker is lifted straight up: x and z stay.
    _tColision col{};
    col.normal = tVect3(0.5f, 0.8660254f, 0);
    col.depth = 0.1f;
    walker.position = tVect3(1, 2, 3);
    col.reserved0[0] = 1;
    col.reserved0[1] = 2;
    col.reserved0[2] = 3;
    walker.PushOut(col, nullVect);
    EXPECT_EQ(walker.position.x, 1.0f);
    EXPECT_EQ(walker.position.z, 3.0f);
    // The push of 0.1 along the normal is reduced to its vertical part, 0.1 * 0.866 = 0.0866. A
    // level normal, as in the second call, moves the walker sideways by the full 0.1 and marks a
    // wall touch.
    EXPECT_NEAR(walker.position.y, 2.0f + 0.1f * 0.8660254f, 1e-6f);
    EXPECT_FALSE(walker.flags & PHYS_STATE_WALL_TOUCH);
    col.normal = tVect3(1, 0, 0);
    col.depth = 0.1f;
    walker.PushOut(col, nullVect);
    EXPECT_TRUE(walker.flags & PHYS_STATE_WALL_TOUCH) << "a wall";
    EXPECT_NEAR(walker.position.x, 1.1f, 1e-6f);
}

TEST(WalkerData, TheTypeConstructorsPlayerPathMakesAPlayer)
{
    cPhysicsObject player(PHYS_OBJ_PLAYER_WALKER, 1);
    EXPECT_TRUE(player.IsPlayer());
    EXPECT_NE(dynamic_cast<cPhysObjWalker*>(player.GetPhysData()), nullptr);
    cPhysicsObject walker(70.0f, 0);
    EXPECT_FALSE(walker.IsPlayer());
    walker.MakePlayer(1);
    EXPECT_TRUE(walker.IsPlayer());
    walker.MakePlayer(0);
    EXPECT_FALSE(walker.IsPlayer());
}

TEST_F(Walkers, APlayerClimbsA40DegreeRampButNotA50DegreeOne)
{
    // A tilted terrain rising 40 samples a vertex along x and 20 along z: steepest along (2, 0, 1).
    struct tCase
    {
        float degrees;
        bool climbs;
    };
    constexpr float kCell = 0.5f;
    constexpr float kSamplesPerCell = 44.72136f; // |(40, 20)|
    for (const tCase& c : {tCase{40.0f, true}, tCase{50.0f, false}})
    {
        SCOPED_TRACE(c.degrees);
        // Turns the wanted angle into the height of one sample: the steepest rise across a cell is
        // 44.72 samples, which must equal tan(angle) * 0.5 m. For 40 degrees that is 0.839 * 0.5 /
        // 44.72, about 0.0094 m a sample.
        const float step = std::tan(c.degrees * 0.017453292f) * kCell / kSamplesPerCell;
        char description[160];
        std::snprintf(description, sizeof(description),
                      "open 0 -1 0 8 30 8\nterrain 0 %g 0 1 1 4 %g %g tilt\n", -1000.0f * step, kCell, step);
        test::cCurrentLevel level(description);
        const auto ground = [&](float x, float z) { return (40.0f * x + 20.0f * z) / kCell * step; };
        cPhysicsObject* player =
            AddWalker(tVect3(1.5f, ground(1.5f, 1.5f) + kHalfHeight + 0.05f, 1.5f), true);
        const cPhysObj& data = *player->GetPhysData();
        Run(0.5f);
        const float start = data.position.y;
        EXPECT_NEAR(start - kHalfHeight, ground(data.position.x, data.position.z), 0.3f) << "on the ramp";
        Walk(player, tVect3(2, 0, 1), 1.0f);
        EXPECT_EQ(data.position.y - start > 1.0f, c.climbs) << data.position.y - start;
        EXPECT_GT(data.position.y - kHalfHeight, ground(data.position.x, data.position.z) - 0.3f)
            << "never through the ramp";
        // The level ends with this pass of the loop while the manager lives on, so the player is
        // removed before the next ramp is built.
        manager->RemoveObject(player, 0, 1);
    }
}
