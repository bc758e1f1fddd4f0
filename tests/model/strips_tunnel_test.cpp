// The tunneling stripifier: coverage of every shape in each setting, its edge cases and its limits.
#include "model/strips/tunnel_strips.h"

#include "quorblet/model_memory.h"
#include "strips_meshes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using strips::tIndices;

// The settings a test changes, put back to their defaults afterwards.
class TunnelStrips : public ::testing::Test
{
protected:
    // The settings are shared by the whole program. TearDown also runs when an assertion ends a
    // test early, so the next test still starts from the defaults.
    void TearDown() override
    {
        SetMaxTunnelSize(TUNNEL_MAX_SIZE);
        SetTunnelSingleStrip(1);
        SetTunnelIgnoreWinding(1);
        SetTunnelStripExitOnError(1);
    }
};

// One generation's records, freed as the caller of the stripifier frees them.
struct tResult
{
    int ok = 0;
    std::vector<tIndices> strips;
};

tResult Generate(const tIndices& list)
{
    tTunnelPrimitiveGroup* groups = nullptr;
    // Starts at a value other than zero, so a count of 0 afterwards proves that the stripifier
    // wrote it.
    uint16_t groupCount = 0xBEEF;
    tResult result;
    result.ok = GenerateTunnelStrips(list.data(), uint32_t(list.size()), groups, groupCount);
    if (!result.ok)
    {
        EXPECT_EQ(groups, nullptr);
        EXPECT_EQ(groupCount, 0);
    }
    for (uint16_t i = 0; i < groupCount; ++i)
    {
        // The indices of each strip are a block of their own, copied and then freed before the
        // array of groups, which holds the only pointers to them.
        result.strips.emplace_back(groups[i].pIndices, groups[i].pIndices + groups[i].dwIndCount);
        void* block = groups[i].pIndices;
        ModelFree(block);
    }
    // After a failure groups is null, so this call must accept null too.
    void* array = groups;
    ModelFree(array);
    return result;
}

} // namespace

TEST_F(TunnelStrips, EveryShapeComesOutAsItsOwnTrianglesInEverySetting)
{
    for (const strips::tShape& shape : strips::Shapes())
    {
        for (int ignoreWinding : {0, 1})
        {
            for (int singleStrip : {0, 1})
            {
                SCOPED_TRACE(shape.name + (ignoreWinding ? ", winding ignored" : ", winding kept") +
                             (singleStrip ? ", single strip" : ", several strips"));
                SetTunnelIgnoreWinding(ignoreWinding);
                SetTunnelSingleStrip(singleStrip);
                const tResult result = Generate(shape.indices);
                ASSERT_EQ(result.ok, 1);
                if (singleStrip)
                {
                    EXPECT_EQ(result.strips.size(), 1u);
                }
                // When winding is ignored the strips may turn triangles over, so the comparison
                // has to ignore it as well.
                const bool keepWinding = !ignoreWinding;
                const auto& list = shape.indices;
                EXPECT_EQ(
                    strips::Canonical(strips::DecodeStrips(result.strips), keepWinding),
                    strips::Canonical(strips::DecodeList(list.data(), uint32_t(list.size())), keepWinding));
            }
        }
    }
}

TEST_F(TunnelStrips, ChainsOfTrianglesBecomeOneStripWithoutJoints)
{
    SetTunnelSingleStrip(0);
    for (int ignoreWinding : {0, 1})
    {
        SetTunnelIgnoreWinding(ignoreWinding);
        const tResult ribbon = Generate(strips::Ribbon(30));
        ASSERT_EQ(ribbon.strips.size(), 1u);
        // 30 triangles in one strip without joints take 30 + 2 indices, and no three in a row
        // repeat one.
        EXPECT_EQ(ribbon.strips[0].size(), 32u);
        EXPECT_EQ(strips::DegenerateCount(ribbon.strips[0].data(), 32), 0u);
        // Around a fan every second step turns the other way and repeats an index.
        const tResult fan = Generate(strips::Fan(6, false));
        ASSERT_EQ(fan.strips.size(), 1u);
        // The eleven indices hold nine triangles, three of them degenerate (0, 3, 0 and the like),
        // which leaves the fan's six. The repeated 0 swaps the side on which the next triangle is
        // added.
        EXPECT_EQ(fan.strips[0], (tIndices{1, 2, 0, 3, 0, 4, 0, 5, 0, 6, 7}));
    }
}

TEST_F(TunnelStrips, TwoTrianglesOnAnEdgeMakeFourIndicesAndALoneOneItsOwnThree)
{
    SetTunnelSingleStrip(0);
    // The two share the edge 1 to 2 and run it in opposite directions. Decoding 3, 2, 1, 0 gives
    // 3, 2, 1 and 1, 2, 0, both with the winding they had in the list.
    const tResult pair = Generate({0, 1, 2, 2, 1, 3});
    ASSERT_EQ(pair.strips.size(), 1u);
    // The joined strip is numbered from the end its head's walk reaches.
    EXPECT_EQ(pair.strips[0], (tIndices{3, 2, 1, 0}));
    // With no neighbour to lead the way, the triangle's indices come out in their own order.
    const tResult lone = Generate({4, 9, 7});
    ASSERT_EQ(lone.strips.size(), 1u);
    EXPECT_EQ(lone.strips[0], (tIndices{4, 9, 7}));
}

TEST_F(TunnelStrips, SingleStripJoinsTheFirstThenTheLastDownToTheSecond)
{
    const tIndices list = {0, 1, 2, 10, 11, 12, 20, 21, 22};
    const tResult ignoring = Generate(list);
    ASSERT_EQ(ignoring.strips.size(), 1u);
    // A joint repeats the last index of one strip and the first of the next, so the triangles
    // between them are degenerate. Here the strip 20, 21, 22 begins at position 5, an odd one, and
    // is drawn turned over.
    EXPECT_EQ(ignoring.strips[0], (tIndices{0, 1, 2, 2, 20, 20, 21, 22, 22, 10, 10, 11, 12}));
    // Keeping the winding, a strip of odd length gets one more index so the next starts even.
    SetTunnelIgnoreWinding(0);
    const tResult keeping = Generate(list);
    ASSERT_EQ(keeping.strips.size(), 1u);
    // The third 2 moves 20, 21, 22 to position 6 and the third 22 moves 10, 11, 12 to position 12.
    // Both are even, so both keep their winding.
    EXPECT_EQ(keeping.strips[0], (tIndices{0, 1, 2, 2, 2, 20, 20, 21, 22, 22, 22, 10, 10, 11, 12}));
}

TEST_F(TunnelStrips, KeepingTheWindingNeverStepsBetweenTrianglesWoundAgainstEachOther)
{
    // The second triangle runs along the shared edge in the same direction as the first.
    SetTunnelIgnoreWinding(0);
    SetTunnelSingleStrip(0);
    const tResult kept = Generate({0, 1, 2, 1, 2, 3});
    // Joining them would turn one of the two over, so they stay apart while winding counts and
    // become one strip once it does not.
    EXPECT_EQ(kept.strips.size(), 2u);
    SetTunnelIgnoreWinding(1);
    EXPECT_EQ(Generate({0, 1, 2, 1, 2, 3}).strips.size(), 1u);
}

TEST_F(TunnelStrips, DegenerateAndRepeatedTrianglesAreKeptAsTheyAre)
{
    // A degenerate triangle, a triangle and its back face, and two copies of one triangle.
    const tIndices list = {3, 3, 4, 0, 1, 2, 0, 2, 1, 5, 6, 7, 5, 6, 7};
    // No edge here is used more than twice, so the list stays clear of the failure that a third
    // use brings. The comparison keeps duplicates, so both copies of 5, 6, 7 have to be drawn.
    for (int ignoreWinding : {0, 1})
    {
        SetTunnelIgnoreWinding(ignoreWinding);
        const tResult result = Generate(list);
        ASSERT_EQ(result.ok, 1);
        EXPECT_EQ(strips::Canonical(strips::DecodeStrips(result.strips), !ignoreWinding),
                  strips::Canonical(strips::DecodeList(list.data(), uint32_t(list.size())), !ignoreWinding));
    }
}

TEST_F(TunnelStrips, AnEdgeOfThreeTrianglesFailsTheGeneration)
{
    // All three triangles use the edge between 0 and 1, whichever way they run it.
    const tIndices list = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    // With this off, the failure comes back as a return value instead of ending the process.
    SetTunnelStripExitOnError(0);
    test::LogCapture log;
    EXPECT_EQ(Generate(list).ok, 0);
    EXPECT_NE(log.Text().find("WARINIG: Edge used multiple times\n"), std::string::npos) << log.Text();
    SetTunnelStripExitOnError(1);
    // The statement runs in a child process, so its exit does not end the test program. The
    // message is matched against standard error, which is why standard output is sent there first.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            Generate(list);
        },
        ::testing::ExitedWithCode(255), "Cannot compile meshes with edges shared by more than 2 triangles!");
}

TEST_F(TunnelStrips, WildSoupsFailOrComeOutAsTheirOwnTriangles)
{
    SetTunnelStripExitOnError(0);
    test::LogCapture log;
    int succeeded = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
        // The first soup has 600 edge uses over 780 possible edges, the last the same number over
        // 28680, so a third use of an edge becomes much less likely as the seed grows.
        const tIndices list = strips::WildSoup(200, uint16_t(40 * seed), seed);
        const tResult result = Generate(list);
        succeeded += result.ok;
        if (result.ok)
        {
            // The default setting ignores winding, so only the vertices are compared.
            EXPECT_EQ(strips::Canonical(strips::DecodeStrips(result.strips), false),
                      strips::Canonical(strips::DecodeList(list.data(), uint32_t(list.size())), false));
        }
    }
    // The denser soups have edges of three triangles, the sparser ones not.
    EXPECT_GT(succeeded, 0);
    EXPECT_LT(succeeded, 6);
}

TEST_F(TunnelStrips, LimitsOfTheTrianglesAndOfTheJoinedStrip)
{
    SetTunnelSingleStrip(0);
    test::LogCapture log;
    // The limit in indices is three times that in triangles: 20480 make 61440 and are accepted,
    // and one more makes 61443.
    const tResult most = Generate(strips::LoneTriangles(TUNNEL_MAX_TRI_COUNT));
    EXPECT_EQ(most.ok, 1);
    EXPECT_EQ(most.strips.size(), TUNNEL_MAX_TRI_COUNT);
    EXPECT_EQ(Generate(strips::LoneTriangles(TUNNEL_MAX_TRI_COUNT + 1)).ok, 0);
    EXPECT_NE(log.Text().find("61443 indices pass the limit of 61440"), std::string::npos) << log.Text();
    // 20480 lone triangles joined: 5 indices each, two fewer in all, past 65535.
    SetTunnelSingleStrip(1);
    // Empties the log so that the search below cannot find a message from the part before.
    log.Clear();
    EXPECT_EQ(Generate(strips::LoneTriangles(TUNNEL_MAX_TRI_COUNT)).ok, 0);
    EXPECT_NE(log.Text().find("a single strip of 102398 indices"), std::string::npos) << log.Text();
    // 13107 lone triangles join into 65533 indices; one more triangle passes 65535.
    const tResult fits = Generate(strips::LoneTriangles(13107));
    ASSERT_EQ(fits.strips.size(), 1u);
    EXPECT_EQ(fits.strips[0].size(), 65533u);
    // 13108 triangles would need 5 * 13108 - 2 = 65538 indices, three more than a 16-bit count can
    // hold.
    EXPECT_EQ(Generate(strips::LoneTriangles(13108)).ok, 0);
}

TEST_F(TunnelStrips, EmptyListAndSettings)
{
    const tResult empty = Generate({});
    // Nothing to do counts as success, with the group count set to 0.
    EXPECT_EQ(empty.ok, 1);
    EXPECT_TRUE(empty.strips.empty());
    SetMaxTunnelSize(100);
    // Sizes above the largest allowed are brought down to it; smaller ones such as 12 are taken as
    // they are.
    EXPECT_EQ(GetMaxTunnelSize(), 80u);
    SetMaxTunnelSize(12);
    EXPECT_EQ(GetMaxTunnelSize(), 12u);
}

TEST_F(TunnelStrips, AfterTwoThousandTunnelsTheSearchTurnsRound)
{
    // 50 by 22 quads give 2200 triangles, enough for the search to go through the two thousand
    // tunnels after which it changes direction. The triangles must still all come out after the
    // turn.
    const tIndices torus = strips::Torus(50, 22);
    test::LogCapture log;
    const tResult result = Generate(torus);
    ASSERT_EQ(result.ok, 1);
    EXPECT_NE(log.Text().find("* Reversing search direction\n"), std::string::npos) << log.Text();
    EXPECT_EQ(strips::Canonical(strips::DecodeStrips(result.strips), false),
              strips::Canonical(strips::DecodeList(torus.data(), uint32_t(torus.size())), false));
}
