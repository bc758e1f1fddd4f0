// Chunks read for later classes (static models, bezier patches, lightmaps, sounds, fog groups,
// billboards, projectives, sky, brush models): they round-trip, and a count or index that names
// nothing is refused with the chunk named.
#include "extra_chunks.h"
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// Every load in these tests uses the same flags, so a chunk that is refused when damaged is also
// known to load when intact.
constexpr int kAllFlagsWithProjectives =
    LOAD_GEOMETRY | LOAD_VIS | LOAD_MODELS | LOAD_ENTITIES | LOAD_PROJECTIVES;

// SetUp writes a plain level and keeps its bytes in built. Each test changes a copy of those
// bytes, writes it over map and loads that, so damage from one case does not reach the next.
class BspKeptChunks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = dir.File("level.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(test::Describe(test::kTwoRoomsAndCorner), map.c_str()));
        built = test::ReadWholeFile(map);
    }
    // Resets the static flag even when a failed ASSERT leaves a test early.
    void TearDown() override { cBspTree::inCompiler = 0; }

    // Default extras are valid chunks; a test breaks one by changing a field.
    std::string WithExtras(const test::tExtras& e) const { return test::WithExtraChunks(built, e); }

    test::TempDir dir;
    std::string map;
    std::string built;
};

TEST_F(BspKeptChunks, ReadChunksSaveLoadSaveToTheSameBytes)
{
    test::WriteWholeFile(map, WithExtras({}));
    // Stays set through both saves, since only the builder saves levels.
    cBspTree::inCompiler = 1;
    cBspTree tree;
    ASSERT_EQ(1, tree.Load(map.c_str(), kAllFlagsWithProjectives));
    EXPECT_EQ(2, tree.GetNumStaticModels());
    // Tree and bush marks stored in the file are cleared at load: only properties or the game set them.
    EXPECT_TRUE(!tree.IsBush(0) && !tree.IsTree(1));
    EXPECT_EQ(-1, tree.GetTreeType(1));
    EXPECT_EQ(1u, tree.Level().beziers.size());
    EXPECT_EQ(0, tree.Level().surfs[2].numVerts) << "a patch surface's geometry is made at run time";
    // The two saves are compared with each other and not with the source file, because loading
    // clears the tree and bush marks.
    const std::string first = dir.File("first.bsp"), second = dir.File("second.bsp");
    ASSERT_EQ(1, tree.Save(first.c_str(), SAVE_LEVEL | SAVE_ENTITIES));
    ASSERT_EQ(1, tree.Load(first.c_str(), kAllFlagsWithProjectives));
    ASSERT_EQ(1, tree.Save(second.c_str(), SAVE_LEVEL | SAVE_ENTITIES));
    EXPECT_TRUE(test::ReadWholeFile(first) == test::ReadWholeFile(second));
    // Equal files would not reveal a chunk missing from both, so each one is looked for by name.
    for (int id : {CHUNK_MODELS, CHUNK_BEZIER, CHUNK_LIGHT, CHUNK_ENV, CHUNK_FOG_GROUPS, CHUNK_BILLBOARDS,
                   CHUNK_PROJECTIVE, CHUNK_MODELPROJECTIVES, CHUNK_SKY, CHUNK_BRUSH_MODELS})
        EXPECT_NE(0u, test::ChunkBody(test::ReadWholeFile(second), id)) << BspChunkName(id);
}

TEST_F(BspKeptChunks, CountsAndIndicesThatNameNothingAreRefused)
{
    struct tCase
    {
        const char* chunk;
        std::function<void(test::tExtras&)> damage;
    };
    // Each case spoils one value and names the chunk the log must blame. Some chunks appear twice
    // because they hold more than one index that can be wrong.
    const tCase cases[] = {
        {"CHUNK_LIGHT", [](test::tExtras& e) { e.lightPage = 1; }},
        {"CHUNK_ENV", [](test::tExtras& e) { e.envNameLength = 1 << 20; }},
        {"CHUNK_FOG_GROUPS", [](test::tExtras& e) { e.fogIndexCount = 900; }},
        {"CHUNK_BILLBOARDS", [](test::tExtras& e) { e.billboardDef = 2; }},
        {"CHUNK_MODELPROJECTIVES", [](test::tExtras& e) { e.modelProjective = 1; }},
        {"CHUNK_MODELS", [](test::tExtras& e) { e.modelDef = 2; }},
        {"CHUNK_MODELS", [](test::tExtras& e) { e.modelBillboard = 1; }},
        {"CHUNK_BEZIER", [](test::tExtras& e) { e.bezierFirstSurf = 100000; }},
        {"CHUNK_BEZIER", [](test::tExtras& e) { e.bezierRowSurf = -2; }},
        {"CHUNK_SURFS", [](test::tExtras& e) { e.surfPlacement = 1; }},
    };
    for (const tCase& c : cases)
    {
        // Starts from valid extras each time, so only this case's damage can cause the refusal.
        test::tExtras extras;
        c.damage(extras);
        SCOPED_TRACE(c.chunk);
        test::WriteWholeFile(map, WithExtras(extras));
        cBspTree tree;
        test::LogCapture log;
        EXPECT_EQ(0, tree.Load(map.c_str(), kAllFlagsWithProjectives));
        EXPECT_NE(std::string::npos, log.Text().find(std::string("damaged map: ") + c.chunk)) << log.Text();
        // A refused load must leave no partly read level in the tree.
        EXPECT_EQ(0, tree.GetNumLeafs());
    }
}

TEST_F(BspKeptChunks, BrushModelsWithBrokenPartsAreRefused)
{
    // These offsets are counted by hand through the chunk's records and fit only the brush model
    // in this level. The models start 48 bytes into the body, and the meshes 6 * 92 + 6 * 4 * 24 =
    // 1128 bytes after the faces. A change to the level's brush or to a record's size means
    // counting again.
    const size_t body = test::ChunkBody(built, CHUNK_BRUSH_MODELS);
    const size_t models = body + 4 + 40 + 4, parts = models + 136, faces = parts + 96;
    const size_t meshes = faces + 6 * 92 + 6 * 4 * 24;
    const size_t indices = meshes + 16 + 24 * 40;
    struct tCase
    {
        const char* name;
        size_t offset;
        int32_t value;
        // Size in bytes of the field to overwrite, 2 or 4.
        int width;
    };
    const tCase cases[] = {
        {"part count past the chunk", models + 12, 5000, 4},
        {"part without faces", parts, 0, 4},
        {"face under three points", faces + 24, 2, 4},
        {"face shader", faces + 20, 1, 4},
        {"mesh shader", meshes, 3, 2},
        {"mesh vertex index", indices, 24, 2},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string bytes = built;
        // Copies the first width bytes of the value, which are its low bytes on a little-endian
        // machine. Two-byte cases therefore need values that fit in 16 bits, as 3 and 24 do.
        std::memcpy(bytes.data() + c.offset, &c.value, static_cast<size_t>(c.width));
        test::WriteWholeFile(map, bytes);
        cBspTree tree;
        test::LogCapture log;
        EXPECT_EQ(0, tree.Load(map.c_str(), kAllFlagsWithProjectives));
        EXPECT_NE(std::string::npos, log.Text().find("damaged map: CHUNK_BRUSH_MODELS")) << log.Text();
    }
}
} // namespace
