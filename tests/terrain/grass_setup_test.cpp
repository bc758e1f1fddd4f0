// The grass chunk in both versions, the refused chunks, Init's tables, the mask file and its
// name, and the mask lookups over the terrain.
#include "grass_fixture.h"

#include <cstring>

namespace
{
using test::GrassTest;

// Save gets an empty vector, so the result can be compared byte for byte with a built chunk.
std::vector<uint8_t> Saved(const cTerrainGrass& grass)
{
    std::vector<uint8_t> out;
    grass.Save(out);
    return out;
}

TEST(GrassChunk, BothVersionsLoadAndSaveBack)
{
    mapbuilder::tGrassDesc d = mapbuilder::GrassDesc(14.0f, 28, 0.2f, 0.5f, "grass/mask.msk");
    // These differ from what the old form falls back to (fade 1, wind period 15, ramp start 255),
    // so the checks on oldGrass tell a default from a value taken out of the chunk.
    d.settings.fade = 0.25f;
    d.settings.windPeriod = 40;
    d.settings.rampStart[1] = 10;
    cTerrainGrass grass;
    const std::vector<uint8_t> chunk = mapbuilder::GrassChunk(d);
    ASSERT_EQ(1, grass.Load(chunk.data(), chunk.size()));
    EXPECT_EQ(chunk, Saved(grass));

    // The old form keeps the first 528 bytes and takes defaults for the rest; saved, it stays old.
    const std::vector<uint8_t> old = mapbuilder::GrassChunk(d, GRASS_OLD_VERSION);
    // The version takes four bytes ahead of the settings.
    ASSERT_EQ(4 + GRASS_OLD_SETTINGS_BYTES, old.size());
    cTerrainGrass oldGrass;
    ASSERT_EQ(1, oldGrass.Load(old.data(), old.size()));
    const tGrassSettings& s = oldGrass.GetSettings();
    EXPECT_EQ(GRASS_OLD_VERSION, oldGrass.GetVersion());
    EXPECT_EQ(1.0f, s.fade);
    EXPECT_EQ(255, s.rampStart[1]);
    EXPECT_EQ(15, s.windPeriod);
    EXPECT_EQ(25, s.windAmplitude);
    EXPECT_EQ(0.5f, s.alphaScale);
    EXPECT_EQ(0.5f, s.bladeHeight);
    const std::vector<uint8_t> resaved = Saved(oldGrass);
    // Saving writes the full settings length even under the old version, so the old chunk must be
    // an exact prefix of the new bytes. The longer form then has to load and save back unchanged.
    ASSERT_EQ(4 + GRASS_SETTINGS_BYTES, resaved.size());
    EXPECT_TRUE(std::equal(old.begin(), old.end(), resaved.begin()));
    cTerrainGrass again;
    ASSERT_EQ(1, again.Load(resaved.data(), resaved.size()));
    EXPECT_EQ(resaved, Saved(again));
}

TEST(GrassChunk, UnusableChunksAreRefusedAndChangeNothing)
{
    const mapbuilder::tGrassDesc good = mapbuilder::GrassDesc(14.0f, 28, 0.2f, 0.5f, "m");
    // Copies the good description and applies one change, so each of these cases differs from a
    // loadable chunk in a single setting.
    auto with = [&](auto change)
    {
        mapbuilder::tGrassDesc d = good;
        change(d.settings);
        return mapbuilder::GrassChunk(d);
    };
    std::vector<uint8_t> version = mapbuilder::GrassChunk(good);
    // The version is stored as a float, so the replacement must be a float's bytes too; an integer
    // 3 would have a different bit pattern.
    const float three = 3.0f;
    std::memcpy(version.data(), &three, 4);
    std::vector<uint8_t> shortOld = mapbuilder::GrassChunk(good, GRASS_OLD_VERSION);
    // One byte less than the old form needs, the smallest possible cut.
    shortOld.pop_back();
    const struct
    {
        const char* name;
        std::vector<uint8_t> chunk;
    } cases[] = {
        {"empty", {}},
        {"other version", version},
        {"settings cut short", std::vector<uint8_t>(version.begin(), version.begin() + 300)},
        {"old settings cut short", shortOld},
        {"blades below 7", with([](tGrassSettings& s) { s.bladesAcross = 6; })},
        {"huge blade count", with([](tGrassSettings& s) { s.bladesAcross = 1 << 30; })},
        {"fade of 0", with([](tGrassSettings& s) { s.fade = 0.0f; })},
        {"side of 0", with([](tGrassSettings& s) { s.side = 0.0f; })},
        {"wind period of 0", with([](tGrassSettings& s) { s.windPeriod = 0; })},
        {"unterminated mask name", with([](tGrassSettings& s) { std::memset(s.maskName, 'a', 256); })},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTerrainGrass grass;
        const std::vector<uint8_t> chunk = mapbuilder::GrassChunk(good);
        // The good chunk goes in first so that a refused load has something to spoil: Load must
        // return 0 and the grass must still save the good bytes.
        ASSERT_EQ(1, grass.Load(chunk.data(), chunk.size()));
        EXPECT_EQ(0, grass.Load(c.chunk.data(), c.chunk.size()));
        EXPECT_EQ(chunk, Saved(grass));
    }
}

TEST_F(GrassTest, InitBuildsTheTablesAndTheTanks)
{
    cTerrainGrass& g = MakeGrass();
    ASSERT_EQ(1, initResult);
    // 28 blades over 14 units give a spacing of 14 / 28 = 0.5. Each cell is 4 blades wide, and the
    // window of 8 × 8 cells takes 64 tanks.
    EXPECT_EQ(28, g.GetBladesAcross());
    EXPECT_EQ(4, g.GetCellBlades());
    EXPECT_FLOAT_EQ(0.5f, g.GetSpacing());
    EXPECT_EQ(64, device.GetParticleTanksCount());
    EXPECT_EQ(shaders->GetShaderIndex("GrassShader"), g.GetShader());
    // Alpha scale 0.5, fade 1: 127 at the grow point, falling linearly to 0 half the square away.
    const std::vector<uint8_t>& ramp = g.GetAlphaRamp();
    // Entry 18 stands for the grow point and each step away from it is one blade. Seven blades out
    // is half of the 14 to the edge, so 127.5 * 0.5 = 63.75 is cut to 63; fourteen blades out, at
    // entry 4, the ramp reaches 0 and stays there down to entry 0.
    ASSERT_EQ(size_t(9 * 4 - 1), ramp.size());
    EXPECT_EQ(127, ramp[18]);
    EXPECT_EQ(int(127.5f * (1.0f - 7.0f / 14.0f)), ramp[18 + 7]);
    EXPECT_EQ(0, ramp[18 - 14]);
    EXPECT_EQ(0, ramp[0]);
    // Each octant's order puts the blades farthest along its direction first, ties by index.
    const std::vector<uint16_t> octant0 = {3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12};
    // Blade i lies in column i % 4 and row i / 4. Octant 0 starts with column 3, while octant 7
    // goes by rising column + row: blade 0 (sum 0), then 1 and 4 (sum 1), then 2, 5 and 8 (sum 2).
    const std::vector<uint16_t> octant7 = {0, 1, 4, 2, 5, 8, 3, 6, 9, 12, 7, 10, 13, 11, 14, 15};
    EXPECT_EQ(octant0, std::vector<uint16_t>(g.GetOrder(0), g.GetOrder(0) + 16));
    EXPECT_EQ(octant7, std::vector<uint16_t>(g.GetOrder(7), g.GetOrder(7) + 16));
    // The inverse maps a blade to its place in the order: octant 0 starts with blade 3, so its
    // inverse holds 0 at index 3. This also proves that no blade is listed twice, since one
    // inverse entry can't equal two places.
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(i, g.GetOrderInverse(k)[g.GetOrder(k)[i]]);
    // The tanks start as blades of full size, white, unturned, over the whole texture.
    const test::cRecordingTank& tank = Tank(0);
    // 4 × 4 blades in a cell, with the centre at half the blade height of 0.5.
    EXPECT_EQ(16, tank.GetDrawingParticleCount());
    EXPECT_EQ(0.25f, tank.GetCenter().y);
    EXPECT_EQ(1u, tank.GetFlags() & 1);
}

TEST_F(GrassTest, ALengthForAllGrassScalesTheSquareAndKeepsTheSpacing)
{
    // The length is static and so applies to every grass; the fixture's TearDown sets it back to
    // 0. Here 35 units at the old spacing hold 28 * 2.5 = 70 blades, already a multiple of 7.
    cTerrainGrass::m_fLength = 2.5f * 14.0f; // 70 blades, rounded down to a multiple of 7
    cTerrainGrass& g = MakeGrass();
    ASSERT_EQ(1, initResult);
    EXPECT_EQ(70, g.GetBladesAcross());
    EXPECT_FLOAT_EQ(35.0f, g.GetRange());
    EXPECT_FLOAT_EQ(0.5f, g.GetSpacing());
    cTerrainGrass::m_fLength = 0.2f * 14.0f; // 5.6 blades: too few to draw
    // MakeGrass replaces the fixture's grass, so g refers to a destroyed object from here on and
    // the last check goes through grass instead.
    MakeGrass();
    EXPECT_EQ(0, initResult);
    cTerrainGrass::m_fLength = 1000.0f * 14.0f; // cut to the most a tank holds
    MakeGrass();
    EXPECT_EQ(1, initResult);
    EXPECT_EQ(GRASS_MAX_BLADES, grass->GetBladesAcross());
}

TEST_F(GrassTest, MaskNamesOutsideTheGameFilesAndDamagedMasksFailInit)
{
    const struct
    {
        const char* name;
        const char* maskName;
        std::vector<uint8_t> file;
        const char* logged;
    } cases[] = {
        {"absolute", "/etc/passwd", {}, "not a path inside the game's files"},
        {"drive", "c:\\grass\\mask.msk", {}, "not a path inside the game's files"},
        {"up the tree", "grass/../../mask.msk", {}, "not a path inside the game's files"},
        {"backslash up", "..\\mask.msk", {}, "not a path inside the game's files"},
        {"missing", "grass/none.msk", {}, "couldn't be loaded"},
        {"old version", "grass/mask.msk", {0x00, 0x02, 0, 0}, "File Version: 2.0. Current Version 2.1"},
        {"damaged matrix", "grass/mask.msk", {0x01, 0x02, 0, 0, 0, 0}, "is damaged"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cases without bytes leave the mask from SetUp in place, so only their names can make
        // Init fail. The bytes 0x01, 0x02 read as version 2.1, which takes the damaged case past
        // the version check to the matrix.
        if (!c.file.empty()) WriteMask(c.file);
        // strncpy fills the rest of the field with zeros, so nothing of a longer name from an
        // earlier case remains.
        std::strncpy(desc.settings.maskName, c.maskName, sizeof desc.settings.maskName - 1);
        // Several cases expect the same message, and one left from an earlier case would satisfy
        // the search.
        log.Clear();
        MakeGrass();
        EXPECT_EQ(0, initResult);
        EXPECT_NE(std::string::npos, log.Text().find(c.logged)) << log.Text();
    }
}

TEST_F(GrassTest, TheMaskSpansTheTerrainAndClampsToItsEdges)
{
    desc.maskWidth = 8;
    desc.maskHeight = 4;
    // The low four bits hold the type, set only in columns 0 to 3, and the high four the height
    // level; x + z is at most 7 + 3 = 10, so it fits.
    desc.mask = [](int x, int z) { return uint8_t((x + z) << 4 | (x < 4 ? 1 : 0)); };
    desc.typeHeights[2] = 3.0f;
    WriteMask(mapbuilder::GrassMaskFile(desc));
    cTerrainGrass& g = MakeGrass();
    ASSERT_EQ(1, initResult);
    // 32 units across: mask columns 4 units wide, rows 8 deep.
    EXPECT_FLOAT_EQ(0.25f, g.GetMaskFactorX());
    EXPECT_FLOAT_EQ(0.125f, g.GetMaskFactorZ());
    // 15.9 * 0.25 = 3.975 falls in column 3, the last with grass, and 16.1 * 0.25 = 4.025 in
    // column 4, which has none.
    EXPECT_EQ(1, g.OnGrass(15.9f, 31.9f));
    EXPECT_EQ(0, g.OnGrass(16.1f, 0.0f));
    EXPECT_EQ(1, g.OnGrass(-50.0f, 5.0f)); // left of the terrain: the first column
    EXPECT_EQ(0, g.OnGrass(99.0f, 5.0f));  // past it: the last
    EXPECT_EQ(uint8_t((5 + 2) << 4), g.GetGrassTypeAndHeight(5, 2));
    // Column 8 is one past the last. Lookup by cell answers 0 there instead of clamping as OnGrass
    // does; clamped to column 7 it would give 7 << 4 = 112.
    EXPECT_EQ(0, g.GetGrassTypeAndHeight(8, 0));
}
} // namespace
