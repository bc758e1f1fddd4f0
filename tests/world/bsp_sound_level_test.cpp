// The sound engine's queries of a builder-made level that carries sound entries, and the zones
// SetBSP makes from them.
#include "world/bsp/bsp_sound_level.h"

#include "extra_chunks.h"
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "sound/manual_clock.h"
#include "sound/memory_script.h"
#include "sound/sound_engine.h"
#include "sound/sound_listener.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
// One sound entry before it is packed. As the zone test below shows, kind 1 names a zone's
// environment preset and kind 0 an ambient sound.
struct tEnvEntry
{
    int32_t kind;
    std::string name;
    tVect3 position;
};

// Packs the entries as a count, then for each its kind, the length of its name, the name's bytes
// with no terminator and its position. With 4-byte integers the first entry's kind starts at byte
// 4, its length at byte 8 and its name at byte 12, which the damage test relies on.
std::vector<uint8_t> EnvChunk(const std::vector<tEnvEntry>& entries)
{
    test::cBody body;
    body.Put(static_cast<int32_t>(entries.size()));
    for (const tEnvEntry& entry : entries)
    {
        body.Put(entry.kind).Put(static_cast<int32_t>(entry.name.size()));
        body.bytes += entry.name;
        body.Put(entry.position);
    }
    return {body.bytes.begin(), body.bytes.end()};
}

const tVect3 kInA{5, 2, 2};
const tVect3 kInB{35, 2, 5};
const tVect3 kInC{5, 2, 30};
const tVect3 kInSolid{-50, 2, 5};

// The two rooms and a corner, with a preset in A, an ambient sound and a preset in B, and an
// ambient sound placed in solid space.
class BspSoundLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string map = dir.File("level.bsp");
        cBspTree built;
        const mapbuilder::tDescription description = test::Describe(test::kTwoRoomsAndCorner);
        mapbuilder::cLevelBuilder builder(description);
        builder.Build(built.EditLevel());
        // The chunk goes into the level before Save, so the entries the tests read have been
        // through the file and back.
        built.EditLevel().keptChunks.emplace_back(
            CHUNK_ENV,
            EnvChunk({{1, "hall", kInA}, {0, "hum", kInB}, {1, "cave", {35, 2, 8}}, {0, "lost", kInSolid}}));
        const int wasCompiler = cBspTree::inCompiler;
        cBspTree::inCompiler = 1;
        ASSERT_EQ(1, built.Save(map.c_str(), SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS));
        cBspTree::inCompiler = wasCompiler;
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY));
    }

    test::TempDir dir;
    cBspTree tree;
};

TEST_F(BspSoundLevel, AnswersWithTheTreesLeavesZonesAndSight)
{
    cBspSoundLevel level(tree);
    EXPECT_EQ(level.GetZoneCount(), tree.GetNumZones());
    EXPECT_EQ(level.GetLeafZone(level.GetLeaf(kInA)), 0);
    EXPECT_EQ(level.GetLeafZone(level.GetLeaf(kInB)), 2);
    EXPECT_EQ(level.GetLeaf(kInSolid), -1);
    // Solid space gives leaf -1, so the zone query has to take -1 as well as the index one past
    // the last leaf, and answers both with -1.
    EXPECT_EQ(level.GetLeafZone(-1), -1);
    EXPECT_EQ(level.GetLeafZone(tree.GetNumLeafs()), -1);
    EXPECT_EQ(level.Point2Point(kInA, {8, 2, 2}, 0), 1);
    EXPECT_EQ(level.Point2Point(kInA, kInC, 0), 0);
}

TEST_F(BspSoundLevel, ReadsTheSoundEntriesOfTheMap)
{
    cBspSoundLevel level(tree);
    ASSERT_EQ(level.GetSoundEntryCount(), 4);
    const tSoundLevelEntry hum = level.GetSoundEntry(1);
    EXPECT_EQ(hum.kind, 0);
    EXPECT_STREQ(hum.name, "hum");
    EXPECT_EQ(hum.position, kInB);
    EXPECT_EQ(level.GetSoundEntry(2).kind, 1);
    EXPECT_STREQ(level.GetSoundEntry(2).name, "cave");
    // Valid indices are 0 to 3; the one past the end and the one before the start both give an
    // entry with a null name.
    EXPECT_EQ(level.GetSoundEntry(4).name, nullptr);
    EXPECT_EQ(level.GetSoundEntry(-1).name, nullptr);
}

TEST_F(BspSoundLevel, DamagedEntriesGiveNoneWithALogLine)
{
    std::vector<uint8_t> whole = EnvChunk({{0, "hum", kInB}});
    // The position is packed last, so dropping four bytes leaves it incomplete.
    std::vector<uint8_t> truncated(whole.begin(), whole.end() - 4);
    std::vector<uint8_t> longName = whole;
    longName[8] = 0x7F; // the name's length reaches past the chunk
    std::vector<uint8_t> twoClaimed = whole;
    // The low byte of the count now claims two entries while the bytes of only one follow.
    twoClaimed[0] = 2;
    std::vector<uint8_t> negative = whole;
    // Byte 3 is the high byte of the count; 0x80 sets its sign bit and makes the count negative.
    negative[3] = 0x80;
    for (const std::vector<uint8_t>* body : {&truncated, &longName, &twoClaimed, &negative})
    {
        cBspTree damaged;
        damaged.EditLevel().keptChunks.emplace_back(CHUNK_ENV, *body);
        test::LogCapture log;
        cBspSoundLevel level(damaged);
        EXPECT_EQ(level.GetSoundEntryCount(), 0);
        EXPECT_NE(log.Text().find("Sound entries of the level not read"), std::string::npos) << log.Text();
    }
}

TEST_F(BspSoundLevel, SetBspMakesTheZonesAndAListenerStartsTheirSounds)
{
    static const char kScript[] =
        "function hum()\n"
        "  BeginSound() BeginSample() WaveName('hum.wav') Loopable() EndSample() EndSound()\n"
        "end\n";
    float now = 0.0f;
    cSoundEngine engine(new test::ManualClock(now));
    engine.Init(nullptr);
    ASSERT_EQ(test::LoadMemoryScript(engine, kScript, "level.lua"), 1);
    engine.SetBSP(&tree); // through the hook the library installed as it loaded

    ASSERT_EQ(engine.GetZoneCount(), tree.GetNumZones());
    EXPECT_EQ(engine.GetZone(0)->environmentName, "hall");
    // Zone 2 holds both kInB and the point of "cave", so one zone gets an ambient sound and a
    // preset. The entry "lost" lies in no leaf and adds nothing here.
    const tSoundZone& roomB = *engine.GetZone(2);
    EXPECT_EQ(roomB.environmentName, "cave");
    ASSERT_EQ(roomB.ambient.size(), 1u);
    const int hum = roomB.ambient[0].source;
    ASSERT_NE(hum, -1);
    EXPECT_EQ(engine.IsPlaying(hum), 0);

    const int listener = engine.NewListener();
    engine.Set(listener, FLS_POSITION, kInB);
    engine.Refresh3d(1);
    EXPECT_EQ(engine.IsPlaying(hum), 1);
    // Leaving room B is checked only after a second refresh 0.1 later, not right after the move.
    engine.Set(listener, FLS_POSITION, kInA);
    engine.Refresh3d(1);
    now += 0.1f;
    engine.Refresh3d(1);
    EXPECT_EQ(engine.IsPlaying(hum), 0);

    engine.DeleteListener(listener);
    engine.SetBSP(nullptr);
}
} // namespace
