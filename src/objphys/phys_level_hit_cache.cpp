// The level's hit cache shared by neighbouring bodies.
#include "phys_level_hit_cache.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/physics_object_level.h"

namespace
{
constexpr uint32_t kCacheMask = 0x107abd;
constexpr uint32_t kCacheMaskB7 = 0x107ab7;
constexpr uint32_t kCacheMask7abd = 0x7abd;
// How far the shared region reaches beyond the box that set it.
constexpr float kRegionMargin = 3.0f;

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

unsigned cPhysSharedHitCache::Prepare(cBspTree* tree, const _tBox& box, unsigned flags)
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
    tAABB region = bound;
    region.Inflate(kRegionMargin);
    tree->SetHitCache(region, mask);
    // A region too full for the cache: the box sets its own.
    if (!tree->HitCacheValid()) return flags;
    m_tree = tree;
    m_region = region;
    m_mask = mask;
    m_frame = tree->GetSelectFrame();
    return flags | PHYS_LEVEL_CACHE_SET;
}
