// Blocking the grid's nodes under moving boxes. Each node counts the blockers covering it and is
// blocked while any does; boxes are snapped outward to the blocker grid, so moves inside one cell
// cost nothing.
#include "quorblet/bsp_tree.h"
#include "quorblet/path_grid.h"

#include <algorithm>

// Counts instead of only setting the flag, because boxes may overlap. A node under two boxes has a
// count of 2 and stays blocked when the first one leaves. Indices outside the graph are skipped
// here and in UnBlockNodes alike, so the two stay balanced.
void cPathGrid::BlockNodes(const int* list, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const int n = list[k];
        if (n < 0 || n >= NodeCount()) continue;
        ++m_graph.blockCounts[static_cast<size_t>(n)];
        m_graph.nodes[static_cast<size_t>(n)].flags |= PATH_NODE_BLOCKED;
    }
}

void cPathGrid::UnBlockNodes(const int* list, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const int n = list[k];
        if (n < 0 || n >= NodeCount()) continue;
        int& counter = m_graph.blockCounts[static_cast<size_t>(n)];
        // The floor of 0 matters after UnBlockAll, which clears the counts while blockers keep
        // their node lists; releasing such a blocker later would otherwise go negative.
        counter = std::max(counter - 1, 0);
        if (counter < 1)
            m_graph.nodes[static_cast<size_t>(n)].flags &= static_cast<uint16_t>(~PATH_NODE_BLOCKED);
    }
}

void cPathGrid::UnBlockAll()
{
    for (_tPathNod& node : m_graph.nodes)
        node.flags &= static_cast<uint16_t>(~PATH_NODE_BLOCKED);
    std::fill(m_graph.blockCounts.begin(), m_graph.blockCounts.end(), 0);
}

// Puts back the counts that Unblock took away, using the lists stored in the blockers. The lists
// must not change between the two calls, or the counts no longer match. Either pointer may be
// null.
void cPathGrid::Reblock(cBlocker* own, cBlocker* target)
{
    for (cBlocker* b : {own, target})
        if (b) BlockNodes(b->nodes.data(), b->count);
}

void cPathGrid::Unblock(cBlocker* own, cBlocker* target)
{
    for (cBlocker* b : {own, target})
        if (b) UnBlockNodes(b->nodes.data(), b->count);
}

// Gives up the old nodes first, since their list is overwritten below. Without a level the blocker
// then covers nothing.
void cPathGrid::UpdateEntity(cBlocker& blocker, int)
{
    ReleaseEntity(blocker);
    if (!m_level) return;
    int leafCount = static_cast<int>(m_leafBuffer.size());
    m_level->LeafsInBound(blocker.snapped, m_leafBuffer.data(), leafCount);
    const tAABB& box = blocker.snapped;
    // Collecting stops once the blocker's list is full, so a very large box blocks only the first
    // MAX_NODES nodes found.
    for (int l = 0; l < leafCount && blocker.count < cBlocker::MAX_NODES; ++l)
    {
        const int leaf = m_leafBuffer[static_cast<size_t>(l)];
        if (leaf < 0 || leaf >= static_cast<int>(m_graph.leaves.size())) continue;
        // The nodes of a leaf lie next to each other in the graph, so a range is enough to visit
        // them.
        const tPathRange range = m_graph.leaves[static_cast<size_t>(leaf)];
        for (int n = range.first; n < range.first + range.count && blocker.count < cBlocker::MAX_NODES; ++n)
        {
            const tVect3& p = NodePos(n);
            const bool inside = box.min.x < p.x && p.x < box.max.x && box.min.z < p.z && p.z < box.max.z;
            // A node stands for the space from half a unit below it to one and a half above.
            const bool overlaps = p.y - 0.5f + 2.0f >= box.min.y && p.y - 0.5f <= box.max.y;
            // A node at y 10 stands for 9.5 to 11.5, so a box starting at 11.5 still takes it and
            // one starting at 11.6 does not.
            if (inside && overlaps) blocker.nodes[static_cast<size_t>(blocker.count++)] = n;
        }
    }
    BlockNodes(blocker.nodes.data(), blocker.count);
}

// Setting the count to 0 makes a second release do nothing.
void cPathGrid::ReleaseEntity(cBlocker& blocker)
{
    UnBlockNodes(blocker.nodes.data(), blocker.count);
    blocker.count = 0;
}

// Returns null for a slot out of range and for one whose blocker was removed, so callers need a
// single check.
cBlocker* cPathGrid::BlockerAt(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(m_blockers.size())) return nullptr;
    return m_blockers[static_cast<size_t>(slot)].get();
}

const cBlocker* cPathGrid::GetBlocker(int slot) const
{
    return BlockerAt(slot);
}

// The box is not used: a new blocker covers no nodes until UpdateBlocker is called. Freed slots
// are used again first, and the numbers of the other slots do not change.
int cPathGrid::AddBlocker(const tAABB&)
{
    if (m_freeSlots.empty())
    {
        m_blockers.push_back(std::make_unique<cBlocker>());
        return static_cast<int>(m_blockers.size()) - 1;
    }
    const int slot = m_freeSlots.top();
    m_freeSlots.pop();
    m_blockers[static_cast<size_t>(slot)] = std::make_unique<cBlocker>();
    return slot;
}

void cPathGrid::RemoveBlocker(int slot)
{
    cBlocker* blocker = BlockerAt(slot);
    if (!blocker) return;
    // Its nodes must not stay blocked once nothing covers them.
    ReleaseEntity(*blocker);
    m_blockers[static_cast<size_t>(slot)].reset();
    // Reached only if the slot held a blocker, so removing twice cannot put the same slot on the
    // free stack twice.
    m_freeSlots.push(slot);
}

// Leaves early twice, first for an unchanged box and then for an unchanged snapped one. With a
// step of 1, x from 2.1 to 3.2 snaps to 1.5 and 3.5, and so does 2.2 to 3.3. Heights are not
// snapped, so any vertical move collects the nodes again.
void cPathGrid::UpdateBlocker(int slot, const tAABB& box, int)
{
    cBlocker* blocker = BlockerAt(slot);
    if (!blocker) return;
    const auto same = [](const tAABB& a, const tAABB& b)
    {
        for (int i = 0; i < 6; ++i)
            if (a.v(i) != b.v(i)) return false;
        return true;
    };
    if (same(box, blocker->given)) return;
    blocker->given = box;
    const tAABB snapped{{SnapToGridMin(box.min.x), box.min.y, SnapToGridMin(box.min.z)},
                        {SnapToGridMax(box.max.x), box.max.y, SnapToGridMax(box.max.z)}};
    if (same(snapped, blocker->snapped)) return;
    blocker->snapped = snapped;
    UpdateEntity(*blocker, 0);
}
