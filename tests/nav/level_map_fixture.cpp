/*
 * Builds a small two-level map in memory, turns it into the bytes of a level map file and loads
 * such bytes into a map. Nothing checks the arrays against each other, so a test can spoil one
 * value first. The header counts come from the array sizes, while the runs inside the levels are
 * written as they stand.
 */
#include "nav/level_map_fixture.h"

#include "quorblet/file.h"

#include <cstring>

namespace test
{
namespace
{
// The zeroed struct and a copy limit one below the array size keep the text terminated even when
// it is too long.
_tInfoArea Info(const char* text, const tVect3& position)
{
    _tInfoArea info{};
    std::strncpy(info.text, text, sizeof(info.text) - 1);
    info.position = position;
    return info;
}

// Appends the value's own memory, so numbers keep the machine's byte order and a struct keeps any
// padding.
template <class T> void Put(std::vector<uint8_t>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <class T> void PutAll(std::vector<uint8_t>& out, const std::vector<T>& values)
{
    for (const T& value : values)
        Put(out, value);
}
} // namespace

tLevelMapSpec TwoLevelMap()
{
    tLevelMapSpec map;
    map.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, {2, 2, 2}, {8, 2, 8}};
    map.edgeCounts = {1, 1, 1, 1, 1, 1};
    map.firstEdges = {0, 1, 2, 3, 4, 5};
    // Each point has one edge, so edge k leaves point k; the last one, 5 -> 0, leads from level 1
    // into level 0.
    map.edgeTargets = {1, 2, 3, 0, 5, 0};
    map.edgeMarks = {0, 0, 0, 0, 0, 0};
    map.levels = {{0, 4, -1.0f, 1.0f, 0, 2, 0, 1, 0, 1}, {4, 2, 1.0f, 3.0f, 2, 1, 1, 1, 1, 0}};
    map.agents = {{1, 0, 1}, {9, 0.5f, 1}, {5, 2, 5}};
    map.infos = {Info("door", {3, 0, 4}), Info("stairs", {6, 2, 6})};
    map.exits = {{{{0, 0, 9}, {1, 0, 10}}, {0.5f, 0.25f, 9.5f}}};
    return map;
}

std::vector<uint8_t> LevelMapBytes(const tLevelMapSpec& map, bool withEdgeMarks)
{
    std::vector<uint8_t> out;
    for (const size_t count : {map.points.size(), map.edgeTargets.size(), map.levels.size(),
                               map.agents.size(), map.infos.size(), map.exits.size()})
        Put(out, static_cast<int32_t>(count));
    Put(out, map.bound);
    Put(out, map.extentX);
    Put(out, map.extentZ);
    Put(out, map.further);
    PutAll(out, map.points);
    PutAll(out, map.edgeCounts);
    PutAll(out, map.firstEdges);
    PutAll(out, map.edgeTargets);
    if (withEdgeMarks) PutAll(out, map.edgeMarks);
    // Levels are split by field, not written whole: here the first points 0, 4, then the point
    // counts 4, 2, then each level's low and high, then its six run values.
    for (const tLevelMapLevel& level : map.levels)
        Put(out, level.firstPoint);
    for (const tLevelMapLevel& level : map.levels)
        Put(out, level.pointCount);
    for (const tLevelMapLevel& level : map.levels)
    {
        Put(out, level.low);
        Put(out, level.high);
    }
    for (const tLevelMapLevel& level : map.levels)
        for (const int32_t value : {level.firstAgent, level.agentCount, level.firstInfo, level.infoCount,
                                    level.firstExit, level.exitCount})
            Put(out, value);
    PutAll(out, map.agents);
    PutAll(out, map.infos);
    PutAll(out, map.exits);
    return out;
}

int LoadLevelMap(cLevelMap& map, const std::vector<uint8_t>& bytes, int flags)
{
    std::vector<uint8_t> copy = bytes; // exactly the bytes, so a read beyond them is caught
    cMemFile* file = cMemFile::Create(0);
    file->Open(copy.data(), static_cast<int64_t>(copy.size()));
    const int loaded = map.Load(file, flags);
    file->Destroy();
    return loaded;
}
} // namespace test
