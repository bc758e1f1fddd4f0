// The cache-aware stripifier and the Striper: coverage of every shape, their limits and the face
// records of the cache-aware one.
#include "nvtristrip/nv_tri_strip.h"
#include "striper/striper.h"

#include "strips_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace
{
using strips::tIndices;
using strips::tTriangle;

// Degenerate triangles are left out, as they are when strips are decoded, so lists and strips can
// be compared directly.
std::vector<tTriangle> ListTriangles(const tIndices& list)
{
    return strips::DecodeList(list.data(), uint32_t(list.size()));
}

// Vertex fetches a FIFO cache of the given size misses over a sequence of indices.
uint32_t CacheMisses(const tIndices& sequence, size_t cacheSize)
{
    // A hit does not renew an entry's place, which is what sets FIFO apart from least recently
    // used. With room for two, the sequence 0, 1, 0, 2, 0 misses four times: 2 pushes out 0
    // although 0 was just used.
    std::deque<uint16_t> cache;
    uint32_t misses = 0;
    for (uint16_t v : sequence)
    {
        if (std::find(cache.begin(), cache.end(), v) != cache.end()) continue;
        ++misses;
        cache.push_back(v);
        if (cache.size() > cacheSize) cache.pop_front();
    }
    return misses;
}

// Moves whole triangles and keeps the order of indices inside each, so the winding survives. The
// fixed seed makes repeated runs alike.
tIndices ShuffledTriangles(const tIndices& list, uint32_t seed)
{
    std::vector<tTriangle> triangles = ListTriangles(list);
    std::shuffle(triangles.begin(), triangles.end(), std::mt19937(seed));
    tIndices out;
    for (const tTriangle& t : triangles)
        out.insert(out.end(), t.begin(), t.end());
    return out;
}

// The strips of the cache-aware stripifier, released as its caller releases them.
std::vector<tIndices> NvStrips(const tIndices& list)
{
    PrimitiveGroup* groups = nullptr;
    unsigned short groupCount = 0;
    EXPECT_TRUE(GenerateStrips(list.data(), unsigned(list.size()), &groups, &groupCount));
    std::vector<tIndices> strips;
    // The groups belong to the stripifier, so their indices are copied out before DeleteStrips
    // frees them and sets the pointer to null.
    for (unsigned short i = 0; i < groupCount; ++i)
    {
        EXPECT_EQ(groups[i].type, PT_STRIP);
        strips.emplace_back(groups[i].indices, groups[i].indices + groups[i].numIndices);
    }
    DeleteStrips(groups);
    EXPECT_EQ(groups, nullptr);
    return strips;
}

// Tests fill this by position: {true, false, true} means one-sided, without the SGI algorithm, and
// connected.
struct tStriperOptions
{
    bool oneSided;
    bool sgi;
    bool connect;
};

std::vector<tIndices> StriperStrips(const tIndices& list, const tStriperOptions& options)
{
    Striper striper;
    STRIPERCREATE create;
    create.NbFaces = unsigned(list.size() / 3);
    create.WFaces = list.data();
    create.AskForWords = true;
    create.OneSided = options.oneSided;
    create.SGIAlgorithm = options.sgi;
    create.ConnectAllStrips = options.connect;
    EXPECT_TRUE(striper.Init(create));
    STRIPERRESULT result;
    EXPECT_TRUE(striper.Compute(result));
    std::vector<tIndices> strips;
    // AskForWords makes the indices 16 bits wide, hence the cast. All strips lie one after another
    // in a single run, so the pointer moves on by each length: after a strip of 5 the next begins
    // at index 5.
    const auto* runs = static_cast<const uint16_t*>(result.StripRuns);
    for (unsigned i = 0; i < result.NbStrips; ++i)
    {
        strips.emplace_back(runs, runs + result.StripLengths[i]);
        runs += result.StripLengths[i];
    }
    return strips;
}

// Checks each strip's length against what a 16-bit count can hold, then decodes them all.
std::vector<tTriangle> DrawnWithin16Bits(const std::vector<tIndices>& strips)
{
    for (const tIndices& strip : strips)
        EXPECT_LE(strip.size(), 65535u);
    return strips::DecodeStrips(strips);
}

size_t TotalIndices(const std::vector<tIndices>& strips)
{
    size_t total = 0;
    for (const tIndices& strip : strips)
        total += strip.size();
    return total;
}

// The cache size is set without an object and so is shared by the whole program. Putting 16 back
// keeps these tests from changing what later ones measure.
class NvTriStrip : public ::testing::Test
{
protected:
    void SetUp() override { SetCacheSize(24); }
    void TearDown() override { SetCacheSize(16); }
};
} // namespace

// Winding is kept in the comparison, so a triangle that comes out turned over counts as a
// different one.
TEST_F(NvTriStrip, EveryShapeComesOutAsItsOwnTrianglesWoundAlike)
{
    for (const strips::tShape& shape : strips::Shapes())
    {
        SCOPED_TRACE(shape.name);
        EXPECT_EQ(strips::Canonical(DrawnWithin16Bits(NvStrips(shape.indices)), true),
                  strips::Canonical(ListTriangles(shape.indices), true));
    }
}

TEST_F(NvTriStrip, StripsFollowTheVertexCache)
{
    // A grid in random triangle order misses the cache nearly every fetch; its strips hardly.
    const tIndices shuffled = ShuffledTriangles(strips::Grid(24, 24), 3);
    std::vector<tIndices> result = NvStrips(shuffled);
    ASSERT_EQ(result.size(), 1u);
    // The strip must miss fewer than half as often as the shuffled list. The assertion above that
    // there is a single strip makes result[0] stand for the whole mesh.
    EXPECT_LT(CacheMisses(result[0], 24) * 2, CacheMisses(shuffled, 24));
}

TEST_F(NvTriStrip, LargeMeshesSplitIntoGroupsOf16BitCountsAndDegenerateInputIsLeftOut)
{
    // 150 by 100 quads make 30000 triangles over 15000 vertices, so vertex numbers still fit 16
    // bits while the list has 90000 indices. The added triangle repeats vertex 7; decoding drops
    // it from the expected side, and the strips must not draw anything in its place.
    tIndices list = strips::Torus(150, 100);
    list.insert(list.end(), {7, 7, 8});
    const std::vector<tIndices> result = NvStrips(list);
    EXPECT_GT(result.size(), 1u);
    EXPECT_EQ(strips::Canonical(DrawnWithin16Bits(result), true), strips::Canonical(ListTriangles(list), true));
}

TEST_F(NvTriStrip, RefusesPartTrianglesAndTakesAnEmptyList)
{
    const tIndices list = {0, 1, 2, 3};
    PrimitiveGroup* groups = nullptr;
    unsigned short groupCount = 0;
    // Four indices are one triangle and a part. The refusal leaves groups null, so there is
    // nothing to free.
    EXPECT_FALSE(GenerateStrips(list.data(), 4, &groups, &groupCount));
    EXPECT_EQ(groups, nullptr);
    // An empty list is a success with no groups; NvStrips itself checks that the call reports
    // success.
    EXPECT_TRUE(NvStrips({}).empty());
}

TEST_F(NvTriStrip, FaceRecordsStartWithoutIdsAndLeftoversGoWithTheStrips)
{
    NvFaceInfo* face = NewNvFaceInfo(4, 5, 6);
    EXPECT_EQ(face->m_v0, 4);
    EXPECT_EQ(face->m_v1, 5);
    EXPECT_EQ(face->m_v2, 6);
    EXPECT_EQ(face->m_stripId, -1);
    EXPECT_EQ(face->m_testStripId, -1);
    EXPECT_EQ(face->m_experimentId, -1);
    DeleteNvFaceInfo(face);
    // Left behind on purpose: freeing the strips frees them (the leak check would report them).
    NewNvFaceInfo(1, 2, 3);
    NewNvFaceInfo(2, 3, 4);
    const tIndices list = strips::Grid(2, 2);
    // Records left over from outside must not add strips to this generation.
    EXPECT_EQ(NvStrips(list).size(), 1u);
    NewNvFaceInfo(5, 6, 7);
    // DeleteStrips sets its argument to null, so it needs a variable even when there are no
    // strips. The call still frees the record made just above.
    PrimitiveGroup* none = nullptr;
    DeleteStrips(none);
}

TEST(Striper, EveryShapeComesOutAsItsOwnTrianglesInEverySetting)
{
    for (const strips::tShape& shape : strips::Shapes())
    {
        // Four of the eight combinations, enough for every two of the options to meet in all four
        // on and off ways.
        for (const tStriperOptions options :
             {tStriperOptions{true, false, true}, tStriperOptions{true, true, false},
              tStriperOptions{false, false, false}, tStriperOptions{false, true, true}})
        {
            SCOPED_TRACE(shape.name + (options.oneSided ? ", one-sided" : ", two-sided") +
                         (options.sgi ? ", SGI" : "") + (options.connect ? ", connected" : ""));
            const std::vector<tIndices> result = StriperStrips(shape.indices, options);
            if (options.connect)
            {
                EXPECT_EQ(result.size(), 1u);
            }
            // Winding is compared only when one-sided. Two-sided strips may turn a triangle over,
            // so there only its three vertices count.
            EXPECT_EQ(strips::Canonical(DrawnWithin16Bits(result), options.oneSided),
                      strips::Canonical(ListTriangles(shape.indices), options.oneSided));
        }
    }
}

TEST(Striper, WildSoupsComeOutAsTheirOwnTrianglesToo)
{
    // These tests do not use the fixture above, so the cache size is set and put back by hand.
    SetCacheSize(24);
    for (uint32_t seed = 1; seed <= 4; ++seed)
    {
        // With seed 1 there are 300 triangles on 8 vertices: up to 900 edge uses over only 28
        // possible edges, so many edges have far more than two triangles.
        const tIndices list = strips::WildSoup(300, uint16_t(8 * seed), seed);
        for (const bool oneSided : {true, false})
        {
            EXPECT_EQ(strips::Canonical(DrawnWithin16Bits(StriperStrips(list, {oneSided, false, true})), oneSided),
                      strips::Canonical(ListTriangles(list), oneSided));
        }
        EXPECT_EQ(strips::Canonical(DrawnWithin16Bits(NvStrips(list)), true),
                  strips::Canonical(ListTriangles(list), true));
    }
    SetCacheSize(16);
}

TEST(Striper, MeshesWithNeighboursNeedFewerIndicesThanTheirList)
{
    const tStriperOptions engine{true, false, true};
    const std::vector<tIndices> ribbon = StriperStrips(strips::Ribbon(50), engine);
    ASSERT_EQ(ribbon.size(), 1u);
    // A ribbon of 50 triangles fits one strip without joints: three indices for the first triangle
    // and one for each further one, 50 + 2.
    EXPECT_EQ(ribbon[0].size(), 52u);
    // Under six tenths of the list, written with whole numbers. The grid has 288 triangles, 864
    // indices, so its strips may use at most 518.
    for (const tIndices& list : {strips::Grid(12, 12), strips::Torus(12, 10)})
        EXPECT_LT(TotalIndices(StriperStrips(list, engine)) * 10, list.size() * 6);
}

TEST(Striper, ConnectedRunsStayWithin16BitCounts)
{
    // 20000 lone triangles need six indices each when connected one-sided: two runs at least.
    const tIndices list = strips::LoneTriangles(20000);
    // About 120000 indices pass the 65535 of one run but fit in two. The 60000 vertex numbers
    // themselves still fit 16 bits.
    const std::vector<tIndices> result = StriperStrips(list, {true, false, true});
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(strips::Canonical(DrawnWithin16Bits(result), true), strips::Canonical(ListTriangles(list), true));
}

TEST(Striper, RefusesWhatItCannotStripify)
{
    const tIndices list = strips::Grid(1, 1);
    Striper striper;
    STRIPERRESULT result;
    // Without a successful Init there is nothing to compute.
    EXPECT_FALSE(striper.Compute(result));
    STRIPERCREATE create;
    create.NbFaces = 2;
    create.WFaces = nullptr;
    EXPECT_FALSE(striper.Init(create));
    create.WFaces = list.data();
    create.AskForWords = false;
    EXPECT_FALSE(striper.Init(create));
    create.AskForWords = true;
    create.NbFaces = 0;
    EXPECT_FALSE(striper.Init(create));
    // The refused Inits must not leave the striper looking ready.
    EXPECT_FALSE(striper.Compute(result));
    create.NbFaces = 2;
    // The same object works once the input is complete, so earlier refusals do no lasting harm.
    EXPECT_TRUE(striper.Init(create));
    EXPECT_TRUE(striper.Compute(result));
    EXPECT_EQ(result.NbStrips, 1u);
}
