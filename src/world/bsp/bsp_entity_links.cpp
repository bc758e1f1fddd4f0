// Entity-to-leaf links: each leaf a chain of its entities, each entity a chain of its leaves and
// a cache of the leaves near its bound, in pools of records addressed by index.
#include "quorblet/bsp_tree.h"

namespace
{
// Keeps entities and leaves linked in both directions. UpdateEntity is the main entry: it does
// nothing for an unmoved, linked entity, walks the node tree for a new leaf cache when the bound
// has left the cached box, and relinks when the set of overlapped leaves changes. ClearEntity
// takes an entity out again. Records are removed by moving the pool's last one into the gap, so a
// record index must not be kept across a removal. Leaf-side links have to go before the entity's
// own leaf chain, because that chain tells which leaves to visit.
constexpr uint32_t COLOUR_UPDATED = 0xFFFF7F00;
constexpr uint32_t COLOUR_RECACHED = 0xFFFFFFFF;
// Kept in a cache value above the leaf number, which takes the low 16 bits: leaf 5 when overlapped
// is 0x10005.
constexpr int32_t OVERLAPS = 0x10000;

// New records go to the front of their owner's chain.
template <class tRecord> void AddRecord(std::vector<tRecord>& pool, tRecord record, int32_t& head)
{
    record.prev = -1;
    record.next = head;
    // The index is the size before the push. The head is a field of a leaf or entity, not of the
    // pool, so growing the vector can't invalidate the reference.
    const int32_t index = static_cast<int32_t>(pool.size());
    if (head != -1) pool[head].prev = index;
    head = index;
    pool.push_back(record);
}

// Unlinks record r and moves the pool's last record into its slot. head gives the chain head of
// a record's owner.
template <class tRecord, class tHead>
void RemoveRecord(std::vector<tRecord>& pool, int32_t r, const tHead& head)
{
    // A copy, because the slot may be overwritten below while its links are still needed.
    const tRecord removed = pool[r];
    (removed.prev >= 0 ? pool[removed.prev].next : head(removed)) = removed.next;
    if (removed.next >= 0) pool[removed.next].prev = removed.prev;
    const int32_t last = static_cast<int32_t>(pool.size()) - 1;
    if (r != last)
    {
        // Done after the unlinking, so that if the last record was a neighbour of r its links are
        // already corrected. Removing record 1 of five moves record 4 into slot 1, and whatever
        // pointed to 4, a neighbour or the owner's head, must now point to 1.
        pool[r] = pool[last];
        const tRecord& moved = pool[r];
        (moved.prev >= 0 ? pool[moved.prev].next : head(moved)) = r;
        if (moved.next >= 0) pool[moved.next].prev = r;
    }
    pool.pop_back();
}

// Removes every record of the chain starting at first.
template <class tRecord, class tHead>
void RemoveChain(std::vector<tRecord>& pool, int32_t first, const tHead& head)
{
    for (int32_t r = first; r != -1;)
    {
        int32_t next = pool[r].next;
        // Taken before the removal shrinks the pool. For the chain 1, 4 in a pool of five,
        // removing 1 moves record 4 to slot 1, so the walk goes on at 1 and not at 4.
        const int32_t last = static_cast<int32_t>(pool.size()) - 1;
        RemoveRecord(pool, r, head);
        if (next == last) next = r; // the last record, next in the chain, now sits in r
        r = next;
    }
}

// Touching faces count as inside.
bool Inside(const tAABB& inner, const tAABB& outer)
{
    for (int k = 0; k < 3; ++k)
        if (inner.min[k] < outer.min[k] || inner.max[k] > outer.max[k]) return false;
    return true;
}

bool SameBox(const tAABB& a, const tAABB& b)
{
    for (int k = 0; k < 6; ++k)
        if (a.v(k) != b.v(k)) return false;
    return true;
}
} // namespace

// Water entities are also counted on the leaf. RemEntFromLeaf lowers the count by the same test,
// so an entity's kind must not change while it is linked.
void cBspTree::AddEnt2Leaf(tBspEntityLinks* entity, int leaf)
{
    tBspLeaf& record = m_level.leafs[leaf];
    AddRecord(Pools().leafLinks, {leaf, entity, -1, -1}, record.entityLinkHeads[useServer ? 1 : 0]);
    if (entity->kind == tBspEntityLinks::KIND_WATER) ++record.numWaterEnts;
}

void cBspTree::RemEntFromLeaf(tBspEntityLinks* entity, int leaf)
{
    std::vector<tBspLinkPools::tLeafLink>& pool = Pools().leafLinks;
    const int side = useServer ? 1 : 0;
    for (int32_t r = m_level.leafs[leaf].entityLinkHeads[side]; r != -1; r = pool[r].next)
        if (pool[r].entity == entity)
        {
            // The record moved into the gap may belong to another leaf, so the head is looked up
            // from the record's own leaf and not from the argument.
            RemoveRecord(pool, r,
                         [this, side](const tBspLinkPools::tLeafLink& link) -> int32_t&
                         { return m_level.leafs[link.leaf].entityLinkHeads[side]; });
            if (entity->kind == tBspEntityLinks::KIND_WATER) --m_level.leafs[leaf].numWaterEnts;
            return;
        }
}

void cBspTree::AddEnt2Leafs(tBspEntityLinks* entity)
{
    const std::vector<tBspLinkPools::tEntityLeaf>& pool = Pools().entityLeafs;
    for (int32_t r = entity->firstLeaf; r != -1; r = pool[r].next)
        AddEnt2Leaf(entity, pool[r].leaf);
}

// The loop is sound because RemEntFromLeaf alters the leafLinks pool and not the entityLeafs pool
// walked here. The entity's own chain stays and has to be cleared afterwards.
void cBspTree::RemEntFromLeafs(tBspEntityLinks* entity)
{
    const std::vector<tBspLinkPools::tEntityLeaf>& pool = Pools().entityLeafs;
    for (int32_t r = entity->firstLeaf; r != -1; r = pool[r].next)
        RemEntFromLeaf(entity, pool[r].leaf);
}

void cBspTree::AddLeaf2Ent(int leaf, tBspEntityLinks* entity)
{
    AddRecord(Pools().entityLeafs, {entity, leaf, -1, -1}, entity->firstLeaf);
}

void cBspTree::AddLeaf2Cache(tBspEntityLinks* entity, int value)
{
    AddRecord(Pools().cache, {entity, value, -1, -1}, entity->firstCache);
}

// Leaves firstLeaf at -1, since removing the last record of the chain writes its next link to the
// head.
void cBspTree::ClearEntityLeafs(tBspEntityLinks* entity)
{
    RemoveChain(Pools().entityLeafs, entity->firstLeaf,
                [](const tBspLinkPools::tEntityLeaf& link) -> int32_t& { return link.entity->firstLeaf; });
}

void cBspTree::ClearEntityCache(tBspEntityLinks* entity)
{
    RemoveChain(Pools().cache, entity->firstCache,
                [](const tBspLinkPools::tCacheLeaf& link) -> int32_t& { return link.entity->firstCache; });
}

// A positive child is a node, a negative one is the complement of a leaf number (-1 is leaf 0, -6
// is leaf 5), and 0 means no child. A box on one side of the plane continues in the loop; one that
// straddles it recurses into both children. On axial planes, a box that just touches the plane
// counts as straddling.
void cBspTree::MakeEntityCache(tBspEntityLinks* entity, int node)
{
    const tAABB& box = entity->cacheBound;
    for (;;)
    {
        const tBspNode& n = m_level.nodes[node];
        const _tPlane& plane = m_level.planes[n.plane];
        int only = -1;
        if (plane.axis < 3)
            only = box.min[plane.axis] > plane.d ? 0 : box.max[plane.axis] < plane.d ? 1 : -1;
        else
            only = box.InFront(plane) ? 0 : box.Behind(plane) ? 1 : -1;
        if (only < 0)
        {
            for (int child : n.children)
                if (child > 0)
                    MakeEntityCache(entity, child);
                else if (child < 0)
                    AddLeaf2Cache(entity, ~child);
            return;
        }
        const int child = n.children[only];
        if (child == 0) return;
        if (child < 0) return AddLeaf2Cache(entity, ~child);
        node = child;
    }
}

void cBspTree::UpdateEntity(tBspEntityLinks* entity)
{
    if (!entity || m_level.nodes.empty()) return;
    entity->debugColour = COLOUR_UPDATED;
    // The test for a first link matters: an entity that has no leaves yet goes on even if its
    // bound equals the last one.
    if (entity->firstLeaf != -1 && SameBox(entity->bound, entity->lastBound)) return;
    entity->lastBound = entity->bound;
    const bool exact = entity->props & tBspEntityLinks::PROP_EXACT_LINKS;
    bool rebuilt = false;
    if (entity->firstCache == -1 || !Inside(entity->bound, entity->cacheBound))
    {
        ClearEntityCache(entity);
        entity->cacheBound = entity->bound;
        // The margin lets small moves reuse the cache instead of walking the tree again. Exact
        // entities get none, as their cache is used once and dropped.
        if (!exact) entity->cacheBound.Inflate(5.0f);
        MakeEntityCache(entity, 0);
        entity->debugColour = COLOUR_RECACHED;
        rebuilt = true;
    }
    std::vector<tBspLinkPools::tCacheLeaf>& cache = Pools().cache;
    // Exact entities link to every leaf in the cache, without the box test used below. Emptying
    // the cache makes the next change of bound walk the tree again.
    if (exact)
    {
        RemEntFromLeafs(entity);
        ClearEntityLeafs(entity);
        for (int32_t r = entity->firstCache; r != -1; r = cache[r].next)
            AddLeaf2Ent(cache[r].value & 0xFFFF, entity);
        ClearEntityCache(entity);
        return AddEnt2Leafs(entity);
    }
    // A rebuilt cache always relinks: the old links may name leaves the new cache left out.
    bool changed = rebuilt;
    for (int32_t r = entity->firstCache; r != -1; r = cache[r].next)
    {
        const int32_t overlaps =
            m_level.leafs[cache[r].value & 0xFFFF].bound.Touch(entity->bound) ? OVERLAPS : 0;
        // Compares the stored overlap bit with the new one. If leaf 5 goes from 0x5 to 0x10005 the
        // links are rebuilt; if no leaf flips, the old links still hold and the call ends early.
        changed = changed || (cache[r].value & OVERLAPS) != overlaps;
        cache[r].value = (cache[r].value & ~OVERLAPS) | overlaps;
    }
    if (!changed) return;
    // The old leaf chain is needed to find the links to remove, so it is cleared second. The new
    // chain must be complete before AddEnt2Leafs walks it.
    RemEntFromLeafs(entity);
    ClearEntityLeafs(entity);
    for (int32_t r = entity->firstCache; r != -1; r = cache[r].next)
        if (cache[r].value & OVERLAPS) AddLeaf2Ent(cache[r].value & 0xFFFF, entity);
    AddEnt2Leafs(entity);
}

void cBspTree::ClearEntity(tBspEntityLinks* entity)
{
    if (!entity) return;
    // The cache must not keep a pointer to an entity that may go away.
    for (int k = 0; k < m_hitCache.numEntities; ++k)
        if (m_hitCache.entities[k].entity == entity) InvalidateHitCache();
    RemEntFromLeafs(entity);
    ClearEntityCache(entity);
    ClearEntityLeafs(entity);
}

// The walk position is a single cursor in the tree, so a second walk started inside the first
// takes it over, and removing links during a walk can leave it on the wrong record. A leaf number
// out of range gives null, and so does the next call.
tBspEntityLinks* cBspTree::FindFirstEnt(int leaf)
{
    m_entWalkCursor =
        leaf < 0 || leaf >= GetNumLeafs() ? -1 : m_level.leafs[leaf].entityLinkHeads[useServer ? 1 : 0];
    return m_entWalkCursor < 0 ? nullptr : Pools().leafLinks[m_entWalkCursor].entity;
}

tBspEntityLinks* cBspTree::FindNextEnt()
{
    if (m_entWalkCursor < 0) return nullptr;
    m_entWalkCursor = Pools().leafLinks[m_entWalkCursor].next;
    return m_entWalkCursor < 0 ? nullptr : Pools().leafLinks[m_entWalkCursor].entity;
}

// A null or unlinked entity gives -1. This walk has its own cursor and can run beside an entity
// walk, but not inside another leaf walk.
int cBspTree::FindFirstLeaf(const tBspEntityLinks* entity)
{
    m_leafWalkCursor = entity ? entity->firstLeaf : -1;
    return m_leafWalkCursor < 0 ? -1 : Pools().entityLeafs[m_leafWalkCursor].leaf;
}

int cBspTree::FindNextLeaf()
{
    if (m_leafWalkCursor < 0) return -1;
    m_leafWalkCursor = Pools().entityLeafs[m_leafWalkCursor].next;
    return m_leafWalkCursor < 0 ? -1 : Pools().entityLeafs[m_leafWalkCursor].leaf;
}

// The entities' heads are reset first, because the pools are what leads to them and are emptied
// next. The entities are written through their pointers, so they must still exist at this point.
void cBspTree::ForgetEntities(int side)
{
    tBspLinkPools& pools = m_links[side];
    for (const tBspLinkPools::tEntityLeaf& link : pools.entityLeafs)
        link.entity->firstLeaf = -1;
    for (const tBspLinkPools::tCacheLeaf& link : pools.cache)
        link.entity->firstCache = -1;
    pools = tBspLinkPools{};
    for (tBspLeaf& leaf : m_level.leafs)
        leaf.entityLinkHeads[side] = -1;
}
