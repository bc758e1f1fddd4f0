// The pair pass's grids of crowded leaves.
#include "phys_leaf_grids.h"

// Maps leaves to pooled grids for one stamp at a time. Find and Build both renew first, so a
// changed stamp forgets the mapping but keeps the grid objects for reuse.
void cPhysLeafGrids::Renew(uint64_t stamp)
{
    if (stamp == m_stamp) return;
    m_stamp = stamp;
    m_ofLeaf.clear();
    m_used = 0;
}

const cPhysPairGrid* cPhysLeafGrids::Find(int leaf, uint64_t stamp)
{
    Renew(stamp);
    const auto found = m_ofLeaf.find(leaf);
    return found == m_ofLeaf.end() ? nullptr : &m_grids[found->second];
}

const cPhysPairGrid& cPhysLeafGrids::Build(int leaf, uint64_t stamp,
                                           const std::vector<cPhysPairGrid::tEntry>& entries)
{
    Renew(stamp);
    // Growing the vector may move the grids, so earlier results of Find or Build must not be held
    // across this call.
    if (m_used == m_grids.size()) m_grids.emplace_back();
    const size_t index = m_used++;
    m_grids[index].Build(entries);
    m_ofLeaf[leaf] = index;
    return m_grids[index];
}
