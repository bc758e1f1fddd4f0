// The grid finder's debug drawing: nodes as short vertical marks, their links, blocks, sectors and
// beacons, two marked nodes, and a solution's beacons and nodes.
#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid.h"
#include "quorblet/render.h"

#include <algorithm>

namespace
{
// Packs alpha, red, green and blue from the top byte down, so Opaque(255, 127, 0) is 0xffff7f00.
// The parts must stay within 0 to 255, or they spill into the next one.
constexpr unsigned Opaque(unsigned r, unsigned g, unsigned b)
{
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

// The number of entries must agree with the remainder taken in SectorColour.
constexpr unsigned kSectorPalette[25] = {
    Opaque(0, 0, 127),     Opaque(255, 255, 255), Opaque(0, 127, 0),     Opaque(0, 127, 127),
    Opaque(0, 127, 255),   Opaque(63, 255, 63),   Opaque(0, 255, 127),   Opaque(0, 255, 255),
    Opaque(127, 0, 0),     Opaque(127, 0, 127),   Opaque(127, 0, 255),   Opaque(127, 127, 0),
    Opaque(127, 127, 127), Opaque(127, 127, 255), Opaque(127, 255, 0),   Opaque(127, 255, 127),
    Opaque(127, 255, 255), Opaque(255, 63, 63),   Opaque(255, 0, 127),   Opaque(255, 0, 255),
    Opaque(255, 127, 0),   Opaque(255, 127, 127), Opaque(255, 127, 255), Opaque(255, 255, 0),
    Opaque(255, 255, 127)};

unsigned SectorColour(int key)
{
    switch (key)
    {
    case 287:
        return 0xffff0000u;
    case 288:
        return 0xff00ff00u;
    case 289:
        return 0xff0000ffu;
    default:
        // Keys beyond the palette wrap around, so 30 takes entry 5. The cast to unsigned keeps a
        // negative key from giving a negative index.
        return kSectorPalette[static_cast<unsigned>(key) % 25u];
    }
}

tVect3 Up(float h)
{
    return {0.0f, h, 0.0f};
}
} // namespace

// Each bit of mode adds its own line, and several may be combined. The index is not checked, so
// callers pass only nodes of the graph.
void cPathGrid::DrawNode(int n, int mode)
{
    const _tPathNod& node = m_graph.nodes[static_cast<size_t>(n)];
    const tVect3& p = node.position;
    if (mode & GRID_DRAW_LINKS)
        for (int k = node.linkCount - 1; k >= 0; --k)
            render->DrawLine3D(p, NodePos(m_graph.nodeLinks[static_cast<size_t>(node.firstLink + k)]),
                               0xfff00000u);
    // Has the same colour as the plain node mark; the height of 1.6 against 0.6 tells them apart.
    if ((mode & GRID_DRAW_BLOCKED) && (node.flags & PATH_NODE_BLOCKED))
        render->DrawLine3D(p, p + Up(1.6f), 0xffffffffu);
    if (mode & GRID_DRAW_NODES) render->DrawLine3D(p, p + Up(0.6f), 0xffffffffu);
    if (mode & GRID_DRAW_SECTORS)
    {
        // With labels asked for and present, the colour follows the sector's label, so sectors
        // sharing a label look alike.
        int key = node.sector;
        if ((mode & GRID_DRAW_LABELS) && !m_graph.labels.empty())
            key = m_graph.labels[static_cast<size_t>(key)];
        // Drawn downward to keep clear of the marks that rise from the same point.
        render->DrawLine3D(p, p - Up(0.5f), SectorColour(key));
    }
    if ((mode & GRID_DRAW_MARKED) && (node.flags & PATH_NODE_MARKED))
        render->DrawLine3D(p, p + Up(0.5f), 0xff0000ffu);
}

void cPathGrid::DrawGrid(tVect3 position, int mode)
{
    // The check for nodes is also needed by the two marks below, which fall back on node 0.
    if (!render || m_graph.nodes.empty()) return;
    // Joins a beacon to all beacons listed for the sectors it is linked to. Two beacons that share
    // a sector are joined from both ends, so the cost grows quickly with crowded sectors.
    if (mode & GRID_DRAW_BEACONS)
        for (const _tBalize& b : m_graph.beacons)
            for (int s = 0; s < b.sectorLinkCount; ++s)
            {
                const tPathRange refs = m_graph.sectors[static_cast<size_t>(
                    m_graph.sectorLinks[static_cast<size_t>(b.firstSectorLink + s)])];
                for (int k = 0; k < refs.count; ++k)
                    render->DrawLine3D(
                        NodePos(b.node),
                        NodePos(m_graph
                                    .beacons[static_cast<size_t>(
                                        m_graph.beaconRefs[static_cast<size_t>(refs.first + k)])]
                                    .node),
                        0xff00ff00u);
            }
    for (int marked : {m_stDeb, m_edDeb})
    {
        const tVect3 top = NodePos(marked >= 0 && marked < NodeCount() ? marked : 0) + Up(2.0f);
        render->DrawLine3D(top - Up(2.0f), top, 0xff00ffffu);
        render->DrawDart(top, xAxis, 0xffff0000u, 1.0f);
        render->DrawDart(top, yAxis, 0xff00ff00u, 1.0f);
        render->DrawDart(top, zAxis, 0xff0000ffu, 1.0f);
    }
    // Without a viewpoint or a level there is nothing to test visibility with, so all nodes are
    // drawn.
    if (position == nullVect || !m_level)
    {
        for (int n = 0; n < NodeCount(); ++n)
            DrawNode(n, mode);
        return;
    }
    tRayHitInfo hit;
    // Stays 0 when the downward ray finds no leaf, so drawing then goes on from leaf 0.
    int leaf = 0;
    if (m_level->RayHit(position, yNegAxis, 10000.0f, hit, LEVEL_FLAGS) == 1 && hit.leaf >= 0)
        leaf = hit.leaf;
    // Guards the lookup below, notably for a level without leaves, where even leaf 0 does not
    // exist.
    if (leaf >= m_level->GetNumLeafs()) return;
    const tLeafPvs pvs = m_level->GetLeafPvs(leaf, false);
    if (!pvs.leafs) return;
    // The level and the graph may differ in their number of leaves; the smaller one keeps both the
    // visibility test and the range lookup within bounds.
    const int leaves = std::min(m_level->GetNumLeafs(), static_cast<int>(m_graph.leaves.size()));
    for (int l = 0; l < leaves; ++l)
    {
        if (!pvs.TestLeaf(l)) continue;
        const tPathRange range = m_graph.leaves[static_cast<size_t>(l)];
        for (int n = range.first; n < range.first + range.count; ++n)
            DrawNode(n, mode);
    }
}

void cPathHandle::Draw()
{
    if (!m_grid || !render) return;
    // Draws a box at every step and a dart to the following one; the last step has no dart. The
    // nodeAt argument turns a step into a node index, which lets beacons and nodes share this
    // code.
    const auto drawRun = [&](int count, auto&& nodeAt, float half, unsigned boxColour, unsigned dartColour)
    {
        for (int k = 0; k < count; ++k)
        {
            const tVect3 p = m_grid->NodePos(nodeAt(k));
            render->DrawAABB(tAABB{p - tVect3{half, half, half}, p + tVect3{half, half, half}}, boxColour);
            if (k + 1 == count) continue;
            const tVect3 d = m_grid->NodePos(nodeAt(k + 1)) - p;
            render->DrawDart(p, d, dartColour, VectLen(d));
        }
    };
    const cPathGridGraph& graph = m_grid->Graph();
    // The count is limited to the stored entries so that the loop cannot read past the vector. A
    // beacon entry is an index into the graph's beacons and must be turned into its node first.
    drawRun(
        std::min(m_seek.beaconCount, static_cast<int>(m_seek.beacons.size())),
        [&](int k)
        { return graph.beacons[static_cast<size_t>(m_seek.beacons[static_cast<size_t>(k)])].node; },
        0.3f, 0xffffffffu, 0xffffff00u);
    // These entries are node indices already. The smaller box remains distinguishable inside a
    // beacon's box at the same node.
    drawRun(
        std::min(m_seek.nodeCount, static_cast<int>(m_seek.nodes.size())),
        [&](int k) { return m_seek.nodes[static_cast<size_t>(k)]; }, 0.2f, 0xff00ffffu, 0xffff00ffu);
}
