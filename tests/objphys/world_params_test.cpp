// The world parameters by name and the initial-state table.
#include "quorblet/physics_object_world.h"

#include "objphys_fixtures.h"

// Checks the global world through its setter by name, through the bodies that copy from it when
// they are built, and through the table of initial states. The tests share process-wide globals,
// so the order inside each matters: the second saves world and puts it back by hand, and the third
// detaches its local table before it ends.
TEST(PhysWorldParams, DefaultsThenChangesByNameInAnyCase)
{
    test::WorldScope scope;
    EXPECT_FLOAT_EQ(world.gravity, -9.81f);
    EXPECT_FLOAT_EQ(world.airFriction, 0.12f);
    EXPECT_FLOAT_EQ(world.groundFriction, 0.5f);
    EXPECT_FLOAT_EQ(world.bodyRestitCoef, 0.3f);

    struct tCase
    {
        const char* name;
        const char* value;
        int result;
        float tWorld::*field;
        float expected;
    };
    // The rows run in order on the same world. "10" is stored as -10, so gravity is given as a
    // positive strength and kept as a downward value. "AIRFRICTION" leaves 0.25, which makes the 0
    // from "abc" a visible change.
    const tCase cases[] = {
        {"Gravity", "10", 1, &tWorld::gravity, -10.0f},
        {"AIRFRICTION", "0.25", 1, &tWorld::airFriction, 0.25f},
        {"airFriction", "abc", 1, &tWorld::airFriction, 0.0f}, // text that is no number gives 0
        {"bodyrestitcoef", "0.9", 1, &tWorld::bodyRestitCoef, 0.9f},
        {"friction", "1", 0, &tWorld::groundFriction, 0.5f}, // unknown: nothing changes
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(PhysSetWorldParam(c.name, c.value), c.result) << c.name;
        EXPECT_FLOAT_EQ(world.*c.field, c.expected) << c.name;
    }
    EXPECT_EQ(PhysSetWorldParam(nullptr, "1"), 0);
    EXPECT_EQ(PhysSetWorldParam("gravity", nullptr), 0);
}

TEST(PhysWorldParams, BodiesTakeTheAirFrictionOfTheirTime)
{
    const tWorld saved = world;
    // A zeroed world makes the 0 in the first body differ from the 0.12 of the second.
    world = {};
    cPhysObj before;
    EXPECT_EQ(before.airFriction, 0.0f);
    {
        test::WorldScope scope;
        cPhysObj after;
        EXPECT_FLOAT_EQ(after.airFriction, 0.12f);
        EXPECT_FLOAT_EQ(after.savedAirFriction, 0.12f);
    }
    world = saved;
}

TEST(PhysWorldParams, InitialStatesAreReset)
{
    tPhysInitialState states[2];
    for (tPhysInitialState& s : states)
    {
        s.position = tVect3(1, 2, 3);
        // A zero matrix rather than the identity, so the 1 expected at [0][0] can only come from
        // the reset.
        s.orientation = kZero3x3;
        for (tVect3& v : s.vectors)
            v = tVect3(4, 5, 6);
        s.reserved[0] = 77;
    }
    g_pPhysInitialStates = states;
    g_nPhysInitialStateCount = 2;
    PhysInitInitialState();
    // The table points into a local array, so the pointer and count must be cleared before that
    // array goes out of scope.
    g_pPhysInitialStates = nullptr;
    g_nPhysInitialStateCount = 0;
    for (const tPhysInitialState& s : states)
    {
        EXPECT_EQ(s.position, nullVect);
        EXPECT_EQ(s.orientation[0][0], 1.0f);
        EXPECT_EQ(s.orientation[0][1], 0.0f);
        EXPECT_EQ(s.vectors[3], nullVect);
        EXPECT_EQ(s.reserved[0], 77) << "words nothing touches";
    }
}
