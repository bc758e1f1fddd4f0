// The terrain's chunks read and written, damaged chunks refused, and the object's preparation:
// scaling, the error metric and the detail settings.
#include "terrain_fixture.h"

#include "../../tools/map_builder/terrain_blend_builder.h"

#include "quorblet/bsp_ray_hit.h"

#include <cstring>
#include <functional>

namespace
{
using Bytes = std::vector<uint8_t>;

// The type of the value decides how many bytes change, hence the explicit casts at the calls.
// Nothing checks the range, so offset + sizeof(T) must lie within the buffer; memcpy also allows
// unaligned offsets.
template <class T> void Poke(Bytes& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The run-time words of the block records (bytes 8 .. 27 of each), which readers ignore.
// The run-time words of each block record, and the blended kind's run-time slots (kind data 28..39).
void ClearRunTimeWords(Bytes& body, int numBlocks)
{
    // A 44-byte header is followed by records of 72 bytes. Block 1 starts at 116, so bytes
    // 124..143 and 172..183 are cleared. Kind data begin at byte 28 of a record, which puts its
    // byte 28 at 56.
    for (int b = 0; b < numBlocks; ++b)
    {
        std::memset(body.data() + 44 + 72 * b + 8, 0, 20);
        std::memset(body.data() + 44 + 72 * b + 56, 0, 12);
    }
}

TEST(TerrainChunks, SaveLoadSaveKeepsEveryByteButTheRunTimeWords)
{
    mapbuilder::tTerrainDesc d = test::HillWithHole();
    d.blend = true;
    mapbuilder::tBlendExtraDesc extra;
    extra.layerCount = 0;
    extra.recordCount = 0;
    d.blendExtra = mapbuilder::BlendExtraBlock(extra);
    const Bytes written = mapbuilder::TerrainChunk(d);
    const auto terrain = test::MakeTerrain(d);
    Bytes saved;
    terrain->Save(saved);
    // The reading class has to match the blended kind chosen by d.blend.
    cBlendTerrain again;
    ASSERT_EQ(1, again.Load(saved.data(), saved.size()));
    Bytes savedAgain;
    again.Save(savedAgain);
    // Compared without clearing anything: one load and save must reproduce even the run-time
    // words. Only the comparison with the builder's bytes below needs them masked.
    EXPECT_EQ(saved, savedAgain);
    Bytes expected = written, actual = saved;
    ClearRunTimeWords(expected, 3);
    ClearRunTimeWords(actual, 3);
    EXPECT_EQ(expected, actual);
    Bytes dir, water;
    terrain->SaveDirMap(dir);
    terrain->SaveWaterMap(water);
    EXPECT_EQ(mapbuilder::DirMapChunk(d), dir);
    EXPECT_EQ(mapbuilder::WaterMapChunk(d), water);
    // The reported sizes leave out the headers, 28 bytes for the direction map and 52 for the
    // water map.
    EXPECT_EQ(int(dir.size()) - 28, terrain->GetDirMapSize());
    EXPECT_EQ(int(water.size()) - 52, terrain->GetWaterMapSize());
}

TEST(TerrainChunks, AnEditedOddSampleIsSavedOddAndReadBackEven)
{
    const auto terrain = test::MakeTerrain(test::HillWithHole());
    // An odd value makes the lowest bit visible: it survives Save, and after Load and AfterLoad
    // the sample reads 1000.
    terrain->SetLocalHeight(3, 3, 1001);
    Bytes saved;
    terrain->Save(saved);
    cColormapTerrain again;
    ASSERT_EQ(1, again.Load(saved.data(), saved.size()));
    again.AfterLoad(0);
    EXPECT_EQ(1000, again.GetLocalHeight(3, 3));
    // A separate check on a plain description: a block without cut-outs has no hole bits at all,
    // so users of the pointer must expect null.
    EXPECT_EQ(nullptr, test::MakeTerrain(mapbuilder::tTerrainDesc{})->GetBlock(0).holeBits);
}

TEST(TerrainChunks, DamagedBodiesAreRefusedWholeWithoutReadingPastThem)
{
    const mapbuilder::tTerrainDesc d = test::HillWithHole();
    const Bytes good = mapbuilder::TerrainChunk(d);
    // With three blocks and a 2 × 2 grid of 16-bit entries, the grid starts at 260, the samples at
    // 268 and the codes at 268 + 1734 = 2002. These offsets hold only for this description.
    const size_t grid = 44 + 72 * 3, samples = grid + 2 * 4, codes = samples + 2 * 17 * 17 * 3;
    // Many cases use the first value out of range, such as column 2 of a grid two wide or entry 3
    // with three blocks. The case of 17 levels also writes the matching block size, so that the
    // size rule cannot be what refuses it.
    const struct
    {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"no levels", [](Bytes& b) { Poke(b, 12, int32_t(0)); }},
        {"17 levels", [](Bytes& b) { Poke(b, 12, int32_t(17)), Poke(b, 8, int32_t((1 << 17) + 1)); }},
        {"block size not 2^L + 1", [](Bytes& b) { Poke(b, 8, int32_t(16)); }},
        {"no columns", [](Bytes& b) { Poke(b, 0, int32_t(0)); }},
        {"huge grid", [](Bytes& b) { Poke(b, 0, int32_t(1 << 30)); }},
        {"zero unit size", [](Bytes& b) { Poke(b, 28, 0.0f); }},
        {"nan origin", [](Bytes& b) { Poke(b, 16, NAN); }},
        {"negative block count", [](Bytes& b) { Poke(b, 40, int32_t(-1)); }},
        {"65535 blocks", [](Bytes& b) { Poke(b, 40, int32_t(0xFFFF)); }},
        {"block beyond the grid", [](Bytes& b) { Poke(b, 44, int32_t(2)); }},
        {"negative block row", [](Bytes& b) { Poke(b, 44 + 4, int32_t(-1)); }},
        {"grid entry past the blocks", [=](Bytes& b) { Poke(b, grid + 2, uint16_t(3)); }},
        {"invisible count past the codes", [](Bytes& b) { Poke(b, 44 + 72 + 20, uint16_t(2)); }},
        {"code deeper than L", [=](Bytes& b) { Poke(b, codes, mapbuilder::TerrainCode(5, 0, 0)); }},
        {"code outside its depth", [=](Bytes& b) { Poke(b, codes, mapbuilder::TerrainCode(2, 4, 0)); }},
        {"cut in the samples", [=](Bytes& b) { b.resize(samples + 100); }},
        {"cut in the grid", [=](Bytes& b) { b.resize(grid + 1); }},
        {"cut in the header", [](Bytes& b) { b.resize(30); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
    for (const auto& c : cases)
    {
        // Each case damages its own copy and loads into a new object, so no case inherits anything
        // from the one before.
        Bytes body = good;
        c.damage(body);
        cColormapTerrain terrain;
        EXPECT_EQ(0, terrain.Load(body.data(), body.size())) << c.what;
        // A refusal must also leave no half-loaded blocks behind.
        EXPECT_EQ(0, terrain.GetNumBlocks()) << c.what;
    }
    // The undamaged body has to load, otherwise the refusals above would prove nothing.
    cColormapTerrain terrain;
    EXPECT_EQ(1, terrain.Load(good.data(), good.size()));
}

TEST(TerrainChunks, DamagedMapsAreRefusedAndTheTerrainKeepsItsOwn)
{
    const mapbuilder::tTerrainDesc d = test::HillWithHole();
    const Bytes dir = mapbuilder::DirMapChunk(d), water = mapbuilder::WaterMapChunk(d);
    // The flag isWater picks both the body to damage and the loader that must refuse it.
    const struct
    {
        const char* what;
        bool isWater;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"dir tile past the count", false, [](Bytes& b) { Poke(b, 28 + 6, uint16_t(2)); }},
        {"dir negative tiles", false, [](Bytes& b) { Poke(b, 8, int32_t(-2)); }},
        {"dir zero cell", false, [](Bytes& b) { Poke(b, 0, 0.0f); }},
        {"dir cut", false, [](Bytes& b) { b.resize(b.size() - 1); }},
        {"water tile past the count", true, [](Bytes& b) { Poke(b, 52, uint16_t(4)); }},
        {"water samples past the tiles", true, [](Bytes& b) { Poke(b, 32, int32_t(49)); }},
        {"water huge count", true, [](Bytes& b) { Poke(b, 40, int32_t(1 << 30)); }},
        {"water cut", true, [](Bytes& b) { b.resize(60); }},
    };
    for (const auto& c : cases)
    {
        // Built anew for each case with its own valid maps, which the refused load must not
        // replace.
        const auto terrain = test::MakeTerrain(d);
        Bytes body = c.isWater ? water : dir;
        c.damage(body);
        EXPECT_EQ(0, c.isWater ? terrain->LoadWaterMap(body.data(), body.size())
                               : terrain->LoadDirMap(body.data(), body.size()))
            << c.what;
        float h = 0.0f;
        // Both maps are probed whichever was damaged, so a failed load of one may not disturb the
        // other either.
        EXPECT_EQ(1, terrain->GetWaterMap(d.pos.x + 11.0f, d.pos.z + 11.0f, h)) << c.what;
        EXPECT_LT(terrain->GetDirMap(d.pos.x + 7.0f, d.pos.z + 7.0f), 1.0f) << c.what;
    }
}

TEST(TerrainObject, ScaleDoublesHeightsPositionsAndSquaredErrors)
{
    const mapbuilder::tTerrainDesc d = test::HillWithHole();
    const auto terrain = test::MakeTerrain(d);
    // Both points lie between grid samples, so interpolated heights are compared, not just stored
    // ones.
    const float x = d.pos.x + 13.3f, z = d.pos.z + 9.1f;
    float before = 0.0f, after = 0.0f, waterBefore = 0.0f, waterAfter = 0.0f;
    ASSERT_EQ(1, terrain->GetHeight(x, z, before));
    ASSERT_EQ(1, terrain->GetWaterMap(x, z, waterBefore));
    const float error = terrain->GetErrorTableEntry(200);
    terrain->Scale(2.0f);
    // Scaling works about the world origin and moves the terrain's position too, so the same spot
    // is found at 2x, 2z.
    ASSERT_EQ(1, terrain->GetHeight(2 * x, 2 * z, after));
    ASSERT_EQ(1, terrain->GetWaterMap(2 * x, 2 * z, waterAfter));
    EXPECT_NEAR(2 * before, after, 1e-3f);
    EXPECT_NEAR(2 * waterBefore, waterAfter, 1e-3f);
    // The table holds squared errors: doubling lengths multiplies them by 4.
    EXPECT_FLOAT_EQ(4 * error, terrain->GetErrorTableEntry(200));
    // Scaling leaves the distance thresholds out of date and raises this static flag to have them
    // computed again.
    EXPECT_EQ(1, cTerrain::updateLodError);
    tRayHitInfo hit;
    // A vertical ray through the same spot must meet the scaled surface at the height GetHeight
    // returned, so both queries have to agree.
    EXPECT_EQ(1, terrain->RayHit({2 * x, 1000.0f, 2 * z}, {2 * x, -1000.0f, 2 * z}, hit));
    EXPECT_NEAR(after, hit.point.y, 1e-3f);
}

// The using-declarations make two members of the base callable from the tests without changing
// their behaviour.
class ExposedTerrain : public cColormapTerrain
{
public:
    using cTerrain::ErrorLevel;
    using cTerrain::UpdateLodError;
};

TEST(TerrainDetail, FlatErrorsLandOnTheFirstProbeAndHillErrorsClimbTheTree)
{
    mapbuilder::tTerrainDesc flat;
    flat.levels = 3;
    flat.height = mapbuilder::FlatHeights(5000.0f);
    const auto plain = test::MakeTerrain(flat);
    // On flat ground the whole table is zero, so comparing errors cannot separate the levels. A
    // halving search over 0..255 then stops at its first probe, (0 + 255) / 2 = 127, which is why
    // 127 and not 0 is expected.
    EXPECT_EQ(0.0f, plain->GetErrorTableEntry(255));
    EXPECT_EQ(127, plain->GetNode(0, 0, 0, 0).centerError);
    EXPECT_EQ(127, plain->GetNode(0, 2, 3, 1).maxError);

    const auto hill = test::MakeTerrain(test::HillWithHole());
    const float top = hill->GetErrorTableEntry(255);
    EXPECT_GT(top, 0.0f);
    // Entries grow with the sixth power of the index, which spends most levels on small errors:
    // entry 100 is only about 0.0036 of the top one.
    EXPECT_FLOAT_EQ(top * std::pow(100.0f / 255.0f, 6.0f), hill->GetErrorTableEntry(100));
    // A parent's maxError may not be below that of a child, or a search from the root could stop
    // above a node that still needs refinement. The loop checks the first node of each depth
    // against its four children.
    for (int b = 0; b < hill->GetNumBlocks(); ++b)
        for (int depth = 0; depth + 1 < hill->GetLevels(); ++depth)
            for (int i = 0; i < 4; ++i)
                EXPECT_GE(hill->GetNode(b, depth, 0, 0).maxError,
                          hill->GetNode(b, depth + 1, i & 1, i >> 1).maxError);
    // Node bounds hold the samples under them.
    const tTerNode& root = hill->GetNode(0, 0, 0, 0);
    const uint16_t* samples = hill->GetBlock(0).heights;
    const auto [lowest, highest] = std::minmax_element(samples, samples + 17 * 17);
    EXPECT_LE(root.minHeight * TER_HEIGHT_BYTE, float(*lowest));
    EXPECT_GE(root.maxHeight * TER_HEIGHT_BYTE, float(*highest));
    // The lower bound must also be tight: rounding down may lose less than one byte step.
    EXPECT_GT((root.minHeight + 1) * TER_HEIGHT_BYTE, float(*lowest));
    // Cut-out nodes carry their mark.
    EXPECT_TRUE(hill->GetNode(0, 2, 1, 2).flags & TER_NODE_INVISIBLE);
    // Node (3, 5) at depth 3 lies under the cut-out (1, 2) at depth 2, since 3 >> 1 = 1 and 5 >> 1
    // = 2, so the mark reaches the descendants.
    EXPECT_TRUE(hill->GetNode(0, 3, 3, 5).flags & TER_NODE_INVISIBLE);
    EXPECT_FALSE(hill->GetNode(0, 2, 2, 2).flags & TER_NODE_INVISIBLE);

    mapbuilder::tTerrainDesc one = test::HillWithHole();
    one.levels = 1;
    // The cut-out code belongs to depth 2, which a terrain of one level does not have.
    one.invisible.clear();
    const auto small = test::MakeTerrain(one);
    // With a single level the root has no children, so its maximum comes from its own three
    // errors.
    EXPECT_EQ(small->GetNode(0, 0, 0, 0).maxError,
              std::max({small->GetNode(0, 0, 0, 0).centerError, small->GetNode(0, 0, 0, 0).rightError,
                        small->GetNode(0, 0, 0, 0).bottomError}));
}

TEST(TerrainDetail, SettingsClampAndThresholdsFollowThem)
{
    // The settings are static, so the value found here is put back near the end of the test.
    const float initial = cTerrain::GetLodError();
    cTerrain::SetDetail(7);
    EXPECT_FLOAT_EQ(1.0f / 480.0f, cTerrain::GetLodError());
    cTerrain::SetDetail(-1);
    EXPECT_FLOAT_EQ(1.0f / 120.0f, cTerrain::GetLodError());
    cTerrain::SetDetail(2);
    // Cleared by hand to show that repeating the same detail does not raise it again, whereas
    // SetLodError raises it even for an unchanged value.
    cTerrain::updateLodError = 0;
    cTerrain::SetDetail(2);
    EXPECT_EQ(0, cTerrain::updateLodError);
    cTerrain::SetLodError(cTerrain::GetLodError());
    EXPECT_EQ(1, cTerrain::updateLodError);

    mapbuilder::tTerrainDesc d = test::HillWithHole();
    d.unitSize.x = d.unitSize.z = 40.0f;
    std::unique_ptr<cTerrain> built = test::MakeTerrain(d);
    EXPECT_EQ(2, cTerrain::scaleShift);
    // The step is 1 << scaleShift, here 1 << 2 = 4 for cells of 40 units.
    EXPECT_EQ(4.0f, cTerrain::scaleStep);
    Bytes body;
    built->Save(body);
    // MakeTerrain returns a cTerrain pointer, so the terrain goes through its saved bytes to
    // become an object whose hidden members can be called.
    ExposedTerrain terrain;
    ASSERT_EQ(1, terrain.Load(body.data(), body.size()));
    terrain.AfterLoad(0);
    terrain.UpdateLodError();
    EXPECT_EQ(0, cTerrain::updateLodError);
    EXPECT_EQ(1, terrain.GetLodDistSq(0));
    // Thresholds may repeat but not fall, so a larger error level is never refined at a shorter
    // distance than a smaller one.
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(terrain.GetLodDistSq(i), terrain.GetLodDistSq(i - 1));
    // Errors above the table end at the last level instead of running past it.
    EXPECT_EQ(255, terrain.ErrorLevel(terrain.GetErrorTableEntry(255) * 2));
    // Slightly above entry 100 avoids a tie in rounding. Entry 101 is about 6% larger, so the
    // level must be the last entry not above the error.
    EXPECT_EQ(100, terrain.ErrorLevel(terrain.GetErrorTableEntry(100) * 1.0001f));
    cTerrain::SetLodError(initial);
    mapbuilder::tTerrainDesc fine;
    // The object is dropped at once; only the effect on the static scale matters, which follows
    // the terrain made last.
    test::MakeTerrain(fine);
    EXPECT_EQ(0, cTerrain::scaleShift);
}
} // namespace
