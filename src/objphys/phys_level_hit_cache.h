// The level's hit cache shared by neighbouring bodies in one collision step: it is set once for a
// region around a body, and the bodies after it whose boxes lie inside that region ray-test the
// same cache instead of setting their own.
#pragma once

#include "quorblet/box.h"

#include <cstdint>
#include <utility>
#include <vector>

class cBspTree;
class cPhysicsObject;

// The hit cache's item mask the level box tests ask for under their flags.
uint32_t PhysLevelCacheMask(unsigned flags);

class cPhysSharedHitCache
{
public:
    // The flags to give BoxRaysOnBsp for the box: with PHYS_LEVEL_CACHE_SET when the cache set for
    // an earlier body still covers it, or when a new one around it could be set.
    unsigned Prepare(cBspTree* tree, const _tBox& box, unsigned flags);
    // Forgets the region (a new step, or a callback may have used the level).
    void Forget() { m_tree = nullptr; }
    // The slots ordered cell by cell of their bodies' positions, so that a run of neighbours
    // shares one region instead of each far jump setting a new one. Kept until the next call.
    const std::vector<int32_t>& NeighbourOrder(const int32_t* slots, int32_t count,
                                               cPhysicsObject* const* bodies);

private:
    cBspTree* m_tree = nullptr;
    tAABB m_region{0, 0, 0, 0, 0, 0};
    uint32_t m_mask = 0;
    int m_frame = 0;
    std::vector<std::pair<uint64_t, int32_t>> m_keyed;
    std::vector<int32_t> m_order;
};
