// The level map's state and queries: reset, scaling, height bands, per-level counts, and the
// conversions of agent points, info areas and exit areas to the last window drawing's screen.
#include "quorblet/level_map.h"

#include <cstring>

void cLevelMap::Reset()
{
    m_extentX = m_extentZ = -1.0f;
    m_further[0] = m_further[1] = -1.0f;
    m_bound = tAABB{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    m_points.clear();
    m_edgeTargets.clear();
    m_edgeCounts.clear();
    m_firstEdges.clear();
    m_edgeMarks.clear();
    m_levels.clear();
    m_agents.clear();
    m_infos.clear();
    m_exits.clear();
    m_agentBuffer.clear();
    m_infoBuffer.clear();
    m_exitBuffer.clear();
    m_radarPoints.clear();
    m_pointMarks.clear();
    m_radar = tRadarView{}; // a new map is never the radar view of the old one
    // Must follow the extents: with both at -1 the stored value becomes 0.25 + 0.25 = 0.5.
    HalfDiagonal();
}

// Keeps the square, so no root is taken: extents of 6 and 8 give 9 + 16 = 25. It has to run again
// after every change to the extents, as Reset and Scale do.
void cLevelMap::HalfDiagonal()
{
    m_halfDiagonalSq = (m_extentX / 2) * (m_extentX / 2) + (m_extentZ / 2) * (m_extentZ / 2);
}

// Rescales the stored map in place, so calls compound: 2 and then 3 leaves it six times as large.
// A negative factor would turn each band's low above its high, and GetLevel would then match
// nothing.
void cLevelMap::Scale(float factor)
{
    for (tVect3& point : m_points)
        point *= factor;
    for (tLevelMapLevel& level : m_levels)
    {
        level.low *= factor;
        level.high *= factor;
    }
    for (tVect3& agent : m_agents)
        agent *= factor;
    for (_tInfoArea& info : m_infos)
        info.position *= factor;
    for (_tExitArea& exit : m_exits)
    {
        exit.corner[0] *= factor;
        exit.corner[1] *= factor;
        exit.position *= factor;
    }
    m_bound.min *= factor;
    m_bound.max *= factor;
    m_extentX *= factor;
    m_extentZ *= factor;
    m_further[0] *= factor;
    m_further[1] *= factor;
    HalfDiagonal();
    m_radar = tRadarView{};
}

// Both ends are exclusive: with a band from 0 to 3, a height of exactly 3 is not in it. Where
// bands overlap, the lowest index wins; -1 means no band holds the height.
int cLevelMap::GetLevel(float y) const
{
    for (size_t i = 0; i < m_levels.size(); ++i)
        if (m_levels[i].low < y && y < m_levels[i].high) return static_cast<int>(i);
    return -1;
}

// The shared range check for level numbers; callers turn null into their own failure result.
const tLevelMapLevel* cLevelMap::LevelAt(int level) const
{
    return level >= 0 && level < LevelCount() ? &m_levels[static_cast<size_t>(level)] : nullptr;
}

int cLevelMap::GetAgentsNumber(int level) const
{
    const tLevelMapLevel* l = LevelAt(level);
    return l ? l->agentCount : -1;
}

int cLevelMap::GetInfosNumber(int level) const
{
    const tLevelMapLevel* l = LevelAt(level);
    return l ? l->infoCount : -1;
}

int cLevelMap::GetExitsNumber(int level) const
{
    const tLevelMapLevel* l = LevelAt(level);
    return l ? l->exitCount : -1;
}

// The index runs over the agents of all levels, not within one. A bad index gives the origin,
// which a caller cannot tell from an agent standing there.
tVect3 cLevelMap::GetAgentPosition(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_agents.size() ? m_agents[static_cast<size_t>(index)]
                                                                      : tVect3{0.0f, 0.0f, 0.0f};
}

// Works in place and turns z over, so a larger z lands higher up. With top 50, height 200, z0 0
// and scaleZ 2, a z of 10 becomes 50 + 200 - 2 - 20 = 228.
void cLevelMap::ToWindow(float& x, float& z) const
{
    x = (x - m_window.x0) * m_window.scaleX + static_cast<float>(m_window.left);
    z = static_cast<float>(m_window.top) + m_window.height - 2.0f - (z - m_window.z0) * m_window.scaleZ;
}

// Leaves out.y as the caller had it.
void cLevelMap::Convert(const tVect3& in, tVect3& out) const
{
    out.x = in.x;
    out.z = in.z;
    ToWindow(out.x, out.z);
}

void cLevelMap::Convert(const _tInfoArea& in, _tInfoArea& out) const
{
    std::strcpy(out.text, in.text); // texts end inside their field (checked at load)
    Convert(in.position, out.position);
}

// The corners stay in map units; only the position goes through the window transform.
void cLevelMap::Convert(const _tExitArea& in, _tExitArea& out) const
{
    out.corner[0] = in.corner[0];
    out.corner[1] = in.corner[1];
    Convert(in.position, out.position);
}

// The member pointers pick which run of the level is read. A run with first 5 and count 3 puts
// items 5 to 7 into buffer slots 0 to 2, so the buffer must already hold at least count entries. A
// bad level returns -1 and leaves countOut alone; without convert only the count is delivered.
template <class T>
int cLevelMap::ConvertRun(int level, int32_t tLevelMapLevel::*first, int32_t tLevelMapLevel::*count,
                          const std::vector<T>& items, std::vector<T>& buffer, int& countOut,
                          int convert) const
{
    const tLevelMapLevel* l = LevelAt(level);
    if (!l) return -1;
    countOut = l->*count;
    if (convert)
        for (int i = 0; i < l->*count; ++i)
            Convert(items[static_cast<size_t>(l->*first + i)], buffer[static_cast<size_t>(i)]);
    return countOut;
}

// Converted points go to m_agentBuffer from slot 0, so the next converting call overwrites them,
// whatever its level.
int cLevelMap::GetAgentPoints(int level, tVect3*, int& count, int convert)
{
    return ConvertRun(level, &tLevelMapLevel::firstAgent, &tLevelMapLevel::agentCount, m_agents,
                      m_agentBuffer, count, convert);
}

int cLevelMap::GetInfoPoints(int level, _tInfoArea*, int& count, int convert)
{
    return ConvertRun(level, &tLevelMapLevel::firstInfo, &tLevelMapLevel::infoCount, m_infos, m_infoBuffer,
                      count, convert);
}

int cLevelMap::GetExitAreas(int level, _tExitArea*, int& count, int convert)
{
    return ConvertRun(level, &tLevelMapLevel::firstExit, &tLevelMapLevel::exitCount, m_exits, m_exitBuffer,
                      count, convert);
}

// Steps the cursor through a level's run and wraps at its end. With first 5 and count 3, a cursor
// at 5 moves to 6 and returns 1, while one at 7 goes back to 5 and returns 0. That 0 still fills
// out; a bad level or empty run also returns 0 but touches neither cursor nor out.
template <class T>
int cLevelMap::Walk(int& cursor, int level, int32_t tLevelMapLevel::*first, int32_t tLevelMapLevel::*count,
                    const std::vector<T>& items, T& out, int convert) const
{
    const tLevelMapLevel* l = LevelAt(level);
    if (!l || l->*count <= 0) return 0;
    const int old = cursor;
    cursor = old + 1;
    int result = 1;
    // Tests the old cursor against first, so one at 4 before a run starting at 5 counts as a
    // restart, not a step. The same test catches a cursor left in another level's run.
    if (old < l->*first || cursor >= l->*first + l->*count)
    {
        cursor = l->*first;
        result = 0;
    }
    const T& item = items[static_cast<size_t>(cursor)];
    if (convert)
        Convert(item, out);
    else
        out = item;
    return result;
}

// One agent cursor serves all levels, so alternating between levels with separate runs restarts
// each time.
int cLevelMap::GetNextAgentPoint(int level, tVect3& out, int convert)
{
    return Walk(m_agentCursor, level, &tLevelMapLevel::firstAgent, &tLevelMapLevel::agentCount, m_agents, out,
                convert);
}

int cLevelMap::GetNextInfoPoint(int level, _tInfoArea& out, int convert)
{
    return Walk(m_infoCursor, level, &tLevelMapLevel::firstInfo, &tLevelMapLevel::infoCount, m_infos, out,
                convert);
}

int cLevelMap::GetNextExitArea(int level, _tExitArea& out, int convert)
{
    return Walk(m_exitCursor, level, &tLevelMapLevel::firstExit, &tLevelMapLevel::exitCount, m_exits, out,
                convert);
}
