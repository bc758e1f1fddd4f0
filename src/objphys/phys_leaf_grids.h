// The grids the pair pass built this step for the crowded leaves it met. A grid stands for the
// stamp it was built under: a new stamp (a new step, or a callback that may have moved, removed
// or relinked bodies) drops them all. Their storage is kept from step to step.
#pragma once

#include "phys_pair_grid.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class cPhysLeafGrids
{
public:
    // The leaf's grid built under the stamp, else null.
    const cPhysPairGrid* Find(int leaf, uint64_t stamp);
    // Builds the leaf's grid under the stamp from its entries.
    const cPhysPairGrid& Build(int leaf, uint64_t stamp, const std::vector<cPhysPairGrid::tEntry>& entries);

private:
    void Renew(uint64_t stamp);

    std::vector<cPhysPairGrid> m_grids;
    size_t m_used = 0;
    std::unordered_map<int, size_t> m_ofLeaf;
    uint64_t m_stamp = 0;
};
