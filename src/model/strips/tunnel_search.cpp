// Breadth-first tunnel search over the node table and the flip of a tunnel found.
#include "model/strips/tunnel_search.h"

#include "model/strips/tunnel_nodes.h"
#include "quorblet/debug_system.h"

namespace tunnel
{
namespace
{
// Each root, a strip end or a lone triangle, grows a tree in g_aSearchTree, which is both the
// queue of the search and the parent links of its paths. The first entry that ends a tunnel has
// its path copied to g_awPath, and ApplyTunnel flips what lies there. Both tables are shared
// static state that the next search overwrites, so a tunnel must be applied before searching
// again.
constexpr uint16_t SEARCHTREE_ROOT = 0xFFFF;

struct tSearchEntry
{
    uint16_t wParent; // SEARCHTREE_ROOT for the root
    uint16_t wNode;
    uint16_t wDepth; // nodes from the root to this entry, 1 for the root
};

// With 61440 entries at most, an entry number fits in 16 bits and never equals SEARCHTREE_ROOT.
tSearchEntry g_aSearchTree[SEARCHTREE_SIZE];
uint32_t g_dwTreeCount = 0;
uint16_t g_awPath[TUNNEL_MAX_SIZE];
uint32_t g_dwPathLength = 0;

const tNode& NodeOf(uint32_t entry)
{
    return GetNode(g_aSearchTree[entry].wNode);
}

bool IsOnPath(uint32_t entry, uint16_t node)
{
    for (uint32_t e = entry; e != SEARCHTREE_ROOT; e = g_aSearchTree[e].wParent)
        if (g_aSearchTree[e].wNode == node) return true;
    return false;
}

bool StrictlyBetween(uint32_t x, uint32_t a, uint32_t b)
{
    return (a < x && x < b) || (b < x && x < a);
}

// An entry of even depth ends a tunnel at a free strip end of another strip than its parent's.
bool EndsTunnel(const tSearchEntry& e, uint32_t maxSize)
{
    // The root has depth 1 and fails here, so wParent is a real entry below.
    if (e.wDepth % 2 != 0 || e.wDepth < 2 || e.wDepth > maxSize) return false;
    const tNode& b = GetNode(e.wNode);
    return b.GetStripEdgeCount() != 2 && b.GetStripId() != NodeOf(e.wParent).GetStripId();
}

void CopyPath(uint32_t dwTail)
{
    QB_ASSERT(dwTail != SEARCHTREE_ROOT);
    g_dwPathLength = g_aSearchTree[dwTail].wDepth;
    uint32_t e = dwTail;
    for (uint32_t i = g_dwPathLength; i-- > 0; e = g_aSearchTree[e].wParent)
        g_awPath[i] = g_aSearchTree[e].wNode;
}

// Odd depths step along non-strip edges, even depths along strip edges; inside the parent's strip
// only towards the parent's side.
void Expand(uint32_t entry, uint32_t maxSize)
{
    const tSearchEntry e = g_aSearchTree[entry];
    if (e.wDepth >= maxSize) return;
    const tNode& b = GetNode(e.wNode);
    const bool followStrip = e.wDepth % 2 == 0;
    const tNode* parent = e.wParent == SEARCHTREE_ROOT ? nullptr : &NodeOf(e.wParent);
    const bool inParentStrip = followStrip && parent && parent->GetStripId() == b.GetStripId();
    for (uint32_t slot = 0; slot < b.bNeighbourCount; ++slot)
    {
        if (b.IsStripSlot(slot) != followStrip) continue;
        const uint16_t d = b.awNeighbours[slot];
        // From a root at position 0 to b at 5, cutting 5-6 and joining 0-5 would close a loop;
        // cutting 4-5 does not.
        if (inParentStrip &&
            StrictlyBetween(b.GetIndexInStrip(), parent->GetIndexInStrip(), GetNode(d).GetIndexInStrip()))
            continue;
        if (g_dwTreeCount >= SEARCHTREE_SIZE) return;
        // A node may stand on several branches of the tree, but not twice on one path.
        if (IsOnPath(entry, d)) continue;
        g_aSearchTree[g_dwTreeCount++] =
            tSearchEntry{static_cast<uint16_t>(entry), d, static_cast<uint16_t>(e.wDepth + 1)};
    }
}

bool SearchFrom(uint16_t root, uint32_t maxSize)
{
    g_aSearchTree[0] = tSearchEntry{SEARCHTREE_ROOT, root, 1};
    g_dwTreeCount = 1;
    // Expand appends while this loop reads, so entries come up in order of depth.
    for (uint32_t read = 0; read < g_dwTreeCount; ++read)
    {
        if (EndsTunnel(g_aSearchTree[read], maxSize))
        {
            CopyPath(read);
            return true;
        }
        Expand(read, maxSize);
    }
    return false;
}

bool TrySearchFrom(uint32_t node, uint32_t maxSize)
{
    return GetNode(node).GetStripEdgeCount() <= 1 && SearchFrom(static_cast<uint16_t>(node), maxSize);
}
} // namespace

bool FindTunnel(bool forward, uint32_t maxSize, uint32_t& cursor)
{
    for (uint32_t tried = 0; tried < g_dwNodeCount; ++tried)
    {
        if (TrySearchFrom(cursor, maxSize)) return true;
        // Adding the count less one steps back without passing below zero: of 10 nodes, 0 leads to
        // 9.
        cursor = forward ? (cursor + 1) % g_dwNodeCount : (cursor + g_dwNodeCount - 1) % g_dwNodeCount;
    }
    return false;
}

void ApplyTunnel()
{
    const uint32_t n = g_dwPathLength;
    // Cuts come first because AddStripEdge needs strip ends. A path of 4 cuts 1-2, then joins 0-1
    // and 2-3, leaving one strip fewer.
    for (uint32_t i = 1; i + 2 < n; i += 2)
        RemoveStripEdge(g_awPath[i], g_awPath[i + 1]);
    // A pair already in one strip is skipped, as joining it would close a loop.
    for (uint32_t i = 0; i + 1 < n; i += 2)
        if (GetNode(g_awPath[i]).GetStripId() != GetNode(g_awPath[i + 1]).GetStripId())
            AddStripEdge(g_awPath[i], g_awPath[i + 1]);
}
} // namespace tunnel
