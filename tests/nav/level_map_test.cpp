/*
 * Checks how a level map loads, saves and answers queries, using the hand-built two-level map. The
 * file tests compare saved bytes with the expected ones, or spoil the input and expect a load
 * result of 0 and an empty map. The query tests read levels, counts and positions; the walks keep
 * their place between calls, so the order of those calls matters.
 */
#include "nav/level_map_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
using test::LevelMapBytes;
using test::LoadLevelMap;
using test::TwoLevelMap;

// EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value; a failed
// save is reported and the test goes on.
std::vector<uint8_t> SavedBytes(const cLevelMap& map)
{
    test::TempDir dir;
    const std::string path = dir.File("map");
    EXPECT_EQ(1, map.Save(path.c_str()));
    const std::string text = test::ReadWholeFile(path);
    return {text.begin(), text.end()};
}

TEST(LevelMapFile, SavedMapReadsBackExactlyWithTheEdgeMarks)
{
    test::tLevelMapSpec spec = TwoLevelMap();
    // The fixture's marks are all 0, so a mixed pattern is needed to show that they survive the
    // round trip.
    spec.edgeMarks = {1, 0, 1, 0, 0, 1};
    const std::vector<uint8_t> bytes = LevelMapBytes(spec, true);
    cLevelMap map;
    ASSERT_EQ(1, LoadLevelMap(map, bytes, LEVEL_MAP_EDGE_MARKS));
    EXPECT_EQ(6, map.PointCount());
    EXPECT_EQ(bytes, SavedBytes(map));

    cLevelMap again;
    test::TempDir dir;
    EXPECT_EQ(0, again.Load(dir.File("none").c_str(), 0));
    ASSERT_EQ(1, map.Save(dir.File("map").c_str()));
    EXPECT_EQ(1, again.Load(dir.File("map").c_str(), LEVEL_MAP_EDGE_MARKS));
    EXPECT_EQ(bytes, SavedBytes(again));
}

TEST(LevelMapFile, TheEdgeMarksFlagMustMatchTheFile)
{
    cLevelMap map;
    const std::vector<uint8_t> without = LevelMapBytes(TwoLevelMap(), false);
    EXPECT_EQ(1, LoadLevelMap(map, without, 0));
    EXPECT_EQ(LevelMapBytes(TwoLevelMap(), true), SavedBytes(map)); // the writer always adds the marks
    EXPECT_EQ(0, LoadLevelMap(map, without, LEVEL_MAP_EDGE_MARKS)); // the marks eat into the levels
    // The map was still full from the first load, so 0 points shows that a failed load also clears
    // what was there before.
    EXPECT_EQ(0, map.PointCount());
}

TEST(LevelMapFile, EveryTruncatedFileFailsAndLeavesTheMapEmpty)
{
    const std::vector<uint8_t> bytes = LevelMapBytes(TwoLevelMap(), true);
    cLevelMap map;
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        ASSERT_EQ(1, LoadLevelMap(map, bytes, LEVEL_MAP_EDGE_MARKS));
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_EQ(0, LoadLevelMap(map, cut, LEVEL_MAP_EDGE_MARKS)) << size;
        ASSERT_EQ(0, map.PointCount() + map.EdgeCount() + map.LevelCount()) << size;
        ASSERT_EQ(-1, map.GetAgentsNumber(0));
    }
}

TEST(LevelMapFile, RangesAndTextsOutsideTheirArraysAreRefused)
{
    // Each case spoils a fresh map. A run needs a first index and a count that are not negative
    // and an end within its array: level 1's agents reach 2 + 2 = 4 of three, level 0's exits 1 +
    // 1 = 2 of one.
    const struct
    {
        const char* what;
        std::function<void(test::tLevelMapSpec&)> spoil;
    } cases[] = {
        {"edge target past the points", [](auto& m) { m.edgeTargets[2] = 6; }},
        {"negative edge target", [](auto& m) { m.edgeTargets[0] = -1; }},
        {"edge run past the edges", [](auto& m) { m.firstEdges[5] = 6; }},
        {"negative first edge", [](auto& m) { m.firstEdges[1] = -1; }},
        {"agent run past the agents", [](auto& m) { m.levels[1].agentCount = 2; }},
        {"negative agent count", [](auto& m) { m.levels[0].agentCount = -1; }},
        {"info run before the infos", [](auto& m) { m.levels[1].firstInfo = -1; }},
        {"exit run past the exits", [](auto& m) { m.levels[0].firstExit = 1; }},
        {"info text without its end",
         [](auto& m) { std::memset(m.infos[1].text, 'a', sizeof(m.infos[1].text)); }},
        {"no points", [](auto& m) { m = test::tLevelMapSpec{}; }},
        {"no edges",
         [](auto& m)
         {
             // The marks go too: the file holds one per edge, and six left over would be read as
             // the start of the levels.
             m.edgeTargets.clear();
             m.edgeMarks.clear();
         }},
        {"no levels", [](auto& m) { m.levels.clear(); }},
    };
    for (const auto& c : cases)
    {
        test::tLevelMapSpec spec = TwoLevelMap();
        c.spoil(spec);
        cLevelMap map;
        EXPECT_EQ(0, LoadLevelMap(map, LevelMapBytes(spec, true), LEVEL_MAP_EDGE_MARKS)) << c.what;
        EXPECT_EQ(0, map.PointCount()) << c.what;
    }

    // A count larger than the file allocates nothing.
    std::vector<uint8_t> huge = LevelMapBytes(TwoLevelMap(), true);
    const int32_t many = 0x7fffffff;
    // The point count is the first number in the file, so these four bytes replace it.
    std::memcpy(huge.data(), &many, 4);
    cLevelMap map;
    EXPECT_EQ(0, LoadLevelMap(map, huge, LEVEL_MAP_EDGE_MARKS));
}

TEST(LevelMapFile, ALevelWhosePointsDoNotFitKeepsNone)
{
    // With six points, 7 lies past the end, -1 before the start, and 4 + 3 = 7 runs over. Such a
    // level is kept with the run 0, 0 and the load succeeds, unlike a bad agent, info or exit run.
    for (const std::pair<int32_t, int32_t>& run : {std::pair{7, 1}, std::pair{-1, 2}, std::pair{4, 3}})
    {
        test::tLevelMapSpec spec = TwoLevelMap();
        spec.levels[1].firstPoint = run.first;
        spec.levels[1].pointCount = run.second;
        cLevelMap map;
        ASSERT_EQ(1, LoadLevelMap(map, LevelMapBytes(spec, true), LEVEL_MAP_EDGE_MARKS));
        spec.levels[1].firstPoint = spec.levels[1].pointCount = 0;
        EXPECT_EQ(LevelMapBytes(spec, true), SavedBytes(map));
    }
}

TEST(LevelMapFile, AnEmptyMapSavesItsHeaderAndDoesNotLoadBack)
{
    cLevelMap map;
    const std::vector<uint8_t> bytes = SavedBytes(map);
    // Six counts take 24 bytes, the bound 24, the two extents 8 and further 8; the empty arrays
    // add nothing.
    ASSERT_EQ(64u, bytes.size());
    EXPECT_EQ(0, LoadLevelMap(map, bytes, 0));
}

TEST(LevelMapQueries, LevelsCountsAndAgentPositions)
{
    cLevelMap map;
    ASSERT_EQ(1, LoadLevelMap(map, LevelMapBytes(TwoLevelMap(), true), LEVEL_MAP_EDGE_MARKS));
    // Bands are open at both ends: 1 is the top of level 0 and the bottom of level 1, yet belongs
    // to neither.
    for (const auto& [y, level] : {std::pair{0.0f, 0}, std::pair{-1.0f, -1}, std::pair{1.0f, -1},
                                   std::pair{1.5f, 1}, std::pair{3.0f, -1}, std::pair{9.0f, -1}})
        EXPECT_EQ(level, map.GetLevel(y)) << y;
    EXPECT_EQ(2, map.GetAgentsNumber(0));
    EXPECT_EQ(1, map.GetInfosNumber(1));
    EXPECT_EQ(0, map.GetExitsNumber(1));
    EXPECT_EQ(-1, map.GetExitsNumber(2));
    EXPECT_EQ(-1, map.GetInfosNumber(-1));
    EXPECT_EQ(5.0f, map.GetAgentPosition(2).x);
    EXPECT_EQ(0.0f, map.GetAgentPosition(3).x);
    EXPECT_EQ(0.0f, map.GetAgentPosition(-1).z);

    map.Scale(2.0f);
    EXPECT_EQ(1, map.GetLevel(3.0f)); // band 2 .. 6
    EXPECT_EQ(10.0f, map.GetAgentPosition(2).x);
    map.Reset();
    EXPECT_EQ(-1, map.GetLevel(0.0f));
}

TEST(LevelMapQueries, WalksStartAtTheFirstItemAndWrapAround)
{
    cLevelMap map;
    ASSERT_EQ(1, LoadLevelMap(map, LevelMapBytes(TwoLevelMap(), true), LEVEL_MAP_EDGE_MARKS));
    tVect3 agent{};
    // The result counts within the level, not the whole array: level 1's agent has index 2 in the
    // map but comes back as 0.
    EXPECT_EQ(0, map.GetNextAgentPoint(0, agent, 0));
    EXPECT_EQ(1.0f, agent.x);
    EXPECT_EQ(1, map.GetNextAgentPoint(0, agent, 0));
    EXPECT_EQ(9.0f, agent.x);
    EXPECT_EQ(0, map.GetNextAgentPoint(0, agent, 0));
    EXPECT_EQ(1.0f, agent.x);
    EXPECT_EQ(0, map.GetNextAgentPoint(1, agent, 0)); // another level restarts at its first
    EXPECT_EQ(5.0f, agent.x);

    _tInfoArea info{};
    EXPECT_EQ(0, map.GetNextInfoPoint(1, info, 0));
    EXPECT_STREQ("stairs", info.text);
    _tExitArea exit{};
    exit.position = {7, 7, 7};
    // A level without exits and a level that does not exist also answer 0, so the result alone
    // does not tell whether the output was filled.
    EXPECT_EQ(0, map.GetNextExitArea(1, exit, 0)); // no exits: the output stays
    EXPECT_EQ(7.0f, exit.position.x);
    EXPECT_EQ(0, map.GetNextExitArea(0, exit, 0));
    EXPECT_EQ(9.5f, exit.position.z);
    EXPECT_EQ(0, map.GetNextExitArea(5, exit, 0));
}
} // namespace
