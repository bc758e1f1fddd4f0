// The pair pass's grid over a crowded leaf: every record whose bound meets a reach is met once,
// as a brute-force test of all bounds finds them.
#include "objphys/phys_pair_grid.h"

#include "quorblet/bsp_entity_links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
bool Overlap(const tAABB& a, const tAABB& b)
{
    for (int k = 0; k < 3; ++k)
        if (!(a.min[k] < b.max[k] && b.min[k] < a.max[k])) return false;
    return true;
}

tAABB RandomBound(std::mt19937& random, float room, float largest)
{
    std::uniform_real_distribution<float> at(-room, room), size(0.0f, 1.0f);
    const tVect3 centre{at(random), at(random), at(random)};
    // Mostly small bodies, now and then a long one or a flat one.
    const float scale = size(random) < 0.1f ? largest : 0.6f;
    return tAABB(centre, scale * size(random), scale * size(random), 0.6f * size(random));
}

struct tScene
{
    unsigned seed;
    int count;
    float room;
    float largest;
};

class PairGrid : public ::testing::TestWithParam<tScene>
{
};
} // namespace

TEST_P(PairGrid, MeetsEveryOverlappingBoundOnceAsBruteForceDoes)
{
    const tScene scene = GetParam();
    std::mt19937 random(scene.seed);
    std::vector<tBspEntityLinks> links(static_cast<size_t>(scene.count));
    std::vector<cPhysPairGrid::tEntry> entries;
    for (tBspEntityLinks& link : links)
        entries.push_back({&link, RandomBound(random, scene.room, scene.largest)});
    // A body thrown out of the world has no finite bound: it meets nothing but must not break the grid.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    entries[0].bound.min.x = nan;
    entries[1].bound.max.y = std::numeric_limits<float>::infinity();
    cPhysPairGrid grid;
    grid.Build(entries);
    for (int query = 0; query < 200; ++query)
    {
        const tAABB reach = query == 0 ? tAABB(tVect3{0, 0, 0}, 4.0f * scene.room)
                                       : RandomBound(random, scene.room * 1.2f, scene.largest);
        std::vector<int> met(entries.size(), 0);
        grid.ForEachNear(reach,
                         [&](const cPhysPairGrid::tEntry& e)
                         {
                             if (Overlap(reach, e.bound)) ++met[static_cast<size_t>(e.link - links.data())];
                         });
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(Overlap(reach, entries[i].bound) ? 1 : 0, met[i])
                << "entry " << i << " of query " << query;
    }
}

INSTANTIATE_TEST_SUITE_P(RandomScenes, PairGrid,
                         ::testing::Values(tScene{1, 40, 3.0f, 4.0f}, tScene{2, 500, 10.0f, 6.0f},
                                           tScene{3, 300, 1.0f, 0.5f}, tScene{4, 20, 50.0f, 100.0f}));

TEST(PairGrid, AnEmptyGridMeetsNothing)
{
    cPhysPairGrid grid;
    grid.Build({});
    int met = 0;
    grid.ForEachNear(tAABB(tVect3{0, 0, 0}, 1.0f), [&](const cPhysPairGrid::tEntry&) { ++met; });
    EXPECT_EQ(0, met);
}
