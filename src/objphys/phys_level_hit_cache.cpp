// The level's hit cache shared by neighbouring bodies.
#include "phys_level_hit_cache.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_level.h"

#include "phys_shape_pair.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kCacheMask = 0x107abd;
constexpr uint32_t kCacheMaskB7 = 0x107ab7;
constexpr uint32_t kCacheMask7abd = 0x7abd;
// The cells the pass groups bodies by. Larger cells set the cache fewer times, but over more of
// the level, so that each ray has more candidates to pass.
constexpr float kCell = 3.0f;
// Cell coordinates kept in 21 bits an axis; positions beyond (or not finite) share the edge cells.
constexpr float kLastCell = float((1 << 21) - 1);

uint64_t CellBits(float at)
{
    const float cell = std::floor(at / kCell) + float(1 << 20);
    if (!(cell > 0.0f)) return 0;
    return static_cast<uint64_t>(std::min(cell, kLastCell));
}

// Rows along z within columns along x, height last: the bodies of one pile come one after another.
uint64_t CellKey(const tVect3& p)
{
    return (CellBits(p.x) << 42) | (CellBits(p.z) << 21) | CellBits(p.y);
}

bool Inside(const tAABB& inner, const tAABB& outer)
{
    for (int k = 0; k < 3; ++k)
        if (!(inner.min[k] >= outer.min[k] && inner.max[k] <= outer.max[k])) return false;
    return true;
}
} // namespace

uint32_t PhysLevelCacheMask(unsigned flags)
{
    if (flags & PHYS_LEVEL_MASK_7ABD) return kCacheMask7abd;
    return flags & PHYS_LEVEL_MASK_B7 ? kCacheMaskB7 : kCacheMask;
}

const std::vector<int32_t>& cPhysSharedHitCache::Plan(const int32_t* slots, int32_t count,
                                                      cPhysicsObject* const* bodies,
                                                      const tGeometricObject* const* shapes)
{
    m_keyed.clear();
    for (int32_t i = 0; i < count; ++i)
        m_keyed.emplace_back(CellKey(bodies[slots[i]]->GetPhysData()->position), slots[i]);
    // Ties keep the slot order: the walk is the same from run to run.
    std::sort(m_keyed.begin(), m_keyed.end());
    m_order.clear();
    m_cellBounds.clear();
    std::fill(m_cellOfSlot.begin(), m_cellOfSlot.end(), -1);
    uint64_t lastCell = 0;
    for (const auto& [cell, slot] : m_keyed)
    {
        m_order.push_back(slot);
        const tGeometricObject* shape = shapes[slot];
        if (!shape) continue;
        if (m_cellBounds.empty() || cell != lastCell)
            m_cellBounds.push_back(PhysShapeBound(*shape));
        else
            m_cellBounds.back().Add(PhysShapeBound(*shape));
        lastCell = cell;
        if (static_cast<size_t>(slot) >= m_cellOfSlot.size())
            m_cellOfSlot.resize(static_cast<size_t>(slot) + 1, -1);
        m_cellOfSlot[static_cast<size_t>(slot)] = static_cast<int32_t>(m_cellBounds.size()) - 1;
    }
    return m_order;
}

tAABB* cPhysSharedHitCache::CellBoundOf(int32_t slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_cellOfSlot.size()) return nullptr;
    const int32_t cell = m_cellOfSlot[static_cast<size_t>(slot)];
    return cell < 0 ? nullptr : &m_cellBounds[static_cast<size_t>(cell)];
}

unsigned cPhysSharedHitCache::Prepare(cBspTree* tree, const _tBox& box, unsigned flags, int32_t slot)
{
    // A box outside the level is the test's own answer (2).
    if (!tree || tree->GetLeaf(box.center) == -1) return flags;
    const tAABB bound = BoxCornerBound(box);
    const uint32_t mask = PhysLevelCacheMask(flags);
    // Whoever set the cache since counts a select frame.
    if (tree == m_tree && mask == m_mask && m_frame == tree->GetSelectFrame() && tree->HitCacheValid() &&
        Inside(bound, m_region))
        return flags | PHYS_LEVEL_CACHE_SET;
    m_tree = nullptr;
    tAABB* cell = CellBoundOf(slot);
    tAABB region = cell && Inside(bound, *cell) ? *cell : bound;
    tree->SetHitCache(region, mask);
    if (!tree->HitCacheValid() && cell && Inside(bound, *cell))
    {
        // A cell too full for the cache (a huge body in it): its bodies set their own from now on.
        cell->Init();
        region = bound;
        tree->SetHitCache(region, mask);
    }
    if (!tree->HitCacheValid()) return flags;
    m_tree = tree;
    m_region = region;
    m_mask = mask;
    m_frame = tree->GetSelectFrame();
    return flags | PHYS_LEVEL_CACHE_SET;
}
