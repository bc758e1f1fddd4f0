// Smoothing a node path: from each kept node, skip ahead to the farthest node still reachable in
// a straight line that is clear (mode 4: as wide as the agent) and has ground under its middle.
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kModeLine = 1;
constexpr int kModeCorridor = 4;
constexpr int kModeTurns = 32;
constexpr float kCompassTolerance = 0.001f;

// Whether q lies on one of the eight compass directions from p, seen from above.
bool OnCompass(const tVect3& p, const tVect3& q)
{
    const float dx = std::fabs(q.x - p.x);
    const float dz = std::fabs(q.z - p.z);
    return std::fabs(dx - dz) <= kCompassTolerance || dx <= kCompassTolerance || dz <= kCompassTolerance;
}
} // namespace

bool cPathGrid::SegmentPasses(const tVect3& p, const tVect3& q, const _tAiDim& dims, int mode)
{
    const float reach = dims.reach + 0.5f;
    tRayHitInfo hit;
    if (mode == kModeLine)
        return m_level->Point2Point(p, q, LEVEL_FLAGS) == 1 &&
               m_level->RayHit((p + q) * 0.5f, yNegAxis, reach, hit, LEVEL_FLAGS) == 1;
    const tVect3 d = p - q;
    tVect3 side{-d.z, 0.0f, d.x};
    if (VectNor(side)) side = side * dims.halfWidth;
    return m_level->Point2Point(p + side, q + side, LEVEL_FLAGS) == 1 &&
           m_level->Point2Point(p - side, q - side, LEVEL_FLAGS) == 1 &&
           m_level->RayHit(q + d * 0.5f, yNegAxis, reach, hit, LEVEL_FLAGS) == 1;
}

int cPathGrid::Smooth(const int* source, int* destination, int& count, const _tAiDim& dims, int mode)
{
    if (!source || !destination) return 0;
    if (count < 5)
    {
        std::copy_n(source, count, destination);
        return 1;
    }
    if (mode != kModeLine && mode != kModeCorridor && mode != kModeTurns)
    {
        destination[0] = source[0];
        count = 1;
        return 1;
    }
    // Skip-ahead passes read at or past where they write, so source may be destination.
    const auto skipAhead = [](const int* from, int n, int* to, auto&& passes)
    {
        to[0] = from[0];
        int kept = 1;
        for (int anchor = 0; anchor < n - 1;)
        {
            int j = anchor + 2;
            while (j < n && passes(from[anchor], from[j]))
                ++j;
            to[kept++] = from[j - 1];
            anchor = j - 1;
        }
        return kept;
    };
    const int lineMode = mode == kModeTurns ? kModeCorridor : mode;
    const auto clear = [&](int a, int b) { return SegmentPasses(NodePos(a), NodePos(b), dims, lineMode); };
    if (mode != kModeTurns)
    {
        count = skipAhead(source, count, destination, clear);
        return 1;
    }
    // The turning points first: runs along one compass direction keep only their ends.
    if (m_smoothScratch.size() < static_cast<size_t>(count))
        m_smoothScratch.resize(static_cast<size_t>(count));
    int* turns = m_smoothScratch.data();
    const int turnCount =
        skipAhead(source, count, turns, [&](int a, int b) { return OnCompass(NodePos(a), NodePos(b)); });
    count = skipAhead(turns, turnCount, destination, clear);
    return 1;
}

int cPathGrid::AdjustPath(const std::vector<int>& source, std::vector<int>& out, int& count,
                          const _tAiDim& dims, int mode)
{
    out.assign(source.size(), 0);
    count = static_cast<int>(source.size());
    const int smoothed = Smooth(source.data(), out.data(), count, dims, mode);
    out.resize(static_cast<size_t>(count));
    return smoothed;
}

bool cPathGrid::SmoothSeek(_tPathSeek& seek)
{
    if (seek.nodeCount <= 0) return false;
    if (!Smooth(seek.nodes.data(), seek.nodes.data(), seek.nodeCount, seek.dims, kModeCorridor)) return false;
    seek.nodes.resize(static_cast<size_t>(seek.nodeCount));
    return true;
}
