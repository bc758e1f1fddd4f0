// The ray hit cache: the geometry inside one box gathered once, then many short rays tested
// against those lists only.
#include "quorblet/bsp_tree.h"
#include "world/bsp_segment.h"

#include <algorithm>

namespace
{
// The box of a segment grown by the tests' tolerance: what it misses needs no test.
tAABB SegmentBox(const tVect3& a, const tVect3& b)
{
    tAABB box;
    for (int k = 0; k < 3; ++k)
    {
        // Taking min and max on each axis makes the box independent of direction: x going from 5
        // to 2 gives 2 to 5, plus the tolerance. The tolerance also gives thickness to a segment
        // that runs along an axis.
        box.min[k] = std::min(a[k], b[k]) - BSP_EPSILON;
        box.max[k] = std::max(a[k], b[k]) + BSP_EPSILON;
    }
    return box;
}

// The comparisons are strict, so boxes that merely touch are not a miss and still get the exact
// test.
bool Misses(const tAABB& segment, const tAABB& bound)
{
    return segment.min.x > bound.max.x || segment.max.x < bound.min.x || segment.min.y > bound.max.y ||
           segment.max.y < bound.min.y || segment.min.z > bound.max.z || segment.max.z < bound.min.z;
}

// A full list is left as it was and false comes back. FillHitCache passes that on, so the cache
// becomes invalid instead of silently lacking geometry.
template <class tItem, size_t N> bool Append(tItem (&list)[N], int& count, int index, const tAABB& bound)
{
    if (count == static_cast<int>(N)) return false;
    list[count++] = {index, bound};
    return true;
}
} // namespace

void cBspTree::SetHitCache(const tAABB& box, uint32_t flags)
{
    Count(BSP_QUERY_SET_HIT_CACHE);
    ModelFilterFor(flags);
    m_hitCache.numBrushes = m_hitCache.numInvBrushes = m_hitCache.numSurfs = m_hitCache.numBeziers = 0;
    m_hitCache.box = box;
    // The margin lets a segment that ends right on the requested box's face still count as inside
    // the cached box.
    m_hitCache.box.Inflate(0.01f);
    // HitCache takes no flags of its own. It uses these, also when it falls back to RayHit.
    m_hitCache.flags = flags;
    // A new frame number must come before the fill. Otherwise inverse brushes stamped by an
    // earlier selection would look already gathered and be left out.
    IncSelectFrame();
    // After a failed fill the lists may hold part of the geometry, and this flag is what keeps
    // HitCache from reading them.
    m_hitCache.valid = !m_level.nodes.empty() && FillHitCache();
}

// False when a list overflows, or when the box reaches more leaves than the cache looks at:
// geometry in the leaves left out would be passed through.
bool cBspTree::FillHitCache()
{
    const tAABB& box = m_hitCache.box;
    const uint32_t flags = m_hitCache.flags;
    // One slot more than the limit is asked for, so that a box reaching too many leaves shows up
    // as a count above HIT_CACHE_LEAFS and not as a list that merely looks full.
    int leafs[HIT_CACHE_LEAFS + 1];
    int numLeafs = HIT_CACHE_LEAFS + 1;
    LeafsInBound(box, leafs, numLeafs);
    if (numLeafs > HIT_CACHE_LEAFS) return false;
    for (int l = 0; l < numLeafs; ++l)
    {
        const tBspLeaf& leaf = m_level.leafs[leafs[l]];
        if ((flags & RAY_BRUSHES) && (flags & RAY_PHYS_SHAPES))
        {
            const uint16_t* invBrushes = LeafInvBrushes(leafs[l]);
            for (int k = 0; k < leaf.numInvBrushes; ++k)
            {
                tBspInvBrush& brush = m_level.invBrushes[invBrushes[k]];
                // An inverse brush can be listed by several leaves, and the stamp lets it in once.
                // It is set before the bound test, so a brush outside the box is not tested again
                // from the next leaf.
                if (!BrushPermitted(brush.flags, flags) || brush.selectFrame == m_selectFrame) continue;
                brush.selectFrame = m_selectFrame;
                if (brush.bound.Touch(box) &&
                    !Append(m_hitCache.invBrushes, m_hitCache.numInvBrushes, invBrushes[k], brush.bound))
                    return false;
            }
        }
        if (flags & RAY_BRUSHES)
            for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
            {
                const tBspBrushGroup& group = m_level.brushGroups[g];
                // One test of the group's bound can spare the tests of its brushes.
                if (!group.bound.Touch(box)) continue;
                for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
                    if (BrushPermitted(m_level.brushes[b].flags, flags) &&
                        m_level.brushes[b].bound.Touch(box) &&
                        !Append(m_hitCache.brushes, m_hitCache.numBrushes, b, m_level.brushes[b].bound))
                        return false;
            }
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
        {
            const tSurfaceBsp& surf = m_level.surfs[s];
            // Either bit of 0x22 is enough to need RAY_CONTENT: a surface with flags 0x02 or 0x20
            // is left out without it, one with 0x01 is not.
            if (((surf.flags & 0x22) && !(flags & RAY_CONTENT)) || !surf.bound.Touch(box) ||
                !StraddlesGeneralPlane(box, m_level.planes[surf.plane]))
                continue;
            if (!Append(m_hitCache.surfs, m_hitCache.numSurfs, s, surf.bound)) return false;
        }
        // Patches whatever the bezier bits say: the cache tests them at every fourth column.
        const uint16_t* beziers = LeafBeziers(leafs[l]);
        for (int k = 0; k < leaf.numBeziers; ++k)
        {
            if (!SelectBezier(beziers[k], flags)) continue;
            const tBezierPath& patch = m_level.beziers[beziers[k]];
            if (patch.bound.Touch(box) &&
                !Append(m_hitCache.beziers, m_hitCache.numBeziers, beziers[k], patch.bound))
                return false;
        }
    }
    return true;
}

// One-sided: the segment must go from the front of the surface to on or behind it.
int cBspTree::HitCacheSurface(int surface, const tVect3& a, const tVect3& b, tVect3& point) const
{
    const tSurfaceBsp& surf = m_level.surfs[surface];
    const _tPlane& plane = m_level.planes[surf.plane];
    const float da = PlaneDist(plane, a), db = PlaneDist(plane, b);
    if (!(da > 0.0f && db <= 0.0f)) return 0;
    const tVect3 x = Crossing(a, b, da, db);
    // The two axes the surface is measured in: axis 0 gives 1 and 2, axis 1 gives 2 and 0, axis 2
    // gives 0 and 1. Axis 3 wraps to 0 and also gives 1 and 2.
    const int u = (plane.axis % 3 + 1) % 3, v = (plane.axis % 3 + 2) % 3;
    // The surface's bound rejects most far crossings before InsideSurface looks at its shape.
    // point is written only once both tests pass.
    for (int k : {u, v})
        if (x[k] < surf.bound.min[k] - BSP_EPSILON || x[k] > surf.bound.max[k] + BSP_EPSILON) return 0;
    if (!InsideSurface(surface, x, u, v)) return 0;
    point = x;
    return 1;
}

int cBspTree::HitCache(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit)
{
    Count(BSP_QUERY_HIT_CACHE);
    const tVect3 end = start + dir * length;
    // The lists know nothing outside the cached box, so a segment with either end out of it, or an
    // invalid cache, goes to the full RayHit query.
    if (!m_hitCache.valid || !StrictlyInside(m_hitCache.box, start) || !StrictlyInside(m_hitCache.box, end))
        return RayHit(start, dir, length, hit, m_hitCache.flags);
    tVect3 best = end, point;
    tAABB segment = SegmentBox(start, best);
    int kind = 0, index = -1, side = -1, found = -1;
    // Each hit shortens the segment the later tests see.
    const auto take = [&](int hitKind, int hitIndex)
    {
        best = point;
        segment = SegmentBox(start, best);
        kind = hitKind;
        index = hitIndex;
        found = side;
    };
    for (int k = 0; k < m_hitCache.numBrushes; ++k)
    {
        const tHitCacheItem& item = m_hitCache.brushes[k];
        if (Misses(segment, item.bound)) continue;
        const int result = RayHitBrush(item.index, start, best, point, side);
        // A negative result ends the whole query, before anything has been written to hit.
        if (result < 0) return -1;
        if (result == 1) take(RAY_HIT_BRUSH, item.index);
    }
    for (int k = 0; k < m_hitCache.numInvBrushes; ++k)
    {
        const tHitCacheItem& item = m_hitCache.invBrushes[k];
        if (Misses(segment, item.bound)) continue;
        const int result = RayHitInvBrush(item.index, start, best, point, side);
        if (result < 0) return -1;
        if (result == 1) take(RAY_HIT_INV_BRUSH, item.index);
    }
    for (int k = 0; k < m_hitCache.numSurfs; ++k)
    {
        // These tests do not set side, so found may keep a brush's value here. That does no harm,
        // as found is read only for the two brush kinds.
        const tHitCacheItem& item = m_hitCache.surfs[k];
        if (!Misses(segment, item.bound) && HitCacheSurface(item.index, start, best, point))
            take(RAY_HIT_WORLD, item.index);
    }
    tBezierHit bezierHit;
    for (int k = 0; k < m_hitCache.numBeziers; ++k)
    {
        const tHitCacheItem& item = m_hitCache.beziers[k];
        if (Misses(segment, item.bound) || !RayHitBezier(item.index, start, best, 2, &bezierHit)) continue;
        point = bezierHit.point;
        take(RAY_HIT_BEZIER, item.index);
        // bezierHit is reused by the next patch, so its surface and normal are stored at once.
        // This relies on the patches being tested last: no other kind can replace the hit
        // afterwards, and the last patch taken is the nearest.
        hit.surface = bezierHit.surface;
        hit.normal = Unit(bezierHit.normal);
    }
    // Zero means that nothing was taken, and hit is then unchanged. No RAY_HIT_ kind used here may
    // therefore be zero.
    if (!kind) return 0;
    hit.point = best;
    hit.material = -1;
    if (kind == RAY_HIT_BEZIER)
    {
        hit.kind = RAY_HIT_BEZIER;
        hit.bezier = index;
    }
    else if (kind == RAY_HIT_WORLD)
    {
        hit.kind = RAY_HIT_WORLD;
        hit.surface = index;
        hit.normal = m_level.planes[m_level.surfs[index].plane].normal;
    }
    else if (kind == RAY_HIT_BRUSH)
    {
        hit.kind = RAY_HIT_BRUSH;
        hit.brush = index;
        // found is the brush side that was hit, and its plane supplies the normal.
        hit.normal = m_level.planes[m_level.brushSides[found].plane].normal;
    }
    else
        SetInvBrushHit(index, found, hit);
    return 1;
}
