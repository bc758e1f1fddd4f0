// Ray casts: the front-to-back walk of the tree, the tests inside each leaf it crosses, and the
// conversion of the walk's working record into the caller's hit record.
#include "quorblet/bsp_tree.h"
#include "quorblet/model.h"
#include "quorblet/model_static.h"
#include "world/bsp/bsp_segment.h"

#include <cmath>

namespace
{
// Casts rays through the tree and reports the first thing met. BeginRayHit resets the shared
// record m_ray, RayHitRec walks the nodes from near to far, and RayHitInLeaf tests the contents of
// each open leaf, narrowing the segment with each hit. FinishRayHit then copies into the caller's
// record the fields that belong to the kind of hit. Since m_ray, the model filter and the ray's
// end are members, a cast must finish before the next one starts on the same tree.
constexpr float RAY_STEP = 2.0f * BSP_EPSILON;
} // namespace

// Each leaf has one run of indices in leafLists: portals, beziers, models, then invisible brushes.
// Each accessor begins where the one before it ends: from start 10 with 2 portals, 3 beziers and 4
// models, the beziers begin at 12, the models at 15 and the invisible brushes at 19.
const uint16_t* cBspTree::LeafPortals(int leaf) const
{
    return m_level.leafLists.data() + m_level.leafListStarts[leaf];
}
const uint16_t* cBspTree::LeafBeziers(int leaf) const
{
    return LeafPortals(leaf) + m_level.leafs[leaf].numPortals;
}
const uint16_t* cBspTree::LeafModels(int leaf) const
{
    return LeafBeziers(leaf) + m_level.leafs[leaf].numBeziers;
}
const uint16_t* cBspTree::LeafInvBrushes(int leaf) const
{
    // The model count shrinks at run time; the list behind it stays where the file put it.
    const size_t i = static_cast<size_t>(leaf);
    // The saved count is preferred once it exists: with 4 models in the file and 3 left now, the
    // list still begins 4 entries further on.
    const int models = i < m_savedModelCounts.size() ? m_savedModelCounts[i] : m_level.leafs[i].numModels;
    return LeafModels(leaf) + models;
}

// Borrows the caller's array, which must outlive the casts that fill it. A capacity of zero or
// less switches the recording off.
void cBspTree::SetVisitedLeafList(int* list, int capacity)
{
    m_visited = capacity > 0 ? list : nullptr;
    m_visitedCapacity = m_visited ? capacity : 0;
    m_visitedCount = 0;
}

// Works out which of the two model marks, 0x8 and 0x100000, the cast lets through. ModelFiltered
// reads the result, so this has to run before any model is tested.
void cBspTree::ModelFilterFor(uint32_t flags)
{
    m_modelFilter = (flags & RAY_MODEL_FILTER_100000) | (flags & RAY_MODEL_FILTER_8 ? 0x8u : 0u);
}

bool cBspTree::ModelFiltered(const tBspModel& model) const
{
    // Models with neither mark pass. One with 0x8 is left out unless the filter has 0x8 too.
    return (static_cast<uint32_t>(model.flags) & (0x8u | 0x100000u) & ~m_modelFilter) != 0;
}

bool cBspTree::BrushPermitted(int32_t brushFlags, uint32_t flags) const
{
    // Each permission bit a brush carries must also be in the flags; a brush with none of them is
    // open to all casts.
    return (static_cast<uint32_t>(brushFlags) & RAY_BRUSH_PERMISSIONS & ~flags) == 0;
}

// Tests p against the surface's outline using coordinates u and v only, so p must already lie on
// the surface's plane.
bool cBspTree::InsideSurface(int surface, const tVect3& p, int u, int v) const
{
    const tSurfaceBsp& surf = m_level.surfs[surface];
    const tVXBsp* verts = m_level.surfVerts.data() + m_level.surfVertStarts[surface];
    return InsidePolygon(
        surf.numVerts, [verts](int i) -> const tVect3& { return verts[i].pos; }, p, u, v);
}

// Gives 1 for a hit, 0 for a miss and -1 when the segment starts inside. On a hit, side is an
// index into the level's whole brushSides array, not one counted within the brush.
int cBspTree::RayHitBrush(int index, const tVect3& a, const tVect3& b, tVect3& point, int& side) const
{
    const tBspBrush& brush = m_level.brushes[index];
    if (brush.flags & 0x1) return RayHitFaceBrush(brush, a, b, point, side);
    int entering = -1;
    const int result = SegmentEntersConvex(
        brush.numSides,
        [this, &brush](int i) -> const _tPlane&
        { return m_level.planes[m_level.brushSides[brush.firstSide + i].plane]; },
        a, b, point, entering);
    if (result == 1) side = brush.firstSide + entering;
    return result;
}

// A flat polygon with one side (hit from the front only) or two.
int cBspTree::RayHitFaceBrush(const tBspBrush& brush, const tVect3& a, const tVect3& b, tVect3& point,
                              int& side) const
{
    const tBspBrushSide& front = m_level.brushSides[brush.firstSide];
    const _tPlane& plane = m_level.planes[front.plane];
    const float da = PlaneDist(plane, a);
    // A one-sided face is missed from behind and from a start lying exactly on its plane.
    if (brush.numSides == 1 && da <= 0.0f) return 0;
    const float db = PlaneDist(plane, b);
    // The product is negative only when the ends lie strictly on opposite sides, so merely
    // touching the plane is no hit.
    if (da * db >= 0.0f) return 0;
    const tVect3 p = Crossing(a, b, da, db);
    const int u = (plane.axis % 3 + 1) % 3, v = (plane.axis % 3 + 2) % 3;
    // The cheap bounds come before the outline. A side without a surface has no outline to test
    // and is missed.
    if (p[u] < brush.bound.min[u] || p[u] > brush.bound.max[u] || p[v] < brush.bound.min[v] ||
        p[v] > brush.bound.max[v] || front.surf < 0 || !InsideSurface(front.surf, p, u, v))
        return 0;
    point = p;
    // The front side is stored first and the back side right after it.
    side = da >= 0.0f ? brush.firstSide : brush.firstSide + 1;
    return 1;
}

// Unlike RayHitBrush, side here counts within the brush's own planes; SetInvBrushHit adds the
// start of its list.
int cBspTree::RayHitInvBrush(int index, const tVect3& a, const tVect3& b, tVect3& point, int& side) const
{
    const tBspInvBrush& brush = m_level.invBrushes[index];
    const int32_t* list = m_level.invBrushPlanes.data() + m_level.invBrushPlaneStarts[index];
    return SegmentEntersConvex(
        brush.numPlanes, [this, list](int i) -> const _tPlane& { return m_level.planes[list[i]]; }, a, b,
        point, side);
}

// An invisible brush reports itself as invisible, as a brush, or as the static model it belongs to.
void cBspTree::SetInvBrushHit(int index, int side, tRayHitInfo& hit) const
{
    const tBspInvBrush& brush = m_level.invBrushes[index];
    hit.kind = (brush.flags & 0x400)   ? RAY_HIT_INVISIBLE
               : brush.staticModel < 0 ? RAY_HIT_BRUSH
                                       : RAY_HIT_MODEL;
    // Only the owning model is known, not one of its meshes, hence -1 for the mesh.
    if (hit.kind == RAY_HIT_MODEL)
    {
        hit.model = brush.staticModel;
        hit.modelMesh = -1;
    }
    // The index belongs to invBrushes and would mean a different brush in the field callers use
    // for ordinary ones.
    hit.brush = -1;
    hit.normal = m_level.planes[m_level.invBrushPlanes[m_level.invBrushPlaneStarts[index] + side]].normal;
}

// Finds the surface at rec.point among those of rec.leaf and fills in surface and normal. It tests
// the bounds across the plane's two minor axes, not the outline, and the first match in the leaf's
// order wins. Gives 0 and changes nothing when there is no leaf or no match.
int cBspTree::GetHitLeafSurf(tRayHitInfo& rec) const
{
    if (rec.leaf < 0) return 0;
    const tBspLeaf& leaf = m_level.leafs[rec.leaf];
    for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
    {
        const tSurfaceBsp& surf = m_level.surfs[s];
        const _tPlane& plane = m_level.planes[surf.plane];
        // Rejects only a point more than the tolerance in front of the plane.
        if (PlaneDist(plane, rec.point) > BSP_EPSILON) continue;
        const int u = (plane.axis % 3 + 1) % 3, v = (plane.axis % 3 + 2) % 3;
        bool inside = true;
        for (int k : {u, v})
            inside = inside && rec.point[k] >= surf.bound.min[k] - BSP_EPSILON &&
                     rec.point[k] <= surf.bound.max[k] + BSP_EPSILON;
        if (!inside) continue;
        rec.surface = s;
        rec.normal = plane.normal;
        return 1;
    }
    return 0;
}

// Sets up what the walk depends on: the cleared record, the step, the model filter and the ray's
// end. It gives false for a start or end that is not finite and for a tree without nodes. The
// flags are taken by reference because asking for the material also switches the surface search on
// for the caller.
bool cBspTree::BeginRayHit(const tVect3& start, const tVect3& dir, float length, uint32_t& flags)
{
    m_visitedCount = 0;
    if (!Finite(start) || !Finite(start + dir * length) || m_level.nodes.empty()) return false;
    m_ray = tRayHitInfo{};
    // Brush tests reach this far beyond each end of a leaf's piece of the ray, along the unit
    // direction however long dir is: twice the plane tolerance, so a brush face lying on the leaf's
    // boundary is crossed by more than the tolerance and found.
    const float dirLength = std::sqrt(Dot(dir, dir));
    // The step always has the length RAY_STEP, whether dir is (0, 0, 1) or (0, 0, 10). A zero dir
    // leaves it as the reset put it.
    if (dirLength > 0.0f && std::isfinite(dirLength)) m_ray.step = dir * (RAY_STEP / dirLength);
    ModelFilterFor(flags);
    if (flags & RAY_MATERIAL) flags |= RAY_SURFACE;
    m_rayEnd = start + dir * length;
    IncSelectFrame();
    return true;
}

// Gives 1 for a hit, 2 for a world hit whose surface was asked for but not found, 0 for nothing,
// and -1 when the ray starts inside something tested.
int cBspTree::RayHit(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit, uint32_t flags)
{
    Count(BSP_QUERY_RAY_HIT);
    if (!BeginRayHit(start, dir, length, flags)) return 0;
    tVect3 end = start + dir * length;
    // Water may pull the end nearer, so that the walk and the terrain are searched only up to it.
    // It answers last, when neither has stopped the ray sooner.
    const bool waterClipped = TerrainWaterClip(start, dir, flags, end);
    int result = RayHitRec(start, end, flags, 0);
    // A stopped walk without a kind is what Abort leaves behind.
    if (result != 0 && m_ray.kind == RAY_HIT_NOTHING) return -1;
    // The terrain answers when it is hit before what the walk found.
    if (TerrainRayHit(start, result ? m_ray.point : end, flags, hit)) return 1;
    if (result == 0) return waterClipped ? TerrainWaterHit(end, dir, hit) : 0;
    FinishRayHit(hit, flags, result);
    return result;
}

// As the cast above, but without the water and with a second record for the place where the ray
// comes out again. That record stays RAY_HIT_NOTHING when no exit is found and when the terrain is
// hit.
int cBspTree::RayHit(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& in, tRayHitInfo& out,
                     uint32_t flags)
{
    Count(BSP_QUERY_RAY_HIT_IN_OUT);
    if (!BeginRayHit(start, dir, length, flags)) return 0;
    const tVect3 end = start + dir * length;
    int result = RayHitRec(start, end, flags, 0);
    if (result != 0 && m_ray.kind == RAY_HIT_NOTHING) return -1;
    in.kind = out.kind = RAY_HIT_NOTHING;
    if (TerrainRayHit(start, result ? m_ray.point : end, flags, in)) return 1;
    if (result == 0) return 0;
    FinishRayHit(in, flags, result);
    // A result of 2 has no surface to pair with an exit, and invisible hits get none either.
    if (result == 1 && in.kind != RAY_HIT_INVISIBLE) RayHitExit(in, end, flags, out);
    return result;
}

// Where the ray leaves what it hit, searched from the far end back to just past the hit.
void cBspTree::RayHitExit(const tRayHitInfo& in, const tVect3& end, uint32_t flags, tRayHitInfo& out)
{
    // One step past the entry, so that the backward search does not find the entry face again.
    const tVect3 pastHit = in.point + m_ray.step;
    if (m_ray.kind == RAY_HIT_WORLD)
    {
        // The leaf is cleared first, so a value of -1 afterwards shows that the search met no open
        // leaf.
        m_ray.leaf = -1;
        // Walking from the far end, the last open leaf recorded is the one nearest the hit, and
        // its end point is where the solid begins seen from there: the exit.
        RayHitLastRec(end, pastHit, 0);
        tRayHitInfo exit = m_ray;
        exit.surface = -1;
        exit.normal = {0.0f, 0.0f, 0.0f};
        if (exit.leaf < 0 || ((flags & RAY_SURFACE) && !GetHitLeafSurf(exit))) return;
        out = in;
        out.leaf = exit.leaf;
        out.point = exit.point;
        out.surface = exit.surface;
        out.normal = exit.normal;
    }
    else if (m_ray.kind == RAY_HIT_BRUSH)
    {
        const tBspBrush& brush = m_level.brushes[in.brush];
        tVect3 point = in.point;
        int side = -1;
        // A flat face has no thickness, so the exit is the entry point on the opposite side. A
        // one-sided face has no opposite side and no exit.
        if (brush.flags & 0x1)
        {
            if (brush.numSides < 2) return;
            // The side whose surface was not the one entered.
            side = m_level.brushSides[brush.firstSide].surf == in.surface ? brush.firstSide + 1
                                                                          : brush.firstSide;
        }
        else if (RayHitBrush(in.brush, end, pastHit, point, side) != 1)
            return;
        out = in;
        out.point = point;
        out.surface = m_level.brushSides[side].surf;
        out.normal = m_level.planes[m_level.brushSides[side].plane].normal;
    }
    else if (m_ray.kind == RAY_HIT_BEZIER)
    {
        tBezierHit exit;
        // Uses the same level of detail as the walk did, so that entry and exit lie on the same
        // mesh.
        if (!RayHitBezier(in.bezier, end, pastHit, BezierLod(flags), &exit)) return;
        out = in;
        out.point = exit.point;
        out.surface = exit.surface;
        out.normal = Unit(exit.normal);
    }
    else if (m_ray.kind == RAY_HIT_CONTENT)
        out = in;
}

// Follows the segment to its end without stopping at solid space and overwrites leaf and point at
// each open leaf. What remains is the last leaf crossed and the end of the ray's piece in it.
void cBspTree::RayHitLastRec(const tVect3& a, const tVect3& b, int node)
{
    const tBspNode& n = m_level.nodes[node];
    const _tPlane& plane = m_level.planes[n.plane];
    const float da = PlaneDist(plane, a), db = PlaneDist(plane, b);
    const auto visit = [&](const tVect3& from, const tVect3& to, int child)
    {
        if (child > 0)
            RayHitLastRec(from, to, child);
        else if (child < 0)
        {
            // Leaves are stored as complements, which keeps leaf 0 apart from solid space: -1 is
            // leaf 0 and -5 is leaf 4.
            m_ray.leaf = ~child;
            m_ray.point = to;
        }
    };
    const int nearSide = da > 0.0f ? 0 : 1;
    if (da * db >= 0.0f) return visit(a, b, n.children[nearSide]);
    const tVect3 m = Crossing(a, b, da, db);
    visit(a, m, n.children[nearSide]);
    visit(m, b, n.children[1 - nearSide]);
}

// Goes through the leaves on the segment, at most MAX_SEGMENT_LEAFS of them, and gives the first
// surface flagged 0x1 that the segment hits. Other geometry in between does not block it.
int cBspTree::RayHitSky(const tVect3& start, const tVect3& dir, float length, tVect3& point,
                        tVect3& normal) const
{
    const tVect3 end = start + dir * length;
    int leafs[MAX_SEGMENT_LEAFS];
    const int numLeafs = RayHitLeafs(start, end, leafs, MAX_SEGMENT_LEAFS);
    for (int l = 0; l < numLeafs; ++l)
    {
        const tBspLeaf& leaf = m_level.leafs[leafs[l]];
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
            if ((m_level.surfs[s].flags & 0x1) && RayHitSurf(start, end, s, &point, &normal)) return 1;
    }
    return 0;
}

// Finds the last open leaf on the ray, passing through solids on the way, then looks for a surface
// flagged 0x1 in that leaf alone.
int cBspTree::RayHitLastSky(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit)
{
    m_visitedCount = 0;
    const tVect3 end = start + dir * length;
    if (!Finite(start) || !Finite(end) || m_level.nodes.empty()) return 0;
    m_ray.leaf = -1;
    RayHitLastRec(start, end, 0);
    if (m_ray.leaf < 0) return 0;
    const tBspLeaf& leaf = m_level.leafs[m_ray.leaf];
    for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
    {
        if (!(m_level.surfs[s].flags & 0x1)) continue;
        const _tPlane& plane = m_level.planes[m_level.surfs[s].plane];
        const float along = Dot(plane.normal, dir);
        // A direction parallel to the plane has no crossing and would divide by zero below.
        if (along == 0.0f) continue;
        // The line, not the segment: the sky may lie behind the start.
        const tVect3 x = start + dir * ((plane.d - Dot(plane.normal, start)) / along);
        if (!InsideSurface(s, x, (plane.axis % 3 + 1) % 3, (plane.axis % 3 + 2) % 3)) continue;
        hit.point = x;
        hit.normal = plane.normal;
        return 1;
    }
    return 0;
}

// Copies the working record into the caller's by what was hit.
void cBspTree::FinishRayHit(tRayHitInfo& hit, uint32_t flags, int& result) const
{
    // Works on a copy, because GetHitLeafSurf writes into the record it is given and this method
    // may not change m_ray.
    tRayHitInfo ray = m_ray;
    hit.leaf = ray.leaf;
    hit.point = ray.point;
    hit.material = -1;
    switch (ray.kind)
    {
    case RAY_HIT_WORLD:
        hit.kind = RAY_HIT_WORLD;
        ray.surface = -1;
        ray.normal = {0.0f, 0.0f, 0.0f};
        // A surface was asked for but none lies at the point: kind, leaf and point are valid,
        // while surface and normal are not written. The result 2 tells the caller so.
        if ((flags & RAY_SURFACE) && !GetHitLeafSurf(ray))
        {
            result = 2;
            return;
        }
        // Depends on RAY_SURFACE, since without it the surface is still -1 and the hit stays a
        // world hit.
        if (ray.surface >= 0 && (m_level.surfs[ray.surface].flags & 0x1)) hit.kind = RAY_HIT_INVISIBLE;
        hit.surface = ray.surface;
        hit.normal = ray.normal;
        return;
    case RAY_HIT_BRUSH:
    {
        // Works for flat and solid brushes alike, as both store an index into the whole brushSides
        // array.
        const tBspBrushSide& side = m_level.brushSides[ray.side];
        hit.kind = RAY_HIT_BRUSH;
        hit.surface = side.surf;
        hit.brush = ray.brush;
        hit.normal = m_level.planes[side.plane].normal;
        return;
    }
    case RAY_HIT_CONTENT:
        ray.surface = -1;
        ray.normal = {0.0f, 0.0f, 0.0f};
        if (flags & RAY_SURFACE) GetHitLeafSurf(ray);
        hit.kind = RAY_HIT_CONTENT;
        // The leaf on the near side of the change of content, not the one just entered.
        hit.leaf = ray.lastLeaf;
        hit.surface = ray.surface;
        hit.normal = ray.normal;
        hit.contentFrom = ray.contentFrom;
        hit.contentTo = ray.contentTo;
        return;
    case RAY_HIT_BEZIER:
        hit.kind = RAY_HIT_BEZIER;
        hit.bezier = ray.bezier;
        hit.surface = ray.surface;
        // The walk stores the patch's normal as the test gave it; it is brought to unit length
        // only here.
        hit.normal = Unit(ray.normal);
        return;
    case RAY_HIT_INV_BRUSH:
        hit.surface = -1;
        // Settles the kind as well, which may turn out to be invisible, brush or model.
        SetInvBrushHit(ray.brush, ray.side, hit);
        return;
    case RAY_HIT_MODEL:
        hit.kind = RAY_HIT_MODEL;
        hit.model = ray.model;
        hit.modelMesh = ray.modelMesh;
        hit.material = ray.material;
        hit.normal = ray.normal;
        return;
    case RAY_HIT_ENTITY:
        hit.kind = RAY_HIT_ENTITY;
        hit.entity = ray.entity;
        hit.normal = Unit(ray.normal);
        return;
    default:
        result = 0;
        return;
    }
}

// Returns 1 as soon as something stops the ray and 0 when it passes through. The near side is
// finished before the far side is touched, so the first hit reported is the nearest, give or take
// the plane tolerance.
int cBspTree::RayHitRec(const tVect3& a, const tVect3& b, uint32_t flags, int node)
{
    const tBspNode& n = m_level.nodes[node];
    const _tPlane& plane = m_level.planes[n.plane];
    const float da = PlaneDist(plane, a), db = PlaneDist(plane, b);
    const auto descend = [&](const tVect3& from, const tVect3& to, int child)
    {
        // A child of 0 means solid: node 0 is the root, where the walk starts. Positive numbers
        // are nodes and negative ones complements of leaf numbers, so -4 is leaf 3.
        if (child == 0)
        {
            m_ray.point = from; // solid space stops the ray where it enters
            return 1;
        }
        return child > 0 ? RayHitRec(from, to, flags, child) : RayHitInLeaf(from, to, flags, ~child);
    };
    // Ends within the tolerance count as lying on the side of the other end, which avoids
    // splitting off slivers along a plane. A segment lying in the plane goes to the front child.
    if (da > -BSP_EPSILON && db > -BSP_EPSILON) return descend(a, b, n.children[0]);
    if (da < BSP_EPSILON && db < BSP_EPSILON) return descend(a, b, n.children[1]);
    // Only segments with one end at least BSP_EPSILON in front and the other at least as far
    // behind get here, so the two distances differ clearly and the division behind the crossing is
    // well defined.
    const tVect3 m = Crossing(a, b, da, db);
    const int nearChild = n.children[da < 0.0f ? 1 : 0], farChild = n.children[da < 0.0f ? 0 : 1];
    // A hit on the near side ends the walk, since nothing beyond the plane can be nearer.
    if (descend(a, m, nearChild)) return 1;
    return descend(m, b, farChild);
}

// Tests everything in one open leaf against the ray's piece from a to b. It returns 1 with m_ray
// describing the stop, or 0 when the ray goes on. The kinds are tested in turn, each against the
// nearest hit so far, so a later kind replaces an earlier one only by being nearer, within the
// step added to reach.
int cBspTree::RayHitInLeaf(const tVect3& a, const tVect3& b, uint32_t flags, int leafIndex)
{
    m_ray.leaf = leafIndex;
    // When the list is full the walk goes on and further leaves are simply not recorded.
    if ((flags & RAY_VISITED_LEAFS) && m_visitedCount < m_visitedCapacity)
        m_visited[m_visitedCount++] = leafIndex;
    const tBspLeaf& leaf = m_level.leafs[leafIndex];
    if (flags & RAY_CONTENT)
    {
        // -1 stands for no leaf seen yet: the first leaf crossed sets the content that the
        // following ones are compared with.
        if (m_ray.contentFrom == -1)
            m_ray.contentFrom = leaf.content;
        else if (leaf.content != m_ray.contentFrom)
        {
            m_ray.changeLeaf = leafIndex;
            // The change happens where the ray enters this leaf, so nothing in the leaf itself is
            // tested any more.
            m_ray.point = a;
            m_ray.contentTo = leaf.content;
            m_ray.kind = RAY_HIT_CONTENT;
            // Set back to the previous leaf, where FinishRayHit looks for the surface.
            m_ray.leaf = m_ray.lastLeaf;
            return 1;
        }
        m_ray.lastLeaf = leafIndex;
    }
    // Brushes are tested out to the ray's end, not to the end of the leaf's piece: a ray meeting a
    // wall on the leaf's boundary at a shallow angle would otherwise stop short of the wall by less
    // than the plane tolerance and miss it. Hits past the piece belong to later leaves.
    tVect3 best = b, reach = m_rayEnd + m_ray.step, point;
    // Measured along the step, this is the piece's length plus one step. With a step 0.5 long and
    // a piece of 10 it is 5 + 0.25, so hits up to 10.5 from a are accepted.
    const float pieceEnd = Dot(b - a, m_ray.step) + Dot(m_ray.step, m_ray.step);
    int bestKind = 0, side = -1;
    // Each test runs on the segment shortened by the hits before it; -1 (inside) aborts the cast.
    const auto take = [&](int result, int kind, int index)
    {
        // The test in the argument has already written point and side by the time this runs. A hit
        // past the piece is ignored but does not abort.
        if (result == 1 && Dot(point - a, m_ray.step) <= pieceEnd)
        {
            best = point;
            // One step beyond the hit, so that another face lying at the same place is still
            // crossed by more than the tolerance.
            reach = point + m_ray.step;
            bestKind = kind;
            m_ray.brush = index;
            m_ray.side = side;
        }
        return result >= 0;
    };
    const auto Abort = [this]
    {
        // Returning 1 stops the walk, and the missing kind lets RayHit tell this from a real hit
        // and answer -1.
        m_ray.kind = RAY_HIT_NOTHING;
        return 1;
    };
    if (flags & RAY_PHYS_SHAPES)
    {
        bestKind = RayHitPhysShapes(a, best, flags, leafIndex);
        if (bestKind < 0) return Abort();
        // Brings the brush tests' far end back to a shape already hit; with no hit they keep the
        // ray's full length.
        reach = bestKind ? best + m_ray.step : reach;
    }
    if (flags & RAY_BRUSHES)
    {
        const uint16_t* invBrushes = LeafInvBrushes(leafIndex);
        // Without RAY_PHYS_SHAPES, invisible brushes are tested only in leaves flagged 0x1, and
        // then only those flagged 0x400.
        if ((flags & RAY_PHYS_SHAPES) || (leaf.flags & 0x1))
            for (int k = 0; k < leaf.numInvBrushes; ++k)
            {
                const tBspInvBrush& brush = m_level.invBrushes[invBrushes[k]];
                if ((!(flags & RAY_PHYS_SHAPES) && !(brush.flags & 0x400)) ||
                    !BrushPermitted(brush.flags, flags))
                    continue;
                // The segment starts one step before the piece, so a face on the boundary where
                // the ray enters the leaf is crossed, not just touched.
                if (!take(RayHitInvBrush(invBrushes[k], a - m_ray.step, reach, point, side),
                          RAY_HIT_INV_BRUSH, invBrushes[k]))
                    return Abort();
            }
        for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
        {
            const tBspBrushGroup& group = m_level.brushGroups[g];
            // The group's bound saves testing its brushes one by one; it uses the nearest hit so
            // far, so it rejects more as hits come in.
            if (!SegmentVsAABB(a, best, group.bound)) continue;
            for (int i = group.firstBrush; i < group.firstBrush + group.numBrushes; ++i)
                if (BrushPermitted(m_level.brushes[i].flags, flags) &&
                    !take(RayHitBrush(i, a - m_ray.step, reach, point, side), RAY_HIT_BRUSH, i))
                    return Abort();
        }
    }
    if (flags & (RAY_BEZIER_COARSE | RAY_BEZIER))
    {
        const uint16_t* beziers = LeafBeziers(leafIndex);
        for (int k = 0; k < leaf.numBeziers; ++k)
        {
            const tBezierPath& patch = m_level.beziers[beziers[k]];
            tBezierHit hit;
            // The order counts: hit is filled by RayHitBezier and may be read only after that has
            // succeeded. Patches obey the same limit at the end of the piece as brushes.
            if (!BezierPermitted(patch.flags, flags) || !SegmentVsAABB(a - m_ray.step, reach, patch.bound) ||
                !RayHitBezier(beziers[k], a - m_ray.step, reach, BezierLod(flags), &hit) ||
                Dot(hit.point - a, m_ray.step) > pieceEnd)
                continue;
            best = hit.point;
            reach = hit.point + m_ray.step;
            bestKind = RAY_HIT_BEZIER;
            m_ray.bezier = beziers[k];
            m_ray.surface = hit.surface;
            m_ray.normal = hit.normal;
        }
    }
    if (flags & (RAY_MODEL_BOXES | RAY_MODEL_MESHES))
    {
        // The models move best themselves and fill their own fields of m_ray, so only the kind is
        // left to set.
        const int models = RayHitStaticModels(a, best, flags, leafIndex);
        if (models < 0) return Abort();
        if (models) bestKind = RAY_HIT_MODEL;
    }
    // An entity hit is already written to m_ray in full, which is why the leaf's own result is not
    // stored after it.
    if ((flags & (RAY_ENTITY_BOXES | RAY_BRUSH_MODEL_ENTITIES)) && RayHitEntities(a, best, flags, leafIndex))
        return 1;
    if (!bestKind)
    {
        // Set although nothing was hit: if the next step runs into solid space, descend stores
        // only the point, and this kind with the leaf set above makes it a world hit.
        m_ray.kind = RAY_HIT_WORLD;
        return 0;
    }
    m_ray.kind = bestKind;
    m_ray.point = best;
    return 1;
}

// The leaf's static models nearer than best, by their meshes with RAY_MODEL_MESHES, else by their
// boxes. 1 when one was hit (best moved there), 0 none, -1 the start lies in a tested box.
int cBspTree::RayHitStaticModels(const tVect3& a, tVect3& best, uint32_t flags, int leafIndex)
{
    const uint16_t* models = LeafModels(leafIndex);
    int found = 0;
    for (int k = 0; k < m_level.leafs[leafIndex].numModels; ++k)
    {
        const tBspModel& model = m_level.models[models[k]];
        const cModelStatic* instance = GetModelStatic(models[k]);
        // A model may have no instance, and one with a mark the cast does not let through is
        // skipped before any geometry is tested.
        if (!instance || ModelFiltered(model)) continue;
        tRayHitInfo mesh;
        if (flags & RAY_MODEL_MESHES)
        {
            // The box is a quick rejection here; the mesh alone decides the hit.
            if (!SegmentVsAABB(a, best, model.bound) || !instance->RayHit(a, best, mesh, 0)) continue;
            m_ray.modelMesh = mesh.surface;
            m_ray.material = mesh.material;
            m_ray.normal = mesh.normal;
        }
        else
        {
            const int entered = RayEnterAABB(model.bound, a, best, mesh.point);
            if (entered == -1) return -1;
            if (!entered) continue;
            // A box has no mesh or material to name, and its hit carries no direction, so the
            // normal is zero.
            m_ray.modelMesh = m_ray.material = -1;
            m_ray.normal = {0.0f, 0.0f, 0.0f};
        }
        // Shortens the segment for the models that follow, so the last one accepted is the
        // nearest.
        best = mesh.point;
        m_ray.model = models[k];
        found = 1;
    }
    return found;
}

// The boxes of the leaf's entities that ask for rays, nearer than best; an entity whose model is a
// brush model is hit only where that model is, when the flags ask for it. True when one was hit:
// it wins over everything else in the leaf.
bool cBspTree::RayHitEntities(const tVect3& a, tVect3 best, uint32_t flags, int leafIndex)
{
    const tBspLinkPools& pools = Pools();
    const tBspEntityLinks* hitEntity = nullptr;
    tVect3 hitNormal{0.0f, 0.0f, 0.0f};
    // Server and client entities hang in separate lists of the same leaf; -1 ends a list.
    for (int32_t r = m_level.leafs[leafIndex].entityLinkHeads[useServer ? 1 : 0]; r != -1;
         r = pools.leafLinks[r].next)
    {
        const tBspEntityLinks* entity = pools.leafLinks[r].entity;
        if (!(entity->props & tBspEntityLinks::PROP_RAY_BOX)) continue;
        tVect3 point;
        const int entered = RayEnterAABB(entity->bound, a - m_ray.step, best, point);
        if (!entered) continue;
        tVect3 normal{0.0f, 0.0f, 0.0f};
        // For a brush model the box serves as a filter only, and a start inside the box is no
        // obstacle. A ray that goes through the box but misses the model goes on to the next
        // entity.
        if ((flags & RAY_BRUSH_MODEL_ENTITIES) && entity->model &&
            entity->model->GetModelType() == MODEL_TYPE_BSP)
        {
            tRayHitInfo model;
            if (entity->model->RayHit(a, best, model, 0) != 1) continue;
            point = model.point;
            normal = model.normal;
        }
        else if (entered == -1)
        {
            // A start inside the box counts only on request, and then the hit is at the start
            // itself.
            if (!(flags & RAY_ENTITY_BOX_AT_START)) continue;
            point = a;
        }
        best = point;
        hitEntity = entity;
        hitNormal = normal;
    }
    if (!hitEntity) return false;
    // m_ray is written only after a hit is certain, so a miss leaves intact what the earlier tests
    // stored there.
    m_ray.kind = RAY_HIT_ENTITY;
    m_ray.point = best;
    m_ray.normal = hitNormal;
    m_ray.entity = hitEntity->owner;
    return true;
}

// RAY_BEZIER selects level 0 even when the coarse flag is set as well; otherwise level 2 is used.
// RayHitInLeaf and RayHitExit both ask here, which keeps them on the same level.
int cBspTree::BezierLod(uint32_t flags)
{
    return (flags & RAY_BEZIER) ? 0 : 2;
}
