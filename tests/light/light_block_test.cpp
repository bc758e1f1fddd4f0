// The light block: read and written back byte for byte, every damaged block refused whole, and
// the record's own rules (cone cosines, surface masks, on states kept through save and load).
#include "light_fixture.h"

#include "quorblet/light_kinds.h"
#include "quorblet/math_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A sun, a spot and switching point lights in the builder's two rooms.
constexpr char kLitRooms[] = R"(
open 0 0 0 10 4 10 0
open 10 0 4 30 4 6 1
open 30 0 0 40 4 10 2
ambient 0.2 0.25 0.3
light point 5 3 5 4 1 0.8 0.6 style=1 switch=0
light point 35 3 5 3 0.4 0.4 1 style=1 on=0 switch=1
light spot 20 3.5 5 6 1 1 1 0 -1 0 20 10 style=2 appearance=3
light sun 0 50 0 0.8 0.8 0.7 0.3 -1 0.2
light point 8 1 8 2 1 1 1
)";

class LightBlockTest : public test::LitLevelTest
{
protected:
    void SetUp() override { LoadLevel(kLitRooms); }

    std::vector<uint8_t> Saved(const cLightEngine& from) const
    {
        std::vector<uint8_t> out(size_t(from.GetSize()), 0xCD);
        from.Save(out.data());
        return out;
    }
};

TEST_F(LightBlockTest, TheBlockReadsAndWritesBackByteForByte)
{
    ASSERT_EQ(engine.GetStaticLightsCount(), 5);
    EXPECT_EQ(engine.GetDirectionalCount(), 1);
    EXPECT_EQ(engine.GetStaticLight(0)->m_nType, LIGHT_DIRECTIONAL) << "the sun is listed first";
    EXPECT_EQ(engine.GetAmbient(), 0xFF333F4Cu);
    const std::vector<uint8_t> saved = Saved(engine);
    ASSERT_EQ(saved.size(), block.size() + 4) << "the stored size counts four bytes more";
    EXPECT_TRUE(std::equal(block.begin(), block.end(), saved.begin()));
    EXPECT_EQ(std::vector<uint8_t>(saved.end() - 4, saved.end()), std::vector<uint8_t>(4, 0));

    cLightEngine again;
    again.SetMap(&tree);
    ASSERT_EQ(1, again.Load(saved.data(), static_cast<int>(saved.size())));
    EXPECT_EQ(Saved(again), saved);
}

// The map file's LIGHT chunk ends with the block's length and bytes, after its lightmap header.
TEST_F(LightBlockTest, TheMapFileCarriesTheBlockAtTheEndOfItsLightChunk)
{
    const auto& kept = tree.Level().keptChunks;
    const auto light =
        std::find_if(kept.begin(), kept.end(), [](const auto& c) { return c.first == CHUNK_LIGHT; });
    ASSERT_NE(light, kept.end());
    const std::vector<uint8_t>& body = light->second;
    constexpr size_t kHeader = 6 * 4; // no lightmaps: no placements, no texels
    ASSERT_GE(body.size(), kHeader + 4 + block.size()) << "the chunk may be padded";
    int32_t length = 0;
    std::memcpy(&length, body.data() + kHeader, 4);
    EXPECT_EQ(size_t(length), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), body.begin() + kHeader + 4));
}

// Loading a level binds the global engine and hands it the block; freeing the level unbinds it.
TEST_F(LightBlockTest, TheLevelHandsItsBlockToTheGlobalEngine)
{
    cLightEngine global;
    struct tGlobalEngine
    {
        cLightEngine* saved = lightEngine;
        ~tGlobalEngine() { lightEngine = saved; }
    } restore;
    lightEngine = &global;
    {
        cBspTree level;
        ASSERT_EQ(1, level.Load(dir.File("lit.bsp").c_str(), LOAD_GEOMETRY | LOAD_VIS));
        EXPECT_EQ(global.GetMap(), &level);
        EXPECT_EQ(global.GetStaticLightsCount(), 5);
        EXPECT_EQ(global.GetAmbient(), 0xFF333F4Cu);
    }
    EXPECT_EQ(global.GetMap(), nullptr);
    EXPECT_EQ(global.GetStaticLightsCount(), 0);
}

TEST_F(LightBlockTest, SaveThenLoadKeepsEveryLightOnOrOff)
{
    engine.TurnOff(1);
    engine.TurnOn(2);
    engine.Toggle(3);
    std::vector<int> states;
    for (int key = 0; key < engine.GetStaticLightsCount(); ++key)
        states.push_back(engine.IsOn(key));
    ASSERT_EQ(states, (std::vector<int>{1, 0, 1, 0, 1}));
    std::vector<int> masks;
    for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
        masks.push_back(tree.GetSurfLightmap(int(s)));
    const std::vector<uint8_t> saved = Saved(engine);
    for (int round = 0; round < 2; ++round)
    {
        // A fresh level: its masks start at zero.
        for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
            tree.SetSurfLightmap(int(s), 0);
        cLightEngine loaded;
        loaded.SetMap(&tree);
        ASSERT_EQ(1, loaded.Load(saved.data(), static_cast<int>(saved.size())));
        // The lamps with surfaces keep their state; a light without surfaces comes on.
        for (int key = 0; key < loaded.GetStaticLightsCount(); ++key)
            EXPECT_EQ(loaded.IsOn(key), key == 3 ? 1 : states[size_t(key)])
                << "light " << key << ", round " << round;
        for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
            EXPECT_EQ(tree.GetSurfLightmap(int(s)), masks[s]) << "surface " << s;
    }
}

TEST_F(LightBlockTest, SwitchingSetsSurfaceMaskBitsAndTheirMarks)
{
    const cBaseStaticLight& lamp = *engine.GetStaticLight(1);
    ASSERT_GT(lamp.GetSurfaceCount(), 0);
    const int surface = lamp.GetSurfaces()[0].surface;
    EXPECT_EQ(tree.GetSurfLightmap(surface) & 1, 1) << "the lamp is on after loading";
    EXPECT_EQ(tree.Level().surfs[size_t(surface)].flags & 0x300, 0x300);
    engine.TurnOn(1);
    EXPECT_EQ(tree.GetSurfLightmap(surface) & 1, 1);
    engine.TurnOff(1);
    EXPECT_EQ(tree.GetSurfLightmap(surface), 0);
    EXPECT_EQ(tree.Level().surfs[size_t(surface)].flags & 0x300, 0) << "back at its reference mask";
    engine.Toggle(1);
    EXPECT_EQ(engine.IsOn(1), 1);
    // A light of style 0 changes only its flag; one without pairs too.
    engine.TurnOff(4);
    EXPECT_EQ(engine.IsOn(4), 0);
    EXPECT_EQ(engine.GetLightState(4), 0);
    EXPECT_EQ(engine.GetLightState(-1), 1);
    EXPECT_EQ(engine.GetLightState(99), 0);
}

TEST_F(LightBlockTest, BadSurfacePairsAreLeftAlone)
{
    // The first lamp's first pair now names a surface past the level's and the second a bit 9.
    std::vector<uint8_t> bad = block;
    const size_t pairs = 20 + (4 + 64) + 4 + 52;
    const int32_t surface = 1 << 20, bit = 9;
    std::memcpy(bad.data() + pairs, &surface, 4);
    std::memcpy(bad.data() + pairs + 12, &bit, 4);
    std::vector<int> masks;
    for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
        masks.push_back(tree.GetSurfLightmap(int(s)));
    test::LogCapture log;
    cLightEngine engine2;
    engine2.SetMap(&tree);
    ASSERT_EQ(1, engine2.Load(bad.data(), static_cast<int>(bad.size())));
    EXPECT_NE(log.Text().find("surface 1048576 bit 0 is no lightmap mask bit"), std::string::npos);
    EXPECT_NE(log.Text().find("bit 9 is no lightmap mask bit"), std::string::npos);
    engine2.Toggle(1);
    engine2.Toggle(1);
    for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
        EXPECT_EQ(tree.GetSurfLightmap(int(s)), masks[s]);
}

TEST_F(LightBlockTest, DamagedBlocksAreRefusedWhole)
{
    // Every shorter length is refused (the reader may not look past it).
    for (size_t length = 0; length < block.size(); ++length)
    {
        test::LogCapture log;
        std::vector<uint8_t> cut(block.begin(), block.begin() + std::ptrdiff_t(length));
        cLightEngine cutEngine;
        cutEngine.SetMap(&tree);
        ASSERT_EQ(0, cutEngine.Load(cut.data(), static_cast<int>(cut.size()))) << length;
        EXPECT_EQ(cutEngine.GetStaticLightsCount(), 0);
        EXPECT_FALSE(log.Text().empty());
    }
    struct tCase
    {
        size_t offset;
        int32_t value;
        const char* log;
    };
    const tCase cases[] = {
        {16, -1, "lights cannot fit"},
        {16, 0x7FFFFFFF, "lights cannot fit"},
        {20, 2, "unknown type 2"},
        {20, -7, "unknown type -7"},
        {20 + 4 + 48, -1, "does not fit"},         // the sun's surface count
        {20 + 4 + 48, 0x10000000, "does not fit"}, // a count past the block
    };
    for (const tCase& c : cases)
    {
        std::vector<uint8_t> bad = block;
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        test::LogCapture log;
        EXPECT_EQ(0, engine.Load(bad.data(), static_cast<int>(bad.size()))) << c.log;
        EXPECT_EQ(engine.GetStaticLightsCount(), 0);
        EXPECT_EQ(engine.GetDirectionalCount(), 0);
        EXPECT_NE(log.Text().find(c.log), std::string::npos) << log.Text();
    }
}

TEST(LightRecord, SpotConeAndAttenuationEdges)
{
    cPointSpotLight spot;
    EXPECT_FLOAT_EQ(spot.GetInnerCos(), FastCos(30.0f * DEG2RAD));
    EXPECT_FLOAT_EQ(spot.GetOuterCos(), FastCos(45.0f * DEG2RAD));
    spot.SetCone(30.0f, 15.0f);
    EXPECT_FLOAT_EQ(spot.GetOuterCos(), FastCos(45.0f * DEG2RAD));
    cPointRadialLight radial;
    radial.m_fRange = 2.0f;
    tVect3 at{2.0f, 0.0f, 0.0f}, direction;
    tColor colour{};
    EXPECT_EQ(radial.GetAttenuationSq(at), 1.0f) << "exactly at the range";
    EXPECT_EQ(radial.GetDirectional(at, direction, colour), 0.0f);
    EXPECT_FLOAT_EQ(radial.GetAttenuationSq({1.0f, 0.0f, 0.0f}), 0.25f);
    cDirectionalLight sun;
    sun.m_vDirection = {0.0f, -1.0f, 0.0f};
    EXPECT_EQ(sun.GetAttenuationSq({0.0f, 1.0f, 0.0f}), 1.0f) << "behind the sun's position";
    tRenderLight slot{};
    sun.GetLight(slot);
    EXPECT_EQ(slot.type, RENDER_LIGHT_DIRECTIONAL) << "type 3 in records, 2 in the renderer";
    // Colour bytes stay within 0..255 whatever a record holds.
    EXPECT_EQ(PackLightColor({NAN, 2.0f, -1.0f, 0.5f}), 0x7F00FF00u);
}
} // namespace
