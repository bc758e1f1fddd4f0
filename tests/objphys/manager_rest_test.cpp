// The rest correction of user-driven bodies standing on the level: what the step's level and body
// contacts do to the body's position at the end of the step.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_manager.h"

#include "objphys_fixtures.h"
#include "support/math_expect.h"

#include <memory>
#include <vector>

namespace
{
// The test loop hands these to AddContact with a null body, the form a level contact takes here.
// AddContact wants the surface speed before the depth, so the fields are passed in another order
// than they are declared.
struct tLevelContact
{
    tVect3 normal;
    float depth;
    tVect3 surfaceSpeed;
};

struct tRestCase
{
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only letters and digits.
    const char* name;
    std::vector<tLevelContact> levels;
    // Velocity stored as lastLinVel. Its sign against a contact normal tells whether the body was
    // moving into that surface: (0, -1, 0) runs into the floor, while (1, 1, 0) leaves the wall at
    // +x.
    tVect3 lastSpeed;
    tVect3 expectedMove;
};

const tVect3 kFloor = yAxis;
const tVect3 kWall = xAxis;
// Unit length, since 0.64 + 0.36 = 1, and steep enough upwards to count as a second floor in the
// cases below.
const tVect3 kSlope(0.0f, 0.8f, 0.6f);

class PlayerRest : public ::testing::TestWithParam<tRestCase>
{
};

TEST_P(PlayerRest, TheLevelContactsSetThePlayerBackOnItsFeet)
{
    test::WorldScope scope;
    const tRestCase& c = GetParam();
    cPhysManager manager(4, 0);
    auto body = std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0.5f, 0.5f, 0);
    ASSERT_EQ(manager.AddObject(body.get(), 1), 1);
    cPhysObj& data = *body->GetPhysData();
    // The saved position is deliberately far from the current one, so that going back to it cannot
    // be mistaken for a small lift out of a contact.
    data.curState->position = tVect3(0, -3, 0);
    data.position = tVect3(0, 1, 0);
    data.flags |= PHYS_STATE_PLAYER;
    data.supportLevel = 0;
    data.lastLinVel = c.lastSpeed;
    for (const tLevelContact& level : c.levels)
        data.AddContact(nullptr, level.normal, level.surfaceSpeed, level.depth, 0, 0, 0);
    const tVect3 before = data.position;
    // Called directly, with no Update before it, so neither gravity nor integration adds to the
    // measured move.
    manager.DeactivateObjects();
    EXPECT_TRUE(test::Near(data.position - before, c.expectedMove, 1e-5f));
}

// The saved position minus the current one: -3 - 1 = -4 along y, the full way back to where the
// step began.
const tVect3 kUndo(0, -4, 0);

// Most lifts equal a contact's depth along its normal, so a floor 0.2 deep gives (0, 0.2, 0). In
// the wall and ceiling case the move follows the cross product of the two normals, (1, 0, 0) x (0,
// -1, 0) = (0, 0, -1), times the wall's depth of 0.3. The rising floor is only 0.01 deep, below
// the ignored 0.04, yet moves the player: its speed of 2 over 0.01 seconds gives 0.02.
INSTANTIATE_TEST_SUITE_P(
    PhysManager, PlayerRest,
    ::testing::Values(tRestCase{"OneFloorNeedsNothing", {{kFloor, 0.2f, nullVect}}, nullVect, nullVect},
                      tRestCase{"FloorAndWallLiftAlongTheFloor",
                                {{kWall, 0.1f, nullVect}, {kFloor, 0.2f, nullVect}},
                                tVect3(0, -1, 0),
                                tVect3(0, 0.2f, 0)},
                      tRestCase{"AWallNotMovedIntoLiftsAlongItself",
                                {{kWall, 0.3f, nullVect}, {tVect3(0, -1, 0), 0.1f, nullVect}},
                                tVect3(1, 1, 0),
                                tVect3(0, 0, -0.3f)},
                      tRestCase{"TwoFloorsNeedNothing",
                                {{kFloor, 0.2f, nullVect}, {kSlope, 0.3f, nullVect}},
                                tVect3(0, -1, 0),
                                nullVect},
                      tRestCase{"AShallowLiftIsIgnored",
                                {{kWall, 0.1f, nullVect}, {kFloor, 0.04f, nullVect}},
                                tVect3(0, -1, 0),
                                nullVect},
                      tRestCase{"ThreeSurfacesLiftAlongTheHighest",
                                {{kWall, 0.1f, nullVect}, {kSlope, 0.3f, nullVect}, {kFloor, 0.2f, nullVect}},
                                tVect3(0, -1, 0),
                                tVect3(0, 0.2f, 0)},
                      tRestCase{"FourSurfacesUndoTheMove",
                                {{kWall, 0.1f, nullVect},
                                 {kSlope, 0.3f, nullVect},
                                 {kFloor, 0.2f, nullVect},
                                 {tVect3(-1, 0, 0), 0.1f, nullVect}},
                                tVect3(0, -1, 0),
                                kUndo},
                      tRestCase{"ARisingFloorCarriesThePlayerForOneStep",
                                {{kWall, 0.1f, nullVect}, {kFloor, 0.01f, tVect3(0, 2, 0)}},
                                tVect3(0, -1, 0),
                                tVect3(0, 0.02f, 0)}),
    [](const ::testing::TestParamInfo<tRestCase>& info) { return info.param.name; });

TEST(PhysManager, OnlyGroundedUserBodiesAreSetBackAndBodyContactsPushThemOut)
{
    test::WorldScope scope;
    cPhysManager manager(4, 0);
    auto body = std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0.5f, 0.5f, 0);
    auto other = std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0.5f, 0.5f, 0);
    ASSERT_EQ(manager.AddObject(body.get(), 1), 1);
    ASSERT_EQ(manager.AddObject(other.get(), 1), 1);
    cPhysObj& data = *body->GetPhysData();
    data.supportLevel = 0;
    data.lastLinVel = tVect3(0, -1, 0);
    const auto touch = [&]
    {
        // Contacts left from the step before would raise the surface count, and with four surfaces
        // the expected move is a different one.
        data.ClearContacts();
        data.AddContact(nullptr, kWall, nullVect, 0.1f, 0, 0, 0);
        data.AddContact(nullptr, kFloor, nullVect, 0.2f, 0, 0, 0);
        // The only contact that names another body. Its normal is along z, which neither level
        // contact uses, so its share of the move can be read off separately.
        data.AddContact(other->GetPhysData(), tVect3(0, 0, 1), nullVect, 0.05f, 0, 0, 0);
    };
    const auto moveOfOneStep = [&]
    {
        touch();
        const tVect3 before = data.position;
        manager.DeactivateObjects();
        return data.position - before;
    };
    EXPECT_TRUE(test::Near(moveOfOneStep(), nullVect, 1e-6f)) << "not a user body";
    data.flags |= PHYS_STATE_PLAYER;
    // The floor gives 0.2 along y and the other body 0.05 along z. The wall adds nothing of its
    // own along x.
    EXPECT_TRUE(test::Near(moveOfOneStep(), tVect3(0, 0.2f, 0.05f), 1e-6f));
    // Makes sure the body is active again, so that the missing move below comes from the flying
    // flag and not from sleep.
    body->Start();
    data.flags |= PHYS_STATE_FLYING;
    EXPECT_TRUE(test::Near(moveOfOneStep(), nullVect, 1e-6f)) << "flying";
}
} // namespace
