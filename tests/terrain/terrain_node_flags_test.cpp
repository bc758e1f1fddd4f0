// Vertex enabling in the block maps: splits reach up to the root and twins reach across block
// borders, and a reset keeps only the lasting bits.
#include "terrain_fixture.h"

#include <vector>

namespace
{
constexpr uint16_t kEnabled = 0x0200, kCentre = 0x0001;

std::vector<uint16_t> AllFlags(const cTerrain& terrain)
{
    std::vector<uint16_t> flags;
    for (int b = 0; b < terrain.GetNumBlocks(); ++b)
        for (int depth = 0; depth < terrain.GetLevels(); ++depth)
            for (int z = 0; z < (1 << depth); ++z)
                for (int x = 0; x < (1 << depth); ++x)
                    flags.push_back(terrain.GetNode(b, depth, x, z).flags);
    return flags;
}

class TerrainNodeFlags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terrain = test::MakeTerrain(test::HillWithHole()); // blocks (0, 0), (1, 0), (0, 1); L = 4
        ASSERT_TRUE(terrain);
    }
    uint16_t Flags(int block, int depth, int x, int z) const
    {
        return terrain->GetNode(block, depth, x, z).flags;
    }

    std::unique_ptr<cTerrain> terrain;
};

TEST_F(TerrainNodeFlags, ACentreDeepInABlockSplitsEveryAncestorTowardsIt)
{
    terrain->EnableVertex(0, 3, 5, 6, 0);
    EXPECT_EQ(kEnabled | kCentre, Flags(0, 3, 5, 6) & (kEnabled | kCentre));
    // (3, 5, 6) is child 1 of (2, 2, 3), itself child 2 of (1, 1, 1), child 3 of the root.
    EXPECT_TRUE(Flags(0, 2, 2, 3) & (0x20 << 1));
    EXPECT_TRUE(Flags(0, 1, 1, 1) & (0x20 << 2));
    EXPECT_TRUE(Flags(0, 0, 0, 0) & (0x20 << 3));
    // Child 1 needs its parent's z-minimum and x-maximum middles, and their twins next door.
    EXPECT_EQ(0x2 | 0x8, Flags(0, 2, 2, 3) & (0x2 | 0x8));
    EXPECT_TRUE(Flags(0, 2, 2, 2) & 0x10);
    EXPECT_TRUE(Flags(0, 2, 3, 3) & 0x4);
    const std::vector<uint16_t> once = AllFlags(*terrain);
    terrain->EnableVertex(0, 3, 5, 6, 0);
    EXPECT_EQ(once, AllFlags(*terrain));
}

TEST_F(TerrainNodeFlags, TwinsCrossBlockBordersButNotIntoEmptySquares)
{
    // The x-maximum middle of the last node of block (0, 0) is the x-minimum middle of the first
    // node of block (1, 0).
    terrain->EnableVertex(0, 3, 7, 0, 3);
    EXPECT_EQ(0x4 | kCentre | kEnabled, Flags(1, 3, 0, 0) & (0x4 | kCentre | kEnabled));
    EXPECT_TRUE(Flags(1, 0, 0, 0) & 0x20); // the neighbour's root splits towards it
    // Block (1, 0)'s z-maximum edge borders the empty square (1, 1): only its own node changes.
    const std::vector<uint16_t> before = AllFlags(*terrain);
    terrain->EnableVertex(1, 3, 3, 7, 4);
    EXPECT_TRUE(Flags(1, 3, 3, 7) & 0x10);
    // Block (0, 1), the last third of the flags, is reached from neither.
    for (size_t i = 2 * before.size() / 3; i < before.size(); ++i)
        EXPECT_EQ(before[i], AllFlags(*terrain)[i]) << i;
}

TEST_F(TerrainNodeFlags, ResetKeepsOnlyTheLastingBits)
{
    terrain->EnableVertex(0, 3, 5, 6, 0);
    terrain->EnableVertex(0, 3, 7, 0, 3);
    terrain->SetInvisible(1, 2, 0, 0);
    terrain->ResetBlocks();
    for (uint16_t flags : AllFlags(*terrain))
        EXPECT_EQ(0, flags & ~0xF400);
    EXPECT_TRUE(Flags(0, 2, 1, 2) & TER_NODE_INVISIBLE); // loaded cut-out stays
    EXPECT_TRUE(Flags(1, 3, 1, 1) & TER_NODE_INVISIBLE);
    tAABB box(tVect3{1, 2, 3}, 1.0f);
    terrain->SetUpdateBoundClip(&box);
    EXPECT_FLOAT_EQ(-0.01f, terrain->GetUpdateBoundClip().min.x);
    terrain->SetUpdateBoundClip(nullptr);
    EXPECT_FLOAT_EQ(9999999.0f, terrain->GetUpdateBoundClip().max.y);
}
} // namespace
