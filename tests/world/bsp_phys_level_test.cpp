// The solvers' view of a builder-made level: a box dropped through the rigid world comes to rest
// on the floor, and the ray and surface queries answer as the tree does.
#include "level_fixture.h"

#include "quorblet/bsp_phys_level.h"
#include "quorblet/coll_man.h"
#include "quorblet/phys_body.h"
#include "quorblet/phys_world.h"

#include <gtest/gtest.h>

namespace
{
using PHYSICS::PHYS_LEVEL_QUERY_FLAGS;

// Loads the level with geometry and visibility data. Each test asks its questions through the
// physics adapter and, where an answer needs a reference, puts the same question to the tree
// itself.
class BspPhysLevel : public test::BuiltLevelTest<LOAD_GEOMETRY | LOAD_VIS>
{
protected:
    cBspPhysLevel level{tree};
};

TEST_F(BspPhysLevel, ABoxDroppedInRoomAComesToRestOnItsFloor)
{
    COLLISION_BRUTE::cCollMan man;
    PHYSICS::cPhysWorld world;
    // The collision manager is reached through a global pointer. The old value is kept and put
    // back before the test ends, because the manager it points to here is a local and dies with
    // the test.
    COLLISION_BRUTE::cCollMan* previous = g_pPhysCollMan;
    g_pPhysCollMan = &man;
    man.SetLevel(&level);
    world.SetCollisionTester(COLLISION_BRUTE::cCollMan::Test);
    world.InitContactList();

    // A unit cube rests with its centre half a unit above the floor. Starting at y 1.5 it falls
    // one unit and should settle at y 0.5, still over the x where it was released.
    PHYSICS::cPhysMass mass;
    mass.SetBox(1.0f, 1, 1, 1);
    PHYSICS::cPhysObject* body = world.CreatePhysBody(PHYSICS::PHYS_BODY_RIGID, 1);
    body->SetMass(mass);
    body->SetPosition({7.3f, 1.5f, 3.4f});
    COLLISION_BRUTE::cCollBox* box = man.CreateCollBox();
    box->SetDims({1, 1, 1});
    box->AttachBody(body);
    // 120 steps of 0.03 make 3.6 seconds, enough to fall and settle. The 60 steps after the first
    // reading show that the box stays where it came to rest.
    for (int i = 0; i < 120; ++i)
        world.Update(0.03f);
    const tVect3 rest = body->GetPosition();
    for (int i = 0; i < 60; ++i)
        world.Update(0.03f);
    const tVect3 later = body->GetPosition();

    // The positions were copied out above, so the expectations below can run after the world is
    // cleared.
    g_pPhysCollMan = previous;
    man.Clean();
    world.Clear();
    EXPECT_NEAR(0.5f, rest.y, 0.05f);
    EXPECT_NEAR(7.3f, rest.x, 0.05f);
    EXPECT_LT(VectLen(later - rest), 0.02f);
}

TEST_F(BspPhysLevel, RaysCacheAndSurfacesAnswerAsTheTree)
{
    tVect3 point, normal;
    // The segment runs from y 3 to y -1 and so crosses the floor at y 0. The second one stops at y
    // 1 and must report nothing.
    ASSERT_EQ(1,
              level.RayHit({2.5f, 3.0f, 2.5f}, {2.5f, -1.0f, 2.5f}, point, normal, PHYS_LEVEL_QUERY_FLAGS));
    EXPECT_NEAR(0.0f, point.y, 1e-3f);
    EXPECT_EQ(1.0f, normal.y);
    EXPECT_EQ(0, level.RayHit({2.5f, 3.0f, 2.5f}, {2.5f, 1.0f, 2.5f}, point, normal, PHYS_LEVEL_QUERY_FLAGS));

    // The query flags are given when the cache is filled, and HitCache takes none of its own. The
    // segment from y 2 to y -0.5 must find the same floor as the plain ray.
    level.SetHitCache(tAABB(tVect3{2.5f, 1.0f, 2.5f}, 2.0f), PHYS_LEVEL_QUERY_FLAGS);
    ASSERT_EQ(1, level.HitCache({2.5f, 2.0f, 2.5f}, {2.5f, -0.5f, 2.5f}, point, normal));
    EXPECT_NEAR(0.0f, point.y, 1e-3f);
    EXPECT_EQ(1.0f, normal.y);

    const tAABB box(tVect3{2.5f, 0.5f, 2.5f}, 0.75f);
    PHYSICS::tLevelSurface surfaces[64];
    const int count = level.SurfacesInBound(box, surfaces, 64);
    int leafs[32];
    // In and out: the capacity of the list goes in, the number of leaves found comes back.
    int numLeafs = 32;
    tree.LeafsInBound(box, leafs, numLeafs);
    // The adapter hands over every surface of each leaf the box touches, without testing surfaces
    // against the box, so the expected count is the plain sum of the leaves' surface counts.
    int expected = 0;
    for (int l = 0; l < numLeafs; ++l)
        expected += tree.Level().leafs[leafs[l]].numSurfs;
    ASSERT_EQ(expected, count);
    bool floor = false;
    for (int i = 0; i < count; ++i)
        floor = floor || (surfaces[i].plane.normal.y == 1.0f && surfaces[i].plane.d == 0.0f);
    EXPECT_TRUE(floor);
    PHYSICS::tLevelSurface one[2];
    // A marker one slot past the capacity given below, to show that the query writes no further
    // than it was allowed.
    one[1].water = -7;
    EXPECT_EQ(1, level.SurfacesInBound(box, one, 1));
    EXPECT_EQ(-7, one[1].water);
    EXPECT_EQ(0, level.SurfacesInBound(box, one, 0));
}
} // namespace
