// Visibility levels from the level's rows (plain and packed, with damaged rows refused) and the
// reflection bits of the water passes.
#include "terrain_fixture.h"

#include <vector>

namespace
{
class TerrainVisibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terrain = test::MakeTerrain(test::HillWithHole()); // 3 blocks, L = 4
        ASSERT_TRUE(terrain);
    }
    int VisibleCount(int depth) const
    {
        int count = 0;
        for (int b = 0; b < terrain->GetNumBlocks(); ++b)
            for (int z = 0; z < (1 << depth); ++z)
                for (int x = 0; x < (1 << depth); ++x)
                    count += terrain->IsNodeVisible(b, depth, x, z);
        return count;
    }
    std::unique_ptr<cTerrain> terrain;
};

TEST_F(TerrainVisibility, OneVisibleNodeMakesItsAncestorsVisible)
{
    terrain->SetPvsLevel(2); // finest level 2: 16 bits a block, 6 bytes
    std::vector<uint8_t> row(6, 0);
    const int bit = 1 * 16 + 3 + (2 << 2); // block 1, node (3, 2)
    row[bit >> 3] = uint8_t(1 << (bit & 7));
    terrain->SetPvs(row.data());
    EXPECT_EQ(1, VisibleCount(2));
    EXPECT_EQ(1, VisibleCount(1));
    EXPECT_EQ(1, VisibleCount(0));
    EXPECT_TRUE(terrain->IsNodeVisible(1, 2, 3, 2));
    EXPECT_TRUE(terrain->IsNodeVisible(1, 1, 1, 1));
    EXPECT_TRUE(terrain->IsNodeVisible(1, 0, 0, 0));
    EXPECT_TRUE(terrain->IsNodeVisible(0, 3, 0, 0)); // below the finest level: visible
    // The reflected view is separate.
    EXPECT_TRUE(terrain->IsNodeVisible(0, 0, 0, 0, true));
    terrain->SetPvs(nullptr);
    EXPECT_EQ(48, VisibleCount(2));
}

TEST_F(TerrainVisibility, PackedRowsUnpackWithinTheRowAndDamagedOnesShowEverything)
{
    terrain->SetPvsLevel(2);
    // Six bytes: 0x00 × 2, then 0xFF × 2, then 0x01, 0x80.
    const uint8_t packed[] = {0x00, 0x01, 0xFF, 0x01, 0x01, 0x80};
    terrain->SetRefPvsPk(packed, int(sizeof packed));
    EXPECT_FALSE(terrain->IsNodeVisible(0, 0, 0, 0, true));
    EXPECT_TRUE(terrain->IsNodeVisible(1, 0, 0, 0, true));
    EXPECT_TRUE(terrain->IsNodeVisible(2, 2, 0, 0, true));
    EXPECT_TRUE(terrain->IsNodeVisible(2, 2, 3, 3, true));
    EXPECT_FALSE(terrain->IsNodeVisible(2, 2, 1, 0, true));
    EXPECT_TRUE(terrain->IsNodeVisible(0, 0, 0, 0)); // the normal view untouched
    // A run past the row's end is refused whole: everything visible, nothing written beyond.
    const uint8_t tooLong[] = {0x00, 0xFF};
    terrain->SetRefPvsPk(tooLong, int(sizeof tooLong));
    EXPECT_TRUE(terrain->IsNodeVisible(0, 0, 0, 0, true));
    const uint8_t cutInRun[] = {0x00};
    terrain->SetPvsPk(cutInRun, 1);
    EXPECT_TRUE(terrain->IsNodeVisible(0, 0, 0, 0));
}

TEST_F(TerrainVisibility, TheSameRowIsTakenOnce)
{
    terrain->SetPvsLevel(4);
    std::vector<uint8_t> row((3 * 256) / 8, 0);
    terrain->SetPvs(row.data());
    EXPECT_FALSE(terrain->IsNodeVisible(0, 0, 0, 0));
    row.assign(row.size(), 0xFF); // the same pointer again: not copied
    terrain->SetPvs(row.data());
    EXPECT_FALSE(terrain->IsNodeVisible(0, 0, 0, 0));
}

TEST_F(TerrainVisibility, ALevelOutsideTheTreeIsRefusedAndLeavesEverythingVisible)
{
    for (int level : {-1, 5, 1000})
    {
        terrain->SetPvsLevel(level);
        const uint8_t row[1] = {0};
        terrain->SetPvs(row);
        terrain->SetPvsPk(row, 1);
        EXPECT_EQ(3, VisibleCount(0)) << level;
        terrain->SetPvs(nullptr);
        terrain->SetPvsPk(nullptr, 0);
    }
    terrain->SetPvsLevel(4); // finest level 0: one bit a block
    const uint8_t row[1] = {0x2};
    terrain->SetPvs(row);
    EXPECT_EQ(1, VisibleCount(0));
    EXPECT_TRUE(terrain->IsNodeVisible(1, 0, 0, 0));
}

TEST_F(TerrainVisibility, ReflectionBitsMarkNodesBelowAndAboveTheWater)
{
    const auto sides = [&](int depth, int x, int z)
    { return terrain->GetNode(0, depth, x, z).flags & 0x3000; };
    terrain->SetReflectionHeight(-100.0f); // below every sample
    EXPECT_EQ(0x2000, sides(0, 0, 0));
    EXPECT_EQ(0x2000, sides(3, 7, 7));
    terrain->SetReflectionHeight(1000.0f); // above every sample
    EXPECT_EQ(0x1000, sides(0, 0, 0));
    EXPECT_EQ(0x1000, sides(3, 0, 0));
    // The hill rises from y = -3 to about 27: at y = 0 its foot lies above, its top below.
    terrain->SetReflectionHeight(10.0f);
    EXPECT_EQ(0x3000, sides(0, 0, 0));
    EXPECT_EQ(0x1000, sides(3, 0, 0));
    EXPECT_EQ(0x2000, sides(3, 7, 6));
}
} // namespace
