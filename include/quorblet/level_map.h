// cLevelMap: the overview map the game shows the player. Walkable routes are points joined by
// edges, split into height bands (levels) with agent points, info areas and exit areas. It reads
// and writes its own raw file, draws a window of the map or a radar turned with the player's
// heading through the 2-D render calls, and converts its points to the screen coordinates of the
// last window drawing so that a derived class can place its own markers.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class cFile;

struct _tInfoArea
{
    char text[260]; // zero-terminated
    tVect3 position;
};
static_assert(sizeof(_tInfoArea) == 272);

struct _tExitArea
{
    tVect3 corner[2];
    tVect3 position; // the one placed on screen
};
static_assert(sizeof(_tExitArea) == 36);

struct _tLMapDefs
{
    unsigned frameColour = 0xffffffffu;
    unsigned lineColour = 0xffffffffu;
    unsigned extra[3] = {0, 0, 0}; // kept for the game, not drawn
};

// One height band and its runs of points, agent points, info areas and exit areas.
struct tLevelMapLevel
{
    int32_t firstPoint, pointCount;
    float low, high;
    int32_t firstAgent, agentCount;
    int32_t firstInfo, infoCount;
    int32_t firstExit, exitCount;
};

// A screen rectangle in map units: xmin, xmax, zmin, zmax.
struct tLevelMapWindow
{
    float xmin, xmax, zmin, zmax;
};

enum : int
{
    LEVEL_MAP_EDGE_MARKS = 0x02, // Load: the file carries the edge marks
    LEVEL_MAP_DOTS = 1,          // window Draw mode: a dot per edge instead of the edge
};

class cLevelMap
{
public:
    cLevelMap() = default;
    cLevelMap(const cLevelMap&) = delete;
    cLevelMap& operator=(const cLevelMap&) = delete;
    virtual ~cLevelMap() = default;

    virtual void Reset();
    virtual void Scale(float factor);
    // 0 at the first short write, else 1.
    virtual int Save(FILE* stream) const;
    virtual int Save(const char* path) const;
    // Reads from the file's position; 1 on success. A short read, no points, edges or levels, or a
    // range or text that does not fit gives 0 and leaves the map empty.
    virtual int Load(cFile* file, int flags);
    virtual int Load(const char* path, int flags);

    // The rotated radar around the centre fractions; the heading's y is ignored.
    virtual void Draw(const tVect3& heading, int left, int top, float width, float height, float centreX,
                      float centreZ, float zoom, int level, int frame, unsigned unused = 0, int unused2 = 0);
    // A window of the map around the centre fractions, half-sizes as fractions of the extents.
    virtual void Draw(int left, int top, float width, float height, float centreX, float centreZ, float halfX,
                      float halfZ, int level, int frame, unsigned unused = 0, int mode = 0);

    // The level's count of that kind (also the result), −1 for a level out of range; with the
    // flag, the level's items are converted into the conversion buffer of that kind.
    virtual int GetAgentPoints(int level, tVect3* unused, int& count, int convert);
    virtual int GetInfoPoints(int level, _tInfoArea* unused, int& count, int convert);
    virtual int GetExitAreas(int level, _tExitArea* unused, int& count, int convert);
    virtual tVect3 GetAgentPosition(int index) const;
    // Walk the level's items: 0 when the walk (re)starts at the first, 1 for each next one.
    virtual int GetNextAgentPoint(int level, tVect3& out, int convert);
    virtual int GetNextInfoPoint(int level, _tInfoArea& out, int convert);
    virtual int GetNextExitArea(int level, _tExitArea& out, int convert);
    virtual int GetAgentsNumber(int level) const;
    virtual int GetInfosNumber(int level) const;
    virtual int GetExitsNumber(int level) const;
    // The first level whose band strictly holds y, −1 when none.
    virtual int GetLevel(float y) const;
    virtual void SetStyle(const _tLMapDefs& style) { m_style = style; }
    virtual void GetStyle(_tLMapDefs& style) const { style = m_style; }
    virtual int Drawable(const tVect3& a, const tVect3& b, const tLevelMapWindow& window) const;
    virtual int Drawable(const tVect3& point, const tLevelMapWindow& window) const;

    int PointCount() const { return static_cast<int>(m_points.size()); }
    int EdgeCount() const { return static_cast<int>(m_edgeTargets.size()); }
    int LevelCount() const { return static_cast<int>(m_levels.size()); }

protected:
    // Outcode of a point against a window (0x01 right, 0x02 left, 0x04 far, 0x08 near).
    int PointRel(const tVect3& point, const tLevelMapWindow& window) const;
    // A map point turned into radar coordinates before the screen offset.
    tVect3 TransformMapPoints(const tVect3& point, const m4x4& rotation, const tVect3& centre, float offsetX,
                              float offsetZ, float scale) const;
    // World x and z to the screen of the last window drawing.
    void ToWindow(float& x, float& z) const;
    // A world point in the radar coordinates of the last radar drawing (before its screen offset,
    // as the map's own points); false when the point lies beyond the radar's circle or no radar
    // has been drawn.
    bool ToRadar(const tVect3& point, tVect3& out) const;

    // Conversion buffers, one level's worth each.
    std::vector<tVect3> m_agentBuffer;
    std::vector<_tInfoArea> m_infoBuffer;
    std::vector<_tExitArea> m_exitBuffer;
    std::vector<tVect3> m_radarPoints;
    std::vector<uint8_t> m_pointMarks; // 0x01 inside the radar circle, 0x02 radar position set
    std::vector<uint8_t> m_edgeMarks;  // 0x01 drawn across the radar circle

private:
    struct tRadarView
    {
        int level = -1;
        float width = 1.0f, height = 1.0f, centreX = 1.0f, centreZ = 1.0f, zoom = -1.0f;
        tVect3 heading{0.0f, 0.0f, 0.0f};
        float radiusSq = 0.0f, halfWidth = 0.0f, halfHeight = 0.0f, scale = 0.0f, screenRadius = 0.0f;
        tVect3 centre{0.0f, 0.0f, 0.0f};
        m4x4 rotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    };
    struct tWindowView
    {
        float x0 = 0.0f, z0 = 0.0f, scaleX = 0.0f, scaleZ = 0.0f;
        int left = 0, top = 0;
        float height = 0.0f;
    };

    bool ReadMap(cFile& file, int flags);
    bool CheckMap() const;
    void SizeBuffers();
    void HalfDiagonal();
    const tLevelMapLevel* LevelAt(int level) const;
    // Writes what a conversion changes: x and z to the window's screen, texts and other corners
    // copied; the rest of the output stays.
    void Convert(const tVect3& in, tVect3& out) const;
    void Convert(const _tInfoArea& in, _tInfoArea& out) const;
    void Convert(const _tExitArea& in, _tExitArea& out) const;
    template <class T>
    int ConvertRun(int level, int32_t tLevelMapLevel::*first, int32_t tLevelMapLevel::*count,
                   const std::vector<T>& items, std::vector<T>& buffer, int& countOut, int convert) const;
    template <class T>
    int Walk(int& cursor, int level, int32_t tLevelMapLevel::*first, int32_t tLevelMapLevel::*count,
             const std::vector<T>& items, T& out, int convert) const;

    void DrawFrame(int left, int top, float width, float height, int frame) const;
    bool RadarViewChanged(const tVect3& heading, float width, float height, float centreX, float centreZ,
                          float zoom, int level) const;
    void RecomputeRadar(const tVect3& heading, float width, float height, float centreX, float centreZ,
                        float zoom, int level);
    const tVect3& RadarPoint(int point);
    bool CrossesRadar(int from, int to) const;
    void DrawRadarEdges(const tLevelMapLevel& level, int left, int top, float height);

    tAABB m_bound{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    float m_extentX = -1.0f, m_extentZ = -1.0f;
    float m_further[2] = {-1.0f, -1.0f};
    std::vector<tVect3> m_points;
    std::vector<int32_t> m_edgeTargets;
    std::vector<uint8_t> m_edgeCounts;
    std::vector<int32_t> m_firstEdges;
    std::vector<tLevelMapLevel> m_levels;
    std::vector<tVect3> m_agents;
    std::vector<_tInfoArea> m_infos;
    std::vector<_tExitArea> m_exits;
    _tLMapDefs m_style;
    float m_halfDiagonalSq = 0.0f;
    tRadarView m_radar;
    tWindowView m_window;
    int m_agentCursor = -1, m_infoCursor = -1, m_exitCursor = -1;
};
