// Drawing the node cache: the camera's planes in grid terms, and the walk every drawing kind uses
// to cull, filter and batch the cached nodes of a block.
#include "quorblet/render.h"
#include "quorblet/terrain.h"
#include "world/terrain/terrain_node_bits.h"
#include "world/terrain/terrain_node_walk.h"
#include "world/terrain/terrain_sign_corners.h"

#include <algorithm>

// Culls the cached node trees against the camera and hands the visible fans to a sink in batches.
// Flush brings the camera planes into grid terms and calls the kind's RenderBlocks, which is
// expected to come back through WalkCachedBlocks and WalkNodeCache. The walk also changes the
// cache: it settles once per node whether its fan faces the update box, and unlinks children with
// nothing left to show. Node bounds use byte heights while vertices use full samples, so the two
// must not be mixed.
tTFrustum cTerrain::MakeFrustum(const _tPlane* planes) const
{
    tTFrustum f;
    for (int i = 0; i < 6; ++i)
    {
        const tVect3 n = planes[i].normal;
        const tVect3 p = n * planes[i].d;
        // Points are divided by the unit size and normals multiplied by it, which leaves the dot
        // product unchanged. With origin x 4, unit 2 and a plane at x = 10, the point maps to 3,
        // the normal to 2 and d to 6.
        const tVect3 mapped{(p.x - m_pos.x) * m_invUnitSize.x,
                            (p.y - m_pos.y) / (m_unitSize.y * TER_HEIGHT_BYTE),
                            (p.z - m_pos.z) * m_invUnitSize.z};
        tTFrustum::tPlane& out = f.planes[i];
        out.normal = {n.x * m_unitSize.x, n.y * m_unitSize.y * TER_HEIGHT_BYTE, n.z * m_unitSize.z};
        out.d = Dot(out.normal, mapped);
        // The near and far corners depend only on the normal's signs, so they are found once per
        // plane, not once per node.
        terrain_corners::Corners(terrain_corners::SignIndex(out.normal), out.near, out.far);
    }
    return f;
}

void cTerrain::Flush()
{
    if (m_numCachedBlocks == 0 || !render) return;
    const cRenderCamera& camera = render->GetCamera();
    _tPlane planes[6];
    std::copy(render->GetCameraPlanes(), render->GetCameraPlanes() + 6, planes);
    // The far plane is moved out by the offset but kept 16 short of the depth range. The dot
    // product turns a distance from the camera into one from the world origin.
    if (m_clipFarOffset > 0.0f)
        planes[1].d = std::min(camera.GetPlaneFar() + m_clipFarOffset, camera.GetZFar() - 16.0f) +
                      Dot(camera.GetPosition(), camera.GetZAxis());
    RenderBlocks(MakeFrustum(planes));
}

int cTerrain::WalkNodeCache(int index, int block, int depth, int x, int z, const tTFrustum& frustum,
                            int flags, cTerNodeSink& sink)
{
    tTerCacheNode& item = m_nodeCache[size_t(index)];
    // A return of 1 means keep the node: one that is filtered or culled now may be needed in a
    // later walk.
    if (!sink.Accept(block, depth, x, z, item)) return 1;
    const tTerBlock& record = m_blocks[size_t(block)];
    const int side = (m_blockSize - 1) >> depth;
    const int lx0 = x * side, lz0 = z * side;
    const int gx0 = (record.x << m_levels) + lx0, gz0 = (record.z << m_levels) + lz0;
    const bool hasChildren = item.child[0] != TER_NO_ITEM || item.child[1] != TER_NO_ITEM ||
                             item.child[2] != TER_NO_ITEM || item.child[3] != TER_NO_ITEM;
    if (flags & TER_WALK_PLANES)
    {
        const float box[6] = {float(gx0),        float(item.minHeight), float(gz0),
                              float(gx0 + side), float(item.maxHeight), float(gz0 + side)};
        for (int i = 0; i < 6; ++i)
        {
            if (!(flags & (1 << i))) continue;
            const tTFrustum::tPlane& plane = frustum.planes[i];
            // If even the corner least far along the normal lies outside, the whole node does. If
            // the farthest corner is inside, the children need no test against this plane; flags
            // is a copy, so siblings still test it.
            if (terrain_corners::DotCorner(plane.normal, box, plane.near) > plane.d) return 1;
            if (hasChildren && terrain_corners::DotCorner(plane.normal, box, plane.far) < plane.d)
                flags &= ~(1 << i);
        }
    }
    if (flags & TER_WALK_RADIUS)
    {
        // The sink judges the distance from the camera to the node's centre, in grid cells.
        const float dx = float(gx0) + float(side) * 0.5f - m_camGridX;
        const float dz = float(gz0) + float(side) * 0.5f - m_camGridZ;
        switch (sink.Band(depth, dx, dz, side))
        {
        case cTerNodeSink::BAND_OUT:
            return 1;
        case cTerNodeSink::BAND_INSIDE:
            flags &= ~TER_WALK_RADIUS;
            break;
        case cTerNodeSink::BAND_TEST:
            break;
        }
    }
    if (item.vertexMask && (item.flags & TER_ITEM_FACES_CAMERA))
    {
        // Room is made before any vertex is written, because a fan must not be split over two
        // batches: its indices count from the batch's start.
        if (sink.numVerts > TER_BATCH_VERTEX_ROOM || sink.numIndices > TER_BATCH_INDEX_ROOM)
        {
            sink.FlushBatch();
            if (render) render->Flush();
        }
        int local[9][3];
        const int count = ItemVertices(item, depth, local);
        for (int v = 0; v < count; ++v)
            sink.Vertex(sink.numVerts + v, gx0 + local[v][0], local[v][1], gz0 + local[v][2],
                        lx0 + local[v][0], lz0 + local[v][2]);
        const tFanEntry& fan = m_fanTable[size_t(item.vertexMask >> 8)];
        const uint16_t* tris = m_fanIndices.data() + fan.first;
        // The facing test runs once per node and its result stays in the flags. It needs the
        // node's vertices, so it comes after them.
        if (!(item.flags & TER_ITEM_BACK_TESTED))
            item.flags = uint16_t((item.flags | TER_ITEM_BACK_TESTED) & ~TER_ITEM_FACES_CAMERA) |
                         (FacesUpdateBox(local, tris, fan.count, gx0, gz0) ? TER_ITEM_FACES_CAMERA : 0);
        // If the test failed, the vertices just written are not counted and the next node
        // overwrites them.
        if (item.flags & TER_ITEM_FACES_CAMERA)
        {
            for (int i = 0; i < 3 * fan.count; ++i)
                sink.Index(sink.numIndices + i, uint16_t(sink.numVerts + tris[i]));
            sink.numVerts += count;
            sink.numIndices += 3 * fan.count;
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        const uint16_t child = m_nodeCache[size_t(index)].child[i];
        if (child == TER_NO_ITEM) continue;
        // Bit 0 of i picks the x half and bit 1 the z half: child 3 of node (1, 0) is (3, 1). A
        // result of 0 unlinks the child and clears its bit, 0x100 for child 3.
        if (WalkNodeCache(child, block, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1), frustum, flags, sink) ==
            0)
        {
            tTerCacheNode& self = m_nodeCache[size_t(index)];
            self.flags &= uint16_t(~(0x20 << i));
            self.child[i] = TER_NO_ITEM;
        }
    }
    // The mask holds the four child bits and 0x8000. This is read after the loop, so a node whose
    // last child has just gone can be unlinked by its own parent.
    return m_nodeCache[size_t(index)].flags & 0x81E0;
}

void cTerrain::WalkCachedBlocks(const tTFrustum& frustum, int flags, cTerNodeSink& sink, int& shader,
                                const std::function<void(int block)>& beforeBlock)
{
    shader = -1;
    for (int i = 0; i < m_numCachedBlocks; ++i)
    {
        const int b = m_cachedBlocks[size_t(i)];
        if (m_blocks[size_t(b)].shader != shader)
        {
            // Pending triangles belong to the old shader, so they are flushed before the caller's
            // variable changes.
            sink.FlushBatch();
            shader = m_blocks[size_t(b)].shader;
        }
        if (beforeBlock) beforeBlock(b);
        WalkNodeCache(m_blocks[size_t(b)].rootCache, b, 0, 0, 0, frustum, flags, sink);
    }
    sink.FlushBatch();
}

// Whether any triangle of a fan faces some point of the update box (grid terms, y in samples).
bool cTerrain::FacesUpdateBox(const int local[9][3], const uint16_t* tris, int count, int gx0, int gz0) const
{
    for (int t = 0; t < count; ++t)
    {
        const int* a = local[tris[3 * t]];
        const int* b = local[tris[3 * t + 1]];
        const int* c = local[tris[3 * t + 2]];
        const tVect3 ab{float(b[0] - a[0]), float(b[1] - a[1]), float(b[2] - a[2])};
        const tVect3 ac{float(c[0] - a[0]), float(c[1] - a[1]), float(c[2] - a[2])};
        const tVect3 n = Cross(ab, ac);
        int nearCorner[3], farCorner[3];
        terrain_corners::Corners(terrain_corners::SignIndex(n), nearCorner, farCorner);
        const tVect3 corner{float(gx0 + a[0]), float(a[1]), float(gz0 + a[2])};
        // The box corner farthest along the normal decides for the whole box. For a flat triangle
        // at height 100 with normal (0, 2, 0) and a box top at 150, 300 > 200 holds and the fan is
        // kept. A triangle without area never passes.
        if (terrain_corners::DotCorner(n, m_update.boxGrid, farCorner) > Dot(n, corner)) return true;
    }
    return false;
}
