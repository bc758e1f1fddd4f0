// The map file and the portal file: builder-made levels round-trip byte for byte, points find
// their leaves and zones, and every damaged form is refused with the tree left empty.
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// The tests that want no portal file mask LOAD_PORTALS out of this set, so a flag added here
// reaches nearly every load in the fixture.
constexpr int kAllFlags = LOAD_GEOMETRY | LOAD_VIS | LOAD_MODELS | LOAD_ENTITIES | LOAD_PORTALS;

// Each test starts from a freshly written level.bsp whose content is also held in memory. A
// damaging test patches that image, or a copy of it, and writes it back over the same path before
// loading.
class BspMapFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = dir.File("level.bsp");
        // The builder also leaves level.prt beside the map. A load with LOAD_PORTALS depends on
        // it, and the portal tests read it from the same directory.
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(test::kTwoRoomsAndCorner), map.c_str()));
        bytes = test::ReadWholeFile(map);
    }
    // The switch is static and outlives the test. Left at 1 it would let the save succeed in
    // SaveOutsideTheCompilerWritesNothing.
    void TearDown() override { cBspTree::inCompiler = 0; }

    // Offset of the body of the first chunk with this id.
    size_t Body(int id) const
    {
        // Chunks lie end to end, each an 8-byte header of id and body size followed by the body. A
        // first chunk of size 100 therefore puts the second header at 108. The condition stops the
        // walk when less than a whole header is left.
        for (size_t pos = 0; pos + 8 <= bytes.size();)
        {
            int32_t header[2];
            std::memcpy(header, bytes.data() + pos, 8);
            // The offset returned lies behind the header, so callers reach the size field at Body
            // - 4 and the id at Body - 8.
            if (header[0] == id) return pos + 8;
            pos += 8 + static_cast<size_t>(header[1]);
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, so a value must
        // still be returned.
        ADD_FAILURE() << "no chunk " << id;
        return 0;
    }
    // Overwrites in place and never changes the length, so offsets found earlier stay valid. T is
    // named by the caller because it fixes how many bytes are written, and memcpy allows offsets
    // that are not aligned for it.
    template <class T> void Poke(size_t offset, T value)
    {
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }

    test::TempDir dir;
    std::string map;
    // Body() walks this image, not the file on disk, so its chunk headers must stay intact.
    std::string bytes;
};

TEST_F(BspMapFile, LoadSaveGivesTheSameMapAndPortalBytes)
{
    // Save returns 0 unless the tree runs as the compiler.
    cBspTree::inCompiler = 1;
    cBspTree tree;
    ASSERT_EQ(1, tree.Load(map.c_str(), kAllFlags));
    const std::string copy = dir.File("copy.bsp");
    ASSERT_EQ(1, tree.Save(copy.c_str(), SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS));
    // Comparing inside EXPECT_TRUE keeps the binary content out of the failure message.
    EXPECT_TRUE(bytes == test::ReadWholeFile(copy));
    EXPECT_TRUE(test::ReadWholeFile(dir.File("level.prt")) == test::ReadWholeFile(dir.File("copy.prt")));
    // Rules out that the two portal files agree just because the level has no portals.
    EXPECT_GT(tree.GetNumPortals(), 0);
}

TEST_F(BspMapFile, LoadNormalisesSignBitsGroupBoundsAndRunTimeFields)
{
    // The chunk holds a brush count, 40-byte brushes, a side count, 12-byte sides, then another
    // count and the groups. With 2 brushes and 12 sides the float poked below lies at 4 + 80 + 4 +
    // 144 + 4 + 12 = 248, which is 12 bytes into the first group.
    const size_t brushes = Body(CHUNK_BRUSHES);
    int32_t numBrushes, numSides;
    std::memcpy(&numBrushes, bytes.data() + brushes, 4);
    std::memcpy(&numSides, bytes.data() + brushes + 4 + size_t(numBrushes) * 40, 4);
    // Taken before the pokes: the saved copy must equal the undamaged map, which shows that load
    // recomputed or reset each poked field instead of carrying it through.
    const std::string original = bytes;
    Poke<float>(brushes + 4 + size_t(numBrushes) * 40 + 4 + size_t(numSides) * 12 + 4 + 12, 1234.0f);
    Poke<uint16_t>(Body(CHUNK_PLANES) + 4 + 18, 7); // sign bits
    Poke<int32_t>(Body(CHUNK_LEAFS) + 4 + 44, 99);  // entity link head
    Poke<int32_t>(Body(CHUNK_SHADERS) + 4 + 36, 5); // loaded shader index
    test::WriteWholeFile(map, bytes);
    cBspTree::inCompiler = 1;
    cBspTree tree;
    ASSERT_EQ(1, tree.Load(map.c_str(), kAllFlags));
    const std::string copy = dir.File("copy.bsp");
    ASSERT_EQ(1, tree.Save(copy.c_str(), SAVE_LEVEL | SAVE_ENTITIES));
    EXPECT_TRUE(original == test::ReadWholeFile(copy));
}

TEST_F(BspMapFile, SaveOutsideTheCompilerWritesNothing)
{
    cBspTree tree;
    ASSERT_EQ(1, tree.Load(map.c_str(), kAllFlags));
    EXPECT_EQ(0, tree.Save(dir.File("no.bsp").c_str(), SAVE_LEVEL));
    EXPECT_TRUE(test::ReadWholeFile(dir.File("no.bsp")).empty());
}

TEST_F(BspMapFile, PointsFindTheirLeafZoneAndContent)
{
    cBspTree tree;
    ASSERT_EQ(1, tree.Load(map.c_str(), kAllFlags));
    struct tCase
    {
        tVect3 p;
        int zone; // -1: solid
        bool water;
    };
    // The two points at x 35, z 5 differ in height alone: both are in zone 2, but the one at y 0.5
    // is under water. The last four lie in walls or outside the rooms.
    const tCase cases[] = {
        {{2, 2, 2}, 0, false},    {{8, 3, 9}, 0, false},    {{20, 2, 5}, 1, false},  {{35, 2, 5}, 2, false},
        {{35, 0.5f, 5}, 2, true}, {{35, 2, 20}, 3, false},  {{20, 2, 29}, 3, false}, {{5, 2, 30}, 4, false},
        {{5, 2, 8}, -1, false},   {{20, 2, 20}, -1, false}, {{-5, 2, 2}, -1, false}, {{5, 9, 5}, -1, false},
    };
    for (const tCase& c : cases)
    {
        const int leaf = tree.GetLeaf(c.p);
        EXPECT_EQ(c.zone, tree.GetZone(c.p)) << c.p.x << " " << c.p.y << " " << c.p.z;
        if (c.zone < 0)
        {
            EXPECT_EQ(-1, leaf);
            continue;
        }
        // Must be an ASSERT, since the leaf number indexes the level's array below.
        ASSERT_GE(leaf, 0);
        EXPECT_EQ(c.water, tree.GetLeafContent(leaf) == mapbuilder::CONTENT_WATER);
        const tBspLeaf& record = tree.Level().leafs[leaf];
        for (int a = 0; a < 3; ++a)
            EXPECT_TRUE(record.bound.min[a] <= c.p[a] && c.p[a] <= record.bound.max[a]);
    }
    // The link between zones and leaves is kept in both directions: a zone owns a contiguous run
    // of leaves, and each leaf names its zone. With firstLeaf 3 and numLeafs 2, leaves 3 and 4
    // must both say 2.
    const tBspZone& zone = tree.Level().zones[2];
    for (int i = zone.firstLeaf; i < zone.firstLeaf + zone.numLeafs; ++i)
        EXPECT_EQ(2, tree.Level().leafs[i].zone);
}

TEST_F(BspMapFile, PortalFileOfAnotherBuildIsRefused)
{
    std::string prt = test::ReadWholeFile(dir.File("level.prt"));
    // XOR with a nonzero value changes the byte whatever it held, so the portal file can no longer
    // match the map.
    prt[4] ^= 0x55;
    test::WriteWholeFile(dir.File("level.prt"), prt);
    cBspTree tree;
    test::LogCapture log;
    EXPECT_EQ(0, tree.Load(map.c_str(), kAllFlags));
    EXPECT_NE(std::string::npos, log.Text().find("invalid portal file !"));
    EXPECT_EQ(0, tree.GetNumLeafs());
    // The same tree loads the untouched map once portals are left out, so a refused load does not
    // spoil the object for the next one.
    EXPECT_EQ(1, tree.Load(map.c_str(), kAllFlags & ~LOAD_PORTALS));
}

// The log gives each chunk's position after its header.
TEST_F(BspMapFile, ChunkOfUnknownIdIsSkippedAndZeroSizeWarned)
{
    // The explicit length is needed because the literal contains zero bytes, at which the plain
    // constructor would stop. The bytes are id 0x3c = 60 and size 8, low byte first.
    const std::string unknown = std::string("\x3c\0\0\0\x08\0\0\0", 8) + std::string(8, 'x');
    const std::string empty = std::string("\x07\0\0\0\0\0\0\0", 8);
    // The unknown chunk fills bytes 0 to 15 and the empty one's header bytes 16 to 23, which gives
    // the logged positions 8 and 24.
    test::WriteWholeFile(map, unknown + empty + bytes);
    cBspTree tree;
    test::LogCapture log;
    ASSERT_EQ(1, tree.Load(map.c_str(), kAllFlags));
    EXPECT_NE(std::string::npos, log.Text().find("skipping unknown chunk: id 60; size 8"));
    EXPECT_NE(std::string::npos, log.Text().find("warning: zero sized chunk (CHUNK_ENTITIES)"));
    EXPECT_NE(std::string::npos, log.Text().find("reading chunk 60 (UNKNOWN); size = 8; pos = 8\n"));
    EXPECT_NE(std::string::npos, log.Text().find("reading chunk 7 (CHUNK_ENTITIES); size = 0; pos = 24\n"));
}

struct tDamage
{
    const char* name;
    const char* chunk; // named in the log line, with the reason where it matters
    // Gets the bytes to damage and a lookup from chunk id to body offset. The lookup is passed in
    // because the table's lambdas capture nothing.
    std::function<void(std::string&, const std::function<size_t(int)>&)> apply;
};

// Does the work of Poke on a string handed in, so that a damage changes the case's own copy and
// not the fixture's image.
template <class T> void Put(std::string& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

TEST_F(BspMapFile, EveryDamagedFormIsRefusedAndLeavesTheTreeEmpty)
{
    // Offset -4 from a body is the chunk size, -8 its id, and +4 the first record behind the
    // count. Node children are positive for nodes and ~leaf for leaves, so -30000 names leaf
    // 29999. The cycle case steps over one 32-byte node and makes node 1 its own child. The second
    // INFO copies 168 bytes, an 8-byte header and 160 bytes of body.
    const tDamage damages[] = {
        {"negative size", "CHUNK_NODES: negative size -64",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_NODES) - 4, -64); }},
        {"size past the end", "CHUNK_LEAFS: size 1073741824 past the end of the file",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_LEAFS) - 4, 1 << 30); }},
        {"header cut short", "UNKNOWN", [](std::string& b, auto) { b += "abc"; }},
        {"body cut short", "CHUNK_PLANES",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_PLANES), 1 << 20); }},
        {"node plane", "CHUNK_NODES",
         [](std::string& b, auto body) { Put<uint16_t>(b, body(CHUNK_NODES) + 4, 60000); }},
        {"node child node", "CHUNK_NODES",
         [](std::string& b, auto body) { Put<int16_t>(b, body(CHUNK_NODES) + 4 + 4, 30000); }},
        {"node child leaf", "CHUNK_NODES",
         [](std::string& b, auto body) { Put<int16_t>(b, body(CHUNK_NODES) + 4 + 6, -30000); }},
        {"node cycle", "CHUNK_NODES",
         [](std::string& b, auto body) { Put<int16_t>(b, body(CHUNK_NODES) + 4 + 32 + 4, 1); }},
        {"leaf surfaces", "CHUNK_LEAFS",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_LEAFS) + 4 + 16, 100000); }},
        {"leaf zone", "CHUNK_LEAFS",
         [](std::string& b, auto body) { Put<uint16_t>(b, body(CHUNK_LEAFS) + 4 + 102, 999); }},
        {"leaf portal list", "CHUNK_LEAFS",
         [](std::string& b, auto body)
         {
             int32_t count;
             std::memcpy(&count, b.data() + body(CHUNK_LEAFS), 4);
             // The portal list follows the 104-byte leaf records, so its place depends on the leaf
             // count: with 6 leaves it starts at 4 + 624 = 628.
             Put<uint16_t>(b, body(CHUNK_LEAFS) + 4 + size_t(count) * 104, 65000);
         }},
        {"surface plane", "CHUNK_SURFS",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_SURFS) + 4, -3); }},
        {"surface vertex index", "CHUNK_SURFS",
         [](std::string& b, auto body)
         {
             int32_t count;
             std::memcpy(&count, b.data() + body(CHUNK_SURFS), 4);
             // Skips the 64-byte surface records and four 40-byte vertices to reach the first
             // index. For four vertices the valid indices are 0 to 3, so 4 is the smallest value
             // that must be refused.
             Put<uint16_t>(b, body(CHUNK_SURFS) + 4 + size_t(count) * 64 + 4 * 40, 4);
         }},
        {"surface vertex count", "CHUNK_SURFS",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_SURFS) + 4 + 36, -1); }},
        {"brush side plane", "CHUNK_BRUSHES",
         [](std::string& b, auto body)
         {
             int32_t count;
             std::memcpy(&count, b.data() + body(CHUNK_BRUSHES), 4);
             Put<int32_t>(b, body(CHUNK_BRUSHES) + 4 + size_t(count) * 40 + 4, 1 << 24);
         }},
        {"brush sides", "CHUNK_BRUSHES",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_BRUSHES) + 4 + 4, 7000); }},
        {"portal leaf", "CHUNK_PORTALS",
         [](std::string& b, auto body) { Put<uint16_t>(b, body(CHUNK_PORTALS) + 6, 65000); }},
        {"zone leaves", "CHUNK_ZONES",
         [](std::string& b, auto body) { Put<uint16_t>(b, body(CHUNK_ZONES) + 4, 9000); }},
        {"row starts out of order", "CHUNK_VIS_PACKED",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_VIS_PACKED) + 4, 1 << 20); }},
        {"row too short", "CHUNK_VIS_PACKED",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_VIS_PACKED) + 4, 0); }},
        {"wrong version", "wrong map version",
         [](std::string& b, auto body) { Put<uint16_t>(b, body(CHUNK_INFO), 0x1500); }},
        {"no build information", "CHUNK_INFO",
         [](std::string& b, auto body) { Put<int32_t>(b, body(CHUNK_INFO) - 8, 13); }},
        {"second INFO", "CHUNK_INFO",
         [](std::string& b, auto body) { b += b.substr(body(CHUNK_INFO) - 8, 168); }},
    };
    for (const tDamage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        // A fresh copy for each case keeps damages from adding up.
        std::string damaged = bytes;
        // Offsets are looked up in the intact image, so they hold even for a damage that rewrites
        // a chunk's id or size.
        damage.apply(damaged, [this](int id) { return Body(id); });
        test::WriteWholeFile(map, damaged);
        cBspTree tree;
        test::LogCapture log;
        EXPECT_EQ(0, tree.Load(map.c_str(), kAllFlags));
        EXPECT_NE(std::string::npos, log.Text().find(damage.chunk)) << log.Text();
        EXPECT_EQ(0, tree.GetNumLeafs());
        // In the intact level this point lies in zone 0, so -1 shows that the tree was emptied.
        EXPECT_EQ(-1, tree.GetLeaf({2, 2, 2}));
    }
}

TEST_F(BspMapFile, VisibilityBeforeItsLeavesIsIgnored)
{
    const size_t vis = Body(CHUNK_VIS_PACKED) - 8;
    int32_t size;
    std::memcpy(&size, bytes.data() + vis + 4, 4);
    const std::string chunk = bytes.substr(vis, 8 + size_t(size));
    // Moves the whole chunk, header included, to the front without changing the file's length. A
    // chunk of 100 bytes at 500 is followed by the old bytes 0 to 499 and then by those from 600
    // on.
    test::WriteWholeFile(map, chunk + bytes.substr(0, vis) + bytes.substr(vis + chunk.size()));
    cBspTree tree;
    test::LogCapture log;
    ASSERT_EQ(1, tree.Load(map.c_str(), kAllFlags));
    EXPECT_NE(std::string::npos, log.Text().find("CHUNK_VIS_PACKED before the chunk it depends on"));
    EXPECT_FALSE(tree.Level().vis.HasPacked());
}

TEST_F(BspMapFile, CheckLogsTheBuildReport)
{
    cBspTree tree;
    test::LogCapture log;
    tree.Check(map.c_str());
    EXPECT_NE(std::string::npos, log.Text().find("builder version 20.0"));
    EXPECT_NE(std::string::npos, log.Text().find("computer = map_builder"));
    EXPECT_NE(std::string::npos, log.Text().find("CHUNK_BEZIER not found !!"));
    EXPECT_EQ(std::string::npos, log.Text().find("CHUNK_NODES not found"));
    EXPECT_EQ(0, tree.GetNumLeafs());
}
} // namespace

namespace
{
TEST_F(BspMapFile, LifeCycleSetsParentsTimeAndEmptiesOnFree)
{
    cBspTree tree;
    EXPECT_EQ(-1, tree.GetLeaf({2, 2, 2}));
    EXPECT_EQ(-1, tree.GetPvsCacheHits());
    ASSERT_EQ(1, tree.Load(map.c_str(), kAllFlags));
    const tBspLevel& level = tree.Level();
    EXPECT_EQ(-1, level.nodes[0].parent);
    // A child above 0 is a node and one below 0 is a leaf stored as its complement, so -1 is leaf
    // 0 and -3 is leaf 2. Node 0 is the root and nobody's child, hence a child of 0 is passed over
    // by comparing n with itself.
    for (size_t n = 0; n < level.nodes.size(); ++n)
        for (int16_t child : level.nodes[n].children)
        {
            const int parent = child > 0   ? level.nodes[child].parent
                               : child < 0 ? level.leafs[~child].parent
                                           : int(n);
            EXPECT_EQ(static_cast<int>(n), parent);
        }
    tree.Update(0.25f);
    tree.Update(0.5f);
    EXPECT_FLOAT_EQ(0.75f, tree.GetTime());
    tree.SetSurfLightmap(0, 3);
    // The lightmap number sits in bits 8 and 9 of the flags: 3 << 8 = 0x300 sets both, and 0 must
    // clear them again.
    EXPECT_EQ(0x300, level.surfs[0].flags & 0x300);
    tree.SetSurfLightmap(0, 0);
    EXPECT_EQ(0, level.surfs[0].flags & 0x300);
    // Plants a link that no entity owns, so that Reset finds a leaf still in use, reports it and
    // sets the head back to -1.
    tree.EditLevel().leafs[1].entityLinkHeads[1] = 4;
    {
        test::LogCapture log;
        tree.Reset();
        EXPECT_NE(std::string::npos, log.Text().find("unlinked entity on server"));
    }
    EXPECT_EQ(-1, level.leafs[1].entityLinkHeads[1]);
    EXPECT_FLOAT_EQ(0.0f, tree.GetTime());
    tree.Free();
    EXPECT_EQ(0, tree.GetNumLeafs());
    EXPECT_EQ(-1, tree.GetLeaf({2, 2, 2}));
}
} // namespace
