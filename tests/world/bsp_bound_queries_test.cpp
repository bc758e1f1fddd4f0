// Bound and point queries and the ray hit cache on a builder-made level, against brute force.
#include "level_fixture.h"
#include "ray_reference.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace
{
// One mask serves both SetHitCache and RayHit, so the cached and the walked answer are always
// about the same kinds of geometry.
constexpr uint32_t kBrushes = RAY_BRUSHES | RAY_SURFACE;

// Queries are checked with random probes drawn inside the level's own bound. GoogleTest builds a
// fresh fixture for each test, so the generator restarts from its seed every time and a failing
// loop index can be reproduced by running that test alone.
class BspBoundQueries : public test::BuiltLevelTest<LOAD_GEOMETRY | LOAD_VIS>
{
protected:
    tVect3 Uniform(const tAABB& box)
    {
        tVect3 p;
        for (int a = 0; a < 3; ++a)
            p[a] = std::uniform_real_distribution<float>(box.min[a], box.max[a])(random);
        return p;
    }
    // A cube with its centre in the level and a half size of 0.1 to 6. It may stick out of the
    // level: a centre 1 unit from the edge with half size 6 reaches 5 units beyond it.
    tAABB RandomBox()
    {
        const tVect3 c = Uniform(tree.GetBound());
        const float r = std::uniform_real_distribution<float>(0.1f, 6.0f)(random);
        return tAABB(c, r);
    }

    std::mt19937 random{141};
};

TEST_F(BspBoundQueries, LeavesInABoxAreEveryLeafItOverlaps)
{
    for (int i = 0; i < 300; ++i)
    {
        const tAABB box = RandomBox();
        int list[512];
        // Goes in as the capacity of the list and comes back as the number of leaves written.
        int count = 512;
        tree.LeafsInBound(box, list, count);
        const std::set<int> found(list, list + count);
        for (int leaf = 0; leaf < tree.GetNumLeafs(); ++leaf)
        {
            // Checked one way only: a leaf that touches the box must be listed, but a listed leaf
            // that doesn't touch it is no failure.
            const bool overlaps = tree.Level().leafs[leaf].bound.Touch(box);
            EXPECT_TRUE(!overlaps || found.count(leaf)) << i << " leaf " << leaf;
        }
        // The fourth slot is a sentinel beyond the capacity of 3. If the full query found 10
        // leaves, this one must report 3, equal to the first three of the full list, and leave the
        // -7 alone.
        int three[4] = {-7, -7, -7, -7};
        int capacity = 3;
        tree.LeafsInBound(box, three, capacity);
        EXPECT_EQ(std::min(count, 3), capacity);
        EXPECT_TRUE(std::equal(three, three + capacity, list));
        EXPECT_EQ(-7, three[3]);
    }
    // With a null list the count keeps its input value, so a caller can't read it as a number of
    // leaves found; the log line is the sign of failure.
    int count = 5;
    test::LogCapture log;
    tree.LeafsInBound(tree.GetBound(), nullptr, count);
    EXPECT_EQ(5, count);
    EXPECT_NE(std::string::npos, log.Text().find("LeafsInBound: passed null pointer as list!!!"));
}

TEST_F(BspBoundQueries, SurfacesInABoxAndCapacityZero)
{
    for (int i = 0; i < 200; ++i)
    {
        const tAABB box = RandomBox();
        int list[256];
        const int count = tree.SurfsInBound(box, list, 256);
        const std::set<int> found(list, list + count);
        // Unlike the leaf test this one is exact: a surface is listed if and only if its bound
        // touches the box.
        for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
            EXPECT_EQ(tree.Level().surfs[s].bound.Touch(box) != 0, found.count(static_cast<int>(s)) != 0)
                << i;
    }
    // Capacity 0 must write nothing, and capacity 1 must stop at one surface though the box covers
    // the whole level.
    int one[1] = {-7};
    EXPECT_EQ(0, tree.SurfsInBound(tree.GetBound(), one, 0));
    EXPECT_EQ(-7, one[0]);
    EXPECT_EQ(1, tree.SurfsInBound(tree.GetBound(), one, 1));
}

TEST_F(BspBoundQueries, PointsAreSolidWhereBrushesOrSolidLeavesAreAndWaterHasItsContent)
{
    for (int i = 0; i < 2000; ++i)
    {
        const tVect3 p = Uniform(tree.GetBound());
        // A segment from p to p makes the sight reference a point test: 1 is open, 0 is solid, and
        // a negative value means p lies too near a brush face, within 0.01, to be judged.
        const int clear = test::BrutePoint2Point(tree.Level(), p, p, 0.01f);
        if (clear < 0) continue;
        EXPECT_EQ(clear == 0 ? 1 : 0, tree.PointInSolid(p, RAY_BRUSHES)) << p.x << " " << p.y << " " << p.z;
    }
    // A point in no leaf counts as solid even when the mask asks for no geometry at all.
    EXPECT_EQ(1, tree.PointInSolid({-50, 2, 2}, 0)) << "outside every leaf";
    // Room B's water reaches up to y = 1, so the point at 0.5 is wet and the one above it at 2 is
    // dry. The last point is in room A, which is dry there.
    EXPECT_EQ(mapbuilder::CONTENT_WATER, tree.GetContent({35, 0.5f, 5}));
    EXPECT_EQ(0, tree.GetContent({35, 2, 5}));
    EXPECT_EQ(0, tree.GetContent({5, 2, 8}));
}

TEST_F(BspBoundQueries, UserWalkStopsWhenTheCallbackSaysSo)
{
    struct tSeen
    {
        int calls = 0;
        int stopAfter = 0;
    } seen;
    // The lambda captures nothing so that it converts to a plain function pointer; its state
    // travels through the void pointer instead.
    const auto callback = [](int, void* data)
    {
        tSeen& s = *static_cast<tSeen*>(data);
        // Returning 1 continues the walk and 0 ends it. With stopAfter 2 the first call gives 1 <
        // 2 and goes on, the second gives 2 < 2 and stops, so exactly two calls are seen.
        return ++s.calls < s.stopAfter ? 1 : 0;
    };
    // Must stay above the number of leaves, or the callback would end the full walk itself.
    seen.stopAfter = 1000;
    EXPECT_EQ(1, tree.UserLeafsInBound(tree.GetBound(), callback, &seen));
    EXPECT_EQ(tree.GetNumLeafs(), seen.calls);
    seen = {0, 2};
    EXPECT_EQ(0, tree.UserLeafsInBound(tree.GetBound(), callback, &seen));
    EXPECT_EQ(2, seen.calls);
}

TEST_F(BspBoundQueries, HitCacheAgreesWithTheWalkInsideItsBoxAndFallsBackOutside)
{
    // Spans 0.5 to 9.5 in x and z and 0.1 to 3.9 in y, just inside room A, which is 10 by 4 by 10.
    const tAABB box({5, 2, 5}, 4.5f, 1.9f, 4.5f); // room A, its pillar and walls
    tree.SetHitCache(box, kBrushes);
    // An invalid cache hands its rays to the walk, and the loop below would then compare the walk
    // with itself.
    ASSERT_TRUE(tree.HitCacheValid());
    int agreeing = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const tVect3 start = Uniform(box), end = Uniform(box);
        // Starts in the open, and no grazing of a brush edge: both answers hold within 0.001 only.
        if (test::BrutePoint2Point(tree.Level(), start, start, 0.01f) != 1 ||
            test::BrutePoint2Point(tree.Level(), start, end, 0.01f) < 0)
            continue;
        // The direction isn't normalised: with a length of 1.0 the ray ends exactly at end.
        const tVect3 dir = end - start;
        tRayHitInfo cached, walked;
        const int c = tree.HitCache(start, dir, 1.0f, cached);
        const int w = tree.RayHit(start, dir, 1.0f, walked, kBrushes);
        ASSERT_EQ(w, c) << i;
        if (!w) continue;
        ++agreeing;
        // The cache meets a wall's surface where the walk meets its brush: same point, same normal.
        EXPECT_NEAR(0.0f, std::sqrt(Dot(cached.point - walked.point, cached.point - walked.point)), 0.01f)
            << i;
        EXPECT_NEAR(1.0f, Dot(cached.normal, walked.normal), 1e-5f) << i;
    }
    // Skipped rays and misses don't count, so this floor keeps the test from passing without
    // having compared real hits.
    EXPECT_GT(agreeing, 100);
    tRayHitInfo cached, walked;
    // From x = 2 the ray runs to x = 38, far past the box's side at 9.5, so the cached lists alone
    // can't answer it.
    EXPECT_EQ(tree.RayHit({2, 2, 5}, {1, 0, 0}, 36, walked, kBrushes),
              tree.HitCache({2, 2, 5}, {1, 0, 0}, 36, cached))
        << "leaves the box";
    EXPECT_FLOAT_EQ(walked.point.x, cached.point.x);
}

// Each box rebuilds only the lists it fills: what a box before it cached must neither hide nor add hits.
TEST_F(BspBoundQueries, SuccessiveHitCachesEachAgreeWithTheWalk)
{
    int boxes = 0, hits = 0;
    for (int i = 0; i < 200; ++i)
    {
        const tAABB box = RandomBox();
        tree.SetHitCache(box, kBrushes);
        // Boxes that leave the cache invalid are skipped, since comparing their answers would test
        // only the fallback.
        if (!tree.HitCacheValid()) continue;
        ++boxes;
        for (int r = 0; r < 20; ++r)
        {
            const tVect3 start = Uniform(box), end = Uniform(box);
            if (test::BrutePoint2Point(tree.Level(), start, start, 0.01f) != 1 ||
                test::BrutePoint2Point(tree.Level(), start, end, 0.01f) < 0)
                continue;
            tRayHitInfo cached, walked;
            // The walk is asked first because its negative result decides whether the ray is
            // compared at all.
            const int w = tree.RayHit(start, end - start, 1.0f, walked, kBrushes);
            // A start the walk finds inside a brush is not a case for this test.
            if (w < 0) continue;
            ASSERT_EQ(w, tree.HitCache(start, end - start, 1.0f, cached)) << i << " ray " << r;
            if (!w) continue;
            ++hits;
            EXPECT_NEAR(0.0f, std::sqrt(Dot(cached.point - walked.point, cached.point - walked.point)), 0.01f)
                << i << " ray " << r;
        }
    }
    // Both floors guard against a vacuous pass: enough of the 200 boxes must give a valid cache,
    // and enough rays must hit something.
    EXPECT_GT(boxes, 50);
    EXPECT_GT(hits, 100);
}

TEST_F(BspBoundQueries, AnOverflowingHitCacheAnswersExactlyAsTheWalk)
{
    // The level's whole bound holds more brushes than the cache can take. HitCache must then give
    // the walk's own answer, which is why leaf and brush are compared here and not just a nearby
    // point.
    tree.SetHitCache(tree.GetBound(), kBrushes);
    EXPECT_FALSE(tree.HitCacheValid()) << "more than 64 brushes";
    const tVect3 start{2, 2, 2};
    // The directions aren't all unit vectors. The length counts in multiples of them, so 50 along
    // (1, 0, 0.3) is about 52.2 units.
    for (const tVect3& dir : {tVect3{1, 0, 0.3f}, tVect3{-1, 0, 0}, tVect3{0, -1, 0.1f}})
    {
        tRayHitInfo cached, walked;
        EXPECT_EQ(tree.RayHit(start, dir, 50, walked, kBrushes), tree.HitCache(start, dir, 50, cached));
        EXPECT_EQ(walked.kind, cached.kind);
        EXPECT_EQ(walked.leaf, cached.leaf);
        EXPECT_EQ(walked.brush, cached.brush);
        EXPECT_FLOAT_EQ(walked.point.z, cached.point.z);
    }
}
} // namespace

namespace
{
// Every box query and the hit cache refuse a box with a bound that is no finite number, each
// with a log line naming it, while the same queries answer for a sound box.
TEST_F(BspBoundQueries, BoxesThatAreNotFiniteAreRefusedByEveryQuery)
{
    // One linked entity gives the entity, AI and water queries something to find in the sound box.
    tBspEntityLinks wader;
    wader.bound = tAABB({35, 1, 5}, 0.5f); // its feet in room B's water
    wader.flags = tBspEntityLinks::FLAG_AI;
    tree.UpdateEntity(&wader);
    struct tQuery
    {
        const char* name;
        std::function<int(const tAABB&)> answers; // how much it found
    };
    // Adapts a member query with a list and a count to the table's signature. The returned lambda
    // outlives this call, so it captures the member pointer by value.
    const auto entities = [this](void (cBspTree::*query)(const tAABB&, tBspEntityLinks**, int&))
    {
        return [this, query](const tAABB& box)
        {
            tBspEntityLinks* list[8];
            int count = 8;
            (tree.*query)(box, list, count);
            return count;
        };
    };
    const tQuery queries[] = {
        {"LeafsInBound",
         [&](const tAABB& box)
         {
             // The count starts at the capacity, so a refusal has to set it to 0. Leaving it
             // untouched, as the null list case does, would read as 256 leaves found.
             int list[256], count = 256;
             tree.LeafsInBound(box, list, count);
             return count;
         }},
        {"UserLeafsInBound",
         [&](const tAABB& box)
         {
             int calls = 0;
             const auto count = [](int, void* data)
             {
                 ++*static_cast<int*>(data);
                 return 1;
             };
             tree.UserLeafsInBound(box, count, &calls);
             return calls;
         }},
        {"EntsInBound", entities(&cBspTree::EntsInBound)},
        {"AIsInBound", entities(&cBspTree::AIsInBound)},
        {"SurfsInBound",
         [&](const tAABB& box)
         {
             int list[256];
             return tree.SurfsInBound(box, list, 256);
         }},
        {"LightSurfsInBound",
         [&](const tAABB& box)
         {
             int list[256];
             return tree.LightSurfsInBound(box, {35, 2, 5}, list, 256);
         }},
        {"EntInWater",
         [&](const tAABB& box)
         {
             float height = 0;
             // The box is passed apart from the entity's own bound, so a bad one can be tried
             // while the wader stays linked where it is.
             return tree.EntInWater(&wader, box, height);
         }},
        {"CollDataInBound",
         [&](const tAABB& box)
         {
             cCollDatas datas;
             tree.CollDataInBound(box, datas, PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
             return static_cast<int>(datas.Polygons().size());
         }},
        {"ProjSurfsInBound",
         [&](const tAABB& box)
         {
             tProjSurf list[64];
             int count = 0;
             tree.ProjSurfsInBound(box, list, count, 64, 0);
             return count;
         }},
        {"SetHitCache",
         [&](const tAABB& box)
         {
             // The sound box has made the cache valid before the bad ones come, so a refusal must
             // also drop what was cached earlier.
             tree.SetHitCache(box, kBrushes);
             return tree.HitCacheValid() ? 1 : 0;
         }},
    };
    // Covers x 32 to 38, y -2 to 4 and z 2 to 8: the wader, the water around it and the surfaces
    // near them.
    const tAABB sound({35, 1, 5}, 3.0f);
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (const tQuery& query : queries)
    {
        SCOPED_TRACE(query.name);
        // Without a find in the sound box, the zeros expected below could come from an empty place
        // instead of a refusal.
        ASSERT_GT(query.answers(sound), 0);
        // Corners 0 to 2 are min x, y, z and 3 to 5 are max x, y, z; corner 4, for example, sets
        // max[1]. With three bad values that makes 18 boxes for each query.
        for (int corner = 0; corner < 6; ++corner)
            for (const float value : bad)
            {
                tAABB box = sound;
                (corner < 3 ? box.min : box.max)[corner % 3] = value;
                // A new capture for each box ties the expected line to that box and not to an
                // earlier refusal.
                test::LogCapture log;
                EXPECT_EQ(0, query.answers(box)) << corner << " " << value;
                EXPECT_NE(log.Text().find(std::string(query.name) + ": refused a box that is not finite"),
                          std::string::npos)
                    << corner << " " << value;
            }
    }
    // BreakableInBound and ModelsInBound find nothing in this level even for a sound box; they
    // still say no.
    for (const char* name : {"BreakableInBound", "ModelsInBound"})
    {
        tAABB box = sound;
        box.max.y = NAN;
        int list[8], count = 8;
        test::LogCapture log;
        if (name[0] == 'B')
            tree.BreakableInBound(box, list, count);
        else
            tree.ModelsInBound(box, list, count);
        EXPECT_EQ(0, count);
        EXPECT_NE(log.Text().find(std::string(name) + ": refused a box that is not finite"),
                  std::string::npos);
    }
    // A refused cache sends every ray to the walk.
    tRayHitInfo cached, walked;
    // Relies on SetHitCache being the last entry of the table: its last bad box has left the cache
    // refused.
    EXPECT_EQ(tree.RayHit({34, 2, 5}, {1, 0, 0}, 3, walked, kBrushes),
              tree.HitCache({34, 2, 5}, {1, 0, 0}, 3, cached));
    // The wader is a local, so the tree must let go of it before it goes out of scope.
    tree.ClearEntity(&wader);
}

TEST_F(BspBoundQueries, LightSurfacesFaceTheLightInItsVisibleLeaves)
{
    int list[256];
    const tAABB roomA(0, 0, 0, 10, 4, 10);
    const int count = tree.LightSurfsInBound(roomA, {2, 2, 2}, list, 256);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i)
    {
        const _tPlane& plane = tree.GetSurfPlane(list[i]);
        // The light is on the front side of the plane. For a floor at y = 0 facing up, the dot
        // product is 2 and d is 0, so it is lit.
        EXPECT_GE(Dot(plane.normal, tVect3{2, 2, 2}), plane.d);
    }
    EXPECT_EQ(0, tree.LightSurfsInBound(tAABB(0, 0, 24, 10, 4, 34), {2, 2, 2}, list, 256))
        << "room C is out of sight";
    // A light in no leaf has no visible leaves to light.
    EXPECT_EQ(0, tree.LightSurfsInBound(roomA, {-50, 2, 2}, list, 256)) << "a light outside the level";
    EXPECT_EQ(0, tree.LightSurfsInBound(roomA, {2, 2, 2}, list, 0));
}

TEST_F(BspBoundQueries, EntitiesSeeEachOtherThroughVisibilityAndWadeInWater)
{
    tBspEntityLinks a, b, c;
    a.bound = tAABB({2, 2, 5}, 0.5f);
    b.bound = tAABB({35, 2, 5}, 0.5f);
    c.bound = tAABB({5, 2, 30}, 0.5f);
    for (tBspEntityLinks* e : {&a, &b, &c})
        tree.UpdateEntity(e);
    EXPECT_EQ(1, tree.EntSeeEnt(&a, &b)) << "down the corridor";
    EXPECT_EQ(0, tree.EntSeeEnt(&a, &c)) << "around the corner";
    float height = -1.0f;
    // EntInWater answers 0 for dry, 1 for wholly under and 2 for partly under.
    EXPECT_EQ(0, tree.EntInWater(&a, a.bound, height));
    b.bound = tAABB({35, 1, 5}, 0.5f); // its feet in room B's water, up to y = 1
    // Moving the bound doesn't move the links to leaves, so the entity is updated after each
    // change.
    tree.UpdateEntity(&b);
    // The box spans y 0.5 to 1.5 across the surface at 1, so it is partly under and the height is
    // written. The smaller box below spans 0.25 to 0.75 and is wholly under.
    EXPECT_EQ(2, tree.EntInWater(&b, b.bound, height));
    EXPECT_FLOAT_EQ(1.0f, height);
    b.bound = tAABB({35, 0.5f, 5}, 0.25f);
    tree.UpdateEntity(&b);
    EXPECT_EQ(1, tree.EntInWater(&b, b.bound, height));
    for (tBspEntityLinks* e : {&a, &b, &c})
        tree.ClearEntity(e);
}
} // namespace
