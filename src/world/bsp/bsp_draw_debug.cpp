// The debug views drawn at the end of every pass: geometry queued for one frame, geometry stored
// with the level, bounds of what the pass marked, leaves, zones, wireframes, leaf levels and the
// visibility-cost heat map, and the ray hit cache.
#include "quorblet/bsp_tree.h"
#include "quorblet/log_channels.h"
#include "world/bsp/bsp_model_flags.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_static.h"
#include "quorblet/render.h"
#include "quorblet/terrain.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kPalette[22] = {0x7F7F7F, 0x00007F, 0x007F00, 0x0000FF, 0x007F7F, 0x007FFF,
                                   0x00FF7F, 0x7F0000, 0x00FFFF, 0x7F007F, 0x7F7F00, 0x7F00FF,
                                   0x7FFF00, 0x7F7FFF, 0x7FFF7F, 0x7FFFFF, 0xFF007F, 0xFF7F00,
                                   0xFF7F7F, 0xFFFF00, 0xFF7FFF, 0xFFFF7F};
// The drawmode bits that FlushDebug tests one by one; having at least one of them on also brings
// up the model bounds.
constexpr int kDebugViews = 0x4 | 0x8 | 0x10 | 0x20 | 0x1000;

// Wraps the index and forces full alpha: 23 gives entry 1, 0xFF00007F. The unsigned cast keeps a
// negative index from giving a negative remainder, so -1 lands on entry 3.
uint32_t Palette(int i)
{
    return kPalette[unsigned(i) % 22u] | 0xFF000000u;
}

tAABB Grown(tAABB box, float by)
{
    box.Inflate(by);
    return box;
}

// A full list drops further items silently, which bounds what callers can pile up between two
// flushes.
template <class T> void Queue(std::vector<T>& list, const T& item)
{
    if (list.size() < size_t(cBspTree::MAX_DEBUG_ITEMS)) list.push_back(item);
}

// The tests run in priority order and the first match wins: flags 0x201 give magenta for 0x200,
// not the red of 0x1. pushedBush matters only for 0x2.
uint32_t ModelBoundColour(int32_t flags, bool pushedBush)
{
    if (flags & 0x400) return 0xFF0000FFu;
    if (flags & 0x200) return 0xFFFF00FFu;
    if (flags & 0x1) return 0xFFFF0000u;
    if (flags & 0x2) return pushedBush ? 0xFFFFFFFFu : 0xFFFF7F00u;
    if (flags & 0x4) return 0xFF00FF00u;
    return 0xFF00FFFFu;
}
} // namespace

// Queued shapes last until the next FlushDebugBuf, which draws them once and empties the queue. To
// keep a shape on screen, add it again or use the static variants.
void cBspTree::AddDebugLine(const tVect3& a, const tVect3& b, uint32_t colour)
{
    Queue(m_debugQueue.lines, {a, b, colour});
}
void cBspTree::AddDebugTri(const tVect3& a, const tVect3& b, const tVect3& c, uint32_t colour)
{
    Queue(m_debugQueue.tris, {a, b, c, colour});
}
void cBspTree::AddDebugAABB(const tAABB& box, uint32_t colour)
{
    Queue(m_debugQueue.boxes, {box, colour});
}
// The map's DEBUG chunk (its sizes checked at load): counts of lines, triangles and boxes, then
// the three record lists, each record its points and an ARGB colour.
void cBspTree::ReadStoredDebug()
{
    // Replaces the stored lists whole, so shapes added earlier through the AddStatic calls are
    // lost. A body too short for the three counts leaves the lists empty.
    const std::vector<uint8_t>& body = m_level.debugBody;
    m_debugStored = tDebugLists{};
    int32_t counts[3] = {};
    if (body.size() < sizeof(counts)) return;
    std::memcpy(counts, body.data(), sizeof(counts));
    size_t at = sizeof(counts);
    // Copies the next bytes only if all of them are there, and otherwise leaves the position
    // alone. The loops below stop on a failed read before pushing, so a cut-off record is not
    // stored; a negative count reads nothing.
    const auto take = [&body, &at](void* to, size_t bytes)
    {
        if (at + bytes > body.size()) return false;
        std::memcpy(to, body.data() + at, bytes);
        at += bytes;
        return true;
    };
    tVect3 p[3];
    uint32_t colour = 0;
    for (int i = 0; i < counts[0] && take(p, 2 * sizeof(tVect3)) && take(&colour, 4); ++i)
        m_debugStored.lines.push_back({p[0], p[1], colour});
    for (int i = 0; i < counts[1] && take(p, 3 * sizeof(tVect3)) && take(&colour, 4); ++i)
        m_debugStored.tris.push_back({p[0], p[1], p[2], colour});
    for (int i = 0; i < counts[2] && take(p, 2 * sizeof(tVect3)) && take(&colour, 4); ++i)
        m_debugStored.boxes.push_back({{p[0], p[1]}, colour});
}

// Stored shapes are drawn again at each FlushDebug and have no size cap, unlike the queued ones.
void cBspTree::AddStaticDebugLine(const tVect3& a, const tVect3& b, uint32_t colour)
{
    m_debugStored.lines.push_back({a, b, colour});
}
void cBspTree::AddStaticDebugTri(const tVect3& a, const tVect3& b, const tVect3& c, uint32_t colour)
{
    m_debugStored.tris.push_back({a, b, c, colour});
}
void cBspTree::AddStaticDebugAABB(const tAABB& box, uint32_t colour)
{
    m_debugStored.boxes.push_back({box, colour});
}

// Views based on drawFrame rely on the stamps that MarkPass left for pass.frame, so this must run
// after marking and before the next frame number is taken.
void cBspTree::FlushDebug(tBspFlush& pass)
{
    if (drawBound)
    {
        // Loops run to count, not to the size of entries, because the arrays are sized ahead and
        // hold stale records past count.
        for (const tBspModelList* list : {&pass.mainModels, &pass.waterModels, &pass.lateModels})
            for (int i = 0; i < list->count; ++i)
                render->DrawAABB(m_level.models[list->entries[size_t(i)].model].bound, 0xFF00FF00u);
        for (int i = 0; i < pass.numVisEnts; ++i)
        {
            const tBspEntityLinks& e = *pass.visEnts[i];
            render->DrawAABB(e.bound, e.debugColour);
            // Each property box grows by a different amount, 0.1, 0.2 or 0.3, so an entity with
            // several properties shows them nested instead of drawn over each other.
            if (e.props & tBspEntityLinks::PROP_RAY_BOX) render->DrawAABB(Grown(e.bound, 0.1f), 0xFFFF00FFu);
            if (e.props & tBspEntityLinks::PROP_BLENDED) render->DrawAABB(Grown(e.bound, 0.2f), 0xFFFF0000u);
            if (e.props & tBspEntityLinks::PROP_DEPTH_SORTED)
                render->DrawAABB(Grown(e.bound, 0.3f), 0xFF0000FFu);
        }
    }
    if (drawInvisible) DrawInvisible(pass);
    if (drawNormals)
        for (size_t s = 0; s < m_level.surfs.size(); ++s)
        {
            if (m_level.surfs[s].drawFrame != pass.frame) continue;
            const tVXBsp* verts = m_level.surfVerts.data() + m_level.surfVertStarts[s];
            for (int i = 0; i < m_level.surfs[s].numVerts; ++i)
                render->DrawLine3D(verts[i].pos, verts[i].pos + verts[i].nor * 0.5f, 0xFFFFFF00u);
        }
    // Shows the leaves of all zones, seen or not; FlushZones uses the same colours but keeps to
    // leaves marked in this pass.
    if (drawLeafs)
        for (size_t z = 0; z < m_level.zones.size(); ++z)
        {
            const tBspZone& zone = m_level.zones[z];
            for (int l = zone.firstLeaf; l < zone.firstLeaf + zone.numLeafs && l < GetNumLeafs(); ++l)
                render->DrawAABB(m_level.leafs[size_t(l)].bound, Palette(int(z)));
        }
    if (drawmode & kDebugViews)
    {
        if (drawmode & 0x10) FlushWire(pass);
        if (drawmode & 0x4) FlushLeafs(pass);
        if (drawmode & 0x8) FlushZones(pass);
        if (drawmode & 0x20) FlushLevels();
        if (drawmode & 0x1000) FlushVisCount(pass);
        if (drawModels) FlushModelBounds(pass);
    }
    if (drawPortals)
    {
        // Portal points lie end to end in one array, and first is the running start. It must
        // advance for skipped portals too, or the later ones would read their neighbours' points.
        size_t first = 0;
        for (size_t i = 0; i < m_level.portals.size(); ++i)
        {
            const int n = std::max(m_level.portals[i].numPoints, 0);
            // A portal is drawn only when the leaves on both its sides were marked in this pass.
            const bool seen =
                i < m_level.portalLeaves.size() &&
                m_level.leafs[m_level.portalLeaves[i].leafs[0]].drawFrame == uint32_t(pass.frame) &&
                m_level.leafs[m_level.portalLeaves[i].leafs[1]].drawFrame == uint32_t(pass.frame);
            if (seen && first + size_t(n) <= m_level.portalPoints.size())
                for (int k = 0; k < n; ++k)
                    render->DrawLine3D(m_level.portalPoints[first + size_t(k)],
                                       m_level.portalPoints[first + size_t((k + 1) % n)], 0xFFFFFF00u);
            first += size_t(n);
        }
    }
    if (drawBrushGroups)
    {
        for (const tBspBrushGroup& group : m_level.brushGroups)
            if (group.drawFrame == pass.frame) render->DrawAABB(group.bound, 0xFFFF7F00u);
        for (const tBezierPath& patch : m_level.beziers)
            if (patch.drawFrame == pass.frame) render->DrawAABB(patch.bound, 0xFFFF0000u);
    }
    FlushDebugBuf();
    DrawDebugLists(m_debugStored);
}

void cBspTree::FlushModelBounds(tBspFlush& pass)
{
    for (int m = 0; m < m_level.numModels; ++m)
    {
        const tBspModel& record = m_level.models[size_t(m)];
        if (record.drawFrame != pass.frame) continue;
        const tActiveBush* active = record.bush >= 0 ? GetActiveBush(record.bush) : nullptr;
        render->DrawAABB(record.bound, ModelBoundColour(record.flags, active != nullptr));
        if (const cModelStatic* model = GetModelStatic(m))
        {
            const m4x4& tm = model->GetTM();
            const tVect3 origin = tm.Row(3);
            // Rows 0 to 2 of the matrix are the model's axes, drawn in red, green and blue from
            // the origin in row 3. They are not normalised, so scale shows in their length.
            render->DrawLine3D(origin, origin + tm.Row(0), 0xFFFF0000u);
            render->DrawLine3D(origin, origin + tm.Row(1), 0xFF00FF00u);
            render->DrawLine3D(origin, origin + tm.Row(2), 0xFF0000FFu);
        }
    }
    if (!drawBillboards) return;
    // Capped at MAX_BILLBOARD_KINDS because pass.billboards has only that many lists, however many
    // kinds are loaded.
    for (int k = 0; k < std::min<int>(int(m_billboards.kinds.size()), tBspFlush::MAX_BILLBOARD_KINDS); ++k)
        for (int i = 0; i < pass.billboards[k].count; ++i)
        {
            tVect3 c[8];
            BillboardQuads(k, pass.billboards[k].entries[size_t(i)].model, c);
            // BillboardQuads fills two quads, corners 0 to 3 and 4 to 7, and each is outlined
            // separately: the last edge joins corner 7 to corner 4.
            for (int q = 0; q < 8; q += 4)
                for (int e = 0; e < 4; ++e)
                    render->DrawLine3D(c[q + e], c[q + (e + 1) % 4], 0xFFFFFFFFu);
        }
}

void cBspTree::FlushDebugBuf()
{
    DrawDebugLists(m_debugQueue);
    m_debugQueue.lines.clear();
    m_debugQueue.boxes.clear();
    m_debugQueue.tris.clear();
}

// Lines, then boxes, then triangles.
void cBspTree::DrawDebugLists(const tDebugLists& lists)
{
    for (const tDebugLine& line : lists.lines)
        render->DrawLine3D(line.a, line.b, line.colour);
    for (const tDebugBox& box : lists.boxes)
        render->DrawAABB(box.box, box.colour);
    for (const tDebugTri& tri : lists.tris)
        render->DrawTriangle3D(tri.a, tri.b, tri.c, tri.colour);
}

void cBspTree::FlushLeafs(tBspFlush& pass)
{
    for (int l = 0; l < GetNumLeafs(); ++l)
        if (m_level.leafs[size_t(l)].drawFrame == uint32_t(pass.frame))
            render->DrawAABB(m_level.leafs[size_t(l)].bound, Palette(l));
}

void cBspTree::FlushZones(tBspFlush& pass)
{
    for (size_t z = 0; z < m_level.zones.size(); ++z)
    {
        const tBspZone& zone = m_level.zones[z];
        for (int l = zone.firstLeaf; l < zone.firstLeaf + zone.numLeafs && l < GetNumLeafs(); ++l)
            if (m_level.leafs[size_t(l)].drawFrame == uint32_t(pass.frame))
                render->DrawAABB(m_level.leafs[size_t(l)].bound, Palette(int(z)));
    }
}

void cBspTree::FlushLevels()
{
    if (!inViewer || m_leafLevels.empty()) return;
    const auto [lo, hi] = std::minmax_element(m_leafLevels.begin(), m_leafLevels.end());
    for (int l = 0; l < GetNumLeafs() && size_t(l) < m_leafLevels.size(); ++l)
    {
        // Spreads the levels over 0 to 255: with levels from 2 to 6, level 3 gives 63. Equal
        // levels all give 0, which avoids dividing by zero. Multiplying by 0x010101 then repeats
        // the value in red, green and blue.
        const uint32_t g = *hi == *lo ? 0u : uint32_t((m_leafLevels[size_t(l)] - *lo) * 255 / (*hi - *lo));
        render->DrawAABB(m_level.leafs[size_t(l)].bound, 0xFF000000u | g * 0x010101u);
    }
}

void cBspTree::FlushWire(tBspFlush& pass)
{
    // MarkPass marks the terrain only at depth 0, so it is flushed only there; DrawPass keeps
    // m_passDepth current for this test.
    if (m_terrain && drawTerrain && m_passDepth == 0) m_terrain->Flush();
    for (const tBspZonerGroup& portal : m_level.zonePortals)
        if (portal.flags & 0x4)
            for (int e = 0; e < 4; ++e)
                render->DrawLine3D(portal.corners[e], portal.corners[(e + 1) % 4], 0xFFFFFF00u);
    for (int l = 0; l < GetNumLeafs(); ++l)
    {
        const tBspLeaf& leaf = m_level.leafs[size_t(l)];
        if (leaf.drawFrame != uint32_t(pass.frame)) continue;
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs && s < int(m_level.surfs.size()); ++s)
            DrawSurfWire(s, (m_level.surfs[size_t(s)].flags & 0x100) ? 0xFFFFFFFFu : Palette(leaf.zone));
    }
}

// Indices count from the surface's own first vertex, so each is checked against numVerts, and an
// edge with a bad end is left out alone. Edges shared by two triangles are drawn twice.
void cBspTree::DrawSurfWire(int surface, uint32_t colour)
{
    if (surface < 0 || size_t(surface) >= m_level.surfs.size()) return;
    const tSurfaceBsp& surf = m_level.surfs[size_t(surface)];
    const tVXBsp* v = m_level.surfVerts.data() + m_level.surfVertStarts[size_t(surface)];
    const uint16_t* idx = m_level.surfIndices.data() + m_level.surfIndexStarts[size_t(surface)];
    // Incomplete triangles at the end are ignored: 7 indices give two triangles.
    for (int i = 0; i + 2 < surf.numIndices; i += 3)
        for (int e = 0; e < 3; ++e)
            if (idx[i + e] < surf.numVerts && idx[i + (e + 1) % 3] < surf.numVerts)
                render->DrawLine3D(v[idx[i + e]].pos, v[idx[i + (e + 1) % 3]].pos, colour);
}

// Runs from green through yellow to red as the count passes the three limits. With limits 100, 200
// and 300, a count of 150 gives 0x7FFF00 and 250 gives 0xFF8000. Alpha is left at zero for the
// caller to add.
uint32_t cBspTree::VisCountColour(int count)
{
    if (count <= triCount[0]) return 0x00FF00u;
    // The divisor cannot be zero: getting here means count is above the first limit and not above
    // the second, so the two differ. The same holds for the next range.
    if (count <= triCount[1])
        return uint32_t((count - triCount[0]) * 255 / (triCount[1] - triCount[0])) << 16 | 0x00FF00u;
    if (count < triCount[2])
        return 0xFF0000u | uint32_t(255 - (count - triCount[1]) * 255 / (triCount[2] - triCount[1])) << 8;
    return 0xFF0000u;
}

// For each leaf, adds up the triangles in its potentially visible leaves that could face a viewer
// inside its bound. The work grows with the square of the leaf count. A surface listed in several
// visible leaves counts once for each.
void cBspTree::MakeVisCount()
{
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "generating vis count...\n");
    const int n = GetNumLeafs();
    m_visCounts.assign(size_t(n), 0);
    for (int j = 0; j < n; ++j)
    {
        const tLeafPvs pvs = GetLeafPvs(j, false);
        const tAABB& box = m_level.leafs[size_t(j)].bound;
        for (int k = 0; k < n; ++k)
        {
            if (!pvs.TestLeaf(k)) continue;
            const tBspLeaf& leaf = m_level.leafs[size_t(k)];
            for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs && s < int(m_level.surfs.size());
                 ++s)
            {
                const _tPlane& plane = m_level.planes[size_t(m_level.surfs[size_t(s)].plane)];
                // Picks the box corner furthest along the plane normal. If even that corner is not
                // in front of the plane, no point of the box is. For normal (0, -1, 0), d = -3 and
                // a box from y 2 to 5, it takes y = 2, and -2 > -3 counts the surface.
                const tVect3 far{plane.normal.x < 0 ? box.min.x : box.max.x,
                                 plane.normal.y < 0 ? box.min.y : box.max.y,
                                 plane.normal.z < 0 ? box.min.z : box.max.z};
                if (plane.normal.x * far.x + plane.normal.y * far.y + plane.normal.z * far.z > plane.d)
                    m_visCounts[size_t(j)] += m_level.surfs[size_t(s)].numIndices / 3;
            }
        }
    }
    cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "done\n");
}

void cBspTree::FlushVisCount(tBspFlush& pass)
{
    // The counts are made on first use and kept while their number matches the leaf count, since
    // the full pass over leaf pairs is too slow to repeat per frame.
    if (m_visCounts.size() != size_t(GetNumLeafs())) MakeVisCount();
    for (int l = 0; l < GetNumLeafs(); ++l)
    {
        const tBspLeaf& leaf = m_level.leafs[size_t(l)];
        const uint32_t colour = VisCountColour(m_visCounts[size_t(l)]);
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs && s < int(m_level.surfs.size()); ++s)
        {
            const tSurfaceBsp& surf = m_level.surfs[size_t(s)];
            if (surf.drawFrame != pass.frame) continue;
            const uint32_t shade = uint32_t(GetSurfShade(s));
            // Scales each channel by shade / 256, rounding down: 255 at shade 128 becomes 127. The
            // shifts keep the channels apart, and full alpha is added here.
            const uint32_t lit = 0xFF000000u | (((colour >> 16 & 0xFF) * shade >> 8) << 16) |
                                 (((colour >> 8 & 0xFF) * shade >> 8) << 8) | ((colour & 0xFF) * shade >> 8);
            const tVXBsp* v = m_level.surfVerts.data() + m_level.surfVertStarts[size_t(s)];
            const uint16_t* idx = m_level.surfIndices.data() + m_level.surfIndexStarts[size_t(s)];
            for (int i = 0; i + 2 < surf.numIndices; i += 3)
                if (std::max({idx[i], idx[i + 1], idx[i + 2]}) < surf.numVerts)
                    render->DrawTriangle3D(v[idx[i]].pos, v[idx[i + 1]].pos, v[idx[i + 2]].pos, lit);
        }
    }
}

// Called by DrawPass after the flush when drawCache is on. Both brush lists are red, surfaces
// white, beziers magenta, and the cache's own box comes last in blue.
void cBspTree::DrawHitCache()
{
    for (int i = 0; i < m_hitCache.numBrushes; ++i)
        render->DrawAABB(m_hitCache.brushes[i].bound, 0xFFFF0000u);
    for (int i = 0; i < m_hitCache.numInvBrushes; ++i)
        render->DrawAABB(m_hitCache.invBrushes[i].bound, 0xFFFF0000u);
    for (int i = 0; i < m_hitCache.numSurfs; ++i)
        render->DrawAABB(m_hitCache.surfs[i].bound, 0xFFFFFFFFu);
    for (int i = 0; i < m_hitCache.numBeziers; ++i)
        render->DrawAABB(m_hitCache.beziers[i].bound, 0xFFFF00FFu);
    render->DrawAABB(m_hitCache.box, 0xFF0000FFu);
}
