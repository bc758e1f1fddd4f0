// The level's hit cache shared by neighbouring bodies in one collision step. The level pass takes
// the bodies cell by cell of their places; the cache is set once for the bound of a cell's shapes,
// and the cell's bodies ray-test it in turn instead of each setting its own.
#pragma once

#include "quorblet/box.h"

#include <cstdint>
#include <utility>
#include <vector>

class cBspTree;
class cPhysicsObject;
struct tGeometricObject;
struct _tBox;

// The hit cache's item mask the level box tests ask for under their flags.
uint32_t PhysLevelCacheMask(unsigned flags);

class cPhysSharedHitCache
{
public:
    // The slots in the order the level pass walks them, cell by cell; each slot's cell bound is
    // kept for Prepare until the next plan. Slots without a shape belong to no cell.
    const std::vector<int32_t>& Plan(const int32_t* slots, int32_t count, cPhysicsObject* const* bodies,
                                     const tGeometricObject* const* shapes);
    // The flags to give BoxRaysOnBsp for the slot's box: with PHYS_LEVEL_CACHE_SET when the cache
    // set for an earlier body still covers it, or when a new one could be set over the slot's
    // cell (over the box alone when the box has left its cell or the slot was not planned).
    unsigned Prepare(cBspTree* tree, const _tBox& box, unsigned flags, int32_t slot);
    // Forgets the region (a new step, or a callback may have used the level).
    void Forget() { m_tree = nullptr; }

private:
    tAABB* CellBoundOf(int32_t slot);

    cBspTree* m_tree = nullptr;
    tAABB m_region{0, 0, 0, 0, 0, 0};
    uint32_t m_mask = 0;
    int m_frame = 0;
    std::vector<std::pair<uint64_t, int32_t>> m_keyed;
    std::vector<int32_t> m_order;
    std::vector<tAABB> m_cellBounds;
    std::vector<int32_t> m_cellOfSlot; // index into m_cellBounds, -1 for none
};
