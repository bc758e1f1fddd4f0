// The level map's drawing through the 2-D render calls: a window of the map with its point and
// segment tests, and the radar turned with the player's heading, recomputed only when its view
// changes.
#include "quorblet/level_map.h"

#include "quorblet/render.h"

#include <algorithm>
#include <cmath>

namespace
{
// Widens the window in the point test, narrows it in PointRel, and is also how far a heading
// component may drift before the radar is recomputed.
constexpr float kEdgeTolerance = 0.001f;

tVect2 Screen(float x, float y)
{
    return {x, y};
}
} // namespace

// Tests x and z only, against a window grown by the tolerance on each side, so a point lying
// exactly on the border counts as inside.
int cLevelMap::Drawable(const tVect3& point, const tLevelMapWindow& w) const
{
    return w.xmin - kEdgeTolerance < point.x && point.x < w.xmax + kEdgeTolerance &&
           w.zmin - kEdgeTolerance < point.z && point.z < w.zmax + kEdgeTolerance;
}

// Gives a side code: 0x01 past xmax, 0x02 below xmin, 0x04 past zmax, 0x08 below zmin, and 0 for
// inside. With a window of 0 to 10 on both axes, the point x 12, z -3 gives 0x09. The tolerance
// works inward here, so a point on the border has a code although the point test above accepts it.
int cLevelMap::PointRel(const tVect3& point, const tLevelMapWindow& w) const
{
    return (point.x > w.xmax - kEdgeTolerance ? 0x01 : 0) | (point.x < w.xmin + kEdgeTolerance ? 0x02 : 0) |
           (point.z > w.zmax - kEdgeTolerance ? 0x04 : 0) | (point.z < w.zmin + kEdgeTolerance ? 0x08 : 0);
}

// Rejects a segment only when both ends lie beyond the same side. One end with code 0x01 and the
// other with 0x04 passes even if the line misses the corner; the clipping rectangle then hides it.
// A result of 1 therefore means "may be visible".
int cLevelMap::Drawable(const tVect3& a, const tVect3& b, const tLevelMapWindow& w) const
{
    const int codeB = PointRel(b, w);
    if (codeB == 0) return 1;
    const int codeA = PointRel(a, w);
    // The test for non-zero is needed because two zero codes are equal too, and they mean that
    // both ends lie within the span of that axis.
    const bool sameSideX = (codeA & 0x03) != 0 && (codeA & 0x03) == (codeB & 0x03);
    const bool sameSideZ = (codeA & 0x0c) != 0 && (codeA & 0x0c) == (codeB & 0x0c);
    return sameSideX || sameSideZ ? 0 : 1;
}

// Leaves the clipping rectangle set on the renderer, with or without a frame. Both Draw methods
// rely on this and remove it once their lines are drawn.
void cLevelMap::DrawFrame(int left, int top, float width, float height, int frame) const
{
    const float l = static_cast<float>(left), t = static_cast<float>(top);
    const float r = l + width, b = t + height;
    if (frame)
    {
        const unsigned colour = m_style.frameColour;
        render->DrawLine2D(Screen(l, t), Screen(r, t), colour);
        render->DrawLine2D(Screen(r, t), Screen(r, b), colour);
        render->DrawLine2D(Screen(r, b), Screen(l, b), colour);
        render->DrawLine2D(Screen(l, b), Screen(l, t), colour);
    }
    const tRenderRect<float> clip{l, t, r, b};
    render->SetClippingRect(&clip);
}

// The centre and half sizes are fractions of the map's extents, counted from the bound's minimum.
// With a minimum of 0, an extent of 100, centreX 0.5 and halfX 0.25, the window runs from 25 to
// 75.
void cLevelMap::Draw(int left, int top, float width, float height, float centreX, float centreZ, float halfX,
                     float halfZ, int level, int frame, unsigned, int mode)
{
    const tLevelMapLevel* l = LevelAt(level);
    // Returning here is fine for the renderer's state, as no clipping rectangle has been set yet.
    if (!l || !render) return;
    DrawFrame(left, top, width, height, frame);
    const float cx = m_bound.min.x + centreX * m_extentX, hx = halfX * m_extentX;
    const float cz = m_bound.min.z + centreZ * m_extentZ, hz = halfZ * m_extentZ;
    const tLevelMapWindow window{cx - hx, cx + hx, cz - hz, cz + hz};
    // Two units are held back for a margin of one at either side. A width of 202 over a window 50
    // wide gives a scale of 4.
    const float sx = (width - 2.0f) / (window.xmax - window.xmin);
    const float sz = (height - 2.0f) / (window.zmax - window.zmin);
    // A half size of 0 divides by zero, and a width of 2 or less gives a scale that is not
    // positive. The clipping rectangle is still removed below in these cases.
    if (std::isfinite(sx) && std::isfinite(sz) && sx > 0.0f && sz > 0.0f) // a window of no size shows nothing
    {
        // Stored only for a view that can be drawn, so after a window of no size m_window still
        // holds its earlier values.
        m_window = {window.xmin, window.zmin, sx, sz, left, top, height};
        // Screen y grows downward while map z grows upward, so z is taken from the bottom. With
        // height 202, zmin lands at top + 201 and zmax at top + 1.
        const auto onScreen = [&](const tVect3& p)
        {
            return Screen((p.x - window.xmin) * sx + static_cast<float>(left) + 1.0f,
                          static_cast<float>(top) + 1.0f + height - 2.0f - (p.z - window.zmin) * sz);
        };
        const unsigned colour = m_style.lineColour;
        for (int p = l->firstPoint; p < l->firstPoint + l->pointCount; ++p)
        {
            const tVect3& point = m_points[static_cast<size_t>(p)];
            const bool inside = Drawable(point, window) != 0;
            const tVect2 from = onScreen(point);
            for (int e = m_firstEdges[static_cast<size_t>(p)];
                 e < m_firstEdges[static_cast<size_t>(p)] + m_edgeCounts[static_cast<size_t>(p)]; ++e)
            {
                const tVect3& target = m_points[static_cast<size_t>(m_edgeTargets[static_cast<size_t>(e)])];
                // The segment test is needed only when the start is outside, since an edge from an
                // inside point is visible anyway.
                if (!inside && !Drawable(point, target, window)) continue;
                // In dot mode an edge becomes a line one unit long at its start, so a point
                // without edges leaves no dot.
                render->DrawLine2D(
                    from, mode == LEVEL_MAP_DOTS ? Screen(from.x + 1.0f, from.y) : onScreen(target), colour);
            }
        }
    }
    // The rectangle is renderer state and would clip whatever is drawn next.
    render->SetClippingRect(nullptr);
}

// Drops the height, turns the point about the centre, then scales and shifts it. The ratio
// multiplies z after the offset is added, so it stretches the offset as well.
tVect3 cLevelMap::TransformMapPoints(const tVect3& point, const m4x4& rotation, const tVect3& centre,
                                     float offsetX, float offsetZ, float scale) const
{
    const tVect3 relative{point.x - centre.x, 0.0f, point.z - centre.z};
    tVect3 out;
    VectMul4x4(relative, rotation, out);
    out.x = out.x * scale + offsetX;
    out.z = (out.z * scale + offsetZ) * render->GetRatio();
    return out;
}

// Uses the view stored by the last radar computation. Writing the scale test as a negated
// comparison also turns away a scale that is not a number. On false, out is left untouched.
bool cLevelMap::ToRadar(const tVect3& point, tVect3& out) const
{
    const tRadarView& v = m_radar;
    const float dx = point.x - v.centre.x, dz = point.z - v.centre.z;
    if (v.level < 0 || !(v.scale > 0.0f) || !std::isfinite(v.scale) || dx * dx + dz * dz > v.radiusSq)
        return false;
    out = TransformMapPoints(point, v.rotation, v.centre, v.halfWidth, v.halfHeight, v.scale);
    return true;
}

// Computes a point's radar position on first use and keeps it; mark 0x02 says that the stored
// position belongs to the current view. Any change to m_radar must clear the marks, or old
// positions are returned.
const tVect3& cLevelMap::RadarPoint(int point)
{
    const size_t p = static_cast<size_t>(point);
    if (!(m_pointMarks[p] & 0x02))
    {
        m_radarPoints[p] = TransformMapPoints(m_points[p], m_radar.rotation, m_radar.centre,
                                              m_radar.halfWidth, m_radar.halfHeight, m_radar.scale);
        m_pointMarks[p] |= 0x02;
    }
    return m_radarPoints[p];
}

// The left and top of the radar are not compared because cached positions are relative to its
// corner. The heading is compared with the one last computed for, not with the last frame's, so a
// slow turn adds up until it passes the tolerance.
bool cLevelMap::RadarViewChanged(const tVect3& heading, float width, float height, float centreX,
                                 float centreZ, float zoom, int level) const
{
    const tRadarView& v = m_radar;
    return v.level != level || v.zoom != zoom || v.centreX != centreX || v.centreZ != centreZ ||
           v.width != width || v.height != height || std::fabs(v.heading.x - heading.x) > kEdgeTolerance ||
           std::fabs(v.heading.z - heading.z) > kEdgeTolerance;
}

// Indexes m_levels directly, so the level must already be checked, as Draw does through LevelAt.
// The view has to be complete before the loop at the end, because RadarPoint reads it.
void cLevelMap::RecomputeRadar(const tVect3& heading, float width, float height, float centreX, float centreZ,
                               float zoom, int level)
{
    tRadarView& v = m_radar;
    v.level = level;
    v.width = width;
    v.height = height;
    v.centreX = centreX;
    v.centreZ = centreZ;
    v.zoom = zoom;
    v.heading = heading;
    v.radiusSq = (2.0f * zoom) * (2.0f * zoom) * m_halfDiagonalSq;
    v.halfWidth = width / 2.0f;
    v.halfHeight = height / 2.0f;
    v.screenRadius = std::sqrt(v.halfWidth * v.halfWidth + v.halfHeight * v.halfHeight);
    // Fits the map radius to the half diagonal of the radar, so the circle reaches the corners. An
    // 80 by 60 radar has a screen radius of 50; with a map radius of 100 the scale is 0.5. A zoom
    // of 0 gives no finite scale, which Draw and ToRadar both test for.
    v.scale = v.screenRadius / std::sqrt(v.radiusSq);
    DirToInvMat4x4(heading, v.rotation);
    v.centre = {m_bound.min.x + centreX * m_extentX, 0.0f, m_bound.min.z + centreZ * m_extentZ};
    // Every mark goes, not only the level's: edges lead to points of other levels too.
    std::fill(m_pointMarks.begin(), m_pointMarks.end(), uint8_t{0});
    const tLevelMapLevel& l = m_levels[static_cast<size_t>(level)];
    for (int p = l.firstPoint; p < l.firstPoint + l.pointCount; ++p)
    {
        const tVect3& point = m_points[static_cast<size_t>(p)];
        const float dx = point.x - v.centre.x, dz = point.z - v.centre.z;
        if (dx * dx + dz * dz > v.radiusSq) continue;
        // Mark 0x01 means within the radius and goes only to points of this level. It is assigned
        // before RadarPoint, which adds 0x02 to it.
        m_pointMarks[static_cast<size_t>(p)] = 0x01;
        RadarPoint(p);
    }
}

// Drops a perpendicular from the radar's centre onto the line through both points and measures it
// against the radius. With the centre at 0, 0 and a radius of 5, the edge from -10, 3 to 10, 3
// gives t = 0.5 and the foot 0, 3; 9 is below 25, so it crosses.
bool cLevelMap::CrossesRadar(int from, int to) const
{
    const tVect3& a = m_points[static_cast<size_t>(from)];
    const tVect3& b = m_points[static_cast<size_t>(to)];
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float lengthSq = dx * dx + dz * dz;
    // Two points directly above each other have no length on the map, and the division below would
    // fail.
    if (!(lengthSq > 0.0f)) return false;
    const float t = ((m_radar.centre.x - a.x) * dx + (m_radar.centre.z - a.z) * dz) / lengthSq;
    const float fx = a.x + t * dx - m_radar.centre.x, fz = a.z + t * dz - m_radar.centre.z;
    return fx * fx + fz * fz < m_radar.radiusSq && std::fabs(t) < 1.0f;
}

void cLevelMap::DrawRadarEdges(const tLevelMapLevel& l, int left, int top, float height)
{
    const auto onScreen = [&](const tVect3& r)
    { return Screen(static_cast<float>(left) + r.x, static_cast<float>(top) + height - 2.0f - r.z); };
    const unsigned colour = m_style.lineColour;
    for (int p = l.firstPoint; p < l.firstPoint + l.pointCount; ++p)
    {
        const bool inside = (m_pointMarks[static_cast<size_t>(p)] & 0x01) != 0;
        const int first = m_firstEdges[static_cast<size_t>(p)];
        for (int e = first; e < first + m_edgeCounts[static_cast<size_t>(p)]; ++e)
        {
            const int target = m_edgeTargets[static_cast<size_t>(e)];
            const bool targetInside = (m_pointMarks[static_cast<size_t>(target)] & 0x01) != 0;
            if (!inside && !targetInside)
            {
                if (!CrossesRadar(p, target)) continue;
                m_edgeMarks[static_cast<size_t>(e)] |= 0x01;
            }
            // The target may belong to another level or lie outside the circle, so its position
            // may not exist yet; RadarPoint fills it in now.
            render->DrawLine2D(onScreen(RadarPoint(p)), onScreen(RadarPoint(target)), colour);
        }
    }
}

void cLevelMap::Draw(const tVect3& heading, int left, int top, float width, float height, float centreX,
                     float centreZ, float zoom, int level, int frame, unsigned, int)
{
    const tLevelMapLevel* l = LevelAt(level);
    if (!l || !render) return;
    DrawFrame(left, top, width, height, frame);
    // The height is removed before normalising, so looking up or down changes neither the rotation
    // nor the comparison with the stored heading.
    tVect3 flat{heading.x, 0.0f, heading.z};
    VectNor(flat);
    if (RadarViewChanged(flat, width, height, centreX, centreZ, zoom, level))
        RecomputeRadar(flat, width, height, centreX, centreZ, zoom, level);
    if (std::isfinite(m_radar.scale) && m_radar.scale > 0.0f) // a radar of no radius shows nothing
        DrawRadarEdges(*l, left, top, height);
    render->SetClippingRect(nullptr);
}
