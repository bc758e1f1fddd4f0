// Entity-to-leaf links: after any sequence of moves and clears every entity is linked to exactly
// the leaves its bound overlaps, both ways, on the side useServer selects.
#include "level_fixture.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace
{
// Checks the links between entities and leaves from both ends. LinkedLeafs walks from an entity to
// its leaves, EntitiesOf walks from a leaf to its entities, and OverlappedLeafs computes the right
// answer by testing each leaf's bound. The tests move or clear entities through UpdateEntity and
// ClearEntity and then compare these views.
class BspEntityLinks : public test::BuiltLevelTest<LOAD_GEOMETRY>
{
protected:
    // useServer is static, so a test that stopped early with it set would switch sides for the
    // tests after it.
    void TearDown() override { cBspTree::useServer = 0; }

    // FindNextLeaf takes no argument, so the walk's position is kept outside the caller and one
    // walk must end before the next begins. A set alone would hide a leaf linked twice, hence the
    // check on insert.
    std::set<int> LinkedLeafs(const tBspEntityLinks& e)
    {
        std::set<int> leafs;
        for (int leaf = tree.FindFirstLeaf(&e); leaf != -1; leaf = tree.FindNextLeaf())
            EXPECT_TRUE(leafs.insert(leaf).second) << "a leaf linked twice";
        return leafs;
    }
    std::set<int> OverlappedLeafs(const tBspEntityLinks& e) const
    {
        std::set<int> leafs;
        for (int leaf = 0; leaf < tree.GetNumLeafs(); ++leaf)
            if (tree.Level().leafs[leaf].bound.Touch(e.bound)) leafs.insert(leaf);
        return leafs;
    }
    // Returns a vector, not a set, so that an entity linked twice to a leaf makes the comparison
    // fail.
    std::vector<const tBspEntityLinks*> EntitiesOf(int leaf)
    {
        std::vector<const tBspEntityLinks*> entities;
        for (tBspEntityLinks* e = tree.FindFirstEnt(leaf); e; e = tree.FindNextEnt())
            entities.push_back(e);
        return entities;
    }
};

TEST_F(BspEntityLinks, RandomMovesAndClearsKeepBothChainsExact)
{
    // A fixed seed lets a failing sequence be repeated.
    std::mt19937 random(126);
    // Sized once and never grown: the tree hands back pointers to these elements.
    std::vector<tBspEntityLinks> entities(40);
    std::vector<bool> linked(entities.size(), false);
    for (size_t i = 0; i < entities.size(); i += 4)
        entities[i].props = tBspEntityLinks::PROP_EXACT_LINKS; // an entity keeps its kind of links
    const tAABB world = tree.GetBound();
    for (int op = 0; op < 600; ++op)
    {
        const size_t i = random() % entities.size();
        tBspEntityLinks& e = entities[i];
        // About one step in five clears, and it may pick an entity that was never linked or is
        // already cleared, so ClearEntity has to accept both.
        if (random() % 5 == 0)
        {
            tree.ClearEntity(&e);
            linked[i] = false;
            continue;
        }
        tVect3 c;
        for (int a = 0; a < 3; ++a)
            c[a] = std::uniform_real_distribution<float>(world.min[a], world.max[a])(random);
        // Half the moves of a linked entity start from its old centre, because a random jump would
        // seldom be small enough to reuse a cache. A box from 1 to 3 in x has centre 2 and moves
        // to 2.5.
        if (linked[i] && random() % 2) c = (e.bound.min + e.bound.max) * 0.5f + tVect3{0.5f, 0.0f, -0.25f};
        e.bound = tAABB(c, std::uniform_real_distribution<float>(0.2f, 3.0f)(random));
        tree.UpdateEntity(&e);
        linked[i] = true;
    }
    for (size_t i = 0; i < entities.size(); ++i)
    {
        // A cleared entity still holds its last bound, so linked decides what to expect, not the
        // bound.
        const std::set<int> expected = linked[i] ? OverlappedLeafs(entities[i]) : std::set<int>{};
        EXPECT_EQ(expected, LinkedLeafs(entities[i])) << "entity " << i;
    }
    for (int leaf = 0; leaf < tree.GetNumLeafs(); ++leaf)
    {
        std::vector<const tBspEntityLinks*> expected;
        for (size_t i = 0; i < entities.size(); ++i)
            if (linked[i] && tree.Level().leafs[leaf].bound.Touch(entities[i].bound))
                expected.push_back(&entities[i]);
        std::vector<const tBspEntityLinks*> found = EntitiesOf(leaf);
        // The order of a leaf's chain is not part of the check, so both lists are sorted by
        // address.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(expected, found) << "leaf " << leaf;
    }
    // The entities die with this function while the tree lives on, so they are unlinked first.
    for (tBspEntityLinks& e : entities)
        tree.ClearEntity(&e);
    for (int leaf = 0; leaf < tree.GetNumLeafs(); ++leaf)
        EXPECT_EQ(nullptr, tree.FindFirstEnt(leaf));
}

TEST_F(BspEntityLinks, SmallMovesKeepTheCacheAndAnUnchangedBoundReturnsAtOnce)
{
    tBspEntityLinks e;
    // Without PROP_EXACT_LINKS the entity gets a cache. debugColour shows which path the last
    // update took.
    e.bound = tAABB({5, 2, 2}, 0.5f);
    tree.UpdateEntity(&e);
    EXPECT_EQ(0xFFFFFFFFu, e.debugColour) << "the cache was built";
    const tAABB cache = e.cacheBound;
    e.bound = tAABB({5.5f, 2, 2.5f}, 0.5f);
    tree.UpdateEntity(&e);
    EXPECT_EQ(0xFFFF7F00u, e.debugColour) << "moved within the margin";
    // A cache rebuilt around the moved box would start at another x.
    EXPECT_EQ(cache.min.x, e.cacheBound.min.x);
    EXPECT_EQ(OverlappedLeafs(e), LinkedLeafs(e));
    tree.UpdateEntity(&e);
    EXPECT_EQ(0xFFFF7F00u, e.debugColour);
    // The entity still has a cache from the earlier updates, so the change to exact links must
    // also drop it.
    e.props = tBspEntityLinks::PROP_EXACT_LINKS;
    e.bound = tAABB({20, 2, 5}, 0.5f);
    tree.UpdateEntity(&e);
    EXPECT_EQ(-1, e.firstCache) << "exact links keep no cache";
    EXPECT_EQ(OverlappedLeafs(e), LinkedLeafs(e));
    tree.ClearEntity(&e);
    EXPECT_EQ(nullptr, tree.FindFirstEnt(-1));
}

TEST_F(BspEntityLinks, AMoveIntoSolidThroughARebuiltCacheDropsTheOldLinks)
{
    tBspEntityLinks e;
    e.bound = tAABB({1.5f, 1.5f, 1.5f}, 0.5f);
    tree.UpdateEntity(&e);
    // Links must exist first, or finding none after the move would prove nothing.
    ASSERT_FALSE(LinkedLeafs(e).empty());
    e.bound = tAABB({5, 2, 8}, 0.5f); // inside the pillar: no leaf overlaps it
    tree.UpdateEntity(&e);
    EXPECT_TRUE(LinkedLeafs(e).empty());
    // The leaf's side must forget the entity as well, not just the entity its leaves.
    EXPECT_EQ(nullptr, tree.FindFirstEnt(tree.GetLeaf({1.5f, 1.5f, 1.5f})));
    tree.ClearEntity(&e);
}

TEST_F(BspEntityLinks, WaterEntitiesCountInTheirLeavesAndSidesKeepApart)
{
    tBspEntityLinks water;
    water.kind = tBspEntityLinks::KIND_WATER;
    water.bound = tAABB(30.5f, 0.0f, 0.5f, 39.5f, 1.0f, 9.5f);
    tree.UpdateEntity(&water);
    const std::set<int> leafs = LinkedLeafs(water);
    ASSERT_FALSE(leafs.empty());
    // One water entity is linked, so each of its leaves counts exactly one.
    for (int leaf : leafs)
        EXPECT_EQ(1, tree.Level().leafs[leaf].numWaterEnts);
    cBspTree::useServer = 1;
    EXPECT_EQ(nullptr, tree.FindFirstEnt(*leafs.begin())) << "the server side has its own links";
    tBspEntityLinks server;
    server.bound = tAABB({2, 2, 2}, 0.5f);
    tree.UpdateEntity(&server);
    cBspTree::useServer = 0;
    // useServer is back at 0 because the water entity was linked on that side.
    tree.ClearEntity(&water);
    for (int leaf : leafs)
        EXPECT_EQ(0, tree.Level().leafs[leaf].numWaterEnts);
    {
        // The server entity is left linked on purpose. Reset must unlink it and log that, even
        // though the other side is selected.
        test::LogCapture log;
        tree.Reset();
        EXPECT_NE(std::string::npos, log.Text().find("forced unlink"));
    }
    EXPECT_EQ(-1, server.firstLeaf) << "the server's records are gone, and the entity knows";
    cBspTree::useServer = 1;
    server.bound = tAABB({3, 2, 2}, 0.5f);
    tree.UpdateEntity(&server);
    EXPECT_EQ(OverlappedLeafs(server), LinkedLeafs(server));
    tree.ClearEntity(&server);
}
} // namespace
