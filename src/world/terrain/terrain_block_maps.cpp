// The block maps: each block's quadtree of height bounds, error levels and cut-out marks, built
// after loading and after height edits.
#include "quorblet/terrain.h"

#include <algorithm>

namespace
{
// Builds the quadtree data that drawing, refinement and ray tests read from m_blockMaps.
// MakeBlockMaps finds the height bounds from the finest nodes upwards, scales the error table by
// the largest error of all blocks, sets the node errors, marks the cut-out nodes and clears the
// refinement flags. MakeRayBounds has to run last, because it copies the finished heights and
// passes over nodes marked invisible.
constexpr uint16_t kFlagsKeptByReset = 0xF400; // invisible, reflection and cache bits
// Bits 5 to 8, one for each child: child i has the bit 0x20 << i.
constexpr uint16_t kChildBits = 0x01E0;

uint8_t MinHeightByte(int sample)
{
    // The lower bound rounds down and the upper one goes a step further, so the bytes enclose the
    // sample: 32768 gives 127 and 128. The largest sample, 65535, gives 254 + 1 and still fits in
    // a byte.
    return uint8_t(sample * 255 / 65536);
}
uint8_t MaxHeightByte(int sample)
{
    return uint8_t(sample * 255 / 65536 + 1);
}

// The bits of v (below 2^16) spread to the even bits.
uint32_t SpreadBits(uint32_t v)
{
    // Each step halves the groups of bits and opens gaps between them: 5 (binary 101) ends as 17
    // (binary 10001).
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    return (v | (v << 1)) & 0x55555555u;
}

// A node's place in its level's quadtree order: child i of the node at q is at 4q + i.
int QuadOrder(int x, int z)
{
    // Bits of x take the even places and bits of z the odd ones. Node (3, 1) gets 5 + 2 = 7, which
    // is child 3 of the node at 1.
    return int(SpreadBits(uint32_t(x)) | (SpreadBits(uint32_t(z)) << 1));
}
} // namespace

tTerNode& cTerrain::Node(int block, int depth, int x, int z)
{
    // Levels are stored by rows of 2^depth nodes: at depth 2, node (2, 1) is entry 6 of its level.
    return m_blockMaps[size_t(block) * size_t(m_nodesPerBlock) + size_t(m_levelOffset[size_t(depth)]) +
                       size_t(x + (z << depth))];
}

const tTerNode& cTerrain::GetNode(int block, int depth, int x, int z) const
{
    return m_blockMaps[size_t(block) * size_t(m_nodesPerBlock) + size_t(m_levelOffset[size_t(depth)]) +
                       size_t(x + (z << depth))];
}

void cTerrain::FinestNodeRange(int block, int x, int z, int& lo, int& hi) const
{
    const uint16_t* samples = m_blocks[size_t(block)].heights;
    lo = 65535;
    hi = 0;
    for (int dz = 0; dz <= 2; ++dz)
        for (int dx = 0; dx <= 2; ++dx)
        {
            // A finest node covers 3 by 3 samples and shares its edges with its neighbours. The
            // last node reads sample 2^m_levels of a row, so the block size must be at least one
            // more than that.
            const int h = samples[size_t((2 * z + dz) * m_blockSize + 2 * x + dx)];
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
}

void cTerrain::SetNodeHeights(int block)
{
    const int finest = m_levels - 1;
    for (int z = 0; z < (1 << finest); ++z)
        for (int x = 0; x < (1 << finest); ++x)
        {
            int lo = 0, hi = 0;
            FinestNodeRange(block, x, z, lo, hi);
            tTerNode& node = Node(block, finest, x, z);
            node.minHeight = MinHeightByte(lo);
            node.maxHeight = MaxHeightByte(hi);
        }
    // Parents merge the bounds of their four children, so the deeper level must be finished first.
    for (int depth = finest - 1; depth >= 0; --depth)
        for (int z = 0; z < (1 << depth); ++z)
            for (int x = 0; x < (1 << depth); ++x)
            {
                tTerNode& node = Node(block, depth, x, z);
                // An inverted range, which the first child replaces.
                node.minHeight = 255;
                node.maxHeight = 0;
                for (int i = 0; i < 4; ++i)
                {
                    const tTerNode& child = Node(block, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1));
                    node.minHeight = std::min(node.minHeight, child.minHeight);
                    node.maxHeight = std::max(node.maxHeight, child.maxHeight);
                }
            }
}

void cTerrain::MakeBlockMaps()
{
    float largest = 0.0f;
    for (int b = 0; b < m_numBlocks; ++b)
    {
        SetNodeHeights(b);
        GetMaxErrorRec(b, 0, 0, 0, largest);
    }
    const float c = 1.0f / 255.0f;
    const float root = std::sqrt(largest);
    for (int i = 0; i < 256; ++i)
    {
        const float ic = float(i) * c;
        // The entry comes to the root times (i / 255) cubed, so small errors get the finer steps.
        // Squared, entry 255 is the largest error itself and entry 128 only about 1.6 percent of
        // it.
        const float entry = root * float(i) * (ic * ic) * c;
        m_errorTable[size_t(i)] = entry * entry;
    }
    // Makes the next UpdateBlocks do a full update, since its thresholds rest on the old table.
    updateLodError = 1;
    for (int b = 0; b < m_numBlocks; ++b)
        SetBlockErrors(b, 0, 0, 0);
    for (int b = 0; b < m_numBlocks; ++b)
    {
        const tTerBlock& block = m_blocks[size_t(b)];
        if (!block.holeBits) continue;
        for (int i = 0; i < block.numInvisible; ++i)
        {
            const uint32_t code = block.invisible[i];
            SetInvisibleRec(b, TerCodeDepth(code), TerCodeX(code), TerCodeZ(code));
        }
    }
    for (int b = 0; b < m_numBlocks; ++b)
        ResetBlockRec(b, 0, 0, 0);
    MakeRayBounds();
}

void cTerrain::MakeRayBounds()
{
    m_rayBounds.assign(m_blockMaps.size(), tRayBounds{});
    for (int b = 0; b < m_numBlocks; ++b)
        for (int depth = 0; depth < m_levels; ++depth)
        {
            // Same start as the level in m_blockMaps, but filled in quadtree order, where the four
            // children of a node lie side by side.
            tRayBounds* level =
                &m_rayBounds[size_t(b) * size_t(m_nodesPerBlock) + size_t(m_levelOffset[size_t(depth)])];
            for (int z = 0; z < (1 << depth); ++z)
                for (int x = 0; x < (1 << depth); ++x)
                {
                    const tTerNode& node = GetNode(b, depth, x, z);
                    if (!(node.flags & TER_NODE_INVISIBLE))
                        level[QuadOrder(x, z)] = {node.minHeight, node.maxHeight};
                }
        }
}

// Marks the node and everything under it. One step below the finest level, x and z name a single
// grid cell, whose hole bit is set: with 5 levels, cell (3, 1) is bit 35, or bit 3 of byte 4.
void cTerrain::SetInvisibleRec(int block, int depth, int x, int z)
{
    if (depth == m_levels)
    {
        // Only blocks loaded with invisible nodes have hole bits.
        uint8_t* holes = m_blocks[size_t(block)].holeBits;
        const int bit = x + (z << m_levels);
        if (holes) holes[bit >> 3] |= uint8_t(1 << (bit & 7));
        return;
    }
    Node(block, depth, x, z).flags |= TER_NODE_INVISIBLE;
    for (int i = 0; i < 4; ++i)
        SetInvisibleRec(block, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1));
}

void cTerrain::ResetBlockRec(int block, int depth, int x, int z)
{
    tTerNode& node = Node(block, depth, x, z);
    // Goes down only where a child bit is set, so the node's own flags may be cleared only after
    // its children are done.
    if ((node.flags & kChildBits) && depth < m_levels - 1)
        for (int i = 0; i < 4; ++i)
            if (node.flags & (0x20 << i)) ResetBlockRec(block, depth + 1, 2 * x + (i & 1), 2 * z + (i >> 1));
    node.flags &= kFlagsKeptByReset;
}
