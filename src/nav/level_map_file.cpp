// The level map's raw file: six counts, the bound, the extents, then the arrays whose counts are
// positive. Every count is checked against the bytes left before anything is allocated, and every
// index and run against the array it points into, so a map that loads can be drawn unchecked.
#include "quorblet/level_map.h"

#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/log_channels.h"

#include "nav/file_cursor.h"
#include "nav/file_sink.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// Read and written as one raw block, so the order of the fields is the order in the file.
struct tCounts
{
    int32_t points, edges, levels, agents, infos, exits;
};

// Reads count records of a fixed size into a fresh array; a count of 0 or less reads none.
template <class T> bool ReadArray(cFileCursor& in, std::vector<T>& out, int32_t count)
{
    if (count <= 0) return true;
    // Dividing the bytes left avoids a product that could overflow. With 100 bytes left and
    // records of 12, a count of 9 is refused because only 8 fit.
    if (count > in.Left() / static_cast<int64_t>(sizeof(T))) return false;
    out.resize(static_cast<size_t>(count));
    return in.Bytes(out.data(), static_cast<int64_t>(sizeof(T)) * count);
}

// An empty run fits whatever its first index is. The sum is made in 64 bits, so a first of
// 2147483647 with a count of 1 is refused instead of wrapping to a negative number.
bool RunFits(int32_t first, int32_t count, size_t size)
{
    return count == 0 || (count > 0 && first >= 0 && int64_t{first} + count <= static_cast<int64_t>(size));
}

// Returns false so that a check can log its reason and fail in one statement.
bool Refuse(const char* reason)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_PATH, "level map refused: %s\n", reason);
    return false;
}
} // namespace

// Clears the old map first, so even a null file leaves an empty one. CheckMap needs the arrays
// ReadMap has filled, and SizeBuffers needs the counts CheckMap has accepted.
int cLevelMap::Load(cFile* file, int flags)
{
    Reset();
    if (!file) return 0;
    if (ReadMap(*file, flags) && CheckMap())
    {
        SizeBuffers();
        return 1;
    }
    Reset(); // nothing of a refused file stays
    return 0;
}

// The old map is cleared only once the file opens, so a path that cannot be opened returns 0 and
// leaves the current map in place.
int cLevelMap::Load(const char* path, int flags)
{
    cDiskFile* file = cDiskFile::Create();
    const int loaded = file->Open(const_cast<char*>(path), 0) ? Load(file, flags) : 0;
    file->Destroy();
    return loaded;
}

// The sequence of reads is the file format and must match Save step by step.
bool cLevelMap::ReadMap(cFile& file, int flags)
{
    cFileCursor in(file);
    tCounts n{};
    if (!in.Value(n) || !in.Value(m_bound) || !in.Value(m_extentX) || !in.Value(m_extentZ) ||
        !in.Value(m_further))
        return Refuse("short header");
    HalfDiagonal();
    // ReadArray accepts a count of 0, so empty maps have to be turned away here. This also ensures
    // that the edge counts and first edges are as long as the points, which CheckMap relies on
    // when it indexes them together.
    if (n.points <= 0 || n.edges <= 0 || n.levels <= 0) return Refuse("no points, edges or levels");
    if (!ReadArray(in, m_points, n.points) || !ReadArray(in, m_edgeCounts, n.points) ||
        !ReadArray(in, m_firstEdges, n.points) || !ReadArray(in, m_edgeTargets, n.edges))
        return Refuse("short points or edges");
    // The file does not say whether it holds edge marks; the caller must know. Save writes them,
    // so a saved map has to be loaded with this flag or the levels are read from the wrong place.
    if (flags & LEVEL_MAP_EDGE_MARKS)
    {
        if (!ReadArray(in, m_edgeMarks, n.edges)) return Refuse("short edge marks");
    }
    else
        m_edgeMarks.assign(static_cast<size_t>(n.edges), 0);

    // Levels are stored by column: all first points, then all point counts, then the bands, then
    // the six item fields. They are gathered here and joined into one record per level.
    std::vector<int32_t> firsts, counts;
    std::vector<std::array<float, 2>> bands;
    std::vector<std::array<int32_t, 6>> records;
    if (!ReadArray(in, firsts, n.levels) || !ReadArray(in, counts, n.levels) ||
        !ReadArray(in, bands, n.levels) || !ReadArray(in, records, n.levels))
        return Refuse("short levels");
    m_levels.resize(firsts.size());
    for (size_t i = 0; i < m_levels.size(); ++i)
    {
        const std::array<int32_t, 6>& r = records[i];
        // Filled by position, so the order of the fields in tLevelMapLevel matters.
        m_levels[i] = {firsts[i], counts[i], bands[i][0], bands[i][1], r[0], r[1], r[2], r[3], r[4], r[5]};
    }
    if (!ReadArray(in, m_agents, n.agents) || !ReadArray(in, m_infos, n.infos) ||
        !ReadArray(in, m_exits, n.exits))
        return Refuse("short agent points, info or exit areas");
    return true;
}

// Point runs of levels are not refused here; SizeBuffers empties the ones that do not fit.
bool cLevelMap::CheckMap() const
{
    const size_t points = m_points.size(), edges = m_edgeTargets.size();
    for (size_t p = 0; p < points; ++p)
        if (!RunFits(m_firstEdges[p], m_edgeCounts[p], edges)) return Refuse("edge run outside the edges");
    for (const int32_t target : m_edgeTargets)
        if (target < 0 || static_cast<size_t>(target) >= points)
            return Refuse("edge target outside the points");
    for (const tLevelMapLevel& level : m_levels)
        if (!RunFits(level.firstAgent, level.agentCount, m_agents.size()) ||
            !RunFits(level.firstInfo, level.infoCount, m_infos.size()) ||
            !RunFits(level.firstExit, level.exitCount, m_exits.size()))
            return Refuse("level run outside its items");
    // The search stays within the array, so a text without a terminator is found without reading
    // past it.
    for (const _tInfoArea& info : m_infos)
        if (!std::memchr(info.text, 0, sizeof(info.text))) return Refuse("info text without end");
    return true;
}

void cLevelMap::SizeBuffers()
{
    // A level whose points do not fit has none.
    for (tLevelMapLevel& level : m_levels)
        if (!RunFits(level.firstPoint, level.pointCount, m_points.size()))
            level.firstPoint = level.pointCount = 0;
    // Each buffer takes the largest count of any level and at least one element. Levels with 3, 7
    // and 0 agents give an agent buffer of 7. The casts rely on CheckMap having refused negative
    // counts.
    size_t agents = 1, infos = 1, exits = 1;
    for (const tLevelMapLevel& level : m_levels)
    {
        agents = std::max(agents, static_cast<size_t>(level.agentCount));
        infos = std::max(infos, static_cast<size_t>(level.infoCount));
        exits = std::max(exits, static_cast<size_t>(level.exitCount));
    }
    m_agentBuffer.assign(agents, tVect3{0.0f, 0.0f, 0.0f});
    m_infoBuffer.assign(infos, _tInfoArea{});
    m_exitBuffer.assign(exits, _tExitArea{});
    // Sized for the whole map rather than one level, because edge targets index all points.
    m_radarPoints.assign(m_points.size(), tVect3{0.0f, 0.0f, 0.0f});
    m_pointMarks.assign(m_points.size(), 0);
}

// Leaves the stream open for the caller. Write failures are not looked at step by step; the sink's
// state at the end decides the result.
int cLevelMap::Save(FILE* stream) const
{
    if (!stream) return 0;
    cSink out(stream);
    const tCounts n{PointCount(),
                    EdgeCount(),
                    LevelCount(),
                    static_cast<int32_t>(m_agents.size()),
                    static_cast<int32_t>(m_infos.size()),
                    static_cast<int32_t>(m_exits.size())};
    out.Value(n);
    out.Value(m_bound);
    out.Value(m_extentX);
    out.Value(m_extentZ);
    out.Value(m_further);
    out.Array(m_points);
    out.Array(m_edgeCounts);
    out.Array(m_firstEdges);
    out.Array(m_edgeTargets);
    out.Array(m_edgeMarks);
    // One pass per column, in the order ReadMap expects; writing whole levels would break the
    // format.
    for (const tLevelMapLevel& level : m_levels)
        out.Value(level.firstPoint);
    for (const tLevelMapLevel& level : m_levels)
        out.Value(level.pointCount);
    for (const tLevelMapLevel& level : m_levels)
    {
        const float band[2] = {level.low, level.high};
        out.Value(band);
    }
    for (const tLevelMapLevel& level : m_levels)
    {
        const int32_t record[6] = {level.firstAgent, level.agentCount, level.firstInfo,
                                   level.infoCount,  level.firstExit,  level.exitCount};
        out.Value(record);
    }
    out.Array(m_agents);
    out.Array(m_infos);
    out.Array(m_exits);
    return out.Ok() ? 1 : 0;
}

int cLevelMap::Save(const char* path) const
{
    FILE* stream = std::fopen(path, "wb");
    if (!stream) return 0;
    const int saved = Save(stream);
    // Buffered data may fail to reach the disk only at closing, so a failed close makes the save
    // fail too.
    return std::fclose(stream) == 0 ? saved : 0;
}
