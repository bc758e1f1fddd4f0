// Vertex enabling in the block maps: a vertex shown in one node is shown in the neighbouring node
// that shares it (across block borders too), and a node shown splits every ancestor down to it
// with the edge middles that split needs, so that the mesh has no cracks.
#include "quorblet/terrain.h"

namespace
{
constexpr uint16_t kCentre = 0x0001;
constexpr uint16_t kNodeEnabled = 0x0200;
constexpr uint16_t kFirstChild = 0x0020;
constexpr float kUnlimited = 9999999.0f;

// Per edge vertex 1 .. 4: the same vertex's number in the neighbouring node and that node's offset.
struct tVerNeighbour
{
    int vertex, dx, dz;
};
constexpr tVerNeighbour kVerNeighbour[4] = {{4, 0, -1}, {3, -1, 0}, {2, 1, 0}, {1, 0, 1}};
// Per child quadrant (z & 1) · 2 + (x & 1): the parent's two edge vertices a present child needs.
constexpr int kChildVer[4][2] = {{1, 2}, {1, 3}, {2, 4}, {3, 4}};
} // namespace

void cTerrain::EnableBlock(int block, int depth, int x, int z)
{
    if (depth < m_levels)
    {
        tTerNode& node = Node(block, depth, x, z);
        if (node.flags & kNodeEnabled) return;
        node.flags |= kNodeEnabled;
    }
    for (; depth > 0; --depth, x >>= 1, z >>= 1)
    {
        const int q = (z & 1) * 2 + (x & 1);
        tTerNode& parent = Node(block, depth - 1, x >> 1, z >> 1);
        if (parent.flags & (kFirstChild << q)) return;
        parent.flags |= uint16_t(kFirstChild << q);
        for (int v : kChildVer[q])
            if (!(Node(block, depth - 1, x >> 1, z >> 1).flags & (1 << v)))
                EnableVertex(block, depth - 1, x >> 1, z >> 1, v);
    }
}

void cTerrain::EnableVertex(int block, int depth, int x, int z, int vertex)
{
    tTerNode& node = Node(block, depth, x, z);
    if (node.flags & (1 << vertex)) return;
    node.flags |= uint16_t((1 << vertex) | kCentre);
    if (!(node.flags & kNodeEnabled)) EnableBlock(block, depth, x, z);
    if (vertex == 0) return;
    const tVerNeighbour& twin = kVerNeighbour[vertex - 1];
    const int n = 1 << depth;
    int nx = x + twin.dx, nz = z + twin.dz, gx = 0, gz = 0;
    // Off the node grid: the node on the far side of the neighbouring square.
    auto wrap = [n](int& coord, int& square)
    {
        if (coord < 0 || coord > n - 1)
        {
            square = coord < 0 ? -1 : 1;
            coord = coord < 0 ? n - 1 : 0;
        }
    };
    wrap(nx, gx);
    wrap(nz, gz);
    int other = block;
    if (gx || gz)
    {
        const int sx = m_blocks[size_t(block)].x + gx, sz = m_blocks[size_t(block)].z + gz;
        if (sx < 0 || sz < 0 || sx >= m_blocksX || sz >= m_blocksZ) return;
        const uint16_t index = m_blockGrid[size_t(sx + sz * m_blocksX)];
        if (index == TER_EMPTY_SQUARE) return;
        other = index;
    }
    tTerNode& neighbour = Node(other, depth, nx, nz);
    if (neighbour.flags & (1 << twin.vertex)) return;
    neighbour.flags |= uint16_t((1 << twin.vertex) | kCentre);
    if (!(neighbour.flags & kNodeEnabled)) EnableBlock(other, depth, nx, nz);
}

void cTerrain::ResetBlocks()
{
    for (int b = 0; b < m_numBlocks; ++b)
        ResetBlockRec(b, 0, 0, 0);
}

void cTerrain::SetUpdateBoundClip(const tAABB* box)
{
    if (!box)
    {
        m_updateClip = tAABB(-kUnlimited, -kUnlimited, -kUnlimited, kUnlimited, kUnlimited, kUnlimited);
        return;
    }
    m_updateClip = *box;
    m_updateClip.Inflate(0.01f);
}
