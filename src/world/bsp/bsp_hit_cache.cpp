// The ray hit cache: the geometry inside one box gathered once, then many short rays tested
// against those lists only.
#include "quorblet/bsp_tree.h"
#include "quorblet/model_coll.h"
#include "quorblet/terrain.h"
#include "world/bsp/bsp_segment.h"

#include <algorithm>
#include <bit>

namespace
{
// The box of a segment grown by the tests' tolerance: what it misses needs no test.
inline tAABB SegmentBox(const tVect3& a, const tVect3& b)
{
    tAABB box;
    for (int k = 0; k < 3; ++k)
    {
        box.min[k] = std::min(a[k], b[k]) - BSP_EPSILON;
        box.max[k] = std::max(a[k], b[k]) + BSP_EPSILON;
    }
    return box;
}

bool Misses(const tAABB& segment, const tAABB& bound)
{
    return segment.min.x > bound.max.x || segment.max.x < bound.min.x || segment.min.y > bound.max.y ||
           segment.max.y < bound.min.y || segment.min.z > bound.max.z || segment.max.z < bound.min.z;
}

// Slab of coordinate x along an axis; NaN and everything below the box fall into slab 0 and
// everything above into the last, so the slab of a larger coordinate is never smaller.
inline int HitCacheSlab(float x, float min, float scale, int slabs)
{
    const float slab = (x - min) * scale;
    const float low = slab > 0.0f ? slab : 0.0f; // NaN goes to 0 too
    const float last = float(slabs - 1);
    return static_cast<int>(low < last ? low : last);
}

// The slabs a bound reaches along each axis of the cached box.
struct tHitCacheSlabRange
{
    int first[3], last[3];
};

inline tHitCacheSlabRange HitCacheSlabsOf(const tAABB& bound, const tAABB& box, const tVect3& scale,
                                          int slabs)
{
    tHitCacheSlabRange range;
    for (int a = 0; a < 3; ++a)
    {
        range.first[a] = HitCacheSlab(bound.min[a], box.min[a], scale[a], slabs);
        range.last[a] = HitCacheSlab(bound.max[a], box.min[a], scale[a], slabs);
        // A NaN maximum lands in slab 0: such an item is a candidate everywhere along the axis.
        if (!(bound.max[a] >= bound.min[a])) range.first[a] = 0, range.last[a] = slabs - 1;
    }
    return range;
}

// Calls test(k) for each set bit k of mask, lowest first, the order the items were cached in.
template <class tTest> void ForEachCandidate(uint64_t mask, tTest test)
{
    for (; mask; mask &= mask - 1)
        test(std::countr_zero(mask));
}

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
    m_hitCache.numEntities = m_hitCache.numModels = 0;
    m_hitCache.numBrushes = m_hitCache.numInvBrushes = m_hitCache.numSurfs = m_hitCache.numBeziers = 0;
    m_hitCache.box = box;
    m_hitCache.box.Inflate(0.01f);
    m_hitCache.flags = flags;
    IncSelectFrame();
    // The models' caches from the last box are of no use any more.
    cModelColl::EmptyHitCacheStream();
    // Without a cache every ray takes RayHit.
    m_hitCache.valid = !m_level.nodes.empty() && BoxIsFinite(box, "SetHitCache") && FillHitCache();
    if (m_hitCache.valid) FillHitCacheSlabs();
    if (m_terrain && (flags & RAY_TERRAIN)) m_terrain->SetHitCache(m_hitCache.box);
}

void cBspTree::FillHitCacheSlabs()
{
    tHitCacheSlabs& slabs = m_hitCache.slabs;
    for (int a = 0; a < 3; ++a)
    {
        const float size = m_hitCache.box.max[a] - m_hitCache.box.min[a];
        slabs.scale[a] = size > 0.0f ? float(HIT_CACHE_SLABS) / size : 0.0f;
    }
    // An empty list keeps the masks of an earlier box: the rays never ask for its candidates.
    // Of a list in use only the single slabs are cleared, as every run is rebuilt from them.
    const auto fill = [&](eHitCacheList list, const tHitCacheItem* items, int count)
    {
        if (count == 0) return;
        for (auto& axis : slabs.items[list])
            std::fill(std::begin(axis[0]), std::end(axis[0]), uint64_t(0));
        for (int k = 0; k < count; ++k)
        {
            const tHitCacheSlabRange range =
                HitCacheSlabsOf(items[k].bound, m_hitCache.box, slabs.scale, HIT_CACHE_SLABS);
            for (int a = 0; a < 3; ++a)
                for (int slab = range.first[a]; slab <= range.last[a]; ++slab)
                    slabs.items[list][a][0][slab] |= uint64_t(1) << k;
        }
        for (auto& axis : slabs.items[list])
            for (int level = 1; level < HIT_CACHE_SLAB_LEVELS; ++level)
                for (int first = 0; first + (1 << level) <= HIT_CACHE_SLABS; ++first)
                    axis[level][first] = axis[level - 1][first] | axis[level - 1][first + (1 << (level - 1))];
    };
    fill(HIT_CACHE_LIST_BRUSHES, m_hitCache.brushes, m_hitCache.numBrushes);
    fill(HIT_CACHE_LIST_INV_BRUSHES, m_hitCache.invBrushes, m_hitCache.numInvBrushes);
    fill(HIT_CACHE_LIST_SURFS, m_hitCache.surfs, m_hitCache.numSurfs);
    fill(HIT_CACHE_LIST_BEZIERS, m_hitCache.beziers, m_hitCache.numBeziers);
}

// False when a list overflows, or when the box reaches more leaves than the cache looks at:
// geometry in the leaves left out would be passed through.
bool cBspTree::FillHitCache()
{
    const tAABB& box = m_hitCache.box;
    const uint32_t flags = m_hitCache.flags;
    int leafs[HIT_CACHE_LEAFS + 1];
    int numLeafs = HIT_CACHE_LEAFS + 1;
    LeafsInBound(box, leafs, numLeafs);
    if (numLeafs > HIT_CACHE_LEAFS) return false;
    for (int l = 0; l < numLeafs; ++l)
    {
        const tBspLeaf& leaf = m_level.leafs[leafs[l]];
        if ((flags & RAY_PHYS_SHAPES) && !FillHitCacheModels(leafs[l])) return false;
        if ((flags & RAY_BRUSHES) && (flags & RAY_PHYS_SHAPES))
        {
            const uint16_t* invBrushes = LeafInvBrushes(leafs[l]);
            for (int k = 0; k < leaf.numInvBrushes; ++k)
            {
                tBspInvBrush& brush = m_level.invBrushes[invBrushes[k]];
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
    const int u = (plane.axis % 3 + 1) % 3, v = (plane.axis % 3 + 2) % 3;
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
    if (!m_hitCache.valid || !StrictlyInside(m_hitCache.box, start) || !StrictlyInside(m_hitCache.box, end))
        return RayHit(start, dir, length, hit, m_hitCache.flags);
    tVect3 best = end, point;
    tRayHitInfo shape;
    int kind = HitCacheModels(start, best, shape);
    if (kind < 0) return -1;
    tAABB segment = SegmentBox(start, best);
    int index = -1, side = -1, found = -1;
    // Each hit shortens the segment the later tests see.
    const auto take = [&](int hitKind, int hitIndex)
    {
        best = point;
        segment = SegmentBox(start, best);
        kind = hitKind;
        index = hitIndex;
        found = side;
    };
    const tHitCacheSlabs& slabs = m_hitCache.slabs;
    const tHitCacheSlabRange range = HitCacheSlabsOf(segment, m_hitCache.box, slabs.scale, HIT_CACHE_SLABS);
    // The items of a list whose slabs meet the segment's along every axis.
    const auto candidates = [&](eHitCacheList list, int count)
    {
        if (count == 0) return uint64_t(0);
        uint64_t found = ~uint64_t(0);
        for (int a = 0; a < 3; ++a)
        {
            // Two runs of a power-of-two length cover first to last.
            const int level = std::bit_width(unsigned(range.last[a] - range.first[a] + 1)) - 1;
            const auto& runs = slabs.items[list][a][level];
            found &= runs[range.first[a]] | runs[range.last[a] + 1 - (1 << level)];
        }
        return found;
    };
    // Brushes of both kinds; a test that fails ends the cast.
    bool failed = false;
    const auto testBrushes =
        [&](eHitCacheList list, const tHitCacheItem* items, int count, int hitKind, auto rayHit)
    {
        ForEachCandidate(candidates(list, count),
                         [&](int k)
                         {
                             if (failed || Misses(segment, items[k].bound)) return;
                             const int result = rayHit(items[k].index);
                             if (result < 0) failed = true;
                             if (result == 1) take(hitKind, items[k].index);
                         });
    };
    testBrushes(HIT_CACHE_LIST_BRUSHES, m_hitCache.brushes, m_hitCache.numBrushes, RAY_HIT_BRUSH,
                [&](int brush) { return RayHitBrush(brush, start, best, point, side); });
    testBrushes(HIT_CACHE_LIST_INV_BRUSHES, m_hitCache.invBrushes, m_hitCache.numInvBrushes,
                RAY_HIT_INV_BRUSH,
                [&](int brush) { return RayHitInvBrush(brush, start, best, point, side); });
    if (failed) return -1;
    ForEachCandidate(candidates(HIT_CACHE_LIST_SURFS, m_hitCache.numSurfs),
                     [&](int k)
                     {
                         const tHitCacheItem& item = m_hitCache.surfs[k];
                         if (!Misses(segment, item.bound) && HitCacheSurface(item.index, start, best, point))
                             take(RAY_HIT_WORLD, item.index);
                     });
    tBezierHit bezierHit;
    ForEachCandidate(candidates(HIT_CACHE_LIST_BEZIERS, m_hitCache.numBeziers),
                     [&](int k)
                     {
                         const tHitCacheItem& item = m_hitCache.beziers[k];
                         if (Misses(segment, item.bound) ||
                             !RayHitBezier(item.index, start, best, 2, &bezierHit))
                             return;
                         point = bezierHit.point;
                         take(RAY_HIT_BEZIER, item.index);
                         hit.surface = bezierHit.surface;
                         hit.normal = Unit(bezierHit.normal);
                     });
    if (TerrainHitCache(start, best, hit)) return 1;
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
    else if (kind == RAY_HIT_MODEL)
    {
        hit.kind = RAY_HIT_MODEL;
        hit.model = shape.model;
        hit.modelMesh = hit.brush = -1;
        hit.normal = shape.normal;
    }
    else if (kind == RAY_HIT_ENTITY)
    {
        hit.kind = RAY_HIT_ENTITY;
        hit.entity = shape.entity;
        hit.normal = shape.normal;
    }
    else if (kind == RAY_HIT_BRUSH)
    {
        hit.kind = RAY_HIT_BRUSH;
        hit.brush = index;
        hit.normal = m_level.planes[m_level.brushSides[found].plane].normal;
    }
    else
        SetInvBrushHit(index, found, hit);
    return 1;
}
