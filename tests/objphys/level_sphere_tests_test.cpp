// Spheres against builder levels: brush contacts against the closest points of the room's box
// brushes, terrain contacts against the terrain's own height and normal queries.
#include "quorblet/physics_object_level.h"
#include "quorblet/terrain.h"

#include "level_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The collision functions are checked against answers worked out another way: brush contacts
// against a clamp of the sphere's centre into each brush's bounds, terrain contacts against
// GetHeightAndNormal at the same x and z. Contacts are paired by normal, so the order in which
// brushes are found does not matter. Each test loads its own level, which has to stay in scope
// while its tree is used. Outputs filled beforehand with a marker value show what a call left
// unwritten.
constexpr float kRadius = 1.0f;
constexpr int kCapacity = 8;
// A depth is never negative here, so this value surviving a call shows that nothing was written.
constexpr float kUntouched = -7.0f;
// A 10 x 10 room over a terrain rising 2 from 0.1 at its edges to a hill in the middle.
const char* kHillRoom = "open 0 0 0 10 6 10\nterrain 0 0 0 1 1 4 0.625 0.0001 hill\n";

// The depth is the radius less the distance to the surface, the normal points from the surface to
// the centre, and the point lies on the surface.
struct tSphereContact
{
    float depth;
    tVect3 normal;
    tVect3 point;
};

struct tSphereContacts
{
    int answer = 0;
    std::vector<tSphereContact> contacts;
};

// capacity must not exceed kCapacity, the size of the arrays below.
tSphereContacts BrushContacts(cBspTree& tree, const tVect3& centre, int capacity = kCapacity)
{
    float depths[kCapacity];
    tVect3 normals[kCapacity], points[kCapacity];
    // Goes in as the room available and comes back as the number of contacts.
    int count = capacity;
    tSphereContacts out;
    out.answer = SphereOnBrushes(&centre, kRadius, &tree, &count, depths, normals, points);
    // Without a contact count still holds the capacity, so reading it then would copy entries that
    // were never filled.
    if (out.answer == 1)
        for (int k = 0; k < count; ++k)
            out.contacts.push_back({depths[k], normals[k], points[k]});
    return out;
}

// Every brush of a builder level is a box. The sphere reaches the face of one when its centre lies
// over the face (the closest point of the box moves it along one axis only) within the radius.
// Brushes it meets edge on give the contact of the face they share a plane with.
std::vector<tSphereContact> BruteForceFaceContacts(const cBspTree& tree, const tVect3& centre)
{
    std::vector<tSphereContact> found;
    for (int b = 0; b < tree.GetNumBrushes(); ++b)
    {
        const tAABB& bound = tree.GetBrush(b).bound;
        tVect3 closest = centre;
        int moved = 0;
        for (int k = 0; k < 3; ++k)
        {
            closest[k] = std::clamp(centre[k], bound.min[k], bound.max[k]);
            // An exact comparison is right here, as clamp returns the coordinate itself when it is
            // within bounds.
            moved += closest[k] != centre[k];
        }
        // With 0 axes moved the centre is inside the box; with 2 or 3 the closest point is on an
        // edge or a corner.
        if (moved != 1) continue;
        const tVect3 away = centre - closest;
        const float distance = std::sqrt(Dot(away, away));
        // For a centre at (5, 0.4, 5) the floor's closest point is (5, 0, 5): distance 0.4, depth
        // 0.6, normal straight up.
        if (distance > 0.0f && distance < kRadius)
            found.push_back({kRadius - distance, away / distance, closest});
    }
    return found;
}

void ExpectNear(const tVect3& want, const tVect3& got)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(want[k], got[k], 1e-4f) << "component " << k;
}

struct tBrushCase
{
    const char* name;
    tVect3 centre;
    int contacts;
};

class SphereOnBrushesTest : public ::testing::TestWithParam<tBrushCase>
{
};

// Both normals are of unit length, so 0.999 allows about 2.5 degrees. The result points into list
// and is good only as long as list is unchanged.
const tSphereContact* AlongNormal(const std::vector<tSphereContact>& list, const tVect3& normal)
{
    const auto found =
        std::find_if(list.begin(), list.end(),
                     [&normal](const tSphereContact& c) { return Dot(c.normal, normal) > 0.999f; });
    return found == list.end() ? nullptr : &*found;
}

TEST_P(SphereOnBrushesTest, MatchesTheClosestPointsOfTheRoomsFaces)
{
    test::cCurrentLevel level(test::kRoom);
    const tBrushCase& c = GetParam();
    const tSphereContacts got = BrushContacts(level.Tree(), c.centre);
    const std::vector<tSphereContact> want = BruteForceFaceContacts(level.Tree(), c.centre);
    // Checks the table's count against the brute-force answer first, so a wrong case is not taken
    // for a wrong collision result.
    ASSERT_EQ(c.contacts, int(want.size())) << "the case itself";
    EXPECT_EQ(c.contacts > 0 ? 1 : 0, got.answer);
    for (const tSphereContact& w : want)
        EXPECT_NE(nullptr, AlongNormal(got.contacts, w.normal))
            << "no contact along " << w.normal.x << " " << w.normal.y << " " << w.normal.z;
    // The loop above finds missing contacts, this one finds extra ones. Two contacts with the same
    // normal are accepted if both fit the expected depth and point.
    for (const tSphereContact& g : got.contacts)
    {
        const tSphereContact* w = AlongNormal(want, g.normal);
        ASSERT_NE(nullptr, w) << "a contact along " << g.normal.x << " " << g.normal.y << " " << g.normal.z;
        EXPECT_NEAR(w->depth, g.depth, 1e-4f);
        ExpectNear(w->point, g.point);
    }
}

// The corner cases lie within 1 of three faces at once: the ceiling one is 0.8, 0.6 and 0.1 away.
// The last centre is 1.2 up, out of reach of the floor.
INSTANTIATE_TEST_SUITE_P(Room, SphereOnBrushesTest,
                         ::testing::Values(tBrushCase{"RestingOnTheFloor", {5.0f, 0.4f, 5.0f}, 1},
                                           tBrushCase{"AgainstAWall", {0.3f, 3.0f, 5.0f}, 1},
                                           tBrushCase{"InAFloorCorner", {0.5f, 0.5f, 0.5f}, 3},
                                           tBrushCase{"InACeilingCorner", {9.2f, 5.4f, 9.9f}, 3},
                                           tBrushCase{"AboveTheFloor", {5.0f, 1.2f, 5.0f}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses figures worked by hand, so it does not lean on the brute-force helper.
TEST(SphereOnBrushes, FloorContactLiesOnTheFaceBelowTheCentre)
{
    test::cCurrentLevel level(test::kRoom);
    const tSphereContacts got = BrushContacts(level.Tree(), {5.0f, 0.4f, 5.0f});
    ASSERT_EQ(1u, got.contacts.size());
    EXPECT_NEAR(0.6f, got.contacts[0].depth, 1e-5f);
    ExpectNear({0.0f, 1.0f, 0.0f}, got.contacts[0].normal);
    ExpectNear({5.0f, 0.0f, 5.0f}, got.contacts[0].point);
}

TEST(SphereOnBrushes, StopsAtTheCapacityGiven)
{
    test::cCurrentLevel level(test::kRoom);
    float depths[3] = {kUntouched, kUntouched, kUntouched};
    tVect3 normals[3], points[3];
    // One less than the three faces in reach; the third array entry stands guard behind the limit.
    int count = 2;
    const tVect3 corner{0.5f, 0.5f, 0.5f};
    EXPECT_EQ(1, SphereOnBrushes(&corner, kRadius, &level.Tree(), &count, depths, normals, points));
    EXPECT_EQ(2, count);
    // The centre is 0.5 from each of the three faces, so the depth is the same whichever two are
    // reported.
    EXPECT_NEAR(0.5f, depths[0], 1e-5f);
    EXPECT_NEAR(0.5f, depths[1], 1e-5f);
    EXPECT_EQ(kUntouched, depths[2]);
}

TEST(SphereOnBrushes, NoContactLeavesCountAloneAndABadBrushGivesNone)
{
    test::cCurrentLevel level(test::kRoom);
    float depth = kUntouched;
    tVect3 normal, point;
    int count = kCapacity;
    // At least 3 from every face of the room, well outside the radius.
    const tVect3 centre{5.0f, 3.0f, 5.0f};
    EXPECT_EQ(0, SphereOnBrushes(&centre, kRadius, &level.Tree(), &count, &depth, &normal, &point));
    EXPECT_EQ(kCapacity, count);
    const tVect3 onFloor{5.0f, 0.4f, 5.0f};
    // One index below the range and one past its end. The centre does touch the floor, so a 0 can
    // only come from the index.
    for (int brush : {-1, level.Tree().GetNumBrushes()})
        EXPECT_EQ(0, SphereOnBrush(&onFloor, kRadius, &level.Tree(), brush, &depth, &normal, &point))
            << brush;
    EXPECT_EQ(kUntouched, depth);
}

TEST(SphereOnTerrain, ContactAtTheTerrainsHeightAndNormalOverTheHill)
{
    test::cCurrentLevel level(kHillRoom);
    const cTerrain* terrain = level.Tree().GetTerrain();
    ASSERT_NE(nullptr, terrain);
    for (const auto& [x, z] :
         {std::pair{5.0f, 5.0f}, std::pair{3.7f, 5.2f}, std::pair{6.1f, 4.3f}, std::pair{1.0f, 8.5f}})
    {
        float h = 0.0f;
        tVect3 n;
        ASSERT_EQ(1, terrain->GetHeightAndNormal(x, z, h, n));
        int count = kCapacity;
        float depth = kUntouched;
        tVect3 normal, point;
        for (const float above : {0.5f, 0.99f})
        {
            const tVect3 centre{x, h + above, z};
            EXPECT_EQ(1, SphereOnTerrain(&centre, kRadius, &level.Tree(), &count, &depth, &normal, &point))
                << x << " " << z << " " << above;
            // The contact is taken straight below the centre with the terrain's normal there, not
            // at the nearest point of the slope.
            ExpectNear(n, normal);
            ExpectNear({x, h, z}, point);
        }
        // Unlike a brush contact, a terrain contact reports only its normal and point; count and
        // depth stay as they were.
        EXPECT_EQ(kCapacity, count);
        EXPECT_EQ(kUntouched, depth);
        // Reach is measured vertically too, so 1.01 above the ground is clear even on a slope.
        const tVect3 clear{x, h + kRadius + 0.01f, z};
        EXPECT_EQ(0, SphereOnTerrain(&clear, kRadius, &level.Tree(), &count, &depth, &normal, &point));
    }
}

TEST(SphereOnTerrain, ALevelWithoutTerrainGivesNoContact)
{
    test::cCurrentLevel level(test::kRoom);
    int count = kCapacity;
    float depth = kUntouched;
    tVect3 normal{0.0f, 0.0f, 0.0f}, point{0.0f, 0.0f, 0.0f};
    // The sphere is sunk in the room's floor, yet a floor made of brushes is no terrain contact.
    const tVect3 centre{5.0f, 0.0f, 5.0f};
    EXPECT_EQ(0, SphereOnTerrain(&centre, kRadius, &level.Tree(), &count, &depth, &normal, &point));
    // A null tree is accepted and answers the same as a level with no terrain.
    EXPECT_EQ(0, SphereOnTerrain(&centre, kRadius, nullptr, &count, &depth, &normal, &point));
    ExpectNear({0.0f, 0.0f, 0.0f}, point);
}
} // namespace
