// Entities inside a box and entities seeing each other, through their link records.
#include "level_fixture.h"

#include "quorblet/bsp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Compares the tree's entity queries with answers worked out by hand or by brute force. Place
// stores an entity and links it, the queries find it through the tree, and Reached decides
// independently whether a box query should return it. The tree returns pointers into the entities
// vector, so a test must reserve room before its first Place.
class BspEntityQueries : public test::BuiltLevelTest<LOAD_GEOMETRY | LOAD_VIS>
{
protected:
    // The entities are destroyed before the base class part of the fixture, so they are unlinked
    // while they still exist.
    void TearDown() override
    {
        for (tBspEntityLinks& e : entities)
            tree.ClearEntity(&e);
    }
    tBspEntityLinks& Place(const tAABB& bound, uint16_t flags = 0)
    {
        // If this made the vector grow, the entities would move and both the links and the
        // references returned earlier would dangle.
        entities.emplace_back();
        entities.back().bound = bound;
        entities.back().flags = flags;
        tree.UpdateEntity(&entities.back());
        return entities.back();
    }
    // The centre lies inside the tree's bound but the box may stick out of it. maxHalf must be at
    // least 0.2, the lower end of the distribution.
    tAABB RandomBox(float maxHalf)
    {
        const tAABB& world = tree.GetBound();
        tVect3 c;
        for (int a = 0; a < 3; ++a)
            c[a] = std::uniform_real_distribution<float>(world.min[a], world.max[a])(random);
        return tAABB(c, std::uniform_real_distribution<float>(0.2f, maxHalf)(random));
    }
    // An entity in the box, reached through a leaf that overlaps both.
    bool Reached(const tBspEntityLinks& e, const tAABB& box) const
    {
        // Overlapping boxes are not enough: where they meet only in solid, there may be no leaf
        // that touches both.
        if (!e.bound.Touch(box)) return false;
        for (const tBspLeaf& leaf : tree.Level().leafs)
            if (leaf.bound.Touch(box) && leaf.bound.Touch(e.bound)) return true;
        return false;
    }

    std::vector<tBspEntityLinks> entities;
    std::mt19937 random{1410};
};

TEST_F(BspEntityQueries, EntitiesAndAIsInABoxAgainstBruteForce)
{
    entities.reserve(60);
    // Every third entity is an AI, so 20 of the 60 are.
    for (int i = 0; i < 60; ++i)
        Place(RandomBox(2.0f), i % 3 ? 0 : tBspEntityLinks::FLAG_AI);
    for (int q = 0; q < 300; ++q)
    {
        const tAABB box = RandomBox(6.0f);
        for (bool ai : {false, true})
        {
            tBspEntityLinks* list[64];
            // count goes in as the capacity and comes out as the number found. With 64 places for
            // 60 entities the list cannot be cut short.
            int count = 64;
            ai ? tree.AIsInBound(box, list, count) : tree.EntsInBound(box, list, count);
            std::vector<const tBspEntityLinks*> found(list, list + count), expected;
            for (const tBspEntityLinks& e : entities)
                if ((!ai || (e.flags & tBspEntityLinks::FLAG_AI)) && Reached(e, box)) expected.push_back(&e);
            // expected is already in address order, as it was filled by walking the vector, so
            // only found needs sorting.
            std::sort(found.begin(), found.end());
            ASSERT_EQ(expected, found) << q << (ai ? " AIs" : " entities");
        }
    }
}

TEST_F(BspEntityQueries, ListsStopAtTheirCapacity)
{
    entities.reserve(8);
    for (int i = 0; i < 5; ++i)
        Place(tAABB(tVect3{2.0f + i, 1.0f, 2.0f}, 0.4f));
    // The box holds all five entities, which reach from x 1.6 to 6.4, so both capacities below are
    // too small for the full result.
    const tAABB room(tVect3{0.5f, 0.5f, 0.5f}, tVect3{9.5f, 3.5f, 9.5f});
    tBspEntityLinks* list[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int capacity : {0, 3})
    {
        int count = capacity;
        tree.EntsInBound(room, list, count);
        EXPECT_EQ(capacity, count);
        // The last slot lies beyond both capacities and must stay untouched.
        EXPECT_EQ(nullptr, list[3]);
    }
    // A null list gives a count of 0 even though the capacity is 4.
    int count = 4;
    tree.EntsInBound(room, nullptr, count);
    EXPECT_EQ(0, count);
}

TEST_F(BspEntityQueries, EyesSeeEachOtherOnlyWhereTheLeavesAndTheLineAgree)
{
    entities.reserve(4);
    // This box is long in z so that both eye points used below, at z 5 and z 8.2, lie inside it.
    // From z 8.2 the line to inB passes x 4 to 6 at about z 8.0 to 7.8, which is within the
    // pillar.
    const tBspEntityLinks& inA = Place(tAABB(tVect3{2.0f, 2.0f, 5.0f}, tVect3{2.5f, 2.5f, 8.5f}));
    const tBspEntityLinks& inB = Place(tAABB(tVect3{35.0f, 2.0f, 5.0f}, 0.3f));
    const tBspEntityLinks& inC = Place(tAABB(tVect3{5.0f, 2.0f, 29.0f}, 0.3f));
    const uint32_t flags = RAY_BRUSHES;
    // This overload gets no eye points or ray flags, so it answers for the entities as a whole and
    // not for one line.
    EXPECT_EQ(1, tree.EntSeeEnt(&inA, &inB));
    EXPECT_EQ(1, tree.EntSeeEnt(&inA, {2.2f, 2.2f, 5.0f}, &inB, {35.0f, 2.0f, 5.0f}, flags));
    // Behind the pillar at x 4..6, z 7..9.
    EXPECT_EQ(0, tree.EntSeeEnt(&inA, {2.2f, 2.2f, 8.2f}, &inB, {35.0f, 2.0f, 5.0f}, flags));
    EXPECT_EQ(0, tree.EntSeeEnt(&inA, &inC));
    EXPECT_EQ(0, tree.EntSeeEnt(&inA, {2.2f, 2.2f, 5.0f}, &inC, {5.0f, 2.0f, 29.0f}, flags));
    // A missing entity sees nothing.
    EXPECT_EQ(0, tree.EntSeeEnt(nullptr, {0, 0, 0}, &inB, {35.0f, 2.0f, 5.0f}, flags));
}
} // namespace
