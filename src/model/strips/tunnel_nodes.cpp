// The tunneling stripifier's node table and the strip-edge operations that keep its strip ids and
// positions consistent.
#include "model/strips/tunnel_nodes.h"

#include "quorblet/debug_system.h"

#include <utility>

namespace tunnel
{
// Keeps one node per triangle and treats strips as paths along marked neighbour edges. InitNodes
// makes every triangle a strip of its own, AddNeighbour records adjacency, and AddStripEdge and
// RemoveStripEdge then join and cut strips. Both renumber the nodes they affect, so that a strip
// shares one id and its positions run 0, 1, 2 and so on. CheckTables asserts these rules.
uint32_t g_dwNodeCount = 0;
uint32_t g_dwStripCount = 0;
// Only grows between calls of InitNodes, so a cut strip does not reuse an id already handed out.
uint32_t g_dwNextStripId = 0;

namespace
{
tNode g_aNodes[TUNNEL_MAX_TRI_COUNT];

// Walks from node along strip edges, never straight back to prev, calling visit(node, step) on
// every node; returns the last node. A strip never holds more nodes than the table, which bounds
// the walk even on broken tables.
template <class tVisit> uint16_t WalkStrip(uint16_t node, uint16_t prev, tVisit visit)
{
    for (uint32_t step = 0; step < g_dwNodeCount; ++step)
    {
        visit(node, step);
        // With NO_NODE as prev, the walk may leave along any strip edge, so it should start at an
        // end to cover the whole strip.
        const uint32_t slot = g_aNodes[node].NextStripSlot(prev);
        if (slot == NO_SLOT) break;
        prev = node;
        node = g_aNodes[node].awNeighbours[slot];
    }
    return node;
}

// Gives the nodes from node on (away from prev) stripId and the positions first, first + 1, ...
void Relabel(uint16_t node, uint16_t prev, uint32_t stripId, uint32_t first)
{
    WalkStrip(node, prev,
              [&](uint16_t visited, uint32_t step)
              {
                  g_aNodes[visited].dwStripId = stripId;
                  g_aNodes[visited].wIndexInStrip = static_cast<uint16_t>(first + step);
              });
}

void SetStripEdge(uint16_t x, uint16_t y, bool on)
{
    // An edge is marked at both ends, each with the bit of its own slot: slot 2 uses bit value 4.
    for (auto [a, b] : {std::pair{x, y}, std::pair{y, x}})
    {
        tNode& n = g_aNodes[a];
        const uint32_t slot = n.FindSlot(b);
        if (slot == NO_SLOT) continue;
        const uint8_t bit = static_cast<uint8_t>(1u << slot);
        n.bStripEdges = on ? (n.bStripEdges | bit) : (n.bStripEdges & ~bit);
    }
}
} // namespace

uint32_t tNode::FindSlot(uint16_t node) const
{
    for (uint32_t slot = 0; slot < bNeighbourCount; ++slot)
        if (awNeighbours[slot] == node) return slot;
    return NO_SLOT;
}

uint32_t tNode::NextStripSlot(uint16_t from) const
{
    for (uint32_t slot = 0; slot < bNeighbourCount; ++slot)
        if (IsStripSlot(slot) && awNeighbours[slot] != from) return slot;
    return NO_SLOT;
}

tNode& GetNode(uint32_t index)
{
    return g_aNodes[index];
}

void InitNodes(uint32_t nodeCount)
{
    // nodeCount must not exceed TUNNEL_MAX_TRI_COUNT, the size of the table.
    g_dwNodeCount = nodeCount;
    g_dwStripCount = nodeCount;
    g_dwNextStripId = nodeCount;
    for (uint32_t i = 0; i < nodeCount; ++i)
        g_aNodes[i] = tNode{i, 0, 0, 0, {NO_NODE, NO_NODE, NO_NODE}};
}

void AddNeighbour(uint16_t a, uint16_t b)
{
    tNode& n = g_aNodes[a];
    // Strip bits refer to slots by number, so neighbours must be complete and sorted before strip
    // edges are marked. Additions to a full node are dropped.
    if (n.bNeighbourCount < MAX_NEIGHBOUR_COUNT) n.awNeighbours[n.bNeighbourCount++] = b;
}

void RemoveStripEdge(uint16_t x, uint16_t y)
{
    SetStripEdge(x, y, false);
    // The later part gets the new id. Cutting A B C D between B and C leaves A and B at 0 and 1
    // and renumbers C and D to 0 and 1.
    const bool xAfter = g_aNodes[x].wIndexInStrip > g_aNodes[y].wIndexInStrip;
    const uint16_t start = xAfter ? x : y;
    const uint16_t cutFrom = xAfter ? y : x;
    Relabel(start, cutFrom, g_dwNextStripId++, 0);
    ++g_dwStripCount;
}

// Both nodes must be ends of different strips.
void AddStripEdge(uint16_t x, uint16_t y)
{
    SetStripEdge(x, y, true);
    const tNode& nx = g_aNodes[x];
    const tNode& ny = g_aNodes[y];
    // A position above 0 means x is the tail, so the other strip continues from it: with x at 2, y
    // becomes 3 and the nodes behind it 4, 5 and so on. If only y is a tail, the roles swap. If
    // both are at 0, the joined strip is walked to one end and renumbered from there.
    if (nx.wIndexInStrip != 0)
        Relabel(y, x, nx.dwStripId, nx.wIndexInStrip + 1u);
    else if (ny.wIndexInStrip != 0)
        Relabel(x, y, ny.dwStripId, ny.wIndexInStrip + 1u);
    else
        Relabel(WalkStrip(x, NO_NODE, [](uint16_t, uint32_t) {}), NO_NODE, nx.dwStripId, 0);
    --g_dwStripCount;
}

uint32_t CollectStrip(uint16_t head, uint16_t* out)
{
    uint32_t count = 0;
    WalkStrip(head, NO_NODE,
              [&](uint16_t node, uint32_t step)
              {
                  // A null out only counts; otherwise it needs room for the whole strip.
                  if (out) out[step] = node;
                  count = step + 1;
              });
    return count;
}

void CheckTables()
{
    uint32_t dwStripCount = 0;
    uint32_t dwTotalLength = 0;
    for (uint32_t i = 0; i < g_dwNodeCount; ++i)
    {
        const tNode& n = GetNode(i);
        // More than two strip edges would make a fork, not a path.
        QB_ASSERT(GetNode(i).GetStripEdgeCount() <= 2);
        for (uint32_t slot = 0; slot < n.bNeighbourCount; ++slot)
        {
            if (!n.IsStripSlot(slot)) continue;
            const tNode& n2 = GetNode(n.awNeighbours[slot]);
            QB_ASSERT(n.GetStripId() == n2.GetStripId());
            QB_ASSERT((n.GetIndexInStrip() == n2.GetIndexInStrip() + 1) ||
                      (n.GetIndexInStrip() == n2.GetIndexInStrip() - 1));
        }
        if (n.GetIndexInStrip() == 0)
        {
            ++dwStripCount;
            // Each strip is counted once, at its position 0, so the lengths must add up to the
            // node count.
            dwTotalLength += CollectStrip(static_cast<uint16_t>(i), nullptr);
        }
    }
    QB_ASSERT(dwStripCount == g_dwStripCount);
    QB_ASSERT(dwTotalLength == g_dwNodeCount);
}
} // namespace tunnel
