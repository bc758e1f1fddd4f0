// The physics data's start values, rounding, contact, touch and support-point lists.
#include "quorblet/physics_object_data.h"

#include "objphys_fixtures.h"
#include "support/test_support.h"

#include <cstring>

TEST(PhysObjData, StartsAtRestUnsupportedWithTheTableValues)
{
    // Declared before the body, so that the body is built under the default world parameters, from
    // which the forces checked below are expected.
    test::WorldScope scope;
    cPhysObj data;
    // The matrices are compared byte for byte, so even a negative zero would count as a
    // difference.
    EXPECT_EQ(std::memcmp(&data.orientation, &i3x3, sizeof(m3x3)), 0);
    EXPECT_EQ(std::memcmp(&data.refOrientation, &i3x3, sizeof(m3x3)), 0);
    EXPECT_EQ(data.linVel, nullVect);
    EXPECT_EQ(data.angVel, nullVect);
    EXPECT_EQ(data.supportLevel, 1000);
    EXPECT_EQ(data.invMass, 1.0f);
    EXPECT_EQ(data.mass, 1.0f);
    EXPECT_EQ(data.flags, 0x44440u);
    EXPECT_EQ(data.maxLinSpeed, 24.0f);
    EXPECT_EQ(data.maxAngSpeed, 8.0f);
    EXPECT_EQ(data.friction, 0.7f);
    EXPECT_EQ(data.roundDecimals, 5);
    // A body outside any manager has -1 for both slot and tag, which is why the tests below set
    // them by hand.
    EXPECT_EQ(data.index, -1);
    EXPECT_EQ(data.managerTag, -1);
    // Gravity and the kind's second force are installed.
    EXPECT_EQ(data.permForceCount, 2);
    // The forces are looked up by the ids the body stored, not by assumed places in the list.
    EXPECT_EQ(data.GetPermForce(data.gravityForceId), tVect3(0, -9.81f, 0));
    EXPECT_EQ(data.GetPermForce(data.secondForceId), nullVect);
    // Both snapshots start as the start state.
    for (const cPhysObjState* s : {data.curState, data.prevState})
    {
        EXPECT_EQ(s->supportLevel, 1000);
        EXPECT_EQ(s->position, nullVect);
        EXPECT_EQ(std::memcmp(&s->orientation, &i3x3, sizeof(m3x3)), 0);
    }
}

TEST(PhysObjData, RoundingTruncatesAndKeepsWhatItCannotScale)
{
    struct tCase
    {
        float value;
        int decimals;
        float expected;
    };
    // Truncation goes towards zero: 0.123456789 * 100000 = 12345.68 becomes 12345, giving 0.12345,
    // and the negative value gives -0.12345 where rounding down would give -0.12346.
    const tCase cases[] = {
        {0.123456789f, 5, 0.12345f},
        {-0.123456789f, 5, -0.12345f},
        {2.99f, 0, 2.0f},
        {1e9f, 5, 1e9f}, // beyond the 32-bit range once scaled: kept
        {-3e30f, 9, -3e30f},
        {0.5f, 10, 0.5f}, // decimals outside 0..9: kept
        {0.5f, -1, 0.5f},
    };
    for (const tCase& c : cases)
    {
        // Rounding works in place, so a copy is used and the message can still show the value put
        // in.
        float v = c.value;
        RoundValue(v, c.decimals);
        EXPECT_FLOAT_EQ(v, c.expected) << c.value << " to " << c.decimals;
    }
    tVect3 v(1.000019f, -2.000019f, 3.5f);
    RoundVector(v, 5);
    EXPECT_FLOAT_EQ(v.x, 1.00001f);
    EXPECT_FLOAT_EQ(v.y, -2.00001f);
    EXPECT_FLOAT_EQ(v.z, 3.5f);
}

TEST(PhysObjData, FullListsIgnoreEntriesAndRemovalMovesTheLastEntry)
{
    cPhysObj data;
    data.managerTag = 3;
    // One more than the 16 places of each list, so the last body meets full lists and must be
    // dropped without an error or an overrun.
    cPhysObj others[17];
    for (int i = 0; i < 17; ++i)
    {
        others[i].index = i;
        others[i].managerTag = 3;
        data.AddContact(&others[i], yAxis, nullVect, 0.1f, 0, 0, 0);
        data.AddTouch(&others[i], yAxis);
        data.AddSupportPoint(tVect3(float(i), 0, 0));
    }
    EXPECT_EQ(data.contactCount, 16);
    EXPECT_EQ(data.touchCount, 16);
    EXPECT_EQ(data.supportCount, 16);
    EXPECT_FALSE(data.HasContactWith(&others[16]));

    data.RemoveContact(&others[4], nullVect);
    EXPECT_EQ(data.contactCount, 15);
    // Removal does not keep the order of the list: entry 15 moves into place 4. Code that removes
    // while walking the list has to look at the same place again.
    EXPECT_EQ(data.contacts[4].otherIndex, 15) << "the last entry fills the hole";
    data.RemoveTouch(4, 3);
    EXPECT_EQ(data.touches[4].otherIndex, 15);
    EXPECT_TRUE(data.IsTouching(15));
    EXPECT_FALSE(data.IsTouching(4));
}

TEST(PhysObjData, ContactsRefreshInsteadOfDoubling)
{
    cPhysObj data;
    data.managerTag = 1;
    cPhysObj other;
    other.index = 7;
    other.managerTag = 1;
    data.AddContact(&other, yAxis, nullVect, 0.1f, 1, 2, 3);
    data.contacts[0].stale = 1;
    // A contact with another body is known by that body's slot and manager tag, not by its normal.
    // The new normal and point therefore replace the old ones instead of adding an entry.
    data.AddContact(&other, xAxis, nullVect, 0.2f, 4, 5, 6);
    ASSERT_EQ(data.contactCount, 1);
    EXPECT_EQ(data.contacts[0].stale, 0);
    EXPECT_EQ(data.contacts[0].normal, xAxis);
    EXPECT_EQ(data.contacts[0].point, tVect3(4, 5, 6));

    // A level contact is the same surface when normal and surface speed agree; a refresh only marks it fresh.
    data.AddContact(nullptr, yAxis, nullVect, 0.3f, 0, 0, 0);
    data.contacts[1].stale = 1;
    // The tilted normal is still the same surface: its dot product with the y axis is 1 /
    // sqrt(1.01), about 0.995. Unlike a body's contact, the entry keeps its first depth, 0.3 and
    // not 0.5.
    data.AddContact(nullptr, Unit(tVect3(0.1f, 1, 0)), nullVect, 0.5f, 0, 0, 0);
    ASSERT_EQ(data.contactCount, 2);
    EXPECT_EQ(data.contacts[1].stale, 0);
    EXPECT_EQ(data.contacts[1].depth, 0.3f);
    EXPECT_EQ(data.contacts[1].otherTag, 1) << "a level contact carries the body's own tag";
    data.AddContact(nullptr, yAxis, tVect3(0, 0.1f, 0), 0.3f, 0, 0, 0);
    EXPECT_EQ(data.contactCount, 3) << "a moving surface is another contact";

    // Level contacts leave only by their normal.
    data.RemoveContact(-1, 1);
    EXPECT_EQ(data.contactCount, 3);
    // Of the three contacts now held, one is with a body and two are with the level. Just the
    // level contact marked here may go.
    data.contacts[1].stale = 1;
    data.RemoveStaleLevelContacts();
    EXPECT_EQ(data.contactCount, 2) << "the stale level contact along y is gone, the fresh one stays";
}

TEST(PhysObjData, ForeignEntriesAreThoseOfOtherManagers)
{
    cPhysObj data;
    data.managerTag = 1;
    cPhysObj mine, foreignA, foreignB;
    // The same slot as foreignA in another manager, so that only the tag can tell the two apart.
    mine.index = 2;
    mine.managerTag = 1;
    foreignA.index = 2;
    foreignA.managerTag = 5;
    foreignB.index = 9;
    foreignB.managerTag = 6;
    // The foreign bodies stand first and last. Where the last entry fills a hole, removing
    // foreignA from the touches brings foreignB into place 0, and a removal that moved straight on
    // would miss it.
    for (cPhysObj* o : {&foreignA, &mine, &foreignB})
    {
        data.AddContact(o, yAxis, nullVect, 0, 0, 0, 0);
        data.AddTouch(o, yAxis);
    }
    data.AddContact(nullptr, yAxis, nullVect, 0, 0, 0, 0);
    int index = 0, tag = 0;
    data.FindForeignContact(index, tag);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(tag, 5);
    data.RemoveForeignContacts();
    data.RemoveForeignTouches();
    // What stays is the contact with mine and the level contact, which has the body's own tag and
    // so is not foreign.
    EXPECT_EQ(data.contactCount, 2);
    EXPECT_EQ(data.touchCount, 1);
    EXPECT_TRUE(data.HasContactWith(&mine));
    data.FindForeignTouch(index, tag);
    // With no foreign entry left, both answers are set to -1, overwriting the 2 and 5 found
    // before.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(tag, -1);
}

TEST(PhysObjData, ResetCollisionStateKeepsLevelContactsOfAMovingBodyAndRebuildsARestingOne)
{
    cPhysObj data;
    data.managerTag = 1;
    cPhysObj other;
    other.index = 4;
    other.managerTag = 1;
    data.AddContact(&other, yAxis, nullVect, 0, 0, 0, 0);
    data.AddContact(nullptr, yAxis, nullVect, 0, 0, 0, 0);
    data.AddTouch(&other, tVect3(0, -1, 0));
    data.flags |= PHYS_STATE_COLLIDED | PHYS_STATE_HIT;
    // The count is set by hand without any points, since the reset is only expected to bring it
    // back to 0.
    data.supportCount = 3;

    data.ResetCollisionState();
    // For a moving body the contact with the other body is dropped. The level contact is kept but
    // marked stale, so it goes with the next removal of stale level contacts unless it is
    // refreshed first.
    EXPECT_EQ(data.contactCount, 1);
    EXPECT_EQ(data.contacts[0].otherIndex, -1);
    EXPECT_EQ(data.contacts[0].stale, 1);
    EXPECT_EQ(data.touchCount, 0);
    EXPECT_EQ(data.supportCount, 0);
    EXPECT_EQ(data.flags & (PHYS_STATE_COLLIDED | PHYS_STATE_HIT), 0u);
    // The reset clears its own collision bits and must leave the other flags as they were.
    EXPECT_TRUE(data.flags & PHYS_STATE_TAKES_DAMAGE);
    EXPECT_EQ(data.supportLevel, 1000) << "off the ground";

    // The touch is added before the body is put to rest, because the reset rebuilds a resting
    // body's contacts from its touches. The level contact is gone afterwards, and the new entry
    // has the touch's normal.
    data.AddTouch(&other, tVect3(0, -1, 0));
    data.StopMotion(1);
    data.ResetCollisionState();
    ASSERT_EQ(data.contactCount, 1);
    EXPECT_EQ(data.contacts[0].otherIndex, 4);
    EXPECT_EQ(data.contacts[0].normal, tVect3(0, -1, 0));
    EXPECT_EQ(data.contacts[0].stale, 1);
}

TEST(PhysObjData, GroundAndLandingFollowTheSupportLevel)
{
    cPhysObj data;
    data.StopMotion(1);
    EXPECT_EQ(data.IsOnGround(), 1) << "a resting body counts as grounded";
    data.Wake();
    EXPECT_EQ(data.IsOnGround(), 0);
    data.SaveState(); // the snapshot holds 1000
    // Landing is a change between the snapshot and now: the snapshot holds 1000 and the current
    // level is 0. Saving again puts 0 in both, so the landing ends.
    data.supportLevel = 0;
    EXPECT_EQ(data.IsOnGround(), 1);
    EXPECT_EQ(data.FalledOnGround(), 1);
    data.SaveState();
    EXPECT_EQ(data.FalledOnGround(), 0) << "only in the landing step";

    // The range applies to the level already stored, not to the new one: 3 would be in range, but
    // the current 2000 is not, so the call changes nothing.
    data.supportLevel = 2000;
    data.SetSupportLevel(3);
    EXPECT_EQ(data.supportLevel, 2000) << "stored only while the level lies in 0..1000";
}

TEST(PhysObjData, SupportNeedsPointsAroundTheCentre)
{
    test::WorldScope scope;
    cPhysObj data;
    // The body is set on the ground first, so that the answers below depend on the support points
    // alone.
    data.supportLevel = 0;
    data.AddSupportPoint(tVect3(1, -1, 1));
    data.AddSupportPoint(tVect3(-1, -1, 1));
    EXPECT_EQ(data.IsSupported(), 0) << "two points";
    // Seen from above the points are (1, 1), (-1, 1) and (0, -1) in x and z, a triangle with the
    // body's centre inside it.
    data.AddSupportPoint(tVect3(0, -1, -1));
    EXPECT_EQ(data.IsSupported(), 1) << "a triangle around the centre";

    cPhysObj oneSided;
    oneSided.supportLevel = 0;
    for (const tVect3& p : {tVect3(1, -1, 1), tVect3(2, -1, 1), tVect3(1, -1, 2)})
        oneSided.AddSupportPoint(p);
    // Three points are not enough by themselves: here x and z are at least 1 for each of them, so
    // the centre lies outside their triangle.
    EXPECT_EQ(oneSided.IsSupported(), 0) << "every point on one side";
}

TEST(PhysObjData, LimitsDecayToTheirFloors)
{
    cPhysObj data;
    for (int i = 0; i < 2000; ++i)
        data.DecayLimits();
    // Exact equality is meant: after 2000 calls the limits must stand on their floors, not merely
    // near or below them.
    EXPECT_EQ(data.limitA, 4.0f);
    EXPECT_EQ(data.limitB, 2.5f);
}
