/*
 * Puts the graph's saved form through round trips, damage and conversion. The tests take the bytes
 * of the small graph, overwrite a value at a computed offset or rebuild them in the older layout,
 * then load the result to see what is kept, mended or refused. The offsets rest on the small
 * graph's exact counts and field sizes, so a change to either shifts them.
 */
#include "area_grid.h"
#include "path_grid_fixture.h"
#include "quorblet/file.h"
#include "quorblet/path_grid_graph.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using test::Saved;
using test::SmallGraph;
using test::tBytes;

// Works on its own copy, so the caller's good bytes stay whole. The type of value sets how many
// bytes are overwritten, and offset plus that size must lie inside the bytes, as nothing grows.
template <class T> tBytes With(tBytes bytes, size_t offset, T value)
{
    std::memcpy(&bytes[offset], &value, sizeof(value));
    return bytes;
}

constexpr size_t kNodesAt = 16;
constexpr size_t kLinksAt = kNodesAt + 4 * 36; // the link count
} // namespace

TEST(PathGridGraph, SavedGraphsLoadBackAndForgetSearchState)
{
    cPathGridGraph graph = SmallGraph();
    graph.nodes[1].openPos = 7;
    // Two of these flags are search state and must vanish on load; the marked one must survive.
    graph.nodes[1].flags = PATH_NODE_OPEN | PATH_NODE_BLOCKED | PATH_NODE_MARKED;
    tBytes bytes = Saved(graph);
    bytes[0] = 'X'; // any version text is taken
    cPathGridGraph loaded;
    ASSERT_EQ(test::LoadGrid(loaded, bytes), 1);
    EXPECT_EQ(loaded.nodes[1].openPos, 0);
    EXPECT_EQ(loaded.nodes[1].flags, PATH_NODE_MARKED);
    EXPECT_EQ(loaded.blockCounts, std::vector<int32_t>(4, 0));
    // Bring the source to the state expected after loading, so one comparison covers all the saved
    // bytes.
    graph.nodes[1].openPos = 0;
    graph.nodes[1].flags = PATH_NODE_MARKED;
    EXPECT_EQ(Saved(loaded), Saved(graph));

    // No nodes: loads empty without reading on; the version text alone is short.
    cPathGridGraph empty;
    EXPECT_EQ(test::LoadGrid(empty, With(tBytes(16, 0), 12, int32_t{-3})), 1);
    EXPECT_EQ(empty.NodeCount(), 0);
    EXPECT_EQ(test::LoadGrid(empty, Saved(cPathGridGraph{})), 0);
    EXPECT_EQ(empty.LoadExtra(nullptr), 1) << "no sectors: nothing to read";
}

TEST(PathGridGraph, LeafRangesAreClampedToTheNodes)
{
    // With four nodes, a first of -1 or 9 becomes 0 and keeps its count. A run past the end is
    // emptied, as 3 + 2 = 5 is, while 1 + 3 = 4 just fits.
    struct Case
    {
        tPathRange stored, loaded;
    } cases[] = {{{4, 0}, {4, 0}}, {{-1, 2}, {0, 2}}, {{3, 2}, {0, 0}}, {{1, 3}, {1, 3}}, {{9, 1}, {0, 1}}};
    for (const Case& c : cases)
    {
        cPathGridGraph graph = SmallGraph();
        graph.leaves = {c.stored};
        cPathGridGraph loaded;
        ASSERT_EQ(test::LoadGrid(loaded, Saved(graph)), 1);
        EXPECT_EQ(loaded.leaves[0].first, c.loaded.first) << c.stored.first << "," << c.stored.count;
        EXPECT_EQ(loaded.leaves[0].count, c.loaded.count) << c.stored.first << "," << c.stored.count;
    }
}

TEST(PathGridGraph, DamagedGraphsAreRefusedWhole)
{
    const tBytes good = Saved(SmallGraph());
    // Each section is a four-byte count and then its entries: six links of 4 bytes put the sector
    // count at 160 + 4 + 24 = 188.
    const size_t sectorsAt = kLinksAt + 4 + 6 * 4, beaconsAt = sectorsAt + 4 + 2 * 8;
    const size_t sectorLinksAt = beaconsAt + 4 + 2 * 12, refsAt = sectorLinksAt + 4 + 2 * 4;
    // Each case spoils one value. In the first, node 1 keeps its two links but starts at 5, and 5
    // + 2 = 7 passes the six links stored.
    struct Case
    {
        const char* what;
        tBytes bytes;
    } cases[] = {
        {"link run past the links", With(good, kNodesAt + 36 + 16, int32_t{5})},
        {"negative link count", With(good, kNodesAt + 12, int8_t{-1})},
        {"node in no sector", With(good, kNodesAt + 20, uint16_t{2})},
        {"link to no node", With(good, kLinksAt + 4, int32_t{4})},
        {"sector run past the references", With(good, sectorsAt + 4 + 8 + 4, int32_t{2})},
        {"beacon on no node", With(good, beaconsAt + 4, int32_t{-1})},
        {"beacon run past the sector links", With(good, beaconsAt + 4 + 8, int32_t{2})},
        {"link to no sector", With(good, sectorLinksAt + 4, int32_t{2})},
        {"reference to no beacon", With(good, refsAt + 4, int32_t{7})},
        {"node count past the data", With(good, 12, int32_t{1 << 28})},
    };
    for (const Case& c : cases)
    {
        // Starts filled, so a refused load must also clear what the graph held before.
        cPathGridGraph graph = SmallGraph();
        EXPECT_EQ(test::LoadGrid(graph, c.bytes), 0) << c.what;
        EXPECT_EQ(graph.NodeCount(), 0) << c.what;
    }
    // Every shorter prefix must fail, even one that ends exactly between two sections.
    for (size_t length = 0; length < good.size(); ++length)
    {
        cPathGridGraph graph;
        EXPECT_EQ(test::LoadGrid(graph, tBytes(good.begin(), good.begin() + length)), 0) << length;
    }
}

TEST(PathGridGraph, LabelsAndTheOldFormat)
{
    cPathGridGraph graph = SmallGraph();
    graph.labels = {3, -1};
    test::TempDir dir;
    const std::string labelsPath = dir.File("labels");
    FILE* out = std::fopen(labelsPath.c_str(), "wb");
    EXPECT_EQ(graph.SaveExtra(out), 1);
    std::fclose(out);
    const std::string labelBytes = test::ReadWholeFile(labelsPath);
    cPathGridGraph loaded;
    // The sectors have to be in place before the labels, since LoadExtra reads nothing for a graph
    // without sectors.
    ASSERT_EQ(test::LoadGrid(loaded, Saved(graph)), 1);
    tBytes extra(labelBytes.begin(), labelBytes.end());
    cMemFile* file = cMemFile::Create(0);
    file->Open(extra.data(), static_cast<int64_t>(extra.size()));
    EXPECT_EQ(loaded.LoadExtra(file), 1);
    file->Destroy();
    EXPECT_EQ(loaded.labels, graph.labels);

    // The old layout: no version text, 40-byte nodes, no leaf section. Converted in place.
    const tBytes current = Saved(graph);
    tBytes old(current.begin() + 12, current.begin() + kNodesAt);
    for (int n = 0; n < 4; ++n)
    {
        const uint8_t* node = &current[kNodesAt + 36 * n];
        // Bytes not copied below stay zero, such as byte 13 between the link count and the first
        // link.
        uint8_t o[40] = {};
        std::memcpy(o, node, 13);          // position, link count
        std::memcpy(o + 14, node + 16, 4); // first link
        std::memcpy(o + 18, node + 20, 2); // sector
        std::memcpy(o + 38, node + 32, 2); // flags
        old.insert(old.end(), o, o + 40);
    }
    const size_t leavesAt = current.size() - 4 - 2 * 8;
    old.insert(old.end(), current.begin() + kLinksAt, current.begin() + leavesAt);
    const std::string oldPath = dir.File("old");
    test::WriteWholeFile(oldPath, std::string(old.begin(), old.end()));
    cPathGridGraph converter;
    ASSERT_EQ(converter.Convert(oldPath.c_str()), 1);
    const std::string converted = test::ReadWholeFile(oldPath);
    tBytes expected(current.begin(), current.begin() + leavesAt);
    // The old layout has no leaves to carry over, so the converted file ends with a count of -1.
    const int32_t noLeaves = -1;
    expected.insert(expected.end(), reinterpret_cast<const uint8_t*>(&noLeaves),
                    reinterpret_cast<const uint8_t*>(&noLeaves) + 4);
    EXPECT_EQ(tBytes(converted.begin(), converted.end()), expected);
    EXPECT_EQ(converter.Convert(dir.File("missing").c_str()), 0);
}
