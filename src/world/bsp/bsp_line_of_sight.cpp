// Line of sight and ray lists: whether anything blocks a segment, the leaves it passes through
// and the surfaces it crosses.
#include "quorblet/bsp_tree.h"
#include "quorblet/terrain.h"
#include "world/bsp/bsp_segment.h"

#include "quorblet/model_static.h"
#include "quorblet/obj_entity.h"

#include <cmath>

namespace
{
// Walks segments down the node tree and tests what they meet in the leaves. Point2Point answers 1
// for a clear line and 0 for a blocked one: Point2PointRec first finds the leaves, and
// SegmentBlockedInLeaf then tests the contents the flags ask for. RayHitSurfs takes its leaves
// from RayHitLeafs instead, which passes through solid space, and collects the surfaces crossed.
// Brushes, models and entities linked into several leaves carry m_selectFrame as a stamp, so
// IncSelectFrame has to run before the leaves of a new query are tested.
bool Finite(const tVect3& a, const tVect3& b)
{
    return Finite(a) && Finite(b);
}
} // namespace

// 1 when the segment stays in empty leaves. With leafs, records them in walk order; past the
// list's room the segment counts as blocked.
int cBspTree::Point2PointRec(const tVect3& a, const tVect3& b, int node, int* leafs, int& count) const
{
    const tBspNode& n = m_level.nodes[node];
    const _tPlane& plane = m_level.planes[n.plane];
    const float da = PlaneDist(plane, a), db = PlaneDist(plane, b);
    // A child above 0 is a node, a child below 0 is the complement of a leaf index, and 0 is solid
    // and blocks. So -1 means leaf 0 and -6 means leaf 5. Node 0 is the root and is nobody's
    // child, which leaves 0 free for this use.
    const auto visit = [&](const tVect3& from, const tVect3& to, int child)
    {
        if (child == 0) return 0;
        if (child > 0) return Point2PointRec(from, to, child, leafs, count);
        if (!leafs) return 1;
        if (count == MAX_SEGMENT_LEAFS) return 0;
        leafs[count++] = ~child;
        return 1;
    };
    // A segment with both ends in front of the plane or within the band goes down the front side
    // only. One lying in the plane passes both tests, and this first one decides, so it also goes
    // to the front.
    if (da > -BSP_EPSILON && db > -BSP_EPSILON) return visit(a, b, n.children[0]);
    if (da < BSP_EPSILON && db < BSP_EPSILON) return visit(a, b, n.children[1]);
    // The segment crosses the plane, so it enters both children; if either is solid, the answer is
    // known without computing the crossing.
    if (n.children[0] == 0 || n.children[1] == 0) return 0;
    const tVect3 m = Crossing(a, b, da, db);
    // The near child is the one on a's side. Walking it first puts the leaves in order from a to
    // b, and a block there spares the far half.
    const int nearChild = n.children[da < 0.0f ? 1 : 0], farChild = n.children[da < 0.0f ? 0 : 1];
    return visit(a, m, nearChild) && visit(m, b, farChild);
}

int cBspTree::Point2Point(const tVect3& a, const tVect3& b)
{
    Count(BSP_QUERY_POINT2POINT);
    // A segment with a coordinate that isn't finite, or a level without nodes, counts as blocked.
    if (!Finite(a, b) || m_level.nodes.empty()) return 0;
    int count = 0;
    return Point2PointRec(a, b, 0, nullptr, count);
}

// Tests the whole segment, not just its part inside this leaf, which is why one test for each
// stamped object is enough for a query. The tests run in the order invisible brushes, brush
// groups, beziers, static models, entities, and the first hit ends them.
bool cBspTree::SegmentBlockedInLeaf(const tVect3& a, const tVect3& b, uint32_t flags, int leafIndex)
{
    const tBspLeaf& leaf = m_level.leafs[leafIndex];
    tVect3 point;
    int side;
    // Zero groups makes the brush loop below run empty when brushes weren't asked for.
    const int groups = (flags & RAY_BRUSHES) ? leaf.numBrushGroups : 0;
    if ((flags & RAY_BRUSHES) && (flags & RAY_PHYS_SHAPES))
    {
        const uint16_t* invBrushes = LeafInvBrushes(leafIndex);
        for (int k = 0; k < leaf.numInvBrushes; ++k)
        {
            tBspInvBrush& brush = m_level.invBrushes[invBrushes[k]];
            // The stamp is set only after the flags have let the brush through, and a brush
            // already tested in an earlier leaf is passed over.
            if (brush.selectFrame == m_selectFrame || !BrushPermitted(brush.flags, flags)) continue;
            brush.selectFrame = m_selectFrame;
            if (RayHitInvBrush(invBrushes[k], a, b, point, side)) return true;
        }
    }
    for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + groups; ++g)
    {
        const tBspBrushGroup& group = m_level.brushGroups[g];
        // The group's bound is checked first, so a miss spares all its brushes. ReadChunks makes
        // that bound from the brushes themselves.
        if (!SegmentVsAABB(a, b, group.bound)) continue;
        for (int i = group.firstBrush; i < group.firstBrush + group.numBrushes; ++i)
            if (BrushPermitted(m_level.brushes[i].flags, flags) && RayHitBrush(i, a, b, point, side))
                return true;
    }
    // Sight takes every eighth column unless full resolution is asked for.
    const int lod = (flags & RAY_BEZIER) ? 0 : 3;
    const uint16_t* beziers = LeafBeziers(leafIndex);
    for (int k = 0; (flags & (RAY_BEZIER_COARSE | RAY_BEZIER)) && k < leaf.numBeziers; ++k)
    {
        if (!SelectBezier(beziers[k], flags)) continue;
        const tBezierPath& patch = m_level.beziers[beziers[k]];
        if (SegmentVsAABB(a, b, patch.bound) && RayHitBezier(beziers[k], a, b, lod, nullptr)) return true;
    }
    return ((flags & (RAY_MODEL_BOXES | RAY_MODEL_MESHES)) && StaticModelBlocks(a, b, flags, leafIndex)) ||
           ((flags & RAY_ENTITY_BOXES) && EntityBlocks(a, b, leafIndex));
}

// Static models block with their box, or with their meshes when RAY_MODEL_MESHES asks for them.
bool cBspTree::StaticModelBlocks(const tVect3& a, const tVect3& b, uint32_t flags, int leafIndex)
{
    const uint16_t* models = LeafModels(leafIndex);
    for (int k = 0; k < m_level.leafs[leafIndex].numModels; ++k)
    {
        tBspModel& model = m_level.models[models[k]];
        const cModelStatic* instance = GetModelStatic(models[k]);
        if (!instance || model.selectFrame == m_selectFrame || ModelFiltered(model)) continue;
        model.selectFrame = m_selectFrame;
        // Without RAY_MODEL_MESHES, touching the box is enough to block. With it, the model's own
        // test must also return 0, which means its line is blocked.
        if (SegmentVsAABB(a, b, model.bound) &&
            (!(flags & RAY_MODEL_MESHES) || !instance->Point2Point(a, b, 0)))
            return true;
    }
    return false;
}

// Entities that ask for rays block where their own test says so.
bool cBspTree::EntityBlocks(const tVect3& a, const tVect3& b, int leafIndex)
{
    const tBspLinkPools& pools = Pools();
    // Each leaf has two entity lists, and useServer picks the one to walk. A head or next of -1
    // ends the list.
    for (int32_t r = m_level.leafs[leafIndex].entityLinkHeads[useServer ? 1 : 0]; r != -1;
         r = pools.leafLinks[r].next)
    {
        tBspEntityLinks* entity = pools.leafLinks[r].entity;
        if (!(entity->props & tBspEntityLinks::PROP_RAY_BOX) || entity->selectFrame == m_selectFrame)
            continue;
        entity->selectFrame = m_selectFrame;
        // An entity without an owner has no finer test to ask, so its box alone blocks.
        if (SegmentVsAABB(a, b, entity->bound) && (!entity->owner || !entity->owner->Point2Point(a, b)))
            return true;
    }
    return false;
}

// Tests from cheap to costly: empty leaves, then terrain, then what lies in the leaves. Without
// flags the plain version answers, and that call raises both query counters.
int cBspTree::Point2Point(const tVect3& a, const tVect3& b, uint32_t flags)
{
    Count(BSP_QUERY_POINT2POINT_FLAGS);
    if (!flags) return Point2Point(a, b);
    if (!Finite(a, b) || m_level.nodes.empty()) return 0;
    int leafs[MAX_SEGMENT_LEAFS];
    int count = 0;
    if (!Point2PointRec(a, b, 0, leafs, count)) return 0;
    if (m_terrain && (flags & RAY_TERRAIN) && !m_terrain->Point2Point(a, b)) return 0;
    // A new frame number makes all stamps of earlier queries stale; without it, objects tested by
    // the previous query would be skipped.
    IncSelectFrame();
    ModelFilterFor(flags);
    if (flags & (RAY_BRUSHES | RAY_BEZIER_COARSE | RAY_BEZIER | RAY_MODEL_BOXES | RAY_MODEL_MESHES |
                 RAY_ENTITY_BOXES))
        for (int i = 0; i < count; ++i)
            if (SegmentBlockedInLeaf(a, b, flags, leafs[i])) return 0;
    return 1;
}

// Both halves of a crossing segment are walked, near one first, so leaves come in segment order.
void cBspTree::RayHitLeafsRec(const tVect3& a, const tVect3& b, int node, int* list, int& count,
                              int capacity) const
{
    const tBspNode& n = m_level.nodes[node];
    const _tPlane& plane = m_level.planes[n.plane];
    const float da = PlaneDist(plane, a), db = PlaneDist(plane, b);
    const auto visit = [&](const tVect3& from, const tVect3& to, int child)
    {
        // Child 0 is passed over without stopping the walk, so leaves behind a solid part are
        // listed too. Once the list is full, further leaves are dropped and those nearest to a
        // remain.
        if (child > 0)
            RayHitLeafsRec(from, to, child, list, count, capacity);
        else if (child < 0 && count < capacity)
            list[count++] = ~child;
    };
    if (da > -BSP_EPSILON && db > -BSP_EPSILON) return visit(a, b, n.children[0]);
    if (da < BSP_EPSILON && db < BSP_EPSILON) return visit(a, b, n.children[1]);
    const tVect3 m = Crossing(a, b, da, db);
    visit(a, m, n.children[da < 0.0f ? 1 : 0]);
    visit(m, b, n.children[da < 0.0f ? 0 : 1]);
}

int cBspTree::RayHitLeafs(const tVect3& a, const tVect3& b, int* list, int capacity) const
{
    int count = 0;
    // Without a list, room, finite ends or nodes, the result is 0 leaves.
    if (list && capacity > 0 && Finite(a, b) && !m_level.nodes.empty())
        RayHitLeafsRec(a, b, 0, list, count, capacity);
    return count;
}

// Returns 1 and fills whichever of point and normal is given when the segment crosses the surface.
// On a miss both keep their old values.
int cBspTree::RayHitSurf(const tVect3& a, const tVect3& b, int surface, tVect3* point, tVect3* normal) const
{
    const tSurfaceBsp& surf = m_level.surfs[surface];
    if (surf.flags & 0x40) return 0;
    const _tPlane& plane = m_level.planes[surf.plane];
    const float da = PlaneDist(plane, a), db = PlaneDist(plane, b);
    // A hit needs one end at least BSP_EPSILON in front of the plane and the other at least as far
    // behind. A segment that ends on the surface doesn't hit it.
    if ((da > -BSP_EPSILON && db > -BSP_EPSILON) || (da < BSP_EPSILON && db < BSP_EPSILON)) return 0;
    const tVect3 x = Crossing(a, b, da, db);
    // Drops the plane's axis and works in the other two coordinates. Axis 2 gives u = 0 and v = 1,
    // and axis 0 gives 1 and 2; the remainder brings values from 3 up back into range.
    const int u = (plane.axis % 3 + 1) % 3, v = (plane.axis % 3 + 2) % 3;
    // The bound in u and v is a cheap rejection before the test against the surface's real
    // outline.
    if (x[u] < surf.bound.min[u] || x[u] > surf.bound.max[u] || x[v] < surf.bound.min[v] ||
        x[v] > surf.bound.max[v] || !InsideSurface(surface, x, u, v))
        return 0;
    if (normal) *normal = plane.normal;
    if (point) *point = x;
    return 1;
}

int cBspTree::RayHitSurfs(const tVect3& a, const tVect3& b, int* list, int capacity)
{
    if (!list || capacity <= 0) return 0;
    int leafs[MAX_SEGMENT_LEAFS];
    const int numLeafs = RayHitLeafs(a, b, leafs, MAX_SEGMENT_LEAFS);
    int count = 0;
    IncSelectFrame();
    // Returns false as soon as the list is full, and the callers below then leave at once. With
    // the check for capacity above, this keeps the write inside the list.
    const auto add = [&](int surface)
    {
        if (RayHitSurf(a, b, surface, nullptr, nullptr)) list[count++] = surface;
        return count < capacity;
    };
    for (int l = 0; l < numLeafs; ++l)
    {
        const tBspLeaf& leaf = m_level.leafs[leafs[l]];
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
            if (!(m_level.surfs[s].flags & 0x32) && !add(s)) return count;
        for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
        {
            const tBspBrushGroup& group = m_level.brushGroups[g];
            if (!SegmentVsAABB(a, b, group.bound)) continue;
            for (int i = group.firstBrush; i < group.firstBrush + group.numBrushes; ++i)
            {
                const tBspBrush& brush = m_level.brushes[i];
                if ((brush.flags & 0x18) || !SegmentVsAABB(a, b, brush.bound)) continue;
                // A side with a negative surf has no surface and is passed over without ending the
                // search.
                for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
                    if (m_level.brushSides[k].surf >= 0 && !add(m_level.brushSides[k].surf)) return count;
            }
        }
    }
    return count;
}
