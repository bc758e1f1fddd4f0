// Terrain triangles inside a region: the full-resolution surface for the collision solvers, and the
// triangles as drawn (the node cache) for shadows, decals and dynamic lights, optionally clipped.
#include "quorblet/phys_level.h"
#include "quorblet/terrain.h"
#include "world/terrain/terrain_node_bits.h"
#include "world/terrain/terrain_sign_corners.h"
#include "world/terrain/terrain_surface.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Collects terrain triangles near a box from two sources. CollDataInBound goes cell by cell
// through the stored samples and ignores the node cache. The GetDrawTris methods descend the cache
// and return the fans of the last drawn state, so their result depends on the walks done before.
// With clipping, they gather whole triangles into a scratch buffer first and then cut each one by
// the planes into the caller's buffer. Full buffers end or thin out the gathering without an error
// result.
constexpr float kGridLimit = 1073741824.0f; // keeps grid coordinates far inside int range
// An outcode has one bit per plane in an int, and the polygon buffers are sized by this limit too.
constexpr int kMaxClipPlanes = 32;

int GridFloor(float v)
{
    // Clamping comes before the cast, since converting a float outside int range is undefined; NaN
    // gets its own answer because clamp would let it through.
    return std::isnan(v) ? 0 : int(std::floor(std::clamp(v, -kGridLimit, kGridLimit)));
}
int GridCeil(float v)
{
    return std::isnan(v) ? 0 : int(std::ceil(std::clamp(v, -kGridLimit, kGridLimit)));
}
int GridTrunc(float v)
{
    return std::isnan(v) ? 0 : int(std::clamp(v, -kGridLimit, kGridLimit));
}

struct tClipPlane
{
    tVect3 normal;
    float d; // outside where normal · v > d
};

int Outcode(const tVect3& v, const tClipPlane* planes, int count)
{
    // Bit i is set when the point is outside plane i. A point exactly on a plane counts as inside,
    // as it does in ClipByPlane.
    int code = 0;
    for (int i = 0; i < count; ++i)
        if (Dot(planes[i].normal, v) > planes[i].d) code |= 1 << i;
    return code;
}

// Keeps the part of a convex polygon on or behind the plane.
int ClipByPlane(const tVect3* in, int count, const tClipPlane& plane, tVect3* out)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const tVect3& a = in[i];
        const tVect3& b = in[(i + 1) % count];
        // Signed distances, positive outside. An edge from -1 to 3 crosses at -1 / -4 = 0.25 of
        // its length. The divisor cannot be 0, since one end is above 0 and the other is not. in
        // and out must be different arrays.
        const float da = Dot(plane.normal, a) - plane.d, db = Dot(plane.normal, b) - plane.d;
        if (da <= 0.0f) out[written++] = a;
        if ((da <= 0.0f) != (db <= 0.0f)) out[written++] = a + (b - a) * (da / (da - db));
    }
    return written;
}

// Appends a polygon as a fan; false when the buffer has no room (the gathering ends).
bool AppendPolygon(const tVect3* points, int count, tTerBuffer& buf)
{
    // Both limits are tested before anything is written, so a polygon is stored whole or not at
    // all. Four points need 3 * 4 - 6 = 6 indices, the triangles 0 1 2 and 0 2 3.
    if (buf.maxVerts < buf.numVerts + count || buf.maxIndices < buf.numIndices + 3 * count - 6) return false;
    const int base = buf.numVerts;
    for (int i = 0; i < count; ++i)
        buf.vertices[buf.numVerts++] = points[i];
    for (int i = 0; i + 2 < count; ++i)
    {
        buf.indices[buf.numIndices++] = uint16_t(base);
        buf.indices[buf.numIndices++] = uint16_t(base + i + 1);
        buf.indices[buf.numIndices++] = uint16_t(base + i + 2);
    }
    return true;
}

// Clips every gathered triangle by the planes into out.
void ClipInto(const tTerBuffer& gathered, const tClipPlane* planes, int count, tTerBuffer& out)
{
    // Cutting a convex polygon by a plane adds at most one point, so a triangle cut by 32 planes
    // needs no more than 35.
    tVect3 poly[2][3 + kMaxClipPlanes];
    for (int t = 0; t + 2 < gathered.numIndices; t += 3)
    {
        const tVect3 tri[3] = {gathered.vertices[gathered.indices[t]],
                               gathered.vertices[gathered.indices[t + 1]],
                               gathered.vertices[gathered.indices[t + 2]]};
        const int codes[3] = {Outcode(tri[0], planes, count), Outcode(tri[1], planes, count),
                              Outcode(tri[2], planes, count)};
        // A bit shared by all three corners means the triangle lies wholly outside that plane.
        if (codes[0] & codes[1] & codes[2]) continue;
        const int crossing = codes[0] | codes[1] | codes[2];
        std::copy(tri, tri + 3, poly[0]);
        int n = 3, cur = 0;
        // Only planes with a corner outside can cut anything. The two buffers swap roles after
        // each cut, and fewer than 3 points means nothing is left.
        for (int p = 0; p < count && n >= 3; ++p)
            if (crossing & (1 << p))
            {
                n = ClipByPlane(poly[cur], n, planes[p], poly[cur ^ 1]);
                cur ^= 1;
            }
        if (n >= 3 && !AppendPolygon(poly[cur], n, out)) return;
    }
}
} // namespace

void cTerrain::CollDataInBound(const tAABB& box, PHYSICS::cCollDataSet& out) const
{
    // The height bounds come from the block maps, so without them there is nothing to test
    // against.
    if (m_numBlocks == 0 || m_blockMaps.empty()) return;
    const int cells = 1 << m_levels;
    // The start is rounded down and the end, which is exclusive, up: a box from 2.3 to 4.1 cells
    // visits cells 2, 3 and 4.
    const int x0 = std::max(0, GridFloor((box.min.x - m_pos.x) * m_invUnitSize.x));
    const int z0 = std::max(0, GridFloor((box.min.z - m_pos.z) * m_invUnitSize.z));
    const int x1 = std::min(GetXUnits(), GridCeil((box.max.x - m_pos.x) * m_invUnitSize.x));
    const int z1 = std::min(GetZUnits(), GridCeil((box.max.z - m_pos.z) * m_invUnitSize.z));
    const float byteToWorld = m_unitSize.y * TER_HEIGHT_BYTE;
    // Despite its name this holds both corners, the minimum in 0 to 2 and the maximum in 3 to 5,
    // the layout DotCorner picks from.
    const float lo[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    for (int cz = z0; cz < z1; ++cz)
        for (int cx = x0; cx < x1; ++cx)
        {
            const uint16_t b = m_blockGrid[size_t((cx >> m_levels) + (cz >> m_levels) * m_blocksX)];
            if (b == TER_EMPTY_SQUARE || IsCutOut(cx, cz)) continue;
            const int lx = cx & (cells - 1), lz = cz & (cells - 1);
            // The finest nodes cover 2 by 2 cells, hence the halved local position. Their byte
            // bounds skip a cell before its corners are built.
            const tTerNode& bounds = GetNode(b, m_levels - 1, lx >> 1, lz >> 1);
            if (float(bounds.minHeight) * byteToWorld + m_pos.y > box.max.y ||
                float(bounds.maxHeight) * byteToWorld + m_pos.y < box.min.y)
                continue;
            const uint16_t* samples = m_blocks[b].heights;
            tVect3 corner[4];
            for (int c = 0; c < 4; ++c)
            {
                // Bit 0 of c steps in x and bit 1 in z. A block stores its far border samples too,
                // so lx + 1 stays inside the same block.
                const int sx = lx + (c & 1), sz = lz + (c >> 1);
                corner[c] = {m_pos.x + float(cx + (c & 1)) * m_unitSize.x,
                             m_pos.y + float(samples[size_t(sz * m_blockSize + sx)]) * m_unitSize.y,
                             m_pos.z + float(cz + (c >> 1)) * m_unitSize.z};
            }
            // The parity of the cell picks how the square is split, so neighbouring squares differ
            // like a chessboard.
            for (const auto& tri : kSquareTriVerts[(cx + cz) & 1])
            {
                const tVect3 &a = corner[tri[0]], &bb = corner[tri[1]], &c = corner[tri[2]];
                const tVect3 n = Cross(a - bb, a - c);
                const float d = Dot(n, a);
                int nearCorner[3], farCorner[3];
                terrain_corners::Corners(terrain_corners::SignIndex(n), nearCorner, farCorner);
                // The box must have corners on both sides of the triangle's plane; one that only
                // touches the plane is skipped. This tests the plane, not the triangle's edges, so
                // triangles beside the box can still pass.
                if (!(terrain_corners::DotCorner(n, lo, nearCorner) < d &&
                      terrain_corners::DotCorner(n, lo, farCorner) > d))
                    continue;
                const float length = std::sqrt(Dot(n, n));
                // The normal is scaled to length 1 unless its length is 0. When the set takes no
                // more, the whole gathering stops.
                if (!out.AddTriangle(a, bb, c, length > 0.0f ? n * (1.0f / length) : n)) return;
            }
        }
}

int cTerrain::GetDrawTrisInBound(const tAABB& box, tTerBuffer& buf, int clip) const
{
    // The minimum sides use negated normals so that outside is again a larger dot product: with a
    // minimum of 10, x = 7 gives -7 > -10.
    const tClipPlane planes[6] = {{{1, 0, 0}, box.max.x},   {{0, 1, 0}, box.max.y},
                                  {{0, 0, 1}, box.max.z},   {{-1, 0, 0}, -box.min.x},
                                  {{0, -1, 0}, -box.min.y}, {{0, 0, -1}, -box.min.z}};
    if (!clip) return GatherDrawTris(box, buf);
    // The scratch buffer is as large as the caller's, with negative limits taken as 0. Clipped
    // output shares no vertices between triangles, so a fan of 8 triangles with 9 vertices can
    // grow to 24.
    std::vector<tVect3> verts(size_t(std::max(buf.maxVerts, 0)));
    std::vector<uint16_t> indices(size_t(std::max(buf.maxIndices, 0)));
    tTerBuffer gathered{0, buf.maxVerts, 0, buf.maxIndices, verts.data(), indices.data()};
    GatherDrawTris(box, gathered);
    buf.numVerts = buf.numIndices = 0;
    ClipInto(gathered, planes, 6, buf);
    return 1;
}

int cTerrain::GetDrawTrisInVolume(const tAABB& box, const _tPlane* planes, int planeCount, tTerBuffer& buf,
                                  int clip) const
{
    if (!clip || !planes) return GatherDrawTris(box, buf);
    // Planes beyond the 32nd are ignored. The box alone chooses the nodes, so it must enclose the
    // volume; afterwards only the planes cut, not the box.
    const int count = std::clamp(planeCount, 0, kMaxClipPlanes);
    tClipPlane clipPlanes[kMaxClipPlanes];
    for (int i = 0; i < count; ++i)
        clipPlanes[i] = {planes[i].normal, planes[i].d};
    std::vector<tVect3> verts(size_t(std::max(buf.maxVerts, 0)));
    std::vector<uint16_t> indices(size_t(std::max(buf.maxIndices, 0)));
    tTerBuffer gathered{0, buf.maxVerts, 0, buf.maxIndices, verts.data(), indices.data()};
    GatherDrawTris(box, gathered);
    buf.numVerts = buf.numIndices = 0;
    ClipInto(gathered, clipPlanes, count, buf);
    return 1;
}

// The cached nodes overlapping the box, whole, into buf.
int cTerrain::GatherDrawTris(const tAABB& box, tTerBuffer& buf) const
{
    buf.numVerts = buf.numIndices = 0;
    if (m_numCachedBlocks == 0) return 1;
    const float toBytes = m_invUnitSize.y * 255.0f / 65536.0f;
    // Cell and byte-height ranges with an exclusive end, hence the + 1. A sample of 65535 scales
    // to about 254.996, is cut to 254 and gives the end 255.
    const int query[6] = {GridTrunc((box.min.x - m_pos.x) * m_invUnitSize.x),
                          GridTrunc((box.min.y - m_pos.y) * toBytes),
                          GridTrunc((box.min.z - m_pos.z) * m_invUnitSize.z),
                          GridTrunc((box.max.x - m_pos.x) * m_invUnitSize.x) + 1,
                          GridTrunc((box.max.y - m_pos.y) * toBytes) + 1,
                          GridTrunc((box.max.z - m_pos.z) * m_invUnitSize.z) + 1};
    const int cells = 1 << m_levels;
    // The exclusive end is stepped back by one before the shift. With 8 cells per block and a
    // maximum at 16.5, query[3] is 17 and the last column is 16 >> 3 = 2.
    const int c0 = std::max(0, query[0] >> m_levels),
              c1 = std::min(m_blocksX, ((query[3] - 1) >> m_levels) + 1);
    const int r0 = std::max(0, query[2] >> m_levels),
              r1 = std::min(m_blocksZ, ((query[5] - 1) >> m_levels) + 1);
    for (int row = r0; row < r1; ++row)
        for (int col = c0; col < c1; ++col)
        {
            const uint16_t b = m_blockGrid[size_t(col + row * m_blocksX)];
            if (b == TER_EMPTY_SQUARE || m_blocks[b].rootCache == TER_NO_ITEM) continue;
            const int fx = col << m_levels, fz = row << m_levels;
            // The query is moved into the block's own cells and clamped to its extent; heights
            // need no shift, since they count from the same base in every block.
            const int local[6] = {
                std::clamp(query[0] - fx, 0, cells), query[1], std::clamp(query[2] - fz, 0, cells),
                std::clamp(query[3] - fx, 0, cells), query[4], std::clamp(query[5] - fz, 0, cells)};
            GetDrawTrisInBoundRec(b, m_blocks[b].rootCache, 0, 0, 0, local, buf);
        }
    return 1;
}

void cTerrain::GetDrawTrisInBoundRec(int block, int index, int depth, int x, int z, const int* box,
                                     tTerBuffer& buf) const
{
    const tTerCacheNode& item = m_nodeCache[size_t(index)];
    const int s = (1 << m_levels) >> depth;
    // Ranges are half open, so a node that only touches the box is left out. With 8 cells, node 1
    // at depth 1 covers 4 to 8 and meets a box from 2 to 5. A miss drops the whole subtree.
    if (!(x * s < box[3] && box[0] < x * s + s && z * s < box[5] && box[2] < z * s + s)) return;
    if (!(item.minHeight < box[4] && box[1] < item.maxHeight)) return;
    if (item.vertexMask && (item.flags & TER_ITEM_FACES_CAMERA))
    {
        const tFanEntry& fan = m_fanTable[size_t(item.vertexMask >> 8)];
        const int n = 3 * fan.count;
        // Room for 9 vertices, the largest fan, is asked for before the real count is known. When
        // it is lacking, this subtree is left out, but the caller goes on with the siblings.
        if (buf.maxIndices - n < buf.numIndices || buf.maxVerts - 9 < buf.numVerts) return;
        int local[9][3];
        const int count = ItemVertices(item, depth, local);
        const tTerBlock& record = m_blocks[size_t(block)];
        const int gx = (record.x << m_levels) + x * s, gz = (record.z << m_levels) + z * s;
        const int base = buf.numVerts;
        for (int v = 0; v < count; ++v)
            buf.vertices[buf.numVerts++] = {m_pos.x + float(gx + local[v][0]) * m_unitSize.x,
                                            m_pos.y + float(local[v][1]) * m_unitSize.y,
                                            m_pos.z + float(gz + local[v][2]) * m_unitSize.z};
        // Fan indices count from the node's own centre vertex, so they are shifted by the place
        // where its vertices start.
        for (int i = 0; i < n; ++i)
            buf.indices[buf.numIndices++] = uint16_t(base + m_fanIndices[size_t(fan.first + i)]);
    }
    for (int i = 0; i < 4; ++i)
        if (item.child[i] != TER_NO_ITEM)
            GetDrawTrisInBoundRec(block, item.child[i], depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1), box,
                                  buf);
}
