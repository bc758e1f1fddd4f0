/*
 * Checks how a finder reads area path data: that it saves back the same bytes, finds cells and
 * heights, snaps positions to free cells and refuses damaged input. Most tests start from one
 * small two-layer grid and either edit its plan or patch its bytes at fixed offsets, so a change
 * to that grid or to the layout moves the offsets too. The snapping radius is static and outlives
 * a test, so each test that snaps sets it first.
 */
#include "area_grid.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using test::tAreaGrid;

namespace
{
// At area size 4 this makes two areas a layer, four in all. The second area of layer 1 is all wall
// and so has no block, which leaves three blocks; the offsets in the damage test count on four
// areas and three blocks.
tAreaGrid TwoLayerGrid()
{
    tAreaGrid grid;
    grid.layers = {{{"....####", "..1.####", ".^..####", "....#..#"}, 0, 100},
                   {{"########", "########", "....####", "....####"}, 150, 255}};
    // Both links start in area 0, at offsets 1 * 4 + 1 = 5 and 3 * 4 + 3 = 15. The first stays on
    // its layer, the second leads to layer 1.
    grid.links = {{1, 1, 0, 0x10, 0}, {3, 3, 0, 0x40, 1}};
    grid.jumps = {{0, 0, 0, 3, 3, 1, 4}};
    return grid;
}

const int kSignatureEnd = 12;
// The area count is four bytes wide, so the 16-byte area records start at 76.
const int kAreaCountAt = 72;
} // namespace

TEST(AreaPathData, SaveWritesBackWhatLoadRead)
{
    for (const bool open : {false, true})
    {
        tAreaGrid grid = TwoLayerGrid();
        grid.openAreas = open;
        std::vector<uint8_t> bytes = grid.Bytes();
        bytes[kSignatureEnd - 1] = 'x'; // the twelfth byte is never compared and written back as zero
        cAreaPathFinder finder;
        // LoadGrid takes the bytes by value, so the byte it appends never reaches the vector
        // compared below.
        ASSERT_EQ(test::LoadGrid(finder, bytes), 1);
        bytes[kSignatureEnd - 1] = 0;
        EXPECT_EQ(test::SaveGrid(finder), bytes) << "open areas " << open;
        EXPECT_EQ(finder.GetType(), 1);
        EXPECT_FLOAT_EQ(finder.GetPathGridCellSize(), 1.0f);
    }
}

TEST(AreaPathData, LookupReadsBlocksHeightsAndOpenAreas)
{
    tAreaGrid grid = TwoLayerGrid();
    grid.layers[0].rows[3] = "....#..#"; // area (1, 0) of layer 0 is described, (0, 0) not all plain
    grid.openAreas = true;
    grid.layers.push_back({{"........", "........", "........", "........"}, 0, 255});
    grid.links.clear();
    grid.jumps.clear();
    cAreaPathFinder finder;
    ASSERT_EQ(test::LoadGrid(finder, grid.Bytes()), 1);
    int inCell = 0, cell = 0;
    EXPECT_EQ(finder.CheckMask(4, 0, 0, inCell, cell), -1) << "blocked cell";
    // The result is the area's index, not a flag: (5, 3) on layer 0 lies in area 1. The outputs
    // are the cell's index in the grid, 29, and in its area, 13.
    EXPECT_EQ(finder.CheckMask(5, 3, 0, inCell, cell), 1);
    EXPECT_EQ(cell, 5 + 3 * 8);
    EXPECT_EQ(inCell, 3 * 4 + 1);
    EXPECT_EQ(finder.CheckMask(4, 2, 1, inCell, cell), -1) << "empty area";
    EXPECT_EQ(finder.CheckMask(-1, 0, 0, inCell, cell), -1);
    EXPECT_EQ(finder.CheckMask(8, 0, 0, inCell, cell), -1);
    EXPECT_EQ(finder.CheckMask(0, 0, 3, inCell, cell), -1) << "no such layer";
    EXPECT_EQ(finder.CheckMask(7, 3, 2, inCell, cell), 2 * 2 + 1) << "open area";

    // Heights: '^' (254) is the area's top, '.' its base; the snapped y shows them.
    tVect3 top{1.0f, 3.9f, 2.0f};
    tAreaInfo info{};
    cAreaPathFinder::m_nodeSearchRadius = 0;
    ASSERT_EQ(finder.GetAreaInfo(top, info), 1);
    // This column is free on all three layers, at about 3.92, 5.88 and 0, so the query's height of
    // 3.9 is what selects layer 0.
    EXPECT_FLOAT_EQ(top.y, 100 * 10.0f / 255.0f);
    tVect3 base{0.0f, 0.0f, 0.0f};
    ASSERT_EQ(finder.GetAreaInfo(base, info), 1);
    EXPECT_FLOAT_EQ(base.y, 0.0f);
}

TEST(AreaPathData, SnappingKeepsTheLowerLayerAndTheFirstCellOfARing)
{
    tAreaGrid grid;
    // With low and high both 0 every free cell has the same height, so height cannot break the
    // ties tested here.
    grid.layers = {{{"####", "#.##", "####", "###."}, 0, 0}, {{"####", "####", "####", "###."}, 0, 0}};
    cAreaPathFinder finder;
    ASSERT_EQ(test::LoadGrid(finder, grid.Bytes()), 1);
    tAreaInfo info{};

    // (2, 2) is blocked on both layers; its ring-1 corners (1, 1) and (3, 3) are equally far and
    // (1, 1) comes first in ring order. On (3, 3) layers 0 and 1 tie and layer 0 wins.
    cAreaPathFinder::m_nodeSearchRadius = 1;
    tVect3 p{2.0f, 0.0f, 2.0f};
    ASSERT_EQ(finder.GetAreaInfo(p, info), 1);
    EXPECT_EQ(info.cellX, 1);
    EXPECT_EQ(info.cellZ, 1);
    tVect3 q{3.0f, 0.0f, 3.0f};
    ASSERT_EQ(finder.GetAreaInfo(q, info), 1);
    EXPECT_EQ(info.layer, 0);

    // Radius 0 looks at the query cell only; a miss still moves x and z to it.
    cAreaPathFinder::m_nodeSearchRadius = 0;
    tVect3 r{2.2f, 3.0f, 1.7f};
    EXPECT_EQ(finder.GetAreaInfo(r, info), 0);
    // 2.2 and 1.7 both go to the nearest cell, 2; cutting off the fraction would put z at 1.
    EXPECT_FLOAT_EQ(r.x, 2.0f);
    EXPECT_FLOAT_EQ(r.z, 2.0f);
    EXPECT_FLOAT_EQ(r.y, 3.0f);
}

// Snapping starts past the rings whose squares meet only empty areas: a lone free cell at any ring
// within the radius is still found, one beyond it is not, and a layer of empty areas adds nothing.
TEST(AreaPathData, SnappingReachesAcrossEmptyAreas)
{
    for (const int areaSize : {2, 3, 4})
        for (const int radius : {4, 20})
            for (int ring = 1; ring <= 30; ++ring)
            {
                SCOPED_TRACE(testing::Message()
                             << "area size " << areaSize << ", radius " << radius << ", ring " << ring);
                tAreaGrid grid;
                grid.areaSize = areaSize;
                const std::vector<std::string> walls(20, std::string(48, '#'));
                std::vector<std::string> rows = walls;
                // The x offset is never smaller than the z offset, so the cell lies exactly on
                // this ring around (5, 5). Ring 30 gives (35, 15), still inside the whole areas at
                // each size tried.
                rows[5 + ring / 3][5 + ring] = '.';
                grid.layers = {{rows, 0, 0}, {walls, 0, 0}};
                cAreaPathFinder finder;
                ASSERT_EQ(test::LoadGrid(finder, grid.Bytes()), 1);
                cAreaPathFinder::m_nodeSearchRadius = radius;
                tVect3 p{5.0f, 0.0f, 5.0f};
                tAreaInfo info{};
                ASSERT_EQ(finder.GetAreaInfo(p, info), ring <= radius ? 1 : 0);
                if (ring > radius) continue;
                EXPECT_EQ(info.cellX, 5 + ring);
                EXPECT_EQ(info.cellZ, 5 + ring / 3);
                EXPECT_EQ(info.layer, 0);
            }
}

TEST(AreaPathData, AGridWithoutLayersLoadsButFindsNothing)
{
    tAreaGrid grid = TwoLayerGrid();
    grid.links.clear();
    grid.jumps.clear();
    // Bytes would give a grid without layers no cells either, so a normal grid is built and
    // patched to keep its 8 by 4 size.
    std::vector<uint8_t> bytes = grid.Bytes();
    const int32_t layers = 0, areas = 0;
    std::memcpy(&bytes[60], &layers, 4);
    // No area records: cut them out and keep the rest.
    int32_t count = 0;
    // The old count, 4, is needed to cut 64 bytes of records, so it is read before being
    // overwritten with zero.
    std::memcpy(&count, &bytes[kAreaCountAt], 4);
    bytes.erase(bytes.begin() + kAreaCountAt + 4, bytes.begin() + kAreaCountAt + 4 + 16 * count);
    std::memcpy(&bytes[kAreaCountAt], &areas, 4);
    cAreaPathFinder finder;
    ASSERT_EQ(test::LoadGrid(finder, bytes), 1);
    tVect3 p{1.0f, 0.0f, 1.0f};
    tAreaInfo info{};
    cAreaPathFinder::m_nodeSearchRadius = 4;
    EXPECT_EQ(finder.GetAreaInfo(p, info), 0);
}

TEST(AreaPathData, DamagedDataIsRefusedAndLeavesTheFinderEmpty)
{
    const std::vector<uint8_t> good = TwoLayerGrid().Bytes();
    // The type of value sets how many bytes are overwritten, so each case must spell out the
    // field's exact width.
    auto with = [&](int offset, auto value)
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[offset], &value, sizeof(value));
        return bytes;
    };
    const int linkCountAt = kAreaCountAt + 4 + 4 * 16; // N2 after 4 area records
    const int firstAreaLinkAt = kAreaCountAt + 4;
    // Each case breaks one field of otherwise good data. The limits are close or extreme: cell 16
    // is one past an area's 0 to 15, while 1 << 30 records of 16 bytes come to 2^34 bytes, more
    // than 32 bits can hold.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong signature", with(0, 'Q')},
        {"area size 0", with(56, int32_t{0})},
        {"area size 300", with(56, int32_t{300})},
        {"too many layers", with(60, int32_t{300})},
        {"negative cells", with(64, int32_t{-8})},
        {"cell size 0", with(52, 0.0f)},
        {"flat grid", with(44, 0.0f)},
        {"area count short of the grid", with(kAreaCountAt, int32_t{3})},
        {"area count past the data", with(kAreaCountAt, int32_t{1 << 30})},
        {"link run past the links", with(firstAreaLinkAt, int32_t{1000})},
        {"negative link run", with(firstAreaLinkAt, int32_t{-1})},
        {"link count past the data", with(linkCountAt, int32_t{1 << 29})},
        {"link to no layer", with(linkCountAt + 4 + 3, uint8_t{9})},
        {"link cell past the area", with(linkCountAt + 4, uint16_t{16})},
        {"block index past the blocks", with(firstAreaLinkAt + 12, uint16_t{40})},
        // Three of the four areas hold a block of 16 cells.
        {"cell blocks past the data", with(static_cast<int>(good.size()) - 16 * 3 - 4, int32_t{1 << 28})},
    };
    for (const Case& c : cases)
    {
        cAreaPathFinder finder;
        EXPECT_EQ(test::LoadGrid(finder, c.bytes), 0) << c.what;
        // Cell (0, 0) is free in the good data, so -1 here shows that nothing from the refused
        // load was kept.
        int inCell = 0, cell = 0;
        EXPECT_EQ(finder.CheckMask(0, 0, 0, inCell, cell), -1) << c.what;
    }
    // A jump link to a cell past the grid.
    tAreaGrid grid = TwoLayerGrid();
    // Layer 5 puts the target at 5 * 32 = 160, past the grid's 64 cells.
    grid.jumps = {{0, 0, 0, 0, 0, 5}};
    cAreaPathFinder finder;
    EXPECT_EQ(test::LoadGrid(finder, grid.Bytes()), 0);
    // Every cut of the data fails.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_EQ(test::LoadGrid(finder, std::vector<uint8_t>(good.begin(), good.begin() + length)), 0)
            << length;
    EXPECT_EQ(finder.Load(nullptr), 0);
}

TEST(AreaPathData, ARefusalSaysWhy)
{
    // The capture has to exist before the load, which is when the message is logged.
    test::LogCapture log;
    std::vector<uint8_t> bytes = TwoLayerGrid().Bytes();
    const int32_t zero = 0;
    std::memcpy(&bytes[56], &zero, 4);
    cAreaPathFinder finder;
    EXPECT_EQ(test::LoadGrid(finder, bytes), 0);
    EXPECT_NE(log.Text().find("area path data refused: area size out of range"), std::string::npos)
        << log.Text();
}
