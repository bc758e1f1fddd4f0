// Block selection and the node cache: meshes without cracks for random camera paths, refinement
// against a brute-force error test of every node, the turn-only path, visibility, and the bounds
// of the cache and of the block list.
#include "terrain_fixture.h"

#include "quorblet/terrain_kinds.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>

namespace
{
// A rough hill: enough error everywhere for deep refinement.
mapbuilder::tTerrainDesc RoughTerrain(int blocks, int levels)
{
    // Samples lie between about 1000 and 19800, so they fit 16 bits; at 0.002 a step that is 2 to
    // 39.6 world units. The last term differs by 1400 or 2100 between direct neighbours, so even
    // the smallest nodes have an error to refine. RoughTerrain(3, 5) spans 3 << 5 = 96 cells a
    // side.
    mapbuilder::tTerrainDesc d;
    d.blocksX = d.blocksZ = blocks;
    d.levels = levels;
    d.pos = {-5.0f, 0.0f, -7.0f};
    d.unitSize = {2.0f, 0.002f, 2.0f};
    const float size = float(blocks << levels);
    // The size is captured by value because the function object leaves this function inside the
    // description.
    d.height = [size](int gx, int gz)
    {
        const float x = float(gx) / size, z = float(gz) / size;
        return 9000.0f + 6000.0f * std::sin(9.0f * x) * std::cos(7.0f * z) +
               2000.0f * std::sin(31.0f * x + 17.0f * z) + 700.0f * float((gx * 7 + gz * 13) % 5);
    };
    return d;
}

using tGridPoint = std::tuple<int, int>;
using tEdge = std::pair<tGridPoint, tGridPoint>;

// Undoes origin and unit size and rounds, so that vertices of different blocks compare as exact
// integers instead of floats that may differ in the last digits.
tGridPoint ToGrid(const cTerrain& t, const tVect3& p)
{
    return {int(std::lround((p.x - t.GetPos().x) / t.GetUnitSizes().x)),
            int(std::lround((p.z - t.GetPos().z) / t.GetUnitSizes().z))};
}

// A directed edge packed into one sortable key (grid coordinates stay below 2^16 here).
uint64_t EdgeKey(const tEdge& e)
{
    // The start point fills the upper 32 bits and the end point the lower 32, so direction counts:
    // (1,2) to (3,4) gives 0x0001000200030004, the reverse 0x0003000400010002. A negative
    // coordinate would wrap in the 16-bit cast.
    const auto [ax, az] = e.first;
    const auto [bx, bz] = e.second;
    return uint64_t(uint16_t(ax)) << 48 | uint64_t(uint16_t(az)) << 32 | uint64_t(uint16_t(bx)) << 16 |
           uint64_t(uint16_t(bz));
}

// Inverse of EdgeKey for coordinates from 0 to 65535; the crack search uses it to turn a sorted
// key back into points.
tEdge EdgeOf(uint64_t key)
{
    return {{int(key >> 48 & 0xFFFF), int(key >> 32 & 0xFFFF)}, {int(key >> 16 & 0xFFFF), int(key & 0xFFFF)}};
}

// Directed edges of every cached triangle, sorted (a sorted array: a map of a few hundred thousand
// edges a step made this the slowest test of the suite).
std::vector<uint64_t> CachedEdges(const cTerrain& t, int& triangles)
{
    std::vector<uint64_t> edges;
    triangles = 0;
    for (int i = 0; i < t.GetNumCachedBlocks(); ++i)
        triangles +=
            t.ForEachCachedTriangle(t.GetCachedBlock(i),
                                    [&](const tVect3& a, const tVect3& b, const tVect3& c)
                                    {
                                        // Corner order is kept, giving the edges 0-1, 1-2 and 2-0.
                                        // Two triangles wound the same way run along their common
                                        // edge in opposite directions, which is what the crack
                                        // test relies on.
                                        const tGridPoint p[3] = {ToGrid(t, a), ToGrid(t, b), ToGrid(t, c)};
                                        for (int k = 0; k < 3; ++k)
                                            edges.push_back(EdgeKey({p[k], p[(k + 1) % 3]}));
                                    });
    // Callers depend on this order: equal edges become neighbours and a reversed edge can be found
    // by binary search.
    std::sort(edges.begin(), edges.end());
    return edges;
}

bool OnOuterBorder(const cTerrain& t, const tEdge& e)
{
    // Both ends must lie on the same border line. With 96 units, (96,4)-(96,8) is on the border,
    // while an edge cutting a corner from (96,94) to (94,96) is not and still needs a partner.
    const auto [ax, az] = e.first;
    const auto [bx, bz] = e.second;
    return (ax == bx && (ax == 0 || ax == t.GetXUnits())) || (az == bz && (az == 0 || az == t.GetZUnits()));
}

class TerrainBlockSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The error limit is static and so outlives each test; it is set before the terrain is
        // built, and TearDown puts the same value back for whatever runs next.
        cTerrain::SetLodError(1.0f / 240.0f);
        terrain = test::MakeTerrain(RoughTerrain(3, 5));
        ASSERT_TRUE(terrain);
    }
    void TearDown() override { cTerrain::SetLodError(1.0f / 240.0f); }

    std::vector<uint16_t> AllFlags() const
    {
        // Nodes are visited by block, depth, row and column, so the same index means the same node
        // in two snapshots. Five levels give 1 + 4 + 16 + 64 + 256 = 341 nodes a block, 3069 for
        // the nine blocks.
        std::vector<uint16_t> flags;
        for (int b = 0; b < terrain->GetNumBlocks(); ++b)
            for (int depth = 0; depth < terrain->GetLevels(); ++depth)
                for (int z = 0; z < (1 << depth); ++z)
                    for (int x = 0; x < (1 << depth); ++x)
                        flags.push_back(terrain->GetNode(b, depth, x, z).flags);
        return flags;
    }

    std::unique_ptr<cTerrain> terrain;
};

TEST_F(TerrainBlockSelection, RandomCameraPathsGiveMeshesWithoutCracks)
{
    // A fixed seed makes the engine deliver the same numbers on each run, so a reported step can
    // be reached again.
    std::mt19937 rng(76);
    std::uniform_real_distribution<float> along(-10.0f, 200.0f), height(5.0f, 40.0f), turn(0.0f, 6.2831853f);
    // From coarse to very fine, so that both sparse and deeply refined neighbours meet at block
    // borders.
    for (const float lod : {1.0f / 60.0f, 1.0f / 240.0f, 1.0f / 2000.0f})
    {
        cTerrain::SetLodError(lod);
        tVect3 pos{along(rng), height(rng), along(rng)};
        for (int step = 0; step < 25; ++step)
        {
            // Each axis moves by -10 to +11 units a step, so successive updates start from a
            // nearby view, not from an unrelated one. The height stays as drawn.
            pos = pos + tVect3{along(rng) * 0.1f - 9.0f, 0.0f, along(rng) * 0.1f - 9.0f};
            const float a = turn(rng);
            terrain->UpdateBlocks(pos, {std::cos(a), -0.3f, std::sin(a)}, 90.0f, 1000.0f);
            ASSERT_EQ(9, terrain->GetNumCachedBlocks());
            int triangles = 0;
            const std::vector<uint64_t> edges = CachedEdges(*terrain, triangles);
            ASSERT_GT(triangles, 0);
            // A directed edge found twice means overlapping triangles or one with the wrong
            // winding.
            ASSERT_EQ(std::adjacent_find(edges.begin(), edges.end()), edges.end()) << "an edge drawn twice";
            for (const uint64_t key : edges)
            {
                const tEdge edge = EdgeOf(key);
                if (OnOuterBorder(*terrain, edge)) continue;
                // Where one side draws (0,0)-(4,0) and the other stops at (2,0), neither the long
                // edge nor the two halves find their reverse, so a T-junction fails here even if
                // the surfaces happen to touch.
                const tEdge twin{edge.second, edge.first};
                ASSERT_TRUE(std::binary_search(edges.begin(), edges.end(), EdgeKey(twin)))
                    << "crack at (" << std::get<0>(edge.first) << "," << std::get<1>(edge.first) << ")-("
                    << std::get<0>(edge.second) << "," << std::get<1>(edge.second) << ") lod " << lod
                    << " step " << step;
            }
        }
    }
}

// Every node that the error test asks to show a vertex shows it, unless the node lies wholly behind
// the camera's update box.
TEST_F(TerrainBlockSelection, EveryVertexTheErrorTestDemandsIsShown)
{
    // Half the limit set in SetUp, so more vertices are demanded and the sample to judge grows.
    cTerrain::SetLodError(1.0f / 480.0f);
    const tVect3 pos{60.0f, 30.0f, 50.0f}, dir{0.6f, -0.2f, 0.7746f};
    terrain->UpdateBlocks(pos, dir, 90.0f, 1000.0f);
    // A static value that follows the unit size of a built terrain, so it is read after SetUp has
    // made this one.
    const float step = cTerrain::scaleStep;
    const tVect3 boxMin = pos - tVect3{10, 10, 10}, boxMax = pos + tVect3{10, 10, 10};
    const tVect3 origin = terrain->GetPos(), unit = terrain->GetUnitSizes();
    const int L = terrain->GetLevels();
    int demanded = 0;
    for (int b = 0; b < terrain->GetNumBlocks(); ++b)
        for (int depth = 0; depth < L; ++depth)
            for (int z = 0; z < (1 << depth); ++z)
                for (int x = 0; x < (1 << depth); ++x)
                {
                    const tTerNode& node = terrain->GetNode(b, depth, x, z);
                    // Width of the node in cells: 32 at depth 0 and 2 at depth 4. A node with x =
                    // 3 at depth 2 in block column 1 starts at 32 + 3 * 8 = 56.
                    const double side = double(1 << (L - depth));
                    const double x0 = double(terrain->GetBlock(b).x << L) + x * side;
                    const double z0 = double(terrain->GetBlock(b).z << L) + z * side;
                    // Wholly behind the update box: every corner of the node box beyond the back plane.
                    const double lowY = node.minHeight * TER_HEIGHT_BYTE * unit.y + origin.y;
                    const double highY = node.maxHeight * TER_HEIGHT_BYTE * unit.y + origin.y;
                    // Despite the name this becomes the smallest projection on the view direction,
                    // that of the node corner lying farthest back.
                    double nearest = 1e30;
                    // The bits of c choose the corner: bit 0 for x, bit 1 for height, bit 2 for z.
                    for (int c = 0; c < 8; ++c)
                    {
                        const double wx = origin.x + (x0 + (c & 1) * side) * unit.x;
                        const double wy = c & 2 ? highY : lowY;
                        const double wz = origin.z + (z0 + (c >> 2) * side) * unit.z;
                        nearest = std::min(nearest, wx * dir.x + wy * dir.y + wz * dir.z);
                    }
                    // The same projection for the update box. Here pos projects to about 68.7 and
                    // the box reaches 10 * (0.6 + 0.2 + 0.7746), about 15.7, behind it, so the
                    // back plane lies near 53.
                    double boxBack = 1e30;
                    for (int c = 0; c < 8; ++c)
                        boxBack = std::min(boxBack, double(c & 1 ? boxMax.x : boxMin.x) * dir.x +
                                                        double(c & 2 ? boxMax.y : boxMin.y) * dir.y +
                                                        double(c & 4 ? boxMax.z : boxMin.z) * dir.z);
                    // One corner more than a unit behind the plane is enough to skip, so nodes
                    // straddling it are left out too.
                    if (nearest < boxBack - 1.0) continue; // near the back plane or behind: not judged
                    // Distance from the update box in fixed point, as the error levels measure it.
                    const double half = side * 0.5;
                    const double cx = (x0 + half) * step, cz = (z0 + half) * step;
                    const double bcx = ((boxMin.x + boxMax.x) * 0.5 - origin.x) / unit.x * step;
                    const double bcz = ((boxMin.z + boxMax.z) * 0.5 - origin.z) / unit.z * step;
                    // Gap between the two boxes on one axis: distance of the centres less both
                    // half widths. With a box of 5 cells half width, a node of 4 and centres 12
                    // cells apart, 3 cells remain; a negative gap means overlap and adds nothing
                    // to d2.
                    const double dx = std::fabs(cx - bcx) - 10.0 / unit.x * step - half * step;
                    const double dz = std::fabs(cz - bcz) - 10.0 / unit.z * step - half * step;
                    double d2 = (dx > 0 ? dx * dx : 0) + (dz > 0 ? dz * dz : 0);
                    // Heights are compared in byte steps and doubled: max + min is twice the
                    // node's centre, 255 / 32768 is twice 255 / 65536, and the box's half height
                    // of 10 enters as 20. This saves halving odd sums.
                    const double dy = std::fabs(double(node.maxHeight) + node.minHeight -
                                                ((pos.y - origin.y) / unit.y * 255.0 / 32768.0)) -
                                      (20.0 / unit.y * 255.0 / 65536.0) - (node.maxHeight - node.minHeight);
                    if (dy > 0)
                    {
                        // A byte step is 257 samples, and 128.5 also takes back the doubling. For
                        // dy = 4 that is 514 samples, or 0.514 cells at unit sizes 0.002 and 2,
                        // before scaling by step.
                        const double h = dy * step * unit.y / unit.x * 128.5;
                        d2 += h * h;
                    }
                    // Pairs each stored error with the flag bit that shows its vertex.
                    const struct
                    {
                        uint8_t error;
                        uint16_t bit;
                    } vertices[3] = {
                        {node.rightError, 0x8}, {node.bottomError, 0x10}, {node.centerError, 0x1}};
                    // The distance is enlarged before the comparison so that only clear demands
                    // count: d2 = 100 must stay below the threshold as 118, and d2 = 0 as 16.
                    for (const auto& v : vertices)
                        if (d2 * 1.02 + 16.0 < terrain->GetLodDistSq(v.error)) // rounding of the fixed point
                        {
                            ++demanded;
                            EXPECT_TRUE(node.flags & v.bit)
                                << "block " << b << " node " << depth << "," << x << "," << z;
                        }
                }
    // Guards against an empty pass, in which the filters above skip nearly every node.
    EXPECT_GT(demanded, 100);
}

TEST_F(TerrainBlockSelection, TurningWithinAHandledDirectionChangesNothingAndFurtherOnlyAdds)
{
    const tVect3 pos{40.0f, 20.0f, 40.0f};
    terrain->UpdateBlocks(pos, {1, 0, 0}, 60.0f, 1000.0f);
    // Position and angle stay the same in all three updates, so differences can come only from the
    // direction.
    const std::vector<uint16_t> before = AllFlags();
    const int items = terrain->GetNodeCacheCount();
    // cos(60°) = 0.5 is the limit for a 60° view.
    terrain->UpdateBlocks(pos, {0.8f, 0.0f, 0.6f}, 60.0f, 1000.0f);
    // The directions have the dot product 0.8, above the limit of 0.5, so the second update must
    // leave flags and cache untouched.
    EXPECT_EQ(before, AllFlags());
    EXPECT_EQ(items, terrain->GetNodeCacheCount());
    terrain->UpdateBlocks(pos, {-1, 0, 0}, 60.0f, 1000.0f);
    const std::vector<uint16_t> after = AllFlags();
    int gained = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        // Only the low ten bits are compared. A node going from 0x1 to 0x9 passes and counts as
        // gained; one going from 0x9 to 0x1 has lost a bit and fails.
        EXPECT_EQ(before[i] & 0x3FF, before[i] & after[i] & 0x3FF);
        gained += (after[i] & 0x3FF) != (before[i] & 0x3FF);
    }
    EXPECT_GT(gained, 0);
    EXPECT_GE(terrain->GetNodeCacheCount(), items);
}

TEST_F(TerrainBlockSelection, AFrozenTerrainKeepsItsCache)
{
    terrain->UpdateBlocks({40, 20, 40}, {1, 0, 0}, 90.0f, 1000.0f);
    const int items = terrain->GetNodeCacheCount();
    // The first argument stops the updates, the second is the side read back below. The camera
    // then moves far away, so an unfrozen cache would have to change.
    terrain->SetReflection(1, 2);
    terrain->UpdateBlocks({150, 20, 150}, {0, 0, 1}, 90.0f, 1000.0f);
    EXPECT_EQ(items, terrain->GetNodeCacheCount());
    EXPECT_EQ(2, terrain->GetReflectionSide());
    terrain->SetReflection(0, 0);
    // The identical call now changes the count, which shows that the setting, not the chosen view,
    // held the cache still.
    terrain->UpdateBlocks({150, 20, 150}, {0, 0, 1}, 90.0f, 1000.0f);
    EXPECT_NE(items, terrain->GetNodeCacheCount());
}

TEST_F(TerrainBlockSelection, BlocksAreListedNearestFirstAndRefinedOnlyWithinRange)
{
    // 3 × 3 blocks of 64 units; the camera above block (2, 0) sees 300 units.
    terrain->UpdateBlocks({150.0f, 30.0f, 5.0f}, {0, 0, 1}, 90.0f, 100.0f);
    ASSERT_GT(terrain->GetNumCachedBlocks(), 0);
    // (150 + 5) / 64 = 2.4 and (5 + 7) / 64 = 0.19 put the camera over column 2, row 0.
    EXPECT_EQ(2, terrain->GetBlock(terrain->GetCachedBlock(0)).x);
    EXPECT_EQ(0, terrain->GetBlock(terrain->GetCachedBlock(0)).z);
    int last = -1;
    for (int i = 0; i < terrain->GetNumCachedBlocks(); ++i)
    {
        const tTerBlock& block = terrain->GetBlock(terrain->GetCachedBlock(i));
        const int distance = std::abs(block.x - 2) + block.z;
        // Distance is counted in block steps, and the order is only roughly sorted: a block may be
        // one step nearer than the farthest so far. Distances 0, 1, 2, 1 pass; 0, 1, 2, 0 fail.
        EXPECT_GE(distance, last > 0 ? last - 1 : 0);
        last = std::max(last, distance);
    }
    // Out of range every block is still listed, but shows nothing.
    terrain->UpdateBlocks({-500.0f, 30.0f, -500.0f}, {0, 0, 1}, 90.0f, 100.0f);
    for (int i = 0; i < terrain->GetNumCachedBlocks(); ++i)
        EXPECT_EQ(0, terrain->ForEachCachedTriangle(terrain->GetCachedBlock(i), [](auto&, auto&, auto&) {}));
}

TEST(TerrainNodeCache, CutOutNodesAndInvisibleBlocksAreNeverCached)
{
    auto terrain = test::MakeTerrain(test::HillWithHole()); // node (2, 1, 2) of block 0 cut out
    ASSERT_TRUE(terrain);
    // A very small limit asks for deep refinement, so the hole is tested against small triangles.
    cTerrain::SetLodError(1.0f / 4000.0f);
    terrain->SetPvsLevel(terrain->GetLevels()); // one bit per block
    // 0x5 is binary 101, so bit 1, that of block 1, is clear.
    const uint8_t row[1] = {0x5};               // blocks 0 and 2 visible
    terrain->SetPvs(row);
    terrain->UpdateBlocks({0.0f, 10.0f, 30.0f}, {0, -1, 0}, 90.0f, 1000.0f);
    // Restored by hand, since these tests run without the fixture's TearDown; the drawn triangles
    // come from the cache already filled.
    cTerrain::SetLodError(1.0f / 240.0f);
    std::set<int> cached;
    for (int i = 0; i < terrain->GetNumCachedBlocks(); ++i)
        cached.insert(terrain->GetCachedBlock(i));
    EXPECT_EQ((std::set<int>{0, 2}), cached);
    // No drawn triangle covers the cut-out cells 4..7 × 8..11 of block 0.
    terrain->ForEachCachedTriangle(0,
                                   [&](const tVect3& a, const tVect3& b, const tVect3& c)
                                   {
                                       // Turns the centroid into cells by undoing the origin (-10,
                                       // 20) and the unit size 2: world (2, 40) becomes cell (6,
                                       // 10), inside the hole. The centroid serves because corners
                                       // of neighbouring triangles may lie on the hole's rim.
                                       const float cx = ((a.x + b.x + c.x) / 3.0f + 10.0f) / 2.0f;
                                       const float cz = ((a.z + b.z + c.z) / 3.0f - 20.0f) / 2.0f;
                                       EXPECT_FALSE(cx > 4 && cx < 8 && cz > 8 && cz < 12) << cx << "," << cz;
                                   });
}

TEST(TerrainNodeCache, AFullCacheStopsAt65535ItemsWithValidIndices)
{
    // 36 blocks of (4^7 - 1) / 3 = 5461 nodes make 196596, about three times what the cache can
    // hold, so the limit is certain to matter.
    auto terrain = test::MakeTerrain(RoughTerrain(6, 7));
    ASSERT_TRUE(terrain);
    cTerrain::SetLodError(1.0f / 100000.0f);
    terrain->UpdateBlocks({400.0f, 30.0f, 400.0f}, {0, -1, 0}, 90.0f, 5000.0f);
    cTerrain::SetLodError(1.0f / 240.0f);
    EXPECT_EQ(TER_MAX_CACHE_ITEMS, terrain->GetNodeCacheCount());
    EXPECT_EQ(TER_MAX_CACHE_ITEMS, terrain->GetNodeCacheCapacity());
    // When the cache fills up in the middle of refinement, a child that got no item must carry the
    // TER_NO_ITEM mark, not an index past the end.
    for (int i = 0; i < terrain->GetNodeCacheCount(); ++i)
        for (uint16_t child : terrain->GetCacheItem(i).child)
            ASSERT_TRUE(child == TER_NO_ITEM || child < terrain->GetNodeCacheCount());
}

TEST(TerrainNodeCache, OnlyTheNearest256BlocksAreListed)
{
    mapbuilder::tTerrainDesc d;
    // 400 blocks, well over the 256 that can be listed; one level keeps them cheap.
    d.blocksX = 20;
    d.blocksZ = 20;
    d.levels = 1;
    auto terrain = test::MakeTerrain(d);
    ASSERT_TRUE(terrain);
    terrain->UpdateBlocks({1.0f, 1.0f, 1.0f}, {1, 0, 0}, 90.0f, 1000.0f);
    ASSERT_EQ(256, terrain->GetNumCachedBlocks());
    int farthest = 0;
    for (int i = 0; i < 256; ++i)
    {
        const tTerBlock& block = terrain->GetBlock(terrain->GetCachedBlock(i));
        // Squared distance in blocks from the corner block under the camera. A quarter circle of
        // area 256 has a radius of 18.05, so 19 leaves a little room, while a list in plain
        // storage order or with far blocks would reach up to 722.
        farthest = std::max(farthest, block.x * block.x + block.z * block.z);
    }
    // 256 blocks nearest the corner reach no farther than a quarter circle of about 18 squares.
    EXPECT_LE(farthest, 19 * 19);
}
} // namespace
