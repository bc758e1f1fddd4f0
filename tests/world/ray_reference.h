// Brute-force references for the level's segment queries: every brush's planes tested directly,
// no tree. Shared by the world tests and the benchmarks.
#pragma once

#include "quorblet/bsp_tree.h"

#include <algorithm>

namespace test
{
struct tBruteHit
{
    float t = 2.0f; // segment parameter of the nearest entry; above 1 when nothing is entered
    int brush = -1;
    int plane = -1;      // plane the segment enters through
    float margin = 0.0f; // how far the entry's t stands from the next entering or the exit plane
};

// Segment s + t * (e - s), t in [0, 1], against one convex brush grown by grow on every plane.
// Entry and exit parameters; entry > exit when it misses.
inline void ClipToBrush(const tBspLevel& level, const tBspBrush& brush, const tVect3& s, const tVect3& e,
                        float grow, float& enter, float& exit, int& plane, float& second)
{
    enter = -1e30f;
    exit = 1e30f;
    second = -1e30f;
    plane = -1;
    const tVect3 d = e - s;
    for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
    {
        const _tPlane& p = level.planes[level.brushSides[k].plane];
        const float dist = Dot(p.normal, s) - p.d - grow;
        const float along = Dot(p.normal, d);
        if (along == 0.0f)
        {
            if (dist > 0.0f) exit = -1e30f;
            continue;
        }
        const float t = -dist / along;
        if (along < 0.0f)
        {
            if (t > enter)
            {
                second = enter;
                enter = t;
                plane = level.brushSides[k].plane;
            }
            else
                second = std::max(second, t);
        }
        else
            exit = std::min(exit, t);
    }
}

inline tBruteHit BruteRayHit(const tBspLevel& level, const tVect3& s, const tVect3& e)
{
    tBruteHit best;
    for (size_t b = 0; b < level.brushes.size(); ++b)
    {
        float enter, exit, second;
        int plane;
        ClipToBrush(level, level.brushes[b], s, e, 0.0f, enter, exit, plane, second);
        if (enter <= exit && enter >= 0.0f && enter <= 1.0f && enter < best.t)
        {
            best = {enter, static_cast<int>(b), plane, std::min(enter - second, exit - enter)};
        }
    }
    return best;
}

// 1 clear, 0 blocked, -1 too close to a brush to tell (within grow of one).
inline int BrutePoint2Point(const tBspLevel& level, const tVect3& s, const tVect3& e, float grow)
{
    bool nearSome = false;
    for (const tBspBrush& brush : level.brushes)
    {
        float enter, exit, second;
        int plane;
        ClipToBrush(level, brush, s, e, -grow, enter, exit, plane, second);
        if (std::max(enter, 0.0f) <= std::min(exit, 1.0f)) return 0;
        ClipToBrush(level, brush, s, e, grow, enter, exit, plane, second);
        nearSome = nearSome || std::max(enter, 0.0f) <= std::min(exit, 1.0f);
    }
    return nearSome ? -1 : 1;
}
} // namespace test
