// The level geometry inside a box as flat lists: collision data for the solvers and polygons for
// decals.
#include "quorblet/bsp_tree.h"
#include "quorblet/terrain.h"
#include "world/bsp/bsp_segment.h"

#include <algorithm>

namespace
{
// Surfaces the collision data leaves to other shapes: flag 0x2, and 0x20 surfaces of the leaves.
constexpr int32_t COLL_SKIPPED_SURFS = 0x22;
constexpr int32_t SKY_SURF = 0x1;
// The same bits as COLL_SKIPPED_SURFS, but ProjSurfsInBound lets a caller have these surfaces by
// passing RAY_CONTENT.
constexpr int32_t CONTENT_SURFS = 0x22;
constexpr int32_t BROKEN_BRUSH = 0x40;
// Sizes the plane array on the stack in CollDataInLeaf, so a brush must be tested against it
// before its planes are copied.
constexpr int MAX_BRUSH_PLANES = PHYSICS::cCollDataSet::MAX_PLANES;
} // namespace

// Asks for one leaf more than the limit, which tells a box with exactly MAX_GATHERED_LEAFS leaves
// from one with too many. The array must therefore have MAX_GATHERED_LEAFS + 1 entries. On
// overflow the count is cut back to the limit and the result is false.
bool cBspTree::GatherLeafs(const tAABB& box, int* leafs, int& count) const
{
    count = MAX_GATHERED_LEAFS + 1;
    LeafsInBound(box, leafs, count);
    if (count <= MAX_GATHERED_LEAFS) return true;
    count = MAX_GATHERED_LEAFS;
    return false;
}

// True the first time a brush is met in a query. The brush is stamped with the current select
// frame, so the query must have called IncSelectFrame before. The stamps are allocated on first
// use and again when the number of brushes changes.
bool cBspTree::SelectBrush(int brush)
{
    if (m_brushSelectFrames.size() != m_level.brushes.size())
        m_brushSelectFrames.assign(m_level.brushes.size(), 0);
    if (m_brushSelectFrames[brush] == m_selectFrame) return false;
    m_brushSelectFrames[brush] = m_selectFrame;
    return true;
}

bool cBspTree::AddSurfTriangles(int surface, cCollDatas& datas) const
{
    const tSurfaceBsp& surf = m_level.surfs[surface];
    const tVXBsp* verts = m_level.surfVerts.data() + m_level.surfVertStarts[surface];
    const uint16_t* indices = m_level.surfIndices.data() + m_level.surfIndexStarts[surface];
    const tVect3& normal = m_level.planes[surf.plane].normal;
    // Indices go in threes and count from the surface's own first vertex. One or two left over at
    // the end are ignored: 7 indices give two triangles.
    for (int i = 0; i + 2 < surf.numIndices; i += 3)
        if (!datas.AddTriangle(verts[indices[i]].pos, verts[indices[i + 1]].pos, verts[indices[i + 2]].pos,
                               normal))
            return false;
    return true;
}

// False when datas filled up.
bool cBspTree::CollDataInLeaf(int leafIndex, const tAABB& box, cCollDatas& datas, uint32_t flags)
{
    if (!CollDataOfModels(leafIndex, box, datas, flags)) return false;
    const tBspLeaf& leaf = m_level.leafs[leafIndex];
    for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
    {
        const tSurfaceBsp& surf = m_level.surfs[s];
        // Touching the bound is not enough: the box must also straddle the surface's plane, which
        // drops large slanted surfaces that pass beside it.
        if ((surf.flags & COLL_SKIPPED_SURFS) || !surf.bound.Touch(box) ||
            !StraddlesGeneralPlane(box, m_level.planes[surf.plane]))
            continue;
        if (!AddSurfTriangles(s, datas)) return false;
    }
    if (flags & RAY_PHYS_SHAPES)
    {
        const uint16_t* invBrushes = LeafInvBrushes(leafIndex);
        for (int k = 0; k < leaf.numInvBrushes; ++k)
        {
            tBspInvBrush& brush = m_level.invBrushes[invBrushes[k]];
            if (!BrushPermitted(brush.flags, flags) || brush.selectFrame == m_selectFrame) continue;
            // Stamped before the box test, which is fine because the box is the same for the whole
            // query: a brush that misses it here would miss it from the next leaf as well.
            brush.selectFrame = m_selectFrame;
            if (!brush.bound.Touch(box)) continue;
            // No Add call has failed at this point, so the collection has to be marked by hand;
            // otherwise CollDataInBound would report a complete result.
            if (brush.numPlanes > MAX_BRUSH_PLANES)
            {
                datas.MarkCutShort();
                return false;
            }
            // The level stores plane indices for these brushes, while AddBrush takes the planes
            // themselves in one run.
            _tPlane planes[MAX_BRUSH_PLANES];
            const int32_t* indices =
                m_level.invBrushPlanes.data() + m_level.invBrushPlaneStarts[invBrushes[k]];
            for (int i = 0; i < brush.numPlanes; ++i)
                planes[i] = m_level.planes[indices[i]];
            if (!datas.AddBrush(planes, brush.numPlanes)) return false;
        }
    }
    if ((flags & RAY_BRUSHES) && !BrushSidesCollData(leaf, box, datas, flags)) return false;
    if (!(flags & (RAY_BEZIER_COARSE | RAY_BEZIER))) return true;
    // The opposite of the casts: RAY_BEZIER_COARSE wins.
    const int lod = (flags & RAY_BEZIER_COARSE) ? 2 : 0;
    const uint16_t* beziers = LeafBeziers(leafIndex);
    for (int k = 0; k < leaf.numBeziers; ++k)
    {
        if (!SelectBezier(beziers[k], flags)) continue;
        const tBezierPath& patch = m_level.beziers[beziers[k]];
        // The callback returns false once a triangle finds no room, which ends the patch and then
        // the leaf.
        if (patch.bound.Touch(box) &&
            !BezierTrianglesInBound(beziers[k], lod, box,
                                    [&](const tBspTriangle& t, const tVect3& normal, int)
                                    { return datas.AddTriangle(t.p[0], t.p[1], t.p[2], normal) != 0; }))
            return false;
    }
    return true;
}

bool cBspTree::BrushSidesCollData(const tBspLeaf& leaf, const tAABB& box, cCollDatas& datas, uint32_t flags)
{
    for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
    {
        const tBspBrushGroup& group = m_level.brushGroups[g];
        if (!group.bound.Touch(box)) continue;
        for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
        {
            // A brush listed by several leaves gives its sides once a query: listed again, its
            // triangles would give the solver each contact twice.
            const tBspBrush& brush = m_level.brushes[b];
            // SelectBrush stands last because it leaves a stamp: only a brush that is permitted
            // and touches the box is marked as taken.
            if (!BrushPermitted(brush.flags, flags) || !brush.bound.Touch(box) || !SelectBrush(b)) continue;
            for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
            {
                const int surface = m_level.brushSides[k].surf;
                if (surface >= 0 && m_level.surfs[surface].bound.Touch(box) &&
                    !AddSurfTriangles(surface, datas))
                    return false;
            }
        }
    }
    return true;
}

// Returns 1 when datas holds all that was asked for, and 0 when something was left out or the box
// is not finite. An empty tree gives 1 with datas cleared.
int cBspTree::CollDataInBound(const tAABB& box, cCollDatas& datas, uint32_t flags)
{
    Count(BSP_QUERY_COLL_DATA_IN_BOUND);
    datas.Clear();
    if (m_level.nodes.empty()) return 1;
    if (!BoxIsFinite(box, "CollDataInBound")) return 0;
    // Bit 0x2 is removed here, so no leaf sees it whatever the caller passes.
    flags &= ~0x2u;
    int leafs[MAX_GATHERED_LEAFS + 1];
    int numLeafs = 0;
    // Too many leaves do not end the query: the result is marked as cut short and the loop goes on
    // with the leaves that were gathered.
    if (!GatherLeafs(box, leafs, numLeafs)) datas.MarkCutShort();
    // A new frame makes the stamps of earlier queries stale. Without it, shapes taken by the last
    // query would be missing from this one.
    IncSelectFrame();
    for (int l = 0; l < numLeafs; ++l)
        if (!CollDataInLeaf(leafs[l], box, datas, flags)) break;
    // A full collection takes nothing more, so the terrain needs no test of its own.
    if (m_terrain && (flags & RAY_TERRAIN)) m_terrain->CollDataInBound(box, datas);
    return datas.IsCutShort() ? 0 : 1;
}

// The polygons in the list point into m_projVerts, which the tree owns and refills from the start
// on the next call, so a caller must use or copy them before then. A result of 0 can still come
// with valid entries, as many as count says.
int cBspTree::ProjSurfsInBound(const tAABB& box, tProjSurf* list, int& count, int capacity, uint32_t flags)
{
    Count(BSP_QUERY_PROJ_SURFS_IN_BOUND);
    count = 0;
    m_numProjVerts = 0;
    if (m_level.nodes.empty()) return 1;
    if (!BoxIsFinite(box, "ProjSurfsInBound")) return 0;
    // A null list gets capacity 0, so the first surface that fits the box ends the query before
    // anything is written.
    if (!list || capacity < 0) capacity = 0;
    int leafs[MAX_GATHERED_LEAFS + 1];
    int numLeafs = 0;
    const bool allLeafs = GatherLeafs(box, leafs, numLeafs);
    IncSelectFrame();
    // False when the list or the store has no room left for the surface.
    const auto add = [&](int s)
    {
        const tSurfaceBsp& surf = m_level.surfs[s];
        const _tPlane& plane = m_level.planes[surf.plane];
        // A surface that misses the box reports true, as there was no lack of room.
        if (!surf.bound.Touch(box) || !StraddlesGeneralPlane(box, plane)) return true;
        // Both limits are tested before the first point is copied, so the list never holds half a
        // polygon.
        if (count == capacity || surf.numVerts > PROJ_STORE_VERTS - m_numProjVerts) return false;
        const tVXBsp* verts = m_level.surfVerts.data() + m_level.surfVertStarts[s];
        tVect3* out = m_projVerts.data() + m_numProjVerts;
        for (int i = 0; i < surf.numVerts; ++i)
            out[i] = verts[i].pos;
        m_numProjVerts += surf.numVerts;
        list[count++] = {out, surf.numVerts, plane.normal, s};
        return true;
    };
    // Sky surfaces are skipped in any case. Without RAY_CONTENT the mask is 0x1 | 0x22 = 0x23,
    // with it just 0x1.
    const int32_t skipped = SKY_SURF | ((flags & RAY_CONTENT) ? 0 : CONTENT_SURFS);
    for (int l = 0; l < numLeafs; ++l)
    {
        const tBspLeaf& leaf = m_level.leafs[leafs[l]];
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs; ++s)
            if (!(m_level.surfs[s].flags & skipped) && !add(s)) return 0;
        for (int g = leaf.firstBrushGroup; g < leaf.firstBrushGroup + leaf.numBrushGroups; ++g)
        {
            const tBspBrushGroup& group = m_level.brushGroups[g];
            if (!group.bound.Touch(box)) continue;
            for (int b = group.firstBrush; b < group.firstBrush + group.numBrushes; ++b)
            {
                const tBspBrush& brush = m_level.brushes[b];
                if ((brush.flags & BROKEN_BRUSH) || !brush.bound.Touch(box) || !SelectBrush(b)) continue;
                // The skip mask applies to the surfaces of the leaf alone; those of brush sides
                // are added whatever their flags.
                for (int k = brush.firstSide; k < brush.firstSide + brush.numSides; ++k)
                    if (m_level.brushSides[k].surf >= 0 && !add(m_level.brushSides[k].surf)) return 0;
            }
        }
        const uint16_t* beziers = LeafBeziers(leafs[l]);
        for (int k = 0; k < leaf.numBeziers; ++k)
        {
            tBezierPath& patch = m_level.beziers[beziers[k]];
            if (patch.selectFrame == m_selectFrame) continue;
            patch.selectFrame = m_selectFrame;
            // Patches come even without a bezier flag, then at level 2; RAY_BEZIER raises them to
            // level 0. CollDataInLeaf differs: it needs a flag and lets the coarse one win.
            if (patch.bound.Touch(box) &&
                !BezierTrianglesInBound(beziers[k], (flags & RAY_BEZIER) ? 0 : 2, box,
                                        [&](const tBspTriangle& t, const tVect3& normal, int surface) {
                                            return AddProjTriangle(t, normal, surface, list, count, capacity);
                                        }))
                return 0;
        }
    }
    // Everything gathered fitted, but the answer is still 0 when the box reached more leaves than
    // GatherLeafs could return.
    return allLeafs ? 1 : 0;
}

// Stores a patch triangle as a polygon of three points, under the same two limits as the surfaces.
// Returning false stops the patch and so the query.
bool cBspTree::AddProjTriangle(const tBspTriangle& t, const tVect3& normal, int surface, tProjSurf* list,
                               int& count, int capacity)
{
    if (count == capacity || 3 > PROJ_STORE_VERTS - m_numProjVerts) return false;
    tVect3* out = m_projVerts.data() + m_numProjVerts;
    std::copy(t.p, t.p + 3, out);
    m_numProjVerts += 3;
    list[count++] = {out, 3, normal, surface};
    return true;
}
