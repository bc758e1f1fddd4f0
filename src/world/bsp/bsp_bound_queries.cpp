// Bound and point queries: the leaves a box reaches, the breakable brushes, static models and
// surfaces inside it, and what lies at a point.
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "world/bsp/bsp_segment.h"

namespace
{
// Leaves reached by descending the planes a box straddles, child 0 first. visit returns false to
// end the walk; so does this.
template <class tVisit> bool DescendPlanes(const tBspLevel& level, const tAABB& box, int node, tVisit& visit)
{
    // Walks by planes alone and ignores node bounds, so it can reach leaves whose own bound lies
    // clear of the box.
    const tBspNode& n = level.nodes[node];
    const _tPlane& plane = level.planes[n.plane];
    bool front, back;
    if (plane.axis < 3)
    {
        // Touching counts for both sides: with d = 10 and a box from 10 to 12, max is not below 10
        // and min is not above it, so both children are visited.
        front = !(box.max[plane.axis] < plane.d);
        back = !(box.min[plane.axis] > plane.d);
    }
    else
    {
        front = !box.Behind(plane);
        back = !box.InFront(plane);
    }
    for (int side = 0; side < 2; ++side)
    {
        const int child = n.children[side];
        // Child 0 means none, as node 0 is the root. Positive children are nodes and negative ones
        // are leaves in complement form: -1 is leaf 0, -5 is leaf 4.
        if (!(side ? back : front) || child == 0) continue;
        if (!(child > 0 ? DescendPlanes(level, box, child, visit) : visit(~child))) return false;
    }
    return true;
}

// The side surfaces of the leaf's brushes inside the box, brushes holding any of skipFlags left
// out; false as soon as add returns false.
template <class tAdd>
bool BrushSideSurfaces(const tBspLevel& level, const tBspLeaf& leaf, const tAABB& box, int skipFlags,
                       const tAdd& add)
{
    for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
    {
        const tBspBrushGroup& group = level.brushGroups[g];
        // The group's bound is tested first, so one miss skips all its brushes.
        if (!group.bound.Touch(box)) continue;
        for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
        {
            const tBspBrush& brush = level.brushes[b];
            if ((brush.flags & skipFlags) || !brush.bound.Touch(box)) continue;
            // A negative surf marks a side without a surface. The sides themselves are not tested
            // against the box here; that is left to add.
            for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
                if (level.brushSides[k].surf >= 0 && !add(level.brushSides[k].surf)) return false;
        }
    }
    return true;
}

// Leaves whose bound overlaps the box, reached through node bounds that overlap it.
template <class tVisit> void DescendBounds(const tBspLevel& level, const tAABB& box, int node, tVisit& visit)
{
    // Prunes by bounds where DescendPlanes prunes by planes. The result of visit is ignored, so
    // this walk cannot be ended early.
    const tBspNode& n = level.nodes[node];
    if (!n.bound.Touch(box)) return;
    for (int child : n.children)
    {
        if (child > 0)
            DescendBounds(level, box, child, visit);
        else if (child < 0 && level.leafs[~child].bound.Touch(box))
            visit(~child);
    }
}
} // namespace

// Comparisons with NaN are false, and the plane walk negates its comparisons, so such a box would
// be sent down both sides of axis planes. Queries refuse it here and log their name.
bool BoxIsFinite(const tAABB& box, const char* query)
{
    if (Finite(box.min) && Finite(box.max)) return true;
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "%s: refused a box that is not finite\n", query);
    return false;
}

// Axis-aligned planes pass untested: a surface in such a plane has a flat bound, and the callers
// have already tested that bound. Only slanted planes can miss a box that the bound touches.
bool cBspTree::StraddlesGeneralPlane(const tAABB& box, const _tPlane& plane) const
{
    return plane.axis < 3 || (!box.InFront(plane) && !box.Behind(plane));
}

// On entry count is the room in list, on return the number of leaves written. A null list leaves
// count as it was.
void cBspTree::LeafsInBound(const tAABB& box, int* list, int& count) const
{
    Count(BSP_QUERY_LEAFS_IN_BOUND);
    if (!list)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "LeafsInBound: passed null pointer as list!!!\n");
        return;
    }
    const int capacity = count;
    count = 0;
    if (m_level.nodes.empty() || !BoxIsFinite(box, "LeafsInBound")) return;
    const auto visit = [&](int leaf)
    {
        // When the list is full the walk goes on but further leaves are dropped, so a count equal
        // to the capacity may mean there were more.
        if (count < capacity) list[count++] = leaf;
        return true;
    };
    DescendPlanes(m_level, box, 0, visit);
}

// Returns 0 only when the callback ended the walk by returning 0. An empty tree, a missing
// callback or a refused box gives 1, as does a completed walk.
int cBspTree::UserLeafsInBound(const tAABB& box, int (*callback)(int leaf, void* data), void* data) const
{
    if (m_level.nodes.empty() || !callback || !BoxIsFinite(box, "UserLeafsInBound")) return 1;
    const auto visit = [&](int leaf)
    { return !m_level.leafs[leaf].bound.Touch(box) || callback(leaf, data) != 0; };
    return DescendPlanes(m_level, box, 0, visit) ? 1 : 0;
}

// Uses count the same way as LeafsInBound, except that a null list counts as no room and sets it
// to 0. Brushes are not stamped, so one reached through two leaves is listed for each.
void cBspTree::BreakableInBound(const tAABB& box, int* list, int& count) const
{
    Count(BSP_QUERY_BREAKABLE_IN_BOUND);
    const int capacity = list ? count : 0;
    count = 0;
    if (m_level.nodes.empty() || !BoxIsFinite(box, "BreakableInBound")) return;
    const auto visit = [&](int leafIndex)
    {
        const tBspLeaf& leaf = m_level.leafs[leafIndex];
        for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
        {
            const tBspBrushGroup& group = m_level.brushGroups[g];
            if (!group.bound.Touch(box)) continue;
            // The mask asks for 0x20 set and 0x40 clear: flags 0x21 pass, 0x60 do not.
            for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
                if ((m_level.brushes[b].flags & 0x60) == 0x20 && m_level.brushes[b].bound.Touch(box) &&
                    count < capacity)
                    list[count++] = b;
        }
    };
    DescendBounds(m_level, box, 0, visit);
}

// Shared by EntsInBound and AIsInBound. An entity must hold all bits of requiredFlags, so 0
// accepts every one.
void cBspTree::EntitiesInBound(const tAABB& box, tBspEntityLinks** list, int& count, uint16_t requiredFlags)
{
    const int capacity = list ? count : 0;
    count = 0;
    if (m_level.nodes.empty() || capacity <= 0 ||
        !BoxIsFinite(box, requiredFlags ? "AIsInBound" : "EntsInBound"))
        return;
    // A new frame number makes all earlier stamps stale at once, with no need to clear them.
    IncSelectFrame();
    const tBspLinkPools& pools = Pools();
    const auto visit = [&](int leaf)
    {
        // Links form a list by index that ends at -1, with separate heads for server and client.
        for (int32_t r = m_level.leafs[leaf].entityLinkHeads[useServer ? 1 : 0]; r != -1;
             r = pools.leafLinks[r].next)
        {
            tBspEntityLinks* entity = pools.leafLinks[r].entity;
            if ((entity->flags & requiredFlags) != requiredFlags || entity->selectFrame == m_selectFrame)
                continue;
            // Stamped before the bound test, so an entity linked to many leaves is tested once
            // whether it passes or not.
            entity->selectFrame = m_selectFrame;
            if (entity->bound.Touch(box) && count < capacity) list[count++] = entity;
        }
    };
    DescendBounds(m_level, box, 0, visit);
}

void cBspTree::EntsInBound(const tAABB& box, tBspEntityLinks** list, int& count)
{
    Count(BSP_QUERY_ENTS_IN_BOUND);
    EntitiesInBound(box, list, count, 0);
}

void cBspTree::AIsInBound(const tAABB& box, tBspEntityLinks** list, int& count)
{
    Count(BSP_QUERY_AIS_IN_BOUND);
    EntitiesInBound(box, list, count, tBspEntityLinks::FLAG_AI);
}

// Gathers leaves first and then their models, stamping each model because several leaves can list
// it. At most MAX_GATHERED_LEAFS leaves are looked at.
void cBspTree::ModelsInBound(const tAABB& box, int* list, int& count)
{
    Count(BSP_QUERY_MODELS_IN_BOUND);
    const int capacity = list ? count : 0;
    count = 0;
    if (capacity <= 0 || !BoxIsFinite(box, "ModelsInBound")) return;
    int leafs[MAX_GATHERED_LEAFS];
    int numLeafs = MAX_GATHERED_LEAFS;
    LeafsInBound(box, leafs, numLeafs);
    IncSelectFrame();
    for (int l = 0; l < numLeafs; ++l)
    {
        const uint16_t* models = LeafModels(leafs[l]);
        for (int k = 0; k < m_level.leafs[leafs[l]].numModels; ++k)
        {
            tBspModel& model = m_level.models[models[k]];
            if (model.selectFrame == m_selectFrame) continue;
            model.selectFrame = m_selectFrame;
            if (!model.bound.Touch(box)) continue;
            list[count++] = models[k];
            // Leaving as soon as the list is full keeps the next write inside it; the check on
            // entry made sure there is room for at least one.
            if (count == capacity) return;
        }
    }
}

// Lists surfaces from three sources per leaf: its own, those of its patches, and those of its
// brush sides except on brushes with flag 0x8. Only patches are stamped against repeats.
int cBspTree::SurfsInBound(const tAABB& box, int* list, int capacity)
{
    Count(BSP_QUERY_SURFS_IN_BOUND);
    if (!list || capacity <= 0 || !BoxIsFinite(box, "SurfsInBound")) return 0;
    int leafs[MAX_GATHERED_LEAFS];
    int numLeafs = MAX_GATHERED_LEAFS;
    LeafsInBound(box, leafs, numLeafs);
    IncSelectFrame();
    int count = 0;
    const auto add = [&](int s)
    {
        const tSurfaceBsp& surf = m_level.surfs[s];
        if (surf.bound.Touch(box) && StraddlesGeneralPlane(box, m_level.planes[surf.plane]))
            list[count++] = s;
        // False once the list is full, which ends every loop that calls add before it could write
        // past the end.
        return count < capacity;
    };
    for (int l = 0; l < numLeafs; ++l)
    {
        const tBspLeaf& leaf = m_level.leafs[leafs[l]];
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
            if (!add(s)) return count;
        const uint16_t* beziers = LeafBeziers(leafs[l]);
        for (int k = 0; k < leaf.numBeziers; ++k)
        {
            tBezierPath& patch = m_level.beziers[beziers[k]];
            if (patch.selectFrame == m_selectFrame) continue;
            patch.selectFrame = m_selectFrame;
            if (!patch.bound.Touch(box)) continue;
            // Patch surfaces are accepted on their bound alone, without the plane test that add
            // makes.
            for (int s = patch.firstSurf; s < patch.firstSurf + patch.numSurfs; ++s)
                if (m_level.surfs[s].bound.Touch(box))
                {
                    list[count++] = s;
                    if (count == capacity) return count;
                }
        }
        if (!BrushSideSurfaces(m_level, leaf, box, 0x8, add)) return count;
    }
    return count;
}

// Returns 1 if the point lies strictly inside a permitted solid. A point in no leaf counts as
// solid.
int cBspTree::PointInSolid(const tVect3& p, uint32_t flags) const
{
    Count(BSP_QUERY_POINT_IN_SOLID);
    const int leafIndex = GetLeaf(p);
    if (leafIndex < 0) return 1;
    const auto strictlyInside = [&p](const tAABB& box) { return StrictlyInside(box, p); };
    const tBspLeaf& leaf = m_level.leafs[leafIndex];
    for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
    {
        const tBspBrushGroup& group = m_level.brushGroups[g];
        if (!strictlyInside(group.bound)) continue;
        for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
        {
            const tBspBrush& brush = m_level.brushes[b];
            if ((brush.flags & 0x1) || !BrushPermitted(brush.flags, flags) || !strictlyInside(brush.bound))
                continue;
            bool inside = true;
            // A brush is convex, so the point is inside only if it is behind every side plane; one
            // at distance 0 or more ends the loop. A point exactly on a face is therefore outside.
            for (int k = brush.firstSide; k < brush.firstSide + brush.numSides && inside; ++k)
                inside = PlaneDist(m_level.planes[m_level.brushSides[k].plane], p) < 0.0f;
            if (inside) return 1;
        }
    }
    // Physics shapes and the leaf's invBrushes are considered only when the caller asks with this
    // flag.
    if (!(flags & RAY_PHYS_SHAPES)) return 0;
    if (PointInPhysShapes(p, flags, leafIndex)) return 1;
    const uint16_t* invBrushes = LeafInvBrushes(leafIndex);
    for (int k = 0; k < leaf.numInvBrushes; ++k)
    {
        const tBspInvBrush& brush = m_level.invBrushes[invBrushes[k]];
        if (!BrushPermitted(brush.flags, flags)) continue;
        // Each of these brushes has its own run of plane indexes in one shared array. No bound is
        // tested first, unlike above.
        const int32_t* planes = m_level.invBrushPlanes.data() + m_level.invBrushPlaneStarts[invBrushes[k]];
        bool inside = true;
        for (int i = 0; i < brush.numPlanes && inside; ++i)
            inside = PlaneDist(m_level.planes[planes[i]], p) < 0.0f;
        if (inside) return 1;
    }
    return 0;
}

// Lists the surfaces in the box that a light at p could reach: their leaf must be visible from the
// light's leaf and p must not be behind their plane. A light outside all leaves gets none.
int cBspTree::LightSurfsInBound(const tAABB& box, const tVect3& p, int* list, int capacity)
{
    Count(BSP_QUERY_LIGHT_SURFS_IN_BOUND);
    if (!list || capacity <= 0 || !BoxIsFinite(box, "LightSurfsInBound")) return 0;
    int leafs[MAX_GATHERED_LEAFS];
    int numLeafs = MAX_GATHERED_LEAFS;
    LeafsInBound(box, leafs, numLeafs);
    const int lightLeaf = GetLeaf(p);
    if (lightLeaf < 0) return 0;
    const tLeafPvs pvs = GetLeafPvs(lightLeaf, false);
    IncSelectFrame();
    int count = 0;
    // A surface facing the light, inside the box.
    const auto add = [&](int s)
    {
        const tSurfaceBsp& surf = m_level.surfs[s];
        const _tPlane& plane = m_level.planes[surf.plane];
        // Equality is accepted, so a light lying exactly in the plane still counts as in front.
        if (surf.bound.Touch(box) && Dot(plane.normal, p) >= plane.d && StraddlesGeneralPlane(box, plane))
            list[count++] = s;
        return count < capacity;
    };
    for (int l = 0; l < numLeafs; ++l)
    {
        // Without visibility data for the light's leaf every leaf is skipped, and the result is 0.
        if (!pvs.leafs || !pvs.TestLeaf(leafs[l])) continue;
        const tBspLeaf& leaf = m_level.leafs[leafs[l]];
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
            if (!(m_level.surfs[s].flags & 0x33) && !add(s)) return count;
        if (!BrushSideSurfaces(m_level, leaf, box, 0x1C, add)) return count;
    }
    return count;
}

// True as soon as one leaf of a sees one leaf of b. Visibility is looked up from a's side, and an
// entity linked to no leaf sees nothing.
bool cBspTree::LeafsSeeEachOther(const tBspEntityLinks* a, const tBspEntityLinks* b) const
{
    if (!a || !b) return false;
    const tBspLinkPools& pools = m_links[useServer ? 1 : 0];
    for (int32_t ra = a->firstLeaf; ra != -1; ra = pools.entityLeafs[ra].next)
    {
        const tLeafPvs pvs = GetLeafPvs(pools.entityLeafs[ra].leaf, false);
        // A leaf without visibility data proves nothing, so the next leaf of a is tried.
        if (!pvs.leafs) continue;
        for (int32_t rb = b->firstLeaf; rb != -1; rb = pools.entityLeafs[rb].next)
            if (pvs.TestLeaf(pools.entityLeafs[rb].leaf)) return true;
    }
    return false;
}

int cBspTree::EntSeeEnt(const tBspEntityLinks* a, const tBspEntityLinks* b) const
{
    Count(BSP_QUERY_ENT_SEE_ENT);
    return LeafsSeeEachOther(a, b) ? 1 : 0;
}

int cBspTree::EntSeeEnt(const tBspEntityLinks* a, const tVect3& eyeA, const tBspEntityLinks* b,
                        const tVect3& eyeB, uint32_t flags)
{
    Count(BSP_QUERY_ENT_SEE_ENT_EYES);
    // The leaf test is a table lookup and rejects hidden pairs before the line between the eyes is
    // traced.
    return LeafsSeeEachOther(a, b) ? Point2Point(eyeA, eyeB, flags) : 0;
}
