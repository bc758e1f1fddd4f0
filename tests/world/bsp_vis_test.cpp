// Visibility: the packed row format, rows of builder-made levels (a corridor sees through, a
// corner does not), the 256-row cache and fog pruning.
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Checks the visibility rows of a level from their packed bytes up to the lookups made on a loaded
// tree. The first two tests work on bare byte rows; the others write a described level to a
// temporary map, load it and ask which leaves a leaf sees. Hit and miss counters show when a row
// came from the cache, so the order of lookups inside a test matters. The compiler switch is a
// static of the tree class, which the fixture clears after each test.
TEST(BspVisRows, PackedRowsExpandToExactlyOneRow)
{
    struct tCase
    {
        std::vector<uint8_t> packed;
        size_t rowBytes;
        std::vector<uint8_t> row; // empty: damaged
    };
    // A 0x00 or 0xFF byte starts a run and the next byte holds its length less one; other bytes
    // stand for themselves. So FF 02 gives three FF bytes, 05 is copied and 00 00 gives a single
    // zero, five bytes in all.
    const tCase cases[] = {
        {{0xFF, 0x02, 0x05, 0x00, 0x00}, 5, {0xFF, 0xFF, 0xFF, 0x05, 0x00}},
        {{0x00, 0xFF}, 256, std::vector<uint8_t>(256, 0)},
        {{0x12, 0x34}, 2, {0x12, 0x34}},
        {{0x12, 0x34}, 3, {}},         // too short
        {{0x00, 0x05}, 3, {}},         // run past the row
        {{0x12, 0xFF}, 2, {}},         // ends inside a run
        {{0x00, 0xFF, 0x01}, 256, {}}, // more bytes than the row
    };
    for (const tCase& c : cases)
    {
        // Filled with a value the expected rows do not hold, so a byte left unwritten shows in the
        // comparison.
        std::vector<uint8_t> out(c.rowBytes, 0xAA);
        const int ok = UnpackVisRLE(out.data(), c.rowBytes, c.packed.data(), c.packed.size());
        EXPECT_EQ(!c.row.empty(), ok != 0);
        EXPECT_EQ(ok, CheckVisRLE(c.rowBytes, c.packed.data(), c.packed.size()));
        if (ok)
        {
            EXPECT_EQ(c.row, out);
        }
    }
}

TEST(BspVisRows, PackingRoundTrips)
{
    // The long runs exceed the 256 bytes one pair can hold and must be split. The row packs to 14
    // bytes: 2 for ten zeros, 1 for 5A, 4 for 289 zeros, 4 for 350 FF bytes, 2 for 49 zeros and 1
    // for the last byte.
    std::vector<uint8_t> row(700, 0);
    for (size_t i = 300; i < 650; ++i)
        row[i] = 0xFF;
    row[10] = 0x5A;
    row[699] = 0x01;
    std::vector<uint8_t> packed;
    PackVisRLE(row.data(), row.size(), packed);
    std::vector<uint8_t> out(row.size());
    ASSERT_TRUE(UnpackVisRLE(out.data(), out.size(), packed.data(), packed.size()));
    EXPECT_EQ(row, out);
    EXPECT_LT(packed.size(), 20u);
}

class BspVisLevel : public ::testing::Test
{
protected:
    void Load(const std::string& description)
    {
        const std::string map = dir.File("vis.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(description), map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS));
    }
    // Reads the row of the leaf holding from and tests the leaf holding to. Only one direction is
    // asked, so a symmetric claim needs two calls.
    bool Sees(const tVect3& from, const tVect3& to)
    {
        tLeafPvs pvs;
        tree.GetPvs(pvs, from, false);
        return pvs.TestLeaf(tree.GetLeaf(to)) != 0;
    }
    void TearDown() override { cBspTree::inCompiler = 0; }

    test::TempDir dir;
    cBspTree tree;
};

TEST_F(BspVisLevel, CorridorSeesThroughAndCornerHides)
{
    Load(test::kTwoRoomsAndCorner);
    EXPECT_TRUE(Sees({2, 2, 5}, {38, 2, 5})); // room A down the corridor into room B
    EXPECT_TRUE(Sees({38, 2, 5}, {2, 2, 5}));
    EXPECT_TRUE(Sees({35, 2, 5}, {35, 2, 25})); // room B up the side corridor
    EXPECT_FALSE(Sees({2, 2, 2}, {20, 2, 29})); // round the corner
    EXPECT_FALSE(Sees({2, 2, 2}, {5, 2, 30}));  // room C
    EXPECT_FALSE(Sees({2, 2, 5}, {35, 2, 25}));
    // The point lies in none of the open boxes. Comparing pointers shows that the default row
    // itself is handed out, not an equal copy.
    tLeafPvs solid;
    tree.GetPvs(solid, {20, 2, 20}, true);
    EXPECT_EQ(tree.GetDefaultPvs().leafs, solid.leafs);
}

TEST_F(BspVisLevel, CacheServesMoreLeavesThanItHoldsAndReplacesTheOldest)
{
    Load(test::SeparateCells(300));
    ASSERT_EQ(300, tree.GetNumLeafs());
    const size_t bytes = tree.LeafRowBytes();
    std::vector<uint8_t> expected(bytes);
    // Looks up 257 leaves, one more than the cache holds, so the last one has to evict a row. Each
    // result is compared with a row unpacked here from the same packed bytes.
    for (int leaf = 0; leaf <= 256; ++leaf)
    {
        const tLeafPvs pvs = tree.GetLeafPvs(leaf, false);
        size_t length = 0;
        const uint8_t* packed = tree.Level().vis.PackedRow(leaf, &length);
        ASSERT_TRUE(UnpackVisRLE(expected.data(), bytes, packed, length));
        ASSERT_EQ(0, std::memcmp(expected.data(), pvs.leafs, bytes)) << leaf;
    }
    EXPECT_EQ(257, tree.GetPvsCacheMisses());
    EXPECT_EQ(0, tree.GetPvsCacheHits());
    tree.GetLeafPvs(256, false);
    EXPECT_EQ(1, tree.GetPvsCacheHits());
    tree.GetLeafPvs(0, false); // its entry went to leaf 256
    EXPECT_EQ(258, tree.GetPvsCacheMisses());
    tree.GetLeafPvs(2, false); // still cached
    EXPECT_EQ(2, tree.GetPvsCacheHits());
    tree.GetLeafPvs(1, false); // the oldest, taken by leaf 0
    EXPECT_EQ(259, tree.GetPvsCacheMisses());
}

TEST_F(BspVisLevel, ModelRowsAreFilledOnlyWhenAsked)
{
    Load(test::kTwoRoomsAndCorner);
    tree.GetLeafPvs(3, false);
    // The same leaf counts as a miss again, because its cached entry has no model row yet. Once
    // that is filled, the entry serves lookups with and without models.
    tree.GetLeafPvs(3, true);
    EXPECT_EQ(2, tree.GetPvsCacheMisses());
    tree.GetLeafPvs(3, true);
    tree.GetLeafPvs(3, false);
    EXPECT_EQ(2, tree.GetPvsCacheHits());
    EXPECT_EQ(1, tree.GetLeafPvs(3, true).TestModel(0)); // no static models: every model passes
}

TEST_F(BspVisLevel, FogPrunesWhatLookupsReturnAndKeepsRowsSymmetric)
{
    Load(test::kTwoRoomsAndCorner);
    const int a = tree.GetLeaf({2, 2, 5}), b = tree.GetLeaf({38, 2, 5}), near = tree.GetLeaf({8, 2, 3});
    ASSERT_TRUE(tree.GetLeafPvs(a, false).TestLeaf(b));
    tBspLevel& level = tree.EditLevel();
    tree.VisUpdateFog(); // no unpacked rows and fog off: nothing
    EXPECT_TRUE(tree.GetLeafPvs(a, false).TestLeaf(b));
    const size_t bytes = tree.LeafRowBytes();
    // Unpacks every leaf's row by hand, since fog pruning needs the unpacked table and this load
    // left it empty.
    level.vis.rows.assign(level.leafs.size() * bytes, 0);
    for (size_t i = 0; i < level.leafs.size(); ++i)
    {
        size_t length = 0;
        const uint8_t* packed = level.vis.PackedRow(static_cast<int>(i), &length);
        UnpackVisRLE(level.vis.rows.data() + i * bytes, bytes, packed, length);
    }
    level.fog = tBspFog{0xFF808080, 0.0f, 5.0f, 1};
    tree.VisUpdateFog();
    // Leaf a was looked up before the fog changed, so a stale cached row would still show b here.
    EXPECT_FALSE(tree.GetLeafPvs(a, false).TestLeaf(b));
    EXPECT_FALSE(tree.GetLeafPvs(b, false).TestLeaf(a));
    EXPECT_TRUE(tree.GetLeafPvs(a, false).TestLeaf(near));
}

TEST_F(BspVisLevel, InsideTheCompilerRowsAreUnpackedWithoutACache)
{
    // Must be set before the load, which then keeps the unpacked rows; the hit counter reads -1
    // when there is no cache.
    cBspTree::inCompiler = 1;
    Load(test::kTwoRoomsAndCorner);
    EXPECT_EQ(-1, tree.GetPvsCacheHits());
    EXPECT_TRUE(tree.Level().vis.HasRows());
    const int a = tree.GetLeaf({2, 2, 5});
    // The lookup points straight into the table at the leaf's offset, without copying the row.
    EXPECT_EQ(tree.Level().vis.rows.data() + a * tree.LeafRowBytes(), tree.GetLeafPvs(a, false).leafs);
}
} // namespace
