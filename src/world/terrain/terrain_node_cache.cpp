// The node cache: the enabled, visible nodes of every block copied into compact items with the
// samples of their present vertices, rebuilt by each block update and walked by the drawing and
// the drawn-triangle queries. Blocks are listed nearest first.
#include "quorblet/debug_system.h"
#include "quorblet/terrain.h"
#include "world/terrain/terrain_node_bits.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int kInitialCacheItems = 4096;
constexpr int kCacheGrowth = 2048;
constexpr int kMaxSortedBlocks = 256;
constexpr int kLogChannelBsp = 39;

// Per vertex number: its position in half sides (0, 1, 2) of the node, the node flag that shows it,
// and the children that, all present, hide it (bit i for child i).
struct tItemVertex
{
    int hx, hz;
    uint16_t flag;
    int hiddenBy;
};
// The centre comes first, then the rim in order around the node. The centre and corners share flag
// 0x01. A corner is hidden by the one child that covers it, an edge middle only by both children
// along its edge: vertex 2 needs children 0 and 1.
constexpr tItemVertex kItemVertices[9] = {
    {1, 1, 0x01, 0}, {0, 0, 0x01, 1},     {1, 0, 0x02, 1 | 2}, {2, 0, 0x01, 2},     {2, 1, 0x08, 2 | 8},
    {2, 2, 0x01, 8}, {1, 2, 0x10, 4 | 8}, {0, 2, 0x01, 4},     {0, 1, 0x04, 1 | 4},
};
} // namespace

// Called when the cache is full. Resizing may move the items, so references into the cache do not
// survive a call; at the item limit it returns 0 and changes nothing.
int cTerrain::ReallocNodes()
{
    const int capacity = std::min(m_nodeCacheCount + kCacheGrowth, TER_MAX_CACHE_ITEMS);
    if (m_nodeCacheCount >= capacity) return 0;
    m_nodeCache.resize(size_t(capacity));
    cDebugSystem::SendToLog(kLogChannelBsp, "Nodes cache grow to %d!\n", capacity);
    return 1;
}

void cTerrain::CacheBlocks()
{
    if (m_nodeCache.empty()) m_nodeCache.resize(kInitialCacheItems);
    m_cachedBlocks.resize(size_t(m_numBlocks));
    // Resetting the count reuses the storage, which keeps the size it grew to in earlier updates.
    m_nodeCacheCount = 0;
    m_numCachedBlocks = 0;
    const int cx = TerClampedInt(0.5f * (m_update.boxGrid[0] + m_update.boxGrid[3]));
    const int cz = TerClampedInt(0.5f * (m_update.boxGrid[2] + m_update.boxGrid[5]));
    std::vector<std::pair<int64_t, uint16_t>> byDistance;
    for (int b = 0; b < m_numBlocks; ++b)
    {
        tTerBlock& block = m_blocks[size_t(b)];
        // Assigned for every block, so a root index from the previous update cannot linger.
        block.rootCache = CacheBlockRec(b, 0, 0, 0);
        if (block.rootCache == TER_NO_ITEM) continue;
        // Widened to 64 bits so that the squared distances below cannot overflow.
        const int64_t x0 = int64_t(block.x) << m_levels, z0 = int64_t(block.z) << m_levels;
        const int64_t span = m_blockSize - 1;
        // Distance along x from the box centre to the block's nearest edge, 0 when within it. With
        // x0 = 32 and span 16, cx = 53 gives 5.
        const int64_t dx = cx < x0 ? x0 - cx : (cx > x0 + span ? cx - x0 - span : 0);
        const int64_t dz = cz < z0 ? z0 - cz : (cz > z0 + span ? cz - z0 - span : 0);
        byDistance.emplace_back(dx * dx + dz * dz, uint16_t(b));
    }
    // At most 256 blocks are drawn: the nearest.
    const size_t kept = std::min(byDistance.size(), size_t(kMaxSortedBlocks));
    // Pairs compare by distance and then by block number, so equal distances keep a fixed order.
    std::partial_sort(byDistance.begin(), byDistance.begin() + ptrdiff_t(kept), byDistance.end());
    // Blocks past the limit lose their root, which is how ForEachCachedTriangle knows to skip
    // them. Their items stay in the cache but are unreachable.
    for (size_t i = kept; i < byDistance.size(); ++i)
        m_blocks[byDistance[i].second].rootCache = TER_NO_ITEM;
    for (size_t i = 0; i < kept; ++i)
        m_cachedBlocks[size_t(m_numCachedBlocks++)] = byDistance[i].second;
}

// Stores a node before its children and returns its index, or TER_NO_ITEM when the node is out of
// depth, not visible or finds no room; its subtree is then left out as well.
uint16_t cTerrain::CacheBlockRec(int block, int depth, int x, int z)
{
    if (depth >= m_levels || !IsNodeVisible(block, depth, x, z)) return TER_NO_ITEM;
    const tTerNode& node = Node(block, depth, x, z);
    if (node.flags & TER_NODE_INVISIBLE) return TER_NO_ITEM;
    if (m_nodeCacheCount >= int(m_nodeCache.size()) && !ReallocNodes()) return TER_NO_ITEM;
    const int index = m_nodeCacheCount++;
    tTerCacheNode& item = m_nodeCache[size_t(index)];
    // The slot may hold an item from an earlier update, so it is cleared before being filled.
    item = tTerCacheNode{};
    item.minHeight = node.minHeight;
    item.maxHeight = node.maxHeight;
    item.flags = uint16_t(node.flags | TER_ITEM_FACES_CAMERA);
    // Bits 5 to 8 tell which children are present. With all four, the node has no triangles of its
    // own and keeps a zero vertex mask, but the item is still needed to link the children.
    const int children = (node.flags >> 5) & 0xF;
    if (children != 0xF)
    {
        const int h = 1 << (m_levels - depth - 1);
        const uint16_t* samples = m_blocks[size_t(block)].heights;
        const int x0 = 2 * h * x, z0 = 2 * h * z;
        int mask = 0;
        for (int v = 0; v < 9; ++v)
        {
            const tItemVertex& iv = kItemVertices[v];
            // With children 0 and 1 present, vertices 1, 2 and 3 drop out, and the rest still
            // cover the other half of the node.
            if (!(node.flags & iv.flag) || (iv.hiddenBy && (children & iv.hiddenBy) == iv.hiddenBy)) continue;
            mask |= 1 << v;
            item.heights[v] = samples[size_t((z0 + iv.hz * h) * m_blockSize + x0 + iv.hx * h)];
        }
        // The shift puts the centre at bit 7 and the eight rim vertices at bits 8 to 15, so the
        // upper byte alone can index the fan table.
        item.vertexMask = uint16_t(mask << 7);
    }
    if (children && depth + 1 < m_levels)
        for (int i = 0; i < 4; ++i)
        {
            if (!(children & (1 << i))) continue;
            const uint16_t child = CacheBlockRec(block, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1));
            // The cache may have grown: take the item again.
            m_nodeCache[size_t(index)].child[i] = child;
        }
    return uint16_t(index);
}

// Packs the present vertices without gaps, in vertex order, with x and z in cells from the node's
// corner. An output slot is therefore not a vertex number: if vertex 1 is missing, vertex 2 takes
// slot 1.
int cTerrain::ItemVertices(const tTerCacheNode& item, int depth, int out[9][3]) const
{
    const int h = 1 << (m_levels - depth - 1);
    int count = 0;
    for (int v = 0; v < 9; ++v)
    {
        if (!(item.vertexMask & (0x80 << v))) continue;
        out[count][0] = kItemVertices[v].hx * h;
        out[count][1] = item.heights[v];
        out[count][2] = kItemVertices[v].hz * h;
        ++count;
    }
    return count;
}

int cTerrain::ForEachCachedTriangle(int block, const tTriangleVisit& visit) const
{
    const tTerBlock& record = m_blocks[size_t(block)];
    if (record.rootCache == TER_NO_ITEM || m_nodeCacheCount == 0) return 0;
    int triangles = 0;
    // A lambda cannot name itself, so it receives itself as an argument in order to recurse.
    const auto walk = [&](const auto& self, int index, int depth, int x, int z) -> void
    {
        const tTerCacheNode& item = m_nodeCache[size_t(index)];
        if (item.vertexMask)
        {
            int local[9][3];
            const int count = ItemVertices(item, depth, local);
            const int side = 1 << (m_levels - depth);
            // The node's corner in terrain cells: the block's origin plus the node's offset, in
            // steps of its side at this depth.
            const int gx = (record.x << m_levels) + x * side, gz = (record.z << m_levels) + z * side;
            tVect3 world[9];
            for (int v = 0; v < count; ++v)
                world[v] = {m_pos.x + float(gx + local[v][0]) * m_unitSize.x,
                            m_pos.y + float(local[v][1]) * m_unitSize.y,
                            m_pos.z + float(gz + local[v][2]) * m_unitSize.z};
            const tFanEntry& fan = m_fanTable[size_t(item.vertexMask >> 8)];
            for (int t = 0; t < fan.count; ++t)
            {
                // Fan indices refer to the packed slots that ItemVertices filled, so its order and
                // the table must agree.
                const uint16_t* tri = &m_fanIndices[size_t(fan.first + 3 * t)];
                visit(world[tri[0]], world[tri[1]], world[tri[2]]);
                ++triangles;
            }
        }
        // Children are walked even when the item drew nothing itself, as with a fully split node.
        for (int i = 0; i < 4; ++i)
            if (item.child[i] != TER_NO_ITEM)
                self(self, item.child[i], depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1));
    };
    walk(walk, record.rootCache, 0, 0, 0);
    return triangles;
}
